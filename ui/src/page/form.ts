// The target controls as they stand now, read when a check or a run starts.

import { el } from './dom';
import { dpi } from './dpi';
import type { Fit, OutFormat } from './records';
import { buildOptions, buildTarget, exactDimensions, type Options, type Size, type Target, type TargetForm } from './target';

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
