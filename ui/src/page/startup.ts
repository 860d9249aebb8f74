// The page's start: handlers, language, then the calls that fill the page from the core's state.

import { invoke, listen, onDragDrop } from '../core';
import { mountLanguageMenu, onLanguageChange, setLanguage } from '../i18n';
import { applyConvertOnly } from './convertOnly';
import { el } from './dom';
import { buildTable, onDragDrop as routeDrag, onProgress, takeQuickActions } from './files';
import { applyPreset, buildPresetMenu, findPreset, keepPresets } from './presets';
import type { Preset, Settings } from './records';
import { renderer } from './render';
import { showSavedSets } from './savedSets';
import { askDestination, destination } from './saveTo';
import { attachHandlers } from './handlers';
import { loadSettings, saveSettings } from './settings';
import { loadUpdatePanel } from './updateSlot';
import { showRateRow, watchRatingMoment } from './rating';

const VERSION = 'v0.5.0';
const PROGRESS_EVENT = 'zorva://progress';
const QUICK_ACTION_EVENT = 'zorva://quick-action';

export function startPage(): void {
  // The two answers the start-up sequence needs first are asked for before anything else, so
  // that the core answers them while the page translates itself.
  const presets = invoke<Preset[]>('list_presets').catch(() => []);
  const settings = loadSettings();
  attachHandlers();
  const menu = mountLanguageMenu(el.globe, el.globeMenu, saveSettings);
  el.version.textContent = VERSION;
  onLanguageChange(renderer(menu));
  setLanguage('system');
  watchRatingMoment();
  void showRateRow();
  void startUpSequence(presets, settings);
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

// Each step waits for the one before; the presets and the settings are taken in that order.
// Outside the program every call fails: the page then keeps its defaults and stays usable as a
// document.
async function startUpSequence(presets: Promise<Preset[]>, settings: Promise<Settings>): Promise<void> {
  keepPresets(await presets);
  void loadUpdatePanel();
  applySettings(await settings);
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
