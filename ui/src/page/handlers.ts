// Every control of the target entry, the file list, the upload set and the checks, joined to what
// it does. What a change shows is drawn by whoever shows that state.

import { onSignatureBox } from '../dialogs/signature';
import { el } from '../shared/dom';
import { checkFile } from './checks/checks';
import { checkFolder, fitFailures, printRecord, saveRecord } from './checks/folderCheck';
import { compress } from './list/batch';
import { addSample, clearList, pickFiles } from './list/files';
import { listed } from './list/state';
import { deleteSavedSet, openSavedSet, saveOpenSet } from './sets/savedSets';
import { closeUploadSet, compressSet } from './sets/uploadSet';
import { saveSettings } from './settings';
import { applyConvertOnly } from './target/convertOnly';
import { applyDpi } from './target/dpi';
import { choosePreset, togglePresets } from './target/presets';
import { applyRule, onRuleKey } from './target/rule';
import { chooseFolder } from './target/saveTo';
import { userActs } from './notes';

// A press of a button or a change of a control is the user's next action; the language menu only
// rewrites the texts, the banner's among them. Listened to before the control's own handler.
function watchUserActions(): void {
  const outsideMenu = (target: EventTarget | null) =>
    target instanceof Element && !target.closest('.globe');
  document.addEventListener('click', (event) => {
    if (outsideMenu(event.target) && (event.target as Element).closest('button')) userActs();
  }, true);
  document.addEventListener('change', (event) => {
    if (outsideMenu(event.target)) userActs();
  }, true);
}

export function attachHandlers(): void {
  watchUserActions();
  el.ruleApply.addEventListener('click', () => void applyRule());
  el.rule.addEventListener('keydown', onRuleKey);
  el.dpiApply.addEventListener('click', applyDpi);
  el.presetsToggle.addEventListener('click', togglePresets);
  el.preset.addEventListener('change', choosePreset);
  el.convertOnly.addEventListener('change', applyConvertOnly);
  el.signature.addEventListener('change', () => void onSignatureBox(el.signature, listed.get()[0]));
  el.sameFolder.addEventListener('change', saveSettings);
  el.outdir.addEventListener('click', () => void chooseFolder());
  el.pick.addEventListener('click', () => void pickFiles());
  el.sample.addEventListener('click', () => void addSample());
  el.clear.addEventListener('click', clearList);
  el.go.addEventListener('click', () => void compress());

  el.setGo.addEventListener('click', () => void compressSet());
  el.setClose.addEventListener('click', closeUploadSet);
  el.setSave.addEventListener('click', () => void saveOpenSet());
  el.setsOpen.addEventListener('click', () => void openSavedSet());
  el.setsDelete.addEventListener('click', () => void deleteSavedSet());

  el.check.addEventListener('click', () => void checkFile());
  el.checkFolder.addEventListener('click', () => void checkFolder());
  el.folderFit.addEventListener('click', fitFailures);
  el.recordSave.addEventListener('click', () => void saveRecord());
  el.recordPrint.addEventListener('click', () => void printRecord());
}
