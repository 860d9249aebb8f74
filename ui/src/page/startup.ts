// The page's start: handlers, language, then the calls that fill the page from the core's state.

import { version } from '../../../product.json';
import { invoke, listen, onDragDrop } from '../core';
import type { Preset, Settings } from '../core/records';
import { mountLanguageMenu, onLanguageChange, setLanguage, translate } from '../i18n';
import { el } from '../shared/dom';
import { onDragDrop as routeDrag } from './drag';
import { attachHandlers } from './handlers';
import { onProgress, takeQuickActions } from './list/files';
import { fitPlaceholders } from './placeholders';
import { showRateRow, watchRatingMoment } from './rating';
import { savedSets } from './sets/savedSets';
import { loadSettings, saveSettings } from './settings';
import { applyConvertOnly } from './target/convertOnly';
import { applyPreset, findPreset, presets, showPresets } from './target/presets';
import { askDestination, destination } from './target/saveTo';
import { loadUpdatePanel, paintUpdate } from './updateSlot';

const VERSION = `v${version}`;
const PROGRESS_EVENT = 'zorva://progress';
const QUICK_ACTION_EVENT = 'zorva://quick-action';

export function startPage(): void {
  // The two answers the start-up sequence needs first are asked for before anything else, so
  // that the core answers them while the page translates itself.
  const presetList = invoke('list_presets').catch(() => []);
  const settings = loadSettings();
  attachHandlers();
  const menu = mountLanguageMenu(el.globe, el.globeMenu, saveSettings);
  el.version.textContent = VERSION;
  // Each part of the page draws its own texts again on a change of language; these few have no
  // other state.
  onLanguageChange(() => {
    el.privacyLine.textContent = ` ${translate('privacy.sentence')}`;
    fitPlaceholders();
    paintUpdate();
    el.pick.textContent = translate('drop.pick');
    menu.render();
  });
  setLanguage('system');
  watchRatingMoment();
  void showRateRow();
  void startUpSequence(presetList, settings);
}

function applySettings(settings: Settings): void {
  setLanguage(settings.language);
  savedSets.set(Array.isArray(settings.uploadSets) ? settings.uploadSets : []);
  el.sameFolder.checked = settings.useSourceFolder;
  destination.update((known) => ({ ...known, chosenFolder: settings.lastOutDir }));
  if (findPreset(settings.presetId)) {
    el.preset.value = settings.presetId!;
    applyPreset();
    showPresets(true);
  }
}

// Each step waits for the one before; the presets and the settings are taken in that order.
// Outside the program every call fails: the page then keeps its defaults and stays usable as a
// document.
async function startUpSequence(presetList: Promise<Preset[]>, settings: Promise<Settings>): Promise<void> {
  presets.set(await presetList);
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
