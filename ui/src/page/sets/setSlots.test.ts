import { describe, expect, test } from 'vitest';
import type { OutFormat, Rule } from '../../core/records';
import coreFormats from '../../../../src/rule/out_format.h?raw';
import { EXTENSIONS, extensionOf, ruleSummary, slotOptions, slotTarget } from './setSlots';

const RULE: Rule = { minKb: null, maxKb: null, width: null, height: null, format: null, notes: [], dpi: null, length: null };
const rule = (change: Partial<Rule>): Rule => ({ ...RULE, ...change });
const MM = { width: 35, height: 45, unit: 'mm' };

describe('a slot', () => {
  test.each<[string, Partial<Rule>, string]>([
    ['both sizes, pixels and a format', { minKb: 20, maxKb: 50, width: 413, height: 531, format: 'jpeg' }, '20 to 50 KB · 413×531 px · JPEG'],
    ['only a maximum and a width', { maxKb: 1500, width: 600 }, 'up to 1,500 KB · 600 px wide'],
    ['only a minimum and a height', { minKb: 10, height: 200, format: 'pdf' }, 'at least 10 KB · 200 px high · PDF'],
    ['a physical size, whole and with fractions', { length: { width: 3.5, height: 45, unit: 'cm' } }, '3.5 × 45 cm'],
    ['pixels win over a physical size', { width: 100, height: 120, length: MM }, '100×120 px'],
    ['nothing', {}, ''],
  ])('summary: %s', (_, change, summary) => {
    expect(ruleSummary(rule(change))).toBe(summary);
  });

  test('the formats and their extensions are those of the core\'s table', () => {
    const rows = [...coreFormats.matchAll(/\{OutFormat::\w+, "(\w+)", "(\w+)", (?:true|false)\}/g)];
    expect(rows.map(([, name, extension]) => [name, extension])).toEqual(Object.entries(EXTENSIONS));
  });

  test.each<[OutFormat, string]>([['jpeg', 'jpg'], ['png', 'png'], ['webp', 'webp'], ['bmp', 'bmp'], ['tiff', 'tif'], ['pdf', 'pdf']])(
    'the name of a %s output ends in .%s',
    (format, extension) => expect(extensionOf(format)).toBe(extension),
  );

  const FOCUS = { x: 0.2, y: 0.7 };
  test.each<[string, Partial<Rule>, number | null, object]>([
    ['exact pixels, its own format', { maxKb: 50, width: 413, height: 531, format: 'png' }, null,
      { maxKb: 50, minKb: null, width: 413, height: 531, fit: 'exact', format: 'png', dpi: null }],
    ['only a width fits within, in the format control', { width: 600 }, 300,
      { maxKb: null, minKb: null, width: 600, height: null, fit: 'within', format: 'tiff', dpi: 300 }],
    ['a physical size waits for a DPI', { length: MM }, null,
      { maxKb: null, minKb: null, width: null, height: null, fit: 'within', format: 'tiff', dpi: null }],
    ['a physical size at the page DPI', { length: MM }, 300,
      { maxKb: null, minKb: null, width: 413, height: 531, fit: 'exact', format: 'tiff', dpi: 300 }],
    ['its own DPI wins over the page one', { length: MM, dpi: 200 }, 300,
      { maxKb: null, minKb: null, width: 276, height: 354, fit: 'exact', format: 'tiff', dpi: 200 }],
  ])('options and target: %s', (_, change, pageDpi, expected) => {
    const options = slotOptions({ rule: rule(change), outputName: 'photo', focus: FOCUS }, pageDpi, 'tiff');
    const { dpi, ...rest } = expected as { dpi: number | null };
    expect(options).toEqual({ ...rest, convertOnly: false, outputName: 'photo', focus: FOCUS, dpi });
    expect(Object.keys(options)).toEqual(['maxKb', 'minKb', 'width', 'height', 'fit', 'format', 'convertOnly', 'outputName', 'focus', 'dpi']);
    const { maxKb, minKb, width, height, fit, format } = options;
    expect(slotTarget(options)).toEqual({ minKb, maxKb, width, height, fit, format });
    expect(Object.keys(slotTarget(options))).toEqual(['minKb', 'maxKb', 'width', 'height', 'fit', 'format']);
  });
});
