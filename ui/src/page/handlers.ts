// Every control of the target entry and the file list, joined to what it does.

import { onSignatureBox } from '../dialogs/signature';
import { compress } from './list/batch';
import { checkFile } from './checks/checks';
import { applyConvertOnly } from './target/convertOnly';
import { el } from '../shared/dom';
import { applyDpi } from './target/dpi';
import { addSample, clearList, files, pickFiles } from './list/files';
import { checkFolder, fitFailures, printRecord, renderFolderCheck, saveRecord } from './checks/folderCheck';
import { choosePreset } from './target/presets';
import { refreshCropButtons } from './list/crops';
import { applyRule, onRuleKey } from './target/rule';
import { chooseFolder, renderSaveTo } from './target/saveTo';
import { deleteSavedSet, openSavedSet, saveOpenSet } from './sets/savedSets';
import { saveSettings } from './settings';
import { closeUploadSet, compressSet, renderSet } from './sets/uploadSet';

export function attachHandlers(): void {
  el.ruleApply.addEventListener('click', () => void applyRule().then(refreshCropButtons));
  el.rule.addEventListener('keydown', onRuleKey);
  el.dpiApply.addEventListener('click', () => {
    applyDpi();
    refreshCropButtons();
  });
  el.preset.addEventListener('change', () => {
    choosePreset();
    refreshCropButtons();
  });
  el.convertOnly.addEventListener('change', () => {
    applyConvertOnly();
    refreshCropButtons();
  });
  // The crop buttons show only while the target has exact pixels.
  for (const box of [el.width, el.height]) box.addEventListener('input', refreshCropButtons);
  el.fit.addEventListener('change', refreshCropButtons);
  el.signature.addEventListener('change', () => void onSignatureBox(el.signature, files[0]));
  el.sameFolder.addEventListener('change', () => {
    renderSaveTo();
    saveSettings();
  });
  el.outdir.addEventListener('click', () => void chooseFolder());
  el.pick.addEventListener('click', () => void pickFiles());
  el.sample.addEventListener('click', () => void addSample());
  el.clear.addEventListener('click', clearList);
  el.go.addEventListener('click', () => void compress());
  // A slot without a format of its own takes the format control's.
  el.format.addEventListener('change', renderSet);

  el.setGo.addEventListener('click', () => void compressSet());
  el.setClose.addEventListener('click', closeUploadSet);
  el.setSave.addEventListener('click', () => void saveOpenSet());
  el.setsOpen.addEventListener('click', () => void openSavedSet());
  el.setsDelete.addEventListener('click', () => void deleteSavedSet());

  el.check.addEventListener('click', () => void checkFile());
  el.checkFolder.addEventListener('click', () => void checkFolder());
  el.folderOnlyFail.addEventListener('change', renderFolderCheck);
  el.folderFit.addEventListener('click', fitFailures);
  el.recordSave.addEventListener('click', () => void saveRecord());
  el.recordPrint.addEventListener('click', () => void printRecord());
}
