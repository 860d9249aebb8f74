// The folder check as a table of texts: the cells of each row, the total row and the record that
// is saved as a sheet. Pure functions over the core's report, so they can be tested as tables.

import { decodeMessage, formatCount, joinIsolated, leftToRight, translate } from '../../i18n';
import type { FolderReport, FolderRow } from '../../core/records';

export const COLUMN_KEYS = [
  'folder.col.file', 'folder.col.bytes', 'folder.col.kb1000', 'folder.col.kb1024',
  'folder.col.pixels', 'folder.col.format', 'folder.col.verdict', 'folder.col.reason',
];

const tenths = new Intl.NumberFormat(undefined, { minimumFractionDigits: 1, maximumFractionDigits: 1 });

// Kilobytes with one fraction digit, half away from zero. Tenths are rounded from whole numbers so
// that a size such as 1,050 bytes is not pushed down by the float nearest to 1.05.
export function formatKbTenths(bytes: number, perKb: 1000 | 1024): string {
  return tenths.format(Math.round((bytes * 10) / perKb) / 10);
}

export function failuresOf(report: FolderReport): FolderRow[] {
  return report.rows.filter((row) => !row.report?.pass);
}

export function rowCells(row: FolderRow): string[] {
  const report = row.report;
  const pixels = report && report.width !== null && report.height !== null
    ? leftToRight(`${formatCount(report.width)} × ${formatCount(report.height)}`)
    : '';
  const verdict = report ? translate(report.pass ? 'check.pass' : 'check.fail') : translate('folder.unreadable');
  return [
    row.name, formatCount(row.bytes), formatKbTenths(row.bytes, 1000), formatKbTenths(row.bytes, 1024),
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

export function summaryText(report: FolderReport): string {
  return translate('folder.summary', {
    total: formatCount(report.rows.length),
    passed: formatCount(report.passed),
    failed: formatCount(report.failed),
    unreadable: formatCount(report.unreadable),
  });
}

// Always over the whole report, whatever the table shows.
export function totalCells(report: FolderReport): string[] {
  const bytes = report.totalBytes;
  return [
    translate('folder.total'), formatCount(bytes), formatKbTenths(bytes, 1000), formatKbTenths(bytes, 1024),
    '', '', '', summaryText(report),
  ];
}

// The header in the current language, every row and the total row.
export function recordCells(report: FolderReport): string[][] {
  return [COLUMN_KEYS.map((key) => translate(key)), ...report.rows.map(rowCells), totalCells(report)];
}
