// The list of images to compress: adding files (dropped on the window or handed over by a quick
// action), the results table with one row per file, and the drop zone's look.

import { invoke, revealItemInDir, type DragDrop } from '../core';
import { decodeMessage, formatCount, pluralText, translate } from '../i18n';
import { button, el, span } from './dom';
import { setBanner } from './notes';
import type { CompressItem, CompressRow } from './records';

export const IMAGE_EXTENSIONS = [
  'jpg', 'jpeg', 'jfif', 'png', 'webp', 'heic', 'heif', 'bmp', 'tif', 'tiff', 'gif', 'ico', 'tga',
  'qoi', 'pnm', 'pgm', 'ppm', 'pbm', 'dds', 'ff', 'hdr', 'exr',
];

export function isAcceptedImage(path: string): boolean {
  return IMAGE_EXTENSIONS.includes(path.slice(path.lastIndexOf('.') + 1).toLowerCase());
}

export function fileName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

export function formatKb(bytes: number): string {
  return translate('kb', { n: formatCount(Math.max(1, Math.floor(bytes / 1024))) });
}

const files: string[] = [];
// The outcome of each file in the current run: its row, or its error text.
const results = new Map<string, CompressRow | string>();
let done = 0;

const body = () => el.results.querySelector('tbody')!;
const rows = () => [...body().querySelectorAll<HTMLTableRowElement>(':scope > tr')];
const cell = (row: HTMLTableRowElement, index: number) => row.children[index] as HTMLTableCellElement;

export function addFiles(paths: string[]): void {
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
}

export function buildTable(): void {
  done = 0;
  results.clear();
  body().replaceChildren(...files.map(emptyRow));
  refreshTable();
}

function emptyRow(path: string): HTMLTableRowElement {
  const row = document.createElement('tr');
  row.dataset.file = path;
  for (const className of ['', 'num', 'num', 'num', '', 'show']) {
    const cell = document.createElement('td');
    if (className) cell.className = className;
    row.append(cell);
  }
  cell(row, 0).append(span('', fileName(path)));
  cell(row, 4).textContent = translate('row.queued');
  return row;
}

// The controls and counts that follow the list, without rebuilding its rows.
export function refreshTable(): void {
  el.go.disabled = files.length === 0;
  el.clear.disabled = files.length === 0;
  el.resultsSection.hidden = files.length === 0;
  el.resultsCount.textContent = pluralText('results.count', files.length);
  el.resultsHint.textContent = done ? translate('results.done', { done: formatCount(done), total: formatCount(files.length) }) : '';
  showDropIdle();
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

// Files dragged anywhere over the window light up the drop zone; a drop adds them.
export function onDragDrop(event: DragDrop): void {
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

// Quick actions hand files over from outside the window; nothing does so on this system yet.
export async function takeQuickActions(): Promise<void> {
  let paths: string[] = [];
  try {
    paths = await invoke<string[]>('quick_action_take');
  } catch {
    // A failed take counts as nothing handed over.
  }
  if (paths.length) addFiles(paths);
}

export function onProgress(item: CompressItem): void {
  const row = rowOf(item.file);
  if (!row) return;
  done += 1;
  el.resultsHint.textContent = translate('results.done', { done: formatCount(done), total: formatCount(files.length) });
  results.set(item.file, item.result ?? item.error ?? '');
  showRow(row, results.get(item.file)!);
}

function rowOf(path: string): HTMLTableRowElement | undefined {
  return rows().find((row) => row.dataset.file === path);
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
  show.title = outcome.output;
  show.addEventListener('click', () => {
    revealItemInDir(outcome.output).catch((error: unknown) => setBanner(() => translate('row.showFailed', { error: String(error) })));
  });
  cell(row, 5).replaceChildren(show);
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
