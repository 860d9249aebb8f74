// Where outputs go: beside their sources, or into the chosen folder.

import { invoke } from '../../core';
import { decodeMessage, translate } from '../../i18n';
import { el } from '../../shared/dom';
import { shownPath } from '../../shared/imageFiles';
import { setBanner } from '../notes';

export const destination = {
  besideAllowed: true,
  chosenFolder: null as string | null,
  note: '',
};

// What a run sends as its folder: null means beside the sources, also when none was chosen.
export function outputFolder(): string | null {
  return el.sameFolder.checked ? null : destination.chosenFolder;
}

export function renderSaveTo(): void {
  el.sameFolder.closest('label')!.hidden = !destination.besideAllowed;
  const beside = destination.besideAllowed && el.sameFolder.checked;
  const folder = destination.chosenFolder;
  el.outdir.hidden = beside;
  el.outdir.textContent = translate(folder ? 'saveTo.change' : 'saveTo.choose');
  // The marks keep the path's end in view when the line cuts it at its start.
  el.outdirPath.hidden = beside || !folder;
  el.outdirPath.textContent = folder ? `\u200e${shownPath(folder)}\u200e` : '';
  el.outdirNote.hidden = beside || !destination.note;
  el.outdirNote.textContent = destination.note ? decodeMessage(destination.note) : '';
}

export async function askDestination(): Promise<void> {
  try {
    const state = await invoke('destination_state');
    destination.besideAllowed = state.besideAllowed;
    if (!state.besideAllowed) {
      el.sameFolder.checked = false;
      destination.chosenFolder = state.folder;
    }
    destination.note = state.note;
  } catch {
    // The row stays as it was.
  }
  renderSaveTo();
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
  destination.chosenFolder = folder;
  await askDestination();
}
