// The target controls as they stand now, read when a check or a run starts.

import { translate } from '../../i18n';
import { el } from '../../shared/dom';
import { dpi } from './dpi';
import { clearBanner, setBanner, type Producer } from '../notes';
import type { Fit, Options, OutFormat, Target } from '../../core/records';
import {
  buildOptions, buildTarget, exactDimensions, formatLength, invertedRange, type Size, type TargetForm,
} from './target';

function readForm(): TargetForm {
  return {
    convertOnly: el.convertOnly.checked,
    minkb: el.minkb.value,
    maxkb: el.maxkb.value,
    width: el.width.value,
    height: el.height.value,
    fit: el.fit.value as Fit,
    format: el.format.value as OutFormat,
    signature: el.signature.checked,
    dpi: dpi.inForce,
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
// such a rule: the banner says so and the minimum box takes the focus. Once the range is right, the
// refusal leaves the banner.
export function refuseInvertedRange(): boolean {
  const range = invertedRange(readForm());
  if (!range) {
    if (refusal) clearBanner(refusal);
    refusal = null;
    return false;
  }
  const args = { min: formatLength(range.min), max: formatLength(range.max) };
  refusal = () => translate('target.minAboveMax', args);
  setBanner(refusal);
  el.minkb.focus();
  return true;
}
