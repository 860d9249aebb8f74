// The row of saved upload sets, as the core last listed them, and saving the open set into it.

import { invoke } from '../../core';
import { decodeMessage, isolate, translate } from '../../i18n';
import { keepInView, passFocus } from '../../shared/assistive';
import { el, option } from '../../shared/dom';
import { Store } from '../../shared/store';
import { setNote } from '../notes';
import type { NoticeSlot, UploadSet } from '../../core/records';
import { openSetRecord, openUploadSet } from './uploadSet';

// As the core last listed them.
export const savedSets = new Store<readonly UploadSet[]>([]);

// Longer names are cut, whole letters only, so that the row keeps the page's width.
const SHOWN_LETTERS = 60;
const letters = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

export function shortName(name: string): string {
  const parts = [...letters.segment(name)].map(({ segment }) => segment);
  return parts.length > SHOWN_LETTERS ? `${parts.slice(0, SHOWN_LETTERS).join('')}…` : name;
}

// Unicode White_Space at either end, the set the core trims names with: unlike String.trim it
// takes U+0085 and leaves U+FEFF.
const ENDS = /^\p{White_Space}+|\p{White_Space}+$/gu;

function showSavedSets(): void {
  const list = savedSets.get();
  const selected = el.sets.value;
  el.sets.replaceChildren(...list.map((set) => {
    // The ellipsis stays at the end of the name, in the name's own direction.
    const item = option(isolate(shortName(set.name)), set.name);
    item.title = set.name;
    return item;
  }));
  if (list.some((set) => set.name === selected)) el.sets.value = selected;
  el.setsRow.hidden = list.length === 0;
}

savedSets.subscribe(showSavedSets);

// The core matches names ignoring letter case and surrounding spaces, and answers the whole list.
export async function saveOpenSet(): Promise<void> {
  const record = openSetRecord();
  if (!record) return;
  const name = el.setName.value.replace(ENDS, '');
  try {
    savedSets.set(await invoke('save_upload_set', { set: { name, ...record } }));
  } catch (error) {
    setNote(el.setNote, () => decodeMessage(String(error)));
    el.setName.focus();
    return;
  }
  el.sets.value = name;
  setNote(el.setNote, () => translate('set.saved', { name }));
  // The first saved set shows the row of saved sets, above.
  keepInView(el.setSave);
}

export async function openSavedSet(): Promise<void> {
  const set = savedSets.get().find(({ name }) => name === el.sets.value);
  if (!set) return;
  let slots: NoticeSlot[];
  try {
    slots = await invoke('parse_notice', { text: set.notice });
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
    savedSets.set(await invoke('delete_upload_set', { name }));
  } catch (error) {
    setNote(el.setsNote, () => decodeMessage(String(error)));
    return;
  }
  setNote(el.setsNote, () => translate('sets.deleted', { name }));
  // The last one gone, the row hides with the button that had the focus: it goes to the rule box.
  if (el.setsRow.hidden) passFocus(el.setsRow, el.rule);
}
