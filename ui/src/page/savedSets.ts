// The row of saved upload sets, as the core last listed them, and saving the open set into it.

import { invoke } from '../core';
import { decodeMessage, translate } from '../i18n';
import { el, option } from './dom';
import { setNote } from './notes';
import type { NoticeSlot, UploadSet } from './records';
import { openSetRecord, openUploadSet } from './uploadSet';

let savedSets: UploadSet[] = [];

// Unicode White_Space at either end, the set the core trims names with: unlike String.trim it
// takes U+0085 and leaves U+FEFF.
const WHITE_SPACE = '[\\t-\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000]+';
const ENDS = new RegExp(`^${WHITE_SPACE}|${WHITE_SPACE}$`, 'g');

export function showSavedSets(list: UploadSet[]): void {
  savedSets = list;
  const selected = el.sets.value;
  el.sets.replaceChildren(...savedSets.map((set) => option(set.name, set.name)));
  if (savedSets.some((set) => set.name === selected)) el.sets.value = selected;
  el.setsRow.hidden = savedSets.length === 0;
}

// The core matches names ignoring letter case and surrounding spaces, and answers the whole list.
export async function saveOpenSet(): Promise<void> {
  const record = openSetRecord();
  if (!record) return;
  const name = el.setName.value.replace(ENDS, '');
  try {
    showSavedSets(await invoke<UploadSet[]>('save_upload_set', { set: { name, ...record } }));
  } catch (error) {
    setNote(el.setNote, () => decodeMessage(String(error)));
    el.setName.focus();
    return;
  }
  el.sets.value = name;
  setNote(el.setNote, () => translate('set.saved', { name }));
}

export async function openSavedSet(): Promise<void> {
  const set = savedSets.find(({ name }) => name === el.sets.value);
  if (!set) return;
  let slots: NoticeSlot[];
  try {
    slots = await invoke<NoticeSlot[]>('parse_notice', { text: set.notice });
  } catch (error) {
    setNote(el.setsNote, () => decodeMessage(String(error)));
    return;
  }
  el.rule.value = set.notice;
  el.setName.value = set.name;
  openUploadSet(set.notice, slots, set.outputNames);
  setNote(el.setsNote, () => translate('sets.opened', { name: set.name }));
}

export async function deleteSavedSet(): Promise<void> {
  const name = el.sets.value;
  if (!name) return;
  try {
    showSavedSets(await invoke<UploadSet[]>('delete_upload_set', { name }));
  } catch (error) {
    setNote(el.setsNote, () => decodeMessage(String(error)));
    return;
  }
  setNote(el.setsNote, () => translate('sets.deleted', { name }));
}
