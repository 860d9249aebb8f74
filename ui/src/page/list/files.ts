// The list of images to compress: adding files (picker, sample, drops, quick actions), the results
// table with one row per file, the drop zone's look and the routing of drags over the window.

import { invoke, open, revealItemInDir, type DragDrop, type Position } from '../../core';
import { decodeMessage, formatCount, pluralText, translate } from '../../i18n';
import { announce, markBusy, passFocus } from '../../shared/assistive';
import { button, el, nameSpan, span } from '../../shared/dom';
import { fileName, formatKb, IMAGE_EXTENSIONS, isAcceptedImage, shownPath } from '../../shared/imageFiles';
import { setBanner, setNote } from '../notes';
import type { CompressItem, CompressRow, Focus } from '../../core/records';
import { compareButton, cropButton, refreshCropButtons } from './crops';
import { placeInSlot, refreshSetGo } from '../sets/uploadSet';

// The listed files in the order added, no path twice (exact text, so letter case counts).
export const files: string[] = [];
// Crops placed on listed files: kept when the table is rebuilt, forgotten only by Clear list.
export const placedCrops = new Map<string, Focus>();
let busy = false;
// The outcome of each file in the current run: its row, or its error text.
const results = new Map<string, CompressRow | string>();
let done = 0;
// A screen reader hears the count now and then during a long batch and once at its end, never
// every row.
const PROGRESS_EVERY_MS = 10_000;
let announcedAt = 0;

// Each event finds its row by path; long lists would make a search per event add up.
let rowsByFile = new Map<string, HTMLTableRowElement>();

const body = () => el.results.querySelector('tbody')!;
const rows = () => [...body().querySelectorAll<HTMLTableRowElement>(':scope > tr')];
const cell = (row: HTMLTableRowElement, index: number) => row.children[index] as HTMLTableCellElement;

// Gives how many were added: files that are not images the list takes, or are listed already, are not.
export function addFiles(paths: string[]): number {
  const before = files.length;
  const accepted = paths.filter(isAcceptedImage);
  for (const path of accepted) if (!files.includes(path)) files.push(path);
  buildTable();
  if (files.length === before) {
    setBanner(() => translate(accepted.length ? 'add.allDuplicates' : 'add.noneImages'));
  } else {
    setBanner(null);
    el.resultsSection.scrollIntoView({ behavior: 'smooth', block: 'nearest' });
  }
  return files.length - before;
}

export function buildTable(): void {
  done = 0;
  results.clear();
  const built = files.map(emptyRow);
  body().replaceChildren(...built);
  rowsByFile = new Map(built.map((row) => [row.dataset.file!, row]));
  refreshTable();
  refreshSetGo();
}

function emptyRow(path: string): HTMLTableRowElement {
  const row = document.createElement('tr');
  row.dataset.file = path;
  for (const className of ['', 'num', 'num', 'num', '', 'show']) {
    const cell = document.createElement('td');
    if (className) cell.className = className;
    row.append(cell);
  }
  cell(row, 0).append(nameSpan(fileName(path)), cropButton(path));
  cell(row, 4).textContent = translate('row.queued');
  return row;
}

// The controls and counts that follow the list, without rebuilding its rows.
export function refreshTable(): void {
  refreshControls();
  refreshCropButtons();
  el.resultsCount.textContent = pluralText('results.count', files.length);
  if (done) showDoneCount();
  else el.resultsHint.textContent = '';
  showDropIdle();
}

function refreshControls(): void {
  markBusy(el.go, busy, files.length === 0);
  el.clear.disabled = busy || files.length === 0;
  el.go.textContent = translate(busy ? 'going' : 'go');
  el.resultsSection.hidden = files.length === 0;
}

function doneText(): string {
  return translate('results.done', { done: formatCount(done), total: formatCount(files.length) });
}

function showDoneCount(): void {
  el.resultsHint.textContent = doneText();
}

function showDropIdle(): void {
  el.drop.classList.remove('hover');
  el.dropTitle.textContent = translate(files.length ? 'drop.titleMore' : 'drop.title');
  el.queued.hidden = files.length === 0;
  el.queued.textContent = files.length ? pluralText('drop.queued', files.length) : '';
  el.sample.hidden = files.length > 0;
}

function showDropHover(count: number): void {
  el.drop.classList.add('hover');
  el.dropTitle.textContent = count ? pluralText('drop.release', count) : translate('drop.releaseEmpty');
}

// The upload-set slot under a drag, by its number; none while no set is shown.
function slotUnder(position: Position | undefined): HTMLElement | null {
  if (!position || el.setSection.hidden) return null;
  const ratio = window.devicePixelRatio || 1;
  const target = document.elementFromPoint(position.x / ratio, position.y / ratio);
  return target?.closest<HTMLElement>('.slot[data-slot]') ?? null;
}

function highlightSlot(slot: HTMLElement | null): void {
  for (const other of el.setSlots.querySelectorAll('.slot.hover')) if (other !== slot) other.classList.remove('hover');
  slot?.classList.add('hover');
}

