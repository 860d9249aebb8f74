import { afterEach, describe, expect, test, vi } from 'vitest';
import { pinDefaultLocale } from '../testing/locale';
import { state, type Language } from './languages';
import { decodeMessage, joinIsolated, pluralText, pseudoLocalize, translate, translateOr } from './translate';

// The language in force, as the language choice leaves it.
function setLanguage(language: Language): void {
  state.current = language;
}

const message = (key: string, json?: string) => `\u0001${key}\u0001${json ?? ''}`.replace(/\u0001$/, '');

afterEach(() => setLanguage('en'));

describe('translate', () => {
  test.each([
    ['a key of the language', 'fr', 'globe.label', undefined, 'Langue'],
    ['placeholders filled by name', 'en', 'kb', { n: '12' }, '12 KB'],
    ['a placeholder without an argument stays', 'en', 'crop.title', { w: 3 }, 'Place the 3 × {h} frame on {name}'],
    ['no arguments: the text as it is', 'en', 'crop.title', undefined, 'Place the {w} × {h} frame on {name}'],
    ['an argument is filled once, its braces kept', 'en', 'kb', { n: '{n}' }, '{n} KB'],
    ['an unknown key is shown as the key', 'ar', 'no.such.key', undefined, 'no.such.key'],
  ])('%s', (_, language, key, args, expected) => {
    setLanguage(language as Language);
    expect(translate(key, args)).toBe(expected);
  });

  test('a key missing from a language falls back to English', async () => {
    const { TABLES } = await import('./languages');
    const french = TABLES.fr as Record<string, string>;
    const saved = french['globe.label']!;
    delete french['globe.label'];
    setLanguage('fr');
    try {
      expect(translate('globe.label')).toBe('Language');
    } finally {
      french['globe.label'] = saved;
    }
  });
});

test.each([
  ['a key the tables hold', 'fr', 'preset.nta-photo.label', 'JPEG 10 to 200 KB', 'JPEG de 10 à 200\u202fKo'],
  ['a key no table holds: the core\'s own text', 'fr', 'preset.new-one.label', 'A preset the tables lack', 'A preset the tables lack'],
  ['a group the tables hold', 'es', 'presetGroup.Presets', 'Presets', 'Preajustes'],
])('translateOr: %s', (_, language, key, fallback, expected) => {
  setLanguage(language as Language);
  expect(translateOr(key, fallback)).toBe(expected);
});

describe('pluralText', () => {
  test.each([
    // In a right-to-left page every filled argument is isolated (U+2068 … U+2069).
    ['ar', 0, '\u20680\u2069 صورة في القائمة'],
    ['ar', 2, '\u20682\u2069 صورتان في القائمة'],
    ['ar', 3, '\u20683\u2069 صور في القائمة'],
    ['ar', 11, '\u206811\u2069 صورة في القائمة'],
    ['ar', 100, '\u2068100\u2069 صورة في القائمة'],
    ['fr', 1, '1 image dans la liste'],
    ['fr', 1_000_000, '1,000,000 images dans la liste'],
    ['en', 1, '1 image in the list'],
    ['en', 1234, '1,234 images in the list'],
  ])('results.count in %s for %d', (language, count, expected) => {
    setLanguage(language as Language);
    expect(pluralText('results.count', count)).toBe(expected);
  });

  test('the chosen form: two in Arabic, many in French, one in English', async () => {
    const { TABLES } = await import('./languages');
    setLanguage('ar');
    expect(pluralText('results.count', 2)).toBe(TABLES.ar['results.count.two']!.replace('{n}', '\u20682\u2069'));
    expect(pluralText('results.count', 11)).toBe(TABLES.ar['results.count.many']!.replace('{n}', '\u206811\u2069'));
    setLanguage('fr');
    expect(pluralText('set.heading', 1_000_000)).toBe(TABLES.fr['set.heading.many']!.replace('{n}', '1,000,000'));
  });

  test('extra arguments fill the text too, and an extra n replaces the count', () => {
    expect(pluralText('rule.setFound', 2, { n: 'two' })).toMatch(/^That notice names two files/);
  });

  test('a form that the tables lack falls back to other', () => {
    setLanguage('qps');
    expect(pluralText('results.count', 0)).toBe(pseudoLocalize('{n} images in the list').replace('{n}', '0'));
  });
});

test('French writes kilobytes as Ko', () => {
  setLanguage('fr');
  expect(translate('kb', { n: 12 })).toBe('12\u202fKo');
});

describe('decodeMessage', () => {
  test.each([
    ['a plain error text is shown unchanged', 'write failed: disk full', 'write failed: disk full'],
    ['an error argument fills its placeholder', message('engine.openFailed', '{"error":"No such file or directory (os error 2)"}'),
      'open failed: No such file or directory (os error 2)'],
    ['a message without arguments', message('count.both', '{}'), 'Inside the size limit whether the form counts 1,000 or 1,024 bytes per KB.'],
    ['a message without its argument piece', message('rule.nothing'), 'No size, dimensions or format found in that text, so nothing was changed.'],
    ['seven digits are grouped', message('check.bytes', '{"bytes":"1234567"}'), 'Exact size: 1,234,567 bytes'],
    ['digits followed by a letter stay as they are', message('check.bytes', '{"bytes":"1234567a"}'), 'Exact size: 1234567a bytes'],
    ['a fraction stays as the core wrote it', message('rule.lengthNeedsDpi', '{"h":"4.5","unit":"cm","w":"3.5"}'),
      'The form gives 3.5 × 4.5 cm. Pixels depend on a resolution, so type the DPI the form asks for and choose Convert to pixels.'],
    ['arguments that are not JSON leave the placeholders', message('engine.openFailed', '{error:'), 'open failed: {error}'],
    ['arguments that are not an object leave the placeholders', message('engine.openFailed', 'null'), 'open failed: {error}'],
    ['an unknown key shows the key', message('engine.noSuchThing', '{}'), 'engine.noSuchThing'],
    ['a message inside an argument is translated too', message('batch.stopped', JSON.stringify({ error: message('engine.decodeFailed', '{"error":"bad"}') })),
      'The batch stopped: decode failed: bad'],
    ['markup in an argument stays text', message('engine.openFailed', '{"error":"<b>x</b>"}'), 'open failed: <b>x</b>'],
  ])('%s', (_, text, expected) => {
    expect(decodeMessage(text)).toBe(expected);
  });

  test('counts follow the web view, not the page language', () => {
    setLanguage('fr');
    expect(decodeMessage(message('check.bytes', '{"bytes":"1234567"}'))).toBe('Taille exacte\u00a0: 1,234,567\u202foctets');
  });
});

