// The page's start: handlers, language, then the calls that fill the page from the core's state.

import { invoke, listen, onDragDrop } from '../core';
import { mountLanguageMenu, onLanguageChange, setLanguage } from '../i18n';
import { applyConvertOnly } from './target/convertOnly';
import { el } from '../shared/dom';
import { buildTable, onDragDrop as routeDrag, onProgress, takeQuickActions } from './list/files';
import { applyPreset, buildPresetMenu, findPreset, keepPresets } from './target/presets';
import type { Settings } from '../core/records';
import { renderer } from './render';
import { showSavedSets } from './sets/savedSets';
import { askDestination, destination } from './target/saveTo';
import { attachHandlers } from './handlers';
import { loadSettings, saveSettings } from './settings';
import { loadUpdatePanel } from './updateSlot';
import { showRateRow, watchRatingMoment } from './rating';

const VERSION = 'v0.5.0';
const PROGRESS_EVENT = 'zorva://progress';
const QUICK_ACTION_EVENT = 'zorva://quick-action';

export function startPage(): void {
  attachHandlers();
  const menu = mountLanguageMenu(el.globe, el.globeMenu, saveSettings);
  el.version.textContent = VERSION;
  onLanguageChange(renderer(menu));
  setLanguage('system');
  watchRatingMoment();
  void showRateRow();
  void startUpSequence();
  buildTable();
}

function applySettings(settings: Settings): void {
  setLanguage(settings.language);
  showSavedSets(Array.isArray(settings.uploadSets) ? settings.uploadSets : []);
  buildPresetMenu();
  el.sameFolder.checked = settings.useSourceFolder;
  destination.chosenFolder = settings.lastOutDir;
  if (findPreset(settings.presetId)) {
    el.preset.value = settings.presetId!;
    applyPreset();
    el.presets.open = true;
  }
}

// Each step waits for the one before. Outside the program every call fails: the page then keeps
// its defaults and stays usable as a document.
async function startUpSequence(): Promise<void> {
  keepPresets(await invoke('list_presets').catch(() => []));
  void loadUpdatePanel();
  applySettings(await loadSettings());
  await askDestination();
  applyConvertOnly();
  await subscribe(() => listen(PROGRESS_EVENT, onProgress));
  await subscribe(() => listen(QUICK_ACTION_EVENT, () => void takeQuickActions()));
  await takeQuickActions();
  await subscribe(() => onDragDrop(routeDrag));
}

async function subscribe(start: () => Promise<unknown>): Promise<void> {
  try {
    await start();
  } catch {
    // Without the program there is nothing to listen to.
  }
}
