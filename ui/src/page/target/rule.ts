// The rule box: a pasted rule fills the target controls; a pasted notice of several uploads opens
// an upload set instead.

import { invoke } from '../../core';
import { decodeMessage, joinIsolated, pluralText, translate } from '../../i18n';
import { el } from '../../shared/dom';
import { dpi, refreshDpiRow } from './dpi';
import { setNote } from '../notes';
import { refreshCropButtons } from '../list/crops';
import { hidePresetNote } from './presets';
import type { Rule } from '../../core/records';
import { saveSettings } from '../settings';
import { boxText } from './target';
import { openUploadSet } from '../sets/uploadSet';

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
    refreshDpiRow();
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
  if (rule.format) el.format.value = rule.format;
  // A rule without a DPI clears one typed before.
  dpi.inForce = rule.dpi;
  el.dpi.value = boxText(rule.dpi);
  dpi.pendingLength = rule.width === null && rule.length ? rule.length : null;
  refreshDpiRow();
  const notes = rule.notes;
  setNote(el.ruleNote, () => joinIsolated([translate('rule.applied'), ...notes.map(decodeMessage)], ' '));
  saveSettings();
}

// Enter applies; Shift with Enter breaks the line, unless Ctrl or Alt is held too.
export function onRuleKey(event: KeyboardEvent): void {
  if (event.key !== 'Enter' || event.isComposing) return;
  if (event.shiftKey && !event.ctrlKey && !event.altKey) return;
  event.preventDefault();
  void applyRule().then(refreshCropButtons);
}
