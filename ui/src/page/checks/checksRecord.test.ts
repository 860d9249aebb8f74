import { afterEach, describe, expect, test, vi } from 'vitest';
import { state } from '../../i18n/languages';
import { pinDefaultLocale } from '../../testing/locale';
import { failuresOf, fitAddedText, fittableOf, reasonClauses, recordCells, rowCells, totalCells } from './checksRecord';
import { TABLES } from '../../i18n/languages';
import type { CheckReport, FolderReport, FolderRow } from '../../core/records';

// A core message: its key and its arguments, framed as the core frames them.
const message = (key: string, args: Record<string, string> = {}) => `\u0001${key}\u0001${JSON.stringify(args)}`;

describe('kilobytes with one fraction digit', () => {
  test.each([
    [1234, '1.2', '1.2'],
    [1250, '1.3', '1.2'],
    [0, '0.0', '0.0'],
    [1050, '1.1', '1.0'],
    [1536, '1.5', '1.5'],
    [12_345_678, '12,345.7', '12,056.3'],
  ])('%i bytes: %s at 1,000 and %s at 1,024', (bytes, at1000, at1024) => {
    expect(rowCells(row('a.jpg', bytes, null)).slice(2, 4)).toEqual([at1000, at1024]);
  });
});

const REPORT: CheckReport = {
  file: '/in/a.jpg', pass: true, sizeCounts: '', bytes: 1234, countVerdict: null, width: 1632, height: 1224,
  format: 'JPEG', clauses: [], notes: [],
};

function row(name: string, bytes: number, report: Partial<CheckReport> | null, error: string | null = null): FolderRow {
  return { file: `/in/${name}`, name, bytes, report: report && { ...REPORT, bytes, ...report }, error };
}

const PASSING = row('a.jpg', 1234, { countVerdict: message('count.both') });
const FAILING = row('b.png', 1250, {
  pass: false, format: 'PNG', width: null, height: null,
  clauses: [
    { text: message('check.format', { found: 'PNG', want: 'JPEG' }), pass: false },
    { text: message('check.size.max', { max: '1', bytes: '1024' }), pass: true },
    { text: message('check.size.max', { max: '1', bytes: '1000' }), pass: false },
  ],
});
const UNREADABLE = row('c.jpg', 0, null, 'not a picture');

describe('the rows of a folder check', () => {
  test.each<[string, FolderRow, string[]]>([
    ['a pass keeps its count verdict as the reason', PASSING, ['a.jpg', '1,234', '1.2', '1.2', '1632 × 1224', 'JPEG', 'Pass',
      'Inside the size limit whether the form counts 1,000 or 1,024 bytes per KB.']],
    ['a failure gives its failed clauses in order', FAILING,
      ['b.png', '1,250', '1.3', '1.2', '', 'PNG', 'Fail', 'Format: PNG, asked JPEG; Maximum 1 KB, counted at 1,000 bytes per KB']],
    ['a file not read gives its error', UNREADABLE, ['c.jpg', '0', '0.0', '0.0', '', '', 'Not read', 'not a picture']],
  ])('%s', (_, folderRow, cells) => {
    expect(rowCells(folderRow)).toEqual(cells);
  });

  test.each<[string, FolderRow, string[]]>([
    ['a pass: its count verdict alone', PASSING, ['Inside the size limit whether the form counts 1,000 or 1,024 bytes per KB.']],
    ['a failure: each failed clause, in order', FAILING, ['Format: PNG, asked JPEG', 'Maximum 1 KB, counted at 1,000 bytes per KB']],
    ['a failure with its count verdict: the clauses, then the verdict', row('d.jpg', 5000, {
      pass: false, countVerdict: message('count.neither'),
      clauses: [{ text: message('check.size.max', { max: '1', bytes: '1000' }), pass: false }],
    }), ['Maximum 1 KB, counted at 1,000 bytes per KB', 'Outside the size limit whether the form counts 1,000 or 1,024 bytes per KB. To fix it, compress it with this target.']],
    ['a file not read: its error', UNREADABLE, ['not a picture']],
    ['a file not read without a text: nothing', row('e.jpg', 0, null), []],
  ])('the reason clauses of %s', (_, folderRow, clauses) => {
    expect(reasonClauses(folderRow)).toEqual(clauses);
  });

  const report: FolderReport = { folder: '/in', rows: [PASSING, FAILING, UNREADABLE], passed: 1, failed: 1, unreadable: 1, totalBytes: 2484 };

  // Three files of 1,050 bytes: 1.1 KB each at 1,000 (3.3 in all, where 3,150 bytes would make
  // 3.2) and 1.0 KB each at 1,024 (3.0, where the bytes would make 3.1).
  test('the total of a KB column is the sum of its cells as written', () => {
    const rows = ['x.jpg', 'y.jpg', 'z.jpg'].map((name) => row(name, 1050, {}));
    const even: FolderReport = { folder: '/in', rows, passed: 3, failed: 0, unreadable: 0, totalBytes: 3150 };
    expect(totalCells(even).slice(1, 4)).toEqual(['3,150', '3.3', '3.0']);
    expect(recordCells(even).at(-1)!.slice(1, 4)).toEqual(['3150', '3.3', '3.0']);
  });

  test('the failures are the failed and unread rows, in order; only the read ones can be fitted', () => {
    expect(failuresOf(report).map((r) => r.name)).toEqual(['b.png', 'c.jpg']);
    expect(fittableOf(report).map((r) => r.name)).toEqual(['b.png']);
  });

  test('the record: the header, every row and the total with the summary, numbers plain', () => {
    const cells = recordCells(report);
    expect(cells).toHaveLength(5);
    expect(cells[0]).toEqual(['File', 'Bytes', 'KB at 1,000', 'KB at 1,024', 'Pixels', 'Format', 'Verdict', 'Reason']);
    expect(cells.slice(1, 4).map((line) => line.slice(0, 5))).toEqual([
      ['a.jpg', '1234', '1.2', '1.2', '1632 × 1224'],
      ['b.png', '1250', '1.3', '1.2', ''],
      ['c.jpg', '0', '0.0', '0.0', ''],
    ]);
    expect(cells.slice(1, 4).map((line) => line.slice(5))).toEqual(report.rows.map((r) => rowCells(r).slice(5)));
    expect(cells[4]).toEqual(['Total', '2484', '2.5', '2.4', '', '', '',
      'Files checked: 3. Meet the target: 1. Do not: 1. Could not be read: 1.']);
    expect(cells.every((line) => line.length === 8)).toBe(true);
  });
});

