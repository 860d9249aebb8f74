// After every change of language: every text that the page code wrote itself, written again.

import { translate, type LanguageMenu } from '../i18n';
import { el } from '../shared/dom';
import { renderCheck } from './checks/checks';
import { refreshDpiRow } from './target/dpi';
import { refreshTable, renderRows } from './list/files';
import { renderFolderCheck } from './checks/folderCheck';
import { renderNotes } from './notes';
import { fitPlaceholders } from './placeholders';
import { buildPresetMenu } from './target/presets';
import { renderSaveTo } from './target/saveTo';
import { renderSet } from './sets/uploadSet';
import { paintUpdate } from './updateSlot';

export function renderer(menu: LanguageMenu): () => void {
  return () => {
    el.privacyLine.textContent = ` ${translate('privacy.sentence')}`;
    fitPlaceholders();
    paintUpdate();
    el.pick.textContent = translate('drop.pick');
    buildPresetMenu();
    refreshDpiRow();
    renderSaveTo();
    renderRows();
    refreshTable();
    renderNotes();
    renderSet();
    renderCheck();
    renderFolderCheck();
    menu.render();
  };
}
