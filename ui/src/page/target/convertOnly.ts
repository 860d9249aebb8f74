// Convert-only dims and locks everything that sizes the picture; format and destination stay usable.

import { el } from '../../shared/dom';
import { setNote } from '../notes';
import { targetEdited } from './form';
import { applyPreset, hidePresetNote } from './presets';

export function applyConvertOnly(): void {
  const off = el.convertOnly.checked;
  for (const block of [el.sized, el.presetRow, el.ruleRow]) block.dataset.off = String(off);
  const controls = [el.minkb, el.maxkb, el.width, el.height, el.signature, el.fit, el.preset, el.rule, el.ruleApply];
  for (const control of controls) control.disabled = off;
  if (off) {
    hidePresetNote();
    setNote(el.ruleNote, null);
    targetEdited();
  } else {
    applyPreset();
  }
}