describe('pseudoLocalize', () => {
  test.each([
    ['Language', '[Láñgüágé~~~]'],
    ['', '[]'],
    ['Compare {name}', '[Çömpáré {name}~~~~~]'],
    ['Yes, NO', '[Ýés, ÑØ~~~]'],
  ])('%j', (text, expected) => {
    expect(pseudoLocalize(text)).toBe(expected);
  });

  test('the pseudo-locale shows the English text accented, placeholders filled', () => {
    setLanguage('qps');
    expect(translate('globe.label')).toBe('[Láñgüágé~~~]');
    expect(translate('kb', { n: '5' })).toBe('[5 KB~~]');
  });
});

describe('formatCount', () => {
  // The page's one formatter is made when its module loads, in the web view's default locale.
  async function loadedIn(locale: string) {
    vi.resetModules();
    pinDefaultLocale(locale);
    try {
      return await import('./translate');
    } finally {
      pinDefaultLocale('en-US');
    }
  }

  test.each([
    ['en-US', 1234567, '1,234,567'],
    ['de-DE', 1234567, '1.234.567'],
    ['en-US', 2.6, '3'],
    ['en-US', 0, '0'],
  ])('in %s, %d reads %s', async (locale, value, expected) => {
    const { formatCount } = await loadedIn(locale);
    expect(formatCount(value)).toBe(expected);
  });
});

// A right-to-left page draws an English error, a file name or a number with its unit in its own
// direction only when each is isolated: every placeholder of every Arabic text, filled with
// left-to-right text, must come out isolated, and a width and a height as one left-to-right run.
describe('isolation in a right-to-left page', () => {
  const FSI = '\u2068';
  const PDI = '\u2069';
  const names = (text: string) => [...text.matchAll(/\{([A-Za-z]+)\}/g)].map((match) => match[1]!);

  test('every filled placeholder of every Arabic text is isolated, and the marks pair up', async () => {
    const { TABLES } = await import('./languages');
    setLanguage('ar');
    let filled = 0;
    for (const [key, text] of Object.entries(TABLES.ar)) {
      const args = Object.fromEntries(names(text).map((name) => [name, `No such file (os error 2) ${name}`]));
      const shown = translate(key, args);
      for (const value of Object.values(args)) expect(shown, key).toContain(`${FSI}${value}${PDI}`);
      expect(shown.match(/[\u2066-\u2068]/g)?.length ?? 0, key).toBe(shown.match(/\u2069/g)?.length ?? 0);
      filled += names(text).length;
    }
    expect(filled).toBeGreaterThan(100);
  });

  test.each([
    ['compare.hint', { w: '331', h: '258' }],
    ['crop.title', { w: '331', h: '258', name: 'a.jpg' }],
    ['rule.lengthConverted', { w: '3.5', h: '4.5', unit: 'cm', dpi: '300', pw: '413', ph: '531' }],
    ['set.rule.px', { w: '331', h: '258' }],
    ['set.slot.wrote', { file: 'a.jpg', kb: '12 KB', w: '331', h: '258' }],
    ['row.resized', { w: '331', h: '258', fromw: '662', fromh: '516', kb: '50' }],
  ])('%s: each width and height is one left-to-right run', (key, args) => {
    setLanguage('ar');
    const shown = translate(key, args);
    const pairs = shown.match(/\u2066[^\u2066]*?\u2069\u2069/g) ?? [];
    expect(pairs.length, shown).toBeGreaterThan(0);
    for (const pair of pairs) expect(pair).toMatch(/^\u2066\u2068[0-9.]+\u2069[\s\u00a0]?[×x][\s\u00a0]?\u2068[0-9.]+\u2069\u2069$/);
  });

  test('a plain error is isolated in Arabic and left as it is elsewhere; joined parts are isolated each', () => {
    setLanguage('ar');
    expect(decodeMessage('write failed: disk full (os error 28)')).toBe(`${FSI}write failed: disk full (os error 28)${PDI}`);
    expect(joinIsolated(['حتى 50 KB', 'JPEG'], ' · ')).toBe(`${FSI}حتى 50 KB${PDI} · ${FSI}JPEG${PDI}`);
    setLanguage('en');
    expect(decodeMessage('write failed: disk full (os error 28)')).toBe('write failed: disk full (os error 28)');
    expect(joinIsolated(['up to 50 KB', 'JPEG'], ' · ')).toBe('up to 50 KB · JPEG');
    expect(translate('crop.title', { w: 3, h: 4, name: 'a.jpg' })).toBe('Place the 3 × 4 frame on a.jpg');
  });
});
