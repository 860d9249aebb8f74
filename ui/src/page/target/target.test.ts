import { afterEach, describe, expect, test } from 'vitest';
import { state, TABLES } from '../../i18n/languages';
import { batchFocus, buildOptions, buildTarget, exactDimensions, lengthToPixels, readDpi, refusedBox, ruleNoteText, type TargetForm } from './target';

const FORM: TargetForm = {
  convertOnly: false, minkb: '20', maxkb: '50', width: '', height: '', fit: 'within', format: 'jpeg', signature: false, dpi: null,
};

describe('the target of a check and the options of a batch', () => {
  test.each<[string, Partial<TargetForm>, object, object]>([
    ['sizes only', {},
      { minKb: 20, maxKb: 50, width: null, height: null, fit: 'within', format: 'jpeg' },
      { maxKb: 50, minKb: 20, width: null, height: null, fit: 'within', format: 'jpeg', convertOnly: false, dpi: null, signature: false }],
    ['exact pixels, a DPI and the signature clean-up', { minkb: '', width: '413', height: '531', fit: 'exact', format: 'pdf', dpi: 300, signature: true },
      { minKb: null, maxKb: 50, width: 413, height: 531, fit: 'exact', format: 'pdf' },
      { maxKb: 50, minKb: null, width: 413, height: 531, fit: 'exact', format: 'pdf', convertOnly: false, dpi: 300, signature: true }],
    ['convert-only sends no sizes and no clean-up, but the fit, format and DPI', { convertOnly: true, width: '400', height: '400', fit: 'exact', format: 'png', dpi: 72, signature: true },
      { minKb: null, maxKb: null, width: null, height: null, fit: 'exact', format: 'png' },
      { maxKb: null, minKb: null, width: null, height: null, fit: 'exact', format: 'png', convertOnly: true, dpi: 72, signature: false }],
    ['fractions and negative numbers are read as typed', { minkb: '-5', maxkb: '50.5' },
      { minKb: -5, maxKb: 50.5, width: null, height: null, fit: 'within', format: 'jpeg' },
      { maxKb: 50.5, minKb: -5, width: null, height: null, fit: 'within', format: 'jpeg', convertOnly: false, dpi: null, signature: false }],
  ])('%s', (_, change, target, options) => {
    const form = { ...FORM, ...change };
    expect(buildTarget(form)).toEqual(target);
    expect(buildOptions(form)).toEqual(options);
    // The core reads a record's fields in their declared order when it comes as an array.
    expect(Object.keys(buildTarget(form))).toEqual(['minKb', 'maxKb', 'width', 'height', 'fit', 'format']);
    expect(Object.keys(buildOptions(form))).toEqual(['maxKb', 'minKb', 'width', 'height', 'fit', 'format', 'convertOnly', 'dpi', 'signature']);
  });

  test.each<[Partial<TargetForm>, object | null]>([
    [{ width: '400', height: '300', fit: 'exact' }, { w: 400, h: 300 }],
    [{ width: '400', height: '300', fit: 'within' }, null],
    [{ width: '400', height: '', fit: 'exact' }, null],
    [{ width: '0', height: '300', fit: 'exact' }, null],
    [{ width: '400', height: '300', fit: 'exact', convertOnly: true }, null],
  ])('exact dimensions of %j: %j', (change, size) => {
    expect(exactDimensions({ ...FORM, ...change })).toEqual(size);
  });

  test.each<[Partial<TargetForm>, object | null]>([
    [{}, null],
    [{ minkb: '', maxkb: '', width: ' 413 ', height: '531' }, null],
    [{ minkb: '0', maxkb: '1' }, null],
    [{ maxkb: '4294967295' }, null],
    [{ maxkb: '4294967296' }, { box: 'maxkb', least: 1 }],
    [{ maxkb: '0' }, { box: 'maxkb', least: 1 }],
    [{ minkb: '-5' }, { box: 'minkb', least: 0 }],
    [{ maxkb: '50.5' }, { box: 'maxkb', least: 1 }],
    [{ maxkb: '50.0' }, { box: 'maxkb', least: 1 }],
    [{ maxkb: '5e1' }, { box: 'maxkb', least: 1 }],
    [{ maxkb: '+50' }, { box: 'maxkb', least: 1 }],
    [{ maxkb: '?' }, { box: 'maxkb', least: 1 }],
    [{ width: '0', height: '1.5' }, { box: 'width', least: 1 }],
    [{ height: '-1' }, { box: 'height', least: 1 }],
    [{ minkb: '1.5', height: '-1' }, { box: 'minkb', least: 0 }],
    [{ maxkb: '50.5', convertOnly: true }, null],
  ])('the boxes %j are refused at %j', (change, refused) => {
    expect(refusedBox({ ...FORM, ...change })).toEqual(refused);
  });

  test('a batch sends the placed crops of listed files, and only with exact dimensions', () => {
    const placed = new Map([['/a.jpg', { x: 0.2, y: 0.8 }], ['/gone.jpg', { x: 1, y: 1 }]]);
    expect(batchFocus(['/a.jpg', '/b.jpg'], placed, { w: 400, h: 400 })).toEqual({ '/a.jpg': { x: 0.2, y: 0.8 } });
    expect(batchFocus(['/a.jpg', '/b.jpg'], placed, null)).toEqual({});
  });
});

describe('DPI', () => {
  test.each([
    ['300', 300], ['1', 1], ['2400', 2400], ['299.6', 300], ['0.5', null], ['0', null], ['2401', null], ['2400.4', null], ['', null], ['-300', null], ['abc', null],
  ])('the box holding %j gives %j', (text, dpi) => {
    expect(readDpi(text)).toBe(dpi);
  });

  test.each([
    [{ width: 3.5, height: 4.5, unit: 'cm' }, 300, { w: 413, h: 531 }],
    [{ width: 35, height: 45, unit: 'mm' }, 300, { w: 413, h: 531 }],
    [{ width: 2, height: 2, unit: 'in' }, 300, { w: 600, h: 600 }],
    [{ width: 2, height: 2, unit: 'pt' }, 96, { w: 192, h: 192 }],
    [{ width: 0.001, height: 0, unit: 'cm' }, 1, { w: 1, h: 1 }],
  ])('%j at %d DPI is %j pixels', (length, dpi, pixels) => {
    expect(lengthToPixels(length, dpi)).toEqual(pixels);
  });
});

// In every language: a rule with several sizes set none, so its note is the one saying so, without
// the lead that the target was set; any other rule's notes follow that lead.
describe.each(['en', 'fr', 'es', 'ar'] as const)('the rule note in %s', (language) => {
  afterEach(() => {
    state.current = 'en';
  });
  const plain = (text: string) => text.replace(/[\u2066-\u2069]/g, '');
  const table = TABLES[language];

  test('several sizes: only the note that says so', () => {
    state.current = language;
    expect(plain(ruleNoteText(['\u0001rule.manySizes\u0001{}']))).toBe(table['rule.manySizes']);
  });

  test('any other rule: the lead, then its notes', () => {
    state.current = language;
    expect(plain(ruleNoteText(['\u0001rule.lengthNotPixels\u0001{}']))).toBe(`${table['rule.applied']} ${table['rule.lengthNotPixels']}`);
    expect(plain(ruleNoteText([]))).toBe(table['rule.applied']);
  });
});