// A spreadsheet reads a record's numbers whatever locale wrote it, and a right-to-left page's
// isolates or a direction control in a name do not travel into its cells.
describe('the record in any language, on any system', () => {
  const big = row('\u202egpj.exe', 665_012, { width: 1632, height: 1224, countVerdict: message('count.neither') });
  const report: FolderReport = { folder: '/in', rows: [big, UNREADABLE], passed: 0, failed: 1, unreadable: 1, totalBytes: 665_012 };

  afterEach(() => {
    state.current = 'en';
    pinDefaultLocale('en-US');
    vi.resetModules();
  });

  // The decimal mark is the page language's, whatever the system's: a spreadsheet set to French or
  // Spanish reads 665,0 as a number and 665.0 as text.
  test.each([
    ['en', 'en-US', '.'], ['fr', 'fr-FR', ','], ['es', 'es-ES', ','], ['ar', 'ar-EG', '.'], ['fr', 'en-US', ','], ['en', 'de-DE', '.'],
  ] as const)('%s on a %s system', async (language, locale, mark) => {
    vi.resetModules();
    pinDefaultLocale(locale);
    const { recordCells: cellsOf } = await import('./checksRecord');
    const { state: loadedState } = await import('../../i18n/languages');
    loadedState.current = language;
    const [head, first, unread, total] = cellsOf(report);
    expect(first!.slice(0, 5)).toEqual(['‹U+202E›gpj.exe', '665012', `665${mark}0`, `649${mark}4`, '1632 × 1224']);
    expect(total!.slice(1, 4)).toEqual(['665012', `665${mark}0`, `649${mark}4`]);
    expect(unread!.slice(1, 4)).toEqual(['0', `0${mark}0`, `0${mark}0`]);
    const all = [head!, first!, unread!, total!].flat().join('');
    expect(all).not.toMatch(/[\u200e\u200f\u061c\u202a-\u202e\u2066-\u2069]/u);
    // The texts stay in the page's language, their counts in the system's digits.
    if (language === 'ar') expect(total![7]).toMatch(/[\u0660-\u0669]/);
    expect(first![7]).not.toBe('');
  });
});

// After Fit the failures, in every language with its own digits: how many files the list took, or,
// when it took none, why (they are listed already, or none is an image), never "added: 0".
describe.each([
  ['en', '3'], ['fr', '3'], ['es', '3'], ['ar', '٣'],
] as const)('the note after Fit the failures in %s', (language, three) => {
  afterEach(() => {
    state.current = 'en';
    state.choice = 'system';
  });

  const table = TABLES[language];
  test.each([
    ['three taken', 3, ['/in/a.jpg'], table['folder.fitAdded']!.replace('{n}', three)],
    ['none, all listed already', 0, ['/in/a.jpg', '/in/b.pdf'], table['add.allDuplicates']],
    ['none, none an image', 0, ['/in/b.pdf'], table['add.noneImages']],
  ] as const)('%s', (_, added, paths, expected) => {
    state.choice = language;
    state.current = language;
    expect(fitAddedText(added, paths).replace(/[\u2066-\u2069]/g, '')).toBe(expected);
  });
});
