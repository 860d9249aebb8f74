// Where outputs go: beside their sources, or into the chosen folder.

import { invoke } from '../../core';
import { decodeMessage, onLanguageChange, translate } from '../../i18n';
import { el } from '../../shared/dom';
import { shownPath } from '../../shared/imageFiles';
import { Store } from '../../shared/store';
import { setBanner } from '../notes';

export const destination = new Store({
  besideAllowed: true,
  chosenFolder: null as string | null,
  note: '',
});

// What a run sends as its folder: null means beside the sources, also when none was chosen (an
// empty stored folder is none: it must never become the folder the program was started from).
export function outputFolder(): string | null {
  return el.sameFolder.checked ? null : destination.get().chosenFolder || null;
}

function renderSaveTo(): void {
  const { besideAllowed, chosenFolder: folder, note } = destination.get();
  el.sameFolder.closest('label')!.hidden = !besideAllowed;
  const beside = besideAllowed && el.sameFolder.checked;
  el.outdir.hidden = beside;
  el.outdir.textContent = translate(folder ? 'saveTo.change' : 'saveTo.choose');
  // The marks keep the path's end in view when the line cuts it at its start.
  el.outdirPath.hidden = beside || !folder;
  el.outdirPath.textContent = folder ? `\u200e${shownPath(folder)}\u200e` : '';
  el.outdirNote.hidden = beside || !note;
  el.outdirNote.textContent = note ? decodeMessage(note) : '';
}

destination.subscribe(renderSaveTo);
el.sameFolder.addEventListener('change', renderSaveTo);
onLanguageChange(renderSaveTo);

export async function askDestination(): Promise<void> {
  try {
    const state = await invoke('destination_state');
    if (!state.besideAllowed) el.sameFolder.checked = false;
    destination.update((known) => ({
      besideAllowed: state.besideAllowed,
      chosenFolder: state.besideAllowed ? known.chosenFolder : state.folder,
      note: state.note,
    }));
  } catch {
    // The row stays as it was.
  }
}

// The core stores the picked folder itself, with useSourceFolder false.
export async function chooseFolder(): Promise<void> {
  let folder: string | null;
  try {
    folder = await invoke('choose_output_folder');
  } catch (error) {
    setBanner(() => translate('saveTo.failed', { error: decodeMessage(String(error)) }));
    return;
  }
  if (folder === null) return;
  destination.update((known) => ({ ...known, chosenFolder: folder }));
  await askDestination();
}
