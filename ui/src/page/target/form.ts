// The target controls as they stand now, read when a check or a run starts, with the DPI in force
// and the exact pixels the crop buttons follow.

import type { Fit, Options, OutFormat, RuleLength, Target } from '../../core/records';
import { onLanguageChange, translate } from '../../i18n';
import { el } from '../../shared/dom';
import { drawOn, Store } from '../../shared/store';
import { clearBanner, refuseField, type Producer } from '../notes';
import {
  buildOptions, buildTarget, exactDimensions, invertedRange, refusedBox, type NumberBox, type Size, type TargetForm,
} from './target';

// The resolution that turns a physical size into pixels, and that each JPEG of a batch records,
// with a physical size from the last rule that came without pixels. Neither is ever stored.
export const dpi = new Store<{ inForce: number | null; pendingLength: RuleLength | null }>({ inForce: null, pendingLength: null });

// The output format in force. The select shows it and the user's choice sets it; a rule or a preset
// sets it here, never on the select alone, so that every drawer of it (the upload set's extensions)
// follows whoever set it.
export const outFormat = new Store<OutFormat>(el.format.value as OutFormat);

outFormat.subscribe((format) => {
  if (el.format.value !== format) el.format.value = format;
});
el.format.addEventListener('change', () => outFormat.set(el.format.value as OutFormat));

// Set whenever the target controls change: by the user, or by a rule, preset, DPI or convert-only
// through `targetEdited`. The controls themselves hold the target: a drawer reads them afresh.
export const targetEdits = new Store(0);

export function targetEdited(): void {
  targetEdits.update((count) => count + 1);
}

for (const box of [el.width, el.height]) box.addEventListener('input', targetEdited);
el.fit.addEventListener('change', targetEdited);

const BOXES: Readonly<Record<NumberBox, HTMLInputElement>> = { minkb: el.minkb, maxkb: el.maxkb, width: el.width, height: el.height };

// A number box whose text is no number at all (say "50kb") gives an empty value: it is read as that
// text, which no number matches, rather than as an empty box.
function typedText(box: HTMLInputElement): string {
  return box.validity.badInput ? '?' : box.value;
}

// This web view hands screen readers a number box's placeholder, never its value: the boxes are
// spin buttons that also state their value, after every change typed or made by the page. An empty
// box states its placeholder, not the 0 a spin button would otherwise be read as.
const NUMBER_BOXES = [el.minkb, el.maxkb, el.width, el.height, el.dpi];

function stateValues(): void {
  for (const box of NUMBER_BOXES) {
    if (box.value) box.setAttribute('aria-valuenow', box.value);
    else box.removeAttribute('aria-valuenow');
    if (box.value) box.removeAttribute('aria-valuetext');
    else box.setAttribute('aria-valuetext', box.placeholder);
  }
}

for (const box of NUMBER_BOXES) box.addEventListener('input', stateValues);
drawOn([targetEdits, dpi], stateValues);
onLanguageChange(stateValues);
stateValues();

function readForm(): TargetForm {
  return {
    convertOnly: el.convertOnly.checked,
    minkb: typedText(el.minkb),
    maxkb: typedText(el.maxkb),
    width: typedText(el.width),
    height: typedText(el.height),
    fit: el.fit.value as Fit,
    format: outFormat.get(),
    signature: el.signature.checked,
    dpi: dpi.get().inForce,
  };
}

export function pageTarget(): Target {
  return buildTarget(readForm());
}

export function pageOptions(): Options {
  return buildOptions(readForm());
}

export function pageExactDimensions(): Size | null {
  return exactDimensions(readForm());
}

let refusal: Producer | null = null;

// Every box the page refuses goes through here: the message, which names the box, shows on the
// line where the action belongs (the banner unless told), and the box, marked invalid with the
// message as its description, takes the focus.
export function refuseBox(box: HTMLInputElement, message: Producer, line: HTMLElement = el.banner): void {
  if (line === el.banner) refusal = message;
  refuseField(box, line, message);
}

// The boxes are refused before a check or a run sends them: one that holds no whole number the
// core takes, then a minimum above the maximum, as the rule box refuses such a rule. Once they are
// right, the refusal leaves the banner.
export function refuseTarget(): boolean {
  const form = readForm();
  const refused = refusedBox(form);
  if (refused) {
    const { box, least } = refused;
    refuseBox(BOXES[box], () => translate('target.notWhole', { box: translate(`target.box.${box}`), least }));
    return true;
  }
  const range = invertedRange(form);
  if (range) {
    const args = { min: range.min, max: range.max };
    refuseBox(el.minkb, () => translate('target.minAboveMax', args));
    return true;
  }
  if (refusal) clearBanner(refusal);
  refusal = null;
  return false;
}
