// The row of saved upload sets, as the core last listed them.

import { el, option } from './dom';
import type { UploadSet } from './records';

let savedSets: UploadSet[] = [];

export function showSavedSets(list: UploadSet[]): void {
  savedSets = list;
  const selected = el.sets.value;
  el.sets.replaceChildren(...savedSets.map((set) => option(set.name, set.name)));
  if (savedSets.some((set) => set.name === selected)) el.sets.value = selected;
  el.setsRow.hidden = savedSets.length === 0;
}
