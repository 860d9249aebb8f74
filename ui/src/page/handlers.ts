// Every control of the target entry and the file list, joined to what it does.

import { compress } from './batch';
import { applyConvertOnly } from './convertOnly';
import { el } from './dom';
import { applyDpi } from './dpi';
import { addSample, clearList, pickFiles } from './files';
import { choosePreset } from './presets';
import { applyRule, onRuleKey } from './rule';
import { chooseFolder, renderSaveTo } from './saveTo';
import { saveSettings } from './settings';

export function attachHandlers(): void {
  el.ruleApply.addEventListener('click', () => void applyRule());
  el.rule.addEventListener('keydown', onRuleKey);
  el.dpiApply.addEventListener('click', applyDpi);
  el.preset.addEventListener('change', choosePreset);
  el.convertOnly.addEventListener('change', applyConvertOnly);
  el.sameFolder.addEventListener('change', () => {
    renderSaveTo();
    saveSettings();
  });
  el.outdir.addEventListener('click', () => void chooseFolder());
  el.pick.addEventListener('click', () => void pickFiles());
  el.sample.addEventListener('click', () => void addSample());
  el.clear.addEventListener('click', clearList);
  el.go.addEventListener('click', () => void compress());
}
