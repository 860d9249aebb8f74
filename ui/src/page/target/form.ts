// The target controls as they stand now, read when a check or a run starts, with the DPI in force
// and the exact pixels the crop buttons follow.

import type { Fit, Options, OutFormat, RuleLength, Target } from '../../core/records';
import { onLanguageChange, translate } from '../../i18n';
import { el } from '../../shared/dom';
import { drawOn, Store } from '../../shared/store';
import { clearBanner, refuseField, type Producer } from '../notes';
import {
  buildOptions, buildTarget, exactDimensions, invertedRange, type Size, type TargetForm,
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
    minkb: el.minkb.value,
    maxkb: el.maxkb.value,
    width: el.width.value,
    height: el.height.value,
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

// A minimum above the maximum is refused before a check or a run sends it, as the rule box refuses
// such a rule: the banner says so and the minimum box, marked invalid, takes the focus. Once the
// range is right, the refusal leaves the banner and the box.
export function refuseInvertedRange(): boolean {
  const range = invertedRange(readForm());
  if (!range) {
    if (refusal) clearBanner(refusal);
    refusal = null;
    return false;
  }
  const args = { min: range.min, max: range.max };
  refusal = () => translate('target.minAboveMax', args);
  refuseField(el.minkb, el.banner, refusal);
  return true;
}
