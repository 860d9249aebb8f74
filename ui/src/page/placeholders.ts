// Every box is at least as wide as its placeholder, in every language: the style sheet's widths
// suit the usual texts, and a longer placeholder widens its box rather than being cut.

// The arrows at the end of a number box, and a little room before them.
const SPIN_BUTTONS = 20;
const SIDES = ['paddingLeft', 'paddingRight', 'borderLeftWidth', 'borderRightWidth'] as const;

const measure = document.createElement('canvas').getContext('2d')!;

// After the placeholders are translated; a hidden box is measured too, from its own style.
export function fitPlaceholders(): void {
  for (const box of document.querySelectorAll<HTMLInputElement>('input[placeholder]')) {
    const style = getComputedStyle(box);
    measure.font = style.font;
    const frame = SIDES.reduce((sum, side) => sum + parseFloat(style[side]), 0);
    const spin = box.type === 'number' ? SPIN_BUTTONS : 0;
    box.style.minWidth = `${Math.ceil(measure.measureText(box.placeholder).width + frame + spin)}px`;
  }
}