// Files dragged anywhere over the window light up the drop zone, or the upload-set slot under the
// pointer; a drop adds them to the list, or gives the slot its file.
export function onDragDrop(event: DragDrop): void {
  const slot = slotUnder('position' in event ? event.position : undefined);
  if (event.type === 'drop' && slot) {
    highlightSlot(null);
    showDropIdle();
    const image = event.paths.find(isAcceptedImage);
    if (image) placeInSlot(Number(slot.dataset.slot), image);
    else setNote(el.setNote, () => translate('add.noneImages'));
    return;
  }
  highlightSlot(event.type === 'enter' || event.type === 'over' ? slot : null);
  if (slot) {
    showDropIdle();
    return;
  }
  switch (event.type) {
    case 'enter':
      showDropHover(event.paths.filter(isAcceptedImage).length);
      break;
    case 'over':
      // Moves carry no paths: keep the count the drag came in with.
      if (!el.drop.classList.contains('hover')) showDropHover(0);
      break;
    case 'drop':
      showDropIdle();
      addFiles(event.paths);
      break;
    case 'leave':
      showDropIdle();
      break;
  }
}

// A rejected call shows its text in the banner; nothing is added.
async function addFrom(take: () => Promise<string[]>): Promise<void> {
  let paths: string[];
  try {
    paths = await take();
  } catch (error) {
    setBanner(() => decodeMessage(String(error)));
    return;
  }
  addFiles(paths);
}

const URI = /^[a-z]+:\/\//i;

// The picker over images; addresses rather than paths must be copied to files first, which only
// the core can do.
export async function chooseImages(multiple: boolean): Promise<string[]> {
  const filters = [{ name: translate('drop.filterName'), extensions: IMAGE_EXTENSIONS }];
  const answer = await open({ multiple, filters });
  if (answer === null) return [];
  const entries = Array.isArray(answer) ? answer : [answer];
  return entries.some((entry) => URI.test(entry)) ? invoke('stage_picked', { uris: entries }) : entries;
}

export function pickFiles(): Promise<void> {
  return addFrom(() => chooseImages(true));
}

// The sample button hides once the list has a file: the focus moves to its neighbour.
export async function addSample(): Promise<void> {
  await addFrom(async () => [await invoke('stage_sample')]);
  if (el.sample.hidden) passFocus(el.sample, el.pick);
}

export function clearList(): void {
  files.length = 0;
  placedCrops.clear();
  setBanner(null);
  buildTable();
  passFocus(el.clear, el.pick);
}

// Quick actions hand files over from outside the window; nothing does so on this system yet.
export async function takeQuickActions(): Promise<void> {
  let paths: string[] = [];
  try {
    paths = await invoke('quick_action_take');
  } catch {
    // A failed take counts as nothing handed over.
  }
  if (paths.length) addFiles(paths);
}

// A run starts: every row waits again, keeping its old sizes until its new result arrives.
export function startRun(): void {
  busy = true;
  done = 0;
  results.clear();
  setBanner(null);
  for (const row of rows()) {
    cell(row, 4).textContent = translate('row.queued');
    cell(row, 5).replaceChildren();
  }
  refreshControls();
  refreshCropButtons();
  announcedAt = performance.now();
}

export function endRun(): void {
  busy = false;
  refreshControls();
  refreshCropButtons();
  showDoneCount();
  const failed = [...results.values()].filter((outcome) => typeof outcome === 'string').length;
  announce(failed ? `${doneText()} ${translate('a11y.failed', { n: formatCount(failed) })}` : doneText());
}

export function isBusy(): boolean {
  return busy;
}

export function onProgress(item: CompressItem): void {
  const row = rowOf(item.file);
  if (!row) return;
  done += 1;
  showDoneCount();
  if (performance.now() - announcedAt >= PROGRESS_EVERY_MS) {
    announcedAt = performance.now();
    announce(doneText());
  }
  results.set(item.file, item.result ?? item.error ?? '');
  showRow(row, results.get(item.file)!);
}

function rowOf(path: string): HTMLTableRowElement | undefined {
  return rowsByFile.get(path);
}

function showRow(row: HTMLTableRowElement, outcome: CompressRow | string): void {
  const status = cell(row, 4);
  if (typeof outcome === 'string') {
    status.replaceChildren(span('err', outcome ? decodeMessage(outcome) : translate('row.failed')));
    return;
  }
  cell(row, 1).textContent = formatKb(outcome.inBytes);
  cell(row, 2).textContent = formatKb(outcome.outBytes);
  cell(row, 3).textContent = `${formatCount(outcome.width)}×${formatCount(outcome.height)}`;
  status.replaceChildren(verdictSpan(outcome), ...[...outcome.notes, outcome.sizeCounts].map((text) => span('note', decodeMessage(text))));
  const show = button(translate('row.show'), 'link');
  show.title = shownPath(outcome.output);
  show.addEventListener('click', () => {
    revealItemInDir(outcome.output).catch((error: unknown) => setBanner(() => translate('row.showFailed', { error: String(error) })));
  });
  const compare = compareButton(row.dataset.file!, outcome);
  cell(row, 5).replaceChildren(show, ...(compare ? [compare] : []));
}

function verdictSpan(outcome: CompressRow): HTMLSpanElement {
  if (outcome.warning && outcome.floorMissed) return span('err', decodeMessage(outcome.warning));
  if (outcome.warning) return span('warn', translate('row.check', { warning: decodeMessage(outcome.warning) }));
  return span('ok', outcome.verdict ? decodeMessage(outcome.verdict) : translate('row.done'));
}

// After a language change: every row again from what the run has reported so far.
export function renderRows(): void {
  for (const row of rows()) {
    const outcome = results.get(row.dataset.file!);
    if (outcome === undefined) cell(row, 4).textContent = translate('row.queued');
    else showRow(row, outcome);
  }
}
