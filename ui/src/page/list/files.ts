// The list of images to compress: adding files (picker, sample, drops, quick actions), the results
// table with one row per file, and the drop zone's look.

import { invoke, open } from '../../core';
import type { CompressItem, CompressRow } from '../../core/records';
import { formatCount, formatPixels, decodeMessage, onLanguageChange, pluralText, translate } from '../../i18n';
import { announce, markBusy, passFocus } from '../../shared/assistive';
import { el, make, nameSpan } from '../../shared/dom';
import { fileName, formatKb, IMAGE_EXTENSIONS, isAcceptedImage, nameByFile, nothingAddedKey } from '../../shared/imageFiles';
import { setBanner } from '../notes';
import { drawOutcome, failureSpan } from '../outcome';
import { pageExactDimensions } from '../target/form';
import { cropButton } from './crops';
import { batchRunning, listed, placedCrops, sentCrops } from './state';

// The outcome of each file in the current run: its row, or its error text.
const results = new Map<string, CompressRow | string>();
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
  const files = [...listed.get()];
  const before = files.length;
  const accepted = paths.filter(isAcceptedImage);
  const known = new Set(files);
  for (const path of accepted) {
    if (!known.has(path)) {
      known.add(path);
      files.push(path);
    }
  }
  listed.set(files);
  if (files.length === before) {
    setBanner(() => translate(nothingAddedKey(paths)));
  } else {
    setBanner(null);
    el.resultsSection.scrollIntoView({ behavior: 'smooth', block: 'nearest' });
  }
  return files.length - before;
}

// The list changed: every row waits again, except while a batch runs: the rows of files it has
// reported keep their outcome, so that the rows and the count follow every one of its events.
function buildTable(): void {
  const files = listed.get();
  if (batchRunning.get()) {
    const still = new Set(files);
    for (const file of [...results.keys()]) if (!still.has(file)) results.delete(file);
  } else {
    results.clear();
  }
  const exact = pageExactDimensions() !== null;
  const built = files.map((path) => emptyRow(path, exact));
  for (const row of built) {
    const outcome = results.get(row.dataset.file!);
    if (outcome !== undefined) showRow(row, outcome);
  }
  body().replaceChildren(...built);
  rowsByFile = new Map(built.map((row) => [row.dataset.file!, row]));
  drawCounts();
}

function emptyRow(path: string, exact: boolean): HTMLTableRowElement {
  const row = make('tr');
  row.dataset.file = path;
  for (const className of ['', 'num', 'num', 'num', '', 'show']) row.append(make('td', className));
  cell(row, 0).append(nameSpan(fileName(path)), cropButton(path, exact));
  cell(row, 4).textContent = translate('row.queued');
  return row;
}

function drawControls(): void {
  const count = listed.get().length;
  const busy = batchRunning.get();
  markBusy(el.go, busy, count === 0);
  el.clear.disabled = busy || count === 0;
  el.go.textContent = translate(busy ? 'going' : 'go');
  el.resultsSection.hidden = count === 0;
}

// The controls and counts that follow the list, without rebuilding its rows.
function drawCounts(): void {
  drawControls();
  el.resultsCount.textContent = pluralText('results.count', listed.get().length);
  el.resultsHint.textContent = results.size ? doneText() : '';
  showDropIdle();
}

function doneText(): string {
  return pluralText('results.done', results.size, { total: formatCount(listed.get().length) });
}

export function showDropIdle(): void {
  const count = listed.get().length;
  el.drop.classList.remove('hover');
  el.dropTitle.textContent = translate(count ? 'drop.titleMore' : 'drop.title');
  el.queued.hidden = count === 0;
  el.queued.textContent = count ? pluralText('drop.queued', count) : '';
  el.sample.hidden = count > 0;
}

export function showDropHover(count: number): void {
  el.drop.classList.add('hover');
  el.dropTitle.textContent = count ? pluralText('drop.release', count) : translate('drop.releaseEmpty');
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
  const answer = await open({ title: translate('drop.pickTitle'), multiple, filters });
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
  // The rows go first, so that forgetting the crops redraws no crop button of a row being dropped.
  listed.set([]);
  placedCrops.set(new Map());
  setBanner(null);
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
function startRun(): void {
  results.clear();
  setBanner(null);
  for (const row of rows()) {
    cell(row, 4).textContent = translate('row.queued');
    cell(row, 5).replaceChildren();
  }
  drawControls();
  announcedAt = performance.now();
}

function endRun(): void {
  drawControls();
  el.resultsHint.textContent = doneText();
  const failed = [...results.values()].filter((outcome) => typeof outcome === 'string').length;
  announce(failed ? translate('a11y.failed', { done: doneText(), n: formatCount(failed) }) : doneText());
}

export function onProgress(item: CompressItem): void {
  const row = rowsByFile.get(item.file);
  if (!row) return;
  const outcome = item.result ?? item.error ?? '';
  results.set(item.file, outcome);
  el.resultsHint.textContent = doneText();
  if (performance.now() - announcedAt >= PROGRESS_EVERY_MS) {
    announcedAt = performance.now();
    announce(doneText());
  }
  showRow(row, outcome);
}

function showRow(row: HTMLTableRowElement, outcome: CompressRow | string): void {
  const status = cell(row, 4);
  if (typeof outcome === 'string') {
    status.replaceChildren(failureSpan(outcome));
    return;
  }
  cell(row, 1).textContent = formatKb(outcome.inBytes);
  cell(row, 2).textContent = formatKb(outcome.outBytes);
  cell(row, 3).textContent = `${formatPixels(outcome.width)}×${formatPixels(outcome.height)}`;
  const input = row.dataset.file!;
  const { verdict, notes, show, compare } = drawOutcome(outcome, input, () => sentCrops.get().get(input) ?? null);
  status.replaceChildren(verdict, ...notes);
  for (const control of [show, compare]) if (control) nameByFile(control, input);
  cell(row, 5).replaceChildren(show, ...(compare ? [compare] : []));
}

// After a language change: every row again from what the run has reported so far.
function renderRows(): void {
  for (const row of rows()) {
    const outcome = results.get(row.dataset.file!);
    if (outcome === undefined) cell(row, 4).textContent = translate('row.queued');
    else showRow(row, outcome);
  }
}

listed.subscribe(buildTable);
batchRunning.subscribe((running) => (running ? startRun() : endRun()));
onLanguageChange(() => {
  renderRows();
  drawCounts();
});
