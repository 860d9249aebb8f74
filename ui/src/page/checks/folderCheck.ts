// Checking every image of a folder against the page's target, shown as a table with a total row;
// the failures can go into the file list, and the table can be saved as a sheet or printed.

import { invoke, open, save } from '../../core';
import { decodeMessage, isolate, onLanguageChange, translate } from '../../i18n';
import { passFocus, speak } from '../../shared/assistive';
import { el, make, nameSpan, span } from '../../shared/dom';
import { FrameAppender } from '../../shared/frames';
import { addFiles } from '../list/files';
import { pageTarget, refuseTarget } from '../target/form';
import { fileName, shownPath } from '../../shared/imageFiles';
import type { FolderReport, FolderRow } from '../../core/records';
import { CheckStore } from './checked';
import { COLUMN_KEYS, failuresOf, fitAddedText, fittableOf, reasonClauses, recordCells, rowCells, summaryText, totalCells } from './checksRecord';

// The last folder checked.
const folderCheck = new CheckStore<FolderReport>();

export async function checkFolder(): Promise<void> {
  if (refuseTarget()) return;
  const answer = await open({ title: translate('folder.pickTitle'), directory: true, multiple: false }).catch(() => null);
  if (typeof answer !== 'string') return;
  el.recordNote.hidden = true;
  if (await folderCheck.run(answer, () => invoke('check_folder', { path: answer, target: pageTarget() }))) showFolderCheck();
}

// The section comes into view with the focus on its first action; with no action to take, only the
// summary is brought into view, so that the button that had the focus stays in sight. The actions
// were disabled while the check ran, and the web view tells screen readers that they no longer are
// when it next draws: the focus moves once it has drawn.
function showFolderCheck(): void {
  requestAnimationFrame(() => setTimeout(() => {
    const action = [el.folderFit, el.recordSave].find((control) => !control.disabled);
    if (action && passFocus(el.checkFolder, action)) el.folderSection.scrollIntoView({ behavior: 'smooth', block: 'nearest' });
    else el.folderSummary.scrollIntoView({ behavior: 'smooth', block: 'nearest' });
  }));
}

function cell(tag: 'td' | 'th', text: string, className = ''): HTMLTableCellElement {
  return make(tag, className, text);
}

const NUMBER_COLUMNS = new Set([1, 2, 3, 4]);

// A table of thousands of rows shows its first rows at once.
const tableRows = new FrameAppender(el.folderRows, 100, 100);
let tableBuilt = Promise.resolve();

function tableRow(row: FolderRow): HTMLTableRowElement {
  const line = make('tr');
  line.dataset.file = row.file;
  rowCells(row).forEach((text, index) => {
    if (index === 0) {
      const name = cell('td', '');
      name.append(nameSpan(shownPath(text)));
      line.append(name);
    } else if (index === 6) {
      const verdict = cell('td', '');
      verdict.append(span(row.report?.pass ? 'ok' : 'err', text));
      line.append(verdict);
    } else if (index === 7) {
      line.append(reasonCell(row));
    } else {
      line.append(cell('td', text, NUMBER_COLUMNS.has(index) ? 'num' : ''));
    }
  });
  return line;
}

// One clause a line on the screen; printed, the clauses run on with the record's separator, which
// the screen does not show.
function reasonCell(row: FolderRow): HTMLTableCellElement {
  const reason = cell('td', '', 'reason');
  reasonClauses(row).forEach((clause, index) => {
    if (index) reason.append(span('reason-join', translate('folder.reasonJoin')));
    reason.append(span('reason-clause', isolate(clause)));
  });
  return reason;
}

function renderFolderCheck(): void {
  const check = folderCheck.get();
  if (!check) return;
  const { report, error } = check;
  el.folderSection.hidden = false;
  el.folderHeading.textContent = translate('folder.heading', { folder: fileName(check.path) });
  el.folderHead.replaceChildren(...COLUMN_KEYS.map((key) => {
    const header = cell('th', translate(key));
    header.scope = 'col';
    return header;
  }));
  tableRows.stop();
  el.folderRows.replaceChildren();
  el.folderFoot.replaceChildren();
  const hasRows = !!report && report.rows.length > 0;
  el.folderFit.disabled = !report || fittableOf(report).length === 0;
  for (const control of [el.recordSave, el.recordPrint, el.folderOnlyFail]) control.disabled = !hasRows;
  const summary = (className: string, text: string) => {
    el.folderSummary.className = className;
    el.folderSummary.textContent = text;
  };
  if (!report) {
    if (error !== undefined) summary('err', decodeMessage(error));
    else summary('note', translate('folder.running'));
    return;
  }
  if (!hasRows) {
    summary('note', translate('folder.empty'));
    return;
  }
  summary(report.failed + report.unreadable === 0 ? 'ok' : 'err', summaryText(report));
  const shown = el.folderOnlyFail.checked ? failuresOf(report) : report.rows;
  // Resolves once every row is in, or once a newer table has replaced this one.
  tableBuilt = tableRows.fill(shown, (row) => tableRow(row));
  const total = totalCells(report);
  const foot = make('tr');
  foot.append(cell('td', total[0]!), cell('td', total[1]!, 'num'), cell('td', total[2]!, 'num'), cell('td', total[3]!, 'num'),
    cell('td', ''), cell('td', ''));
  const summaryCell = cell('td', total[7]!);
  summaryCell.colSpan = 2;
  foot.append(summaryCell);
  el.folderFoot.append(foot);
}

function showRecordNote(className: string, text: string): void {
  el.recordNote.hidden = false;
  el.recordNote.className = className;
  el.recordNote.textContent = text;
  speak(text);
}

// The note is written once: it counts what was added then, not what a later language would say.
export function fitFailures(): void {
  const report = folderCheck.get()?.report;
  if (!report) return;
  const paths = fittableOf(report).map((row) => row.file);
  const added = addFiles(paths);
  showRecordNote('hint', fitAddedText(added, paths));
  // The note says to press Compress next: the focus goes there.
  if (added) passFocus(el.folderFit, el.go);
}

export async function saveRecord(): Promise<void> {
  const report = folderCheck.get()?.report;
  if (!report) return;
  const path = await save({
    title: translate('record.saveTitle'),
    defaultPath: `${translate('record.defaultName')}.csv`,
    filters: [{ name: translate('record.csvName'), extensions: ['csv'] }],
  }).catch(() => null);
  if (!path) return;
  try {
    await invoke('save_record', { path, cells: recordCells(report) });
    showRecordNote('hint ok', translate('record.saved', { file: fileName(path) }));
  } catch (error) {
    showRecordNote('hint err', decodeMessage(String(error)));
  }
}

// Every row prints: the filter is taken off first, and the print waits for the last row.
folderCheck.subscribe(renderFolderCheck);
folderCheck.subscribe(() => speak(el.folderSummary.textContent ?? ''));
el.folderOnlyFail.addEventListener('change', renderFolderCheck);
onLanguageChange(renderFolderCheck);

export async function printRecord(): Promise<void> {
  if (el.folderOnlyFail.checked) {
    el.folderOnlyFail.checked = false;
    renderFolderCheck();
  }
  await tableBuilt;
  try {
    await invoke('print_record');
  } catch (error) {
    showRecordNote('hint err', decodeMessage(String(error)));
  }
}
