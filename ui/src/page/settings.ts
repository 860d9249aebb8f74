// The settings the page keeps between runs: read once at start, saved whenever one changes.

import { invoke } from '../core';
import { currentChoice } from '../i18n';
import { el } from '../shared/dom';
import type { Settings } from '../core/records';
import { destination } from './target/saveTo';

// What stands when the stored settings cannot be read.
export const DEFAULT_SETTINGS: Settings = {
  useSourceFolder: true,
  lastOutDir: null,
  presetId: null,
  outDirBookmark: null,
  language: null,
  uploadSets: [],
};

export async function loadSettings(): Promise<Settings> {
  try {
    return { ...DEFAULT_SETTINGS, ...(await invoke('load_settings')) };
  } catch {
    return DEFAULT_SETTINGS;
  }
}

// The core keeps the upload sets and the folder permission itself; a failed save changes nothing
// on the page.
export function saveSettings(): void {
  const value = {
    useSourceFolder: el.sameFolder.checked,
    lastOutDir: destination.get().chosenFolder,
    presetId: el.preset.value,
    language: currentChoice(),
  };
  invoke('save_settings', { value }).catch(() => undefined);
}
