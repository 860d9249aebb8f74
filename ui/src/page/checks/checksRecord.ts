// The folder check as a table of texts: the cells of each row, the total row and the record that
// is saved as a sheet. Pure functions over the core's report, so they can be tested as tables.

import {
  decodeMessage, formatCount, formatPixels, formatTenths, joinIsolated, leftToRight, recordDecimalMark, translate, withoutIsolates,
} from '../../i18n';
import { nothingAddedKey, shownPath } from '../../shared/imageFiles';
import type { FolderReport, FolderRow } from '../../core/records';

export const COLUMN_KEYS = [
  'folder.col.file', 'folder.col.bytes', 'folder.col.kb1000', 'folder.col.kb1024',
  'folder.col.pixels', 'folder.col.format', 'folder.col.verdict', 'folder.col.reason',
];

// Kilobytes in whole tenths, half away from zero. Tenths are rounded from whole numbers so that a
// size such as 1,050 bytes is not pushed down by the float nearest to 1.05.
function kbTenths(bytes: number, perKb: 1000 | 1024): number {
  return Math.round((bytes * 10) / perKb);
}

// How the number cells are written: on the page in the page's number style; in the saved record
// as plain numbers (ASCII digits, no grouping) with the decimal mark of the page's language, which
// a spreadsheet set to that language reads as numbers. A KB cell takes its tenths as a number.
interface NumberCells {
  bytes(value: number): string;
  kb(tenths: number): string;
  pixels(width: number, height: number): string;
}

const SHOWN: NumberCells = {
  bytes: formatCount,
  kb: (tenths) => formatTenths(tenths / 10),
  pixels: (width, height) => leftToRight(`${formatPixels(width)} × ${formatPixels(height)}`),
};

function plainNumbers(): NumberCells {
  const mark = recordDecimalMark();
  return {
    bytes: (value) => String(value),
    kb: (tenths) => `${Math.trunc(tenths / 10)}${mark}${tenths % 10}`,
    pixels: (width, height) => `${width} × ${height}`,
  };
}

export function failuresOf(report: FolderReport): FolderRow[] {
  return report.rows.filter((row) => !row.report?.pass);
}

// The failures that a compress can fit: files that were read and miss the target. One that could
// not be read would fail again.
export function fittableOf(report: FolderReport): FolderRow[] {
  return report.rows.filter((row) => row.report && !row.report.pass);
}

export function rowCells(row: FolderRow, numbers: NumberCells = SHOWN): string[] {
  const report = row.report;
  const pixels = report && report.width !== null && report.height !== null ? numbers.pixels(report.width, report.height) : '';
  const verdict = report ? translate(report.pass ? 'check.pass' : 'check.fail') : translate('folder.unreadable');
  return [
    row.name, numbers.bytes(row.bytes), numbers.kb(kbTenths(row.bytes, 1000)), numbers.kb(kbTenths(row.bytes, 1024)),
    pixels, report?.format ?? '', verdict, joinIsolated(reasonClauses(row), translate('folder.reasonJoin')),
  ];
}

// Why a row is as it is, one clause each: the failed clauses in order and the count verdict, or
// the error of a file not read. The record joins them in one cell; the page shows one a line.
export function reasonClauses(row: FolderRow): string[] {
  const report = row.report;
  if (!report) return row.error ? [decodeMessage(row.error)] : [];
  return [
    ...report.clauses.filter((clause) => !clause.pass).map((clause) => decodeMessage(clause.text)),
    ...(report.countVerdict ? [decodeMessage(report.countVerdict)] : []),
  ];
}

// The note after Fit the failures: how many files the list took, or why it took none.
export function fitAddedText(added: number, paths: readonly string[]): string {
  return translate(added ? 'folder.fitAdded' : nothingAddedKey(paths), { n: formatCount(added) });
}

export function summaryText(report: FolderReport): string {
  return translate('folder.summary', {
    total: formatCount(report.rows.length),
    passed: formatCount(report.passed),
    failed: formatCount(report.failed),
    unreadable: formatCount(report.unreadable),
  });
}

// Always over the whole report, whatever the table shows. Its KB cells are the sums of the rows'
// cells as they are written, so that a spreadsheet's sum of the column gives the same figure.
export function totalCells(report: FolderReport, numbers: NumberCells = SHOWN): string[] {
  const sum = (perKb: 1000 | 1024) => report.rows.reduce((tenths, row) => tenths + kbTenths(row.bytes, perKb), 0);
  return [
    translate('folder.total'), numbers.bytes(report.totalBytes), numbers.kb(sum(1000)), numbers.kb(sum(1024)),
    '', '', '', summaryText(report),
  ];
}

// The record that is saved: the header in the current language, every row and the total row. Its
// texts are the page's, without the isolates that a right-to-left page draws them with, and a
// direction control inside a name is written as the page shows it, so that a name cannot be drawn
// reversed in the spreadsheet.
export function recordCells(report: FolderReport): string[][] {
  const plain = plainNumbers();
  return withoutIsolates(() => [
    COLUMN_KEYS.map((key) => translate(key)),
    ...report.rows.map((row) => rowCells(row, plain)).map(([name = '', ...rest]) => [shownPath(name), ...rest]),
    totalCells(report, plain),
  ]);
}
