// The rule box: a pasted rule fills the target controls; a pasted notice of several uploads opens
// an upload set instead.

import { invoke } from '../../core';
import { decodeMessage, pluralText, translate } from '../../i18n';
import type { Rule } from '../../core/records';
import { el } from '../../shared/dom';
import { setNote, userActs } from '../notes';
import { openUploadSet } from '../sets/uploadSet';
import { saveSettings } from '../settings';
import { dpi, outFormat, targetEdited } from './form';
import { hidePresetNote } from './presets';
import { boxText, ruleNoteText } from './target';

export async function applyRule(): Promise<void> {
  const text = el.rule.value.trim();
  if (!text) {
    setNote(el.ruleNote, () => translate('rule.empty'));
    el.rule.focus();
    return;
  }
  // A text the notice reader refuses may still be one rule.
  const slots = await invoke('parse_notice', { text }).catch(() => []);
  if (slots.length > 1) {
    openUploadSet(text, slots);
    setNote(el.ruleNote, () => pluralText('rule.setFound', slots.length));
    return;
  }
  let rule: Rule;
  try {
    rule = await invoke('parse_rule', { text });
  } catch (error) {
    setNote(el.ruleNote, () => decodeMessage(String(error)));
    return;
  }
  fillFromRule(rule);
}

function fillFromRule(rule: Rule): void {
  el.preset.value = '';
  hidePresetNote();
  el.minkb.value = boxText(rule.minKb);
  el.maxkb.value = boxText(rule.maxKb);
  // One side alone says too little to change the pixels or the fit.
  if (rule.width !== null && rule.height !== null) {
    el.width.value = boxText(rule.width);
    el.height.value = boxText(rule.height);
    el.fit.value = 'exact';
  }
  if (rule.format) outFormat.set(rule.format);
  // A rule without a DPI clears one typed before.
  el.dpi.value = boxText(rule.dpi);
  dpi.set({ inForce: rule.dpi, pendingLength: rule.width === null && rule.length ? rule.length : null });
  targetEdited();
  const notes = rule.notes;
  setNote(el.ruleNote, () => ruleNoteText(notes));
  saveSettings();
}

// Enter applies; Shift with Enter breaks the line, unless Ctrl or Alt is held too.
export function onRuleKey(event: KeyboardEvent): void {
  if (event.key !== 'Enter' || event.isComposing) return;
  if (event.shiftKey && !event.ctrlKey && !event.altKey) return;
  event.preventDefault();
  userActs();
  void applyRule();
}
