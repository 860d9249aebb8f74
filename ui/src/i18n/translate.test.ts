import { afterEach, describe, expect, test, vi } from 'vitest';
import { pinDefaultLocale } from '../testing/locale';
import { state, type Language } from './languages';
import { decodeMessage, joinIsolated, numberStyle, pluralText, pseudoLocalize, translate, translateOr, unitText } from './translate';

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
    ['ar', 1, 'صورة واحدة في القائمة'],
    ['ar', 2, 'صورتان في القائمة'],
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
      'Could not read the file: No such file or directory (os error 2)'],
    ['a message without arguments', message('count.both', '{}'), 'Inside the size limit whether the form counts 1,000 or 1,024 bytes per KB.'],
    ['a message without its argument piece', message('rule.nothing'), 'No size, dimensions or format found in that text, so nothing was changed.'],
    ['seven digits are grouped', message('check.bytes', '{"bytes":"1234567"}'), 'Exact size: 1,234,567 bytes'],
    ['digits followed by a letter stay as they are', message('check.bytes', '{"bytes":"1234567a"}'), 'Exact size: 1234567a bytes'],
    ['a fraction keeps its digits', message('rule.lengthNeedsDpi', '{"h":"4.5","unit":"cm","w":"3.25"}'),
      'The form gives 3.25 × 4.5 cm. Pixels depend on a resolution, so type the DPI the form asks for and choose Convert to pixels.'],
    ['a width and a height are not grouped, a count is', message('row.resized', '{"fromh":"1224","fromw":"1632","h":"472","kb":"1000","w":"629"}'),
      'Resized to 629×472 (from 1632×1224) to reach the 1,000 KB target'],
    ['a side of a picture alone is not grouped either', message('check.width.max', '{"ask":"1200","found":"1632"}'),
      'Width: 1632 px, at most 1200 px asked'],
    ['a common file error is worded by the page', message('record.saveFailed', JSON.stringify({ error: message('system.noSpace', '{}') })),
      'Could not save the record: No space left on device'],
    ['arguments that are not JSON leave the placeholders', message('engine.openFailed', '{error:'), 'Could not read the file: {error}'],
    ['arguments that are not an object leave the placeholders', message('engine.openFailed', 'null'), 'Could not read the file: {error}'],
    ['an unknown key shows the key', message('engine.noSuchThing', '{}'), 'engine.noSuchThing'],
    ['a message inside an argument is translated too', message('batch.stopped', JSON.stringify({ error: message('engine.decodeFailed', '{"error":"bad"}') })),
      'The batch stopped: Could not read the file: bad'],
    ['markup in an argument stays text', message('engine.openFailed', '{"error":"<b>x</b>"}'), 'Could not read the file: <b>x</b>'],
    ['a length unit is worded by the page', message('rule.lengthNeedsDpi', '{"h":"4","unit":"in","w":"3"}'),
      'The form gives 3 × 4 in. Pixels depend on a resolution, so type the DPI the form asks for and choose Convert to pixels.'],
  ])('%s', (_, text, expected) => {
    expect(decodeMessage(text)).toBe(expected);
  });

  test('under Follow system, counts follow the web view, not the page language', () => {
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

// The page's number style is made when its module loads, in the web view's default locale.
async function loadedIn(locale: string) {
  vi.resetModules();
  pinDefaultLocale(locale);
  try {
    const translate = await import('./translate');
    const { state: loadedState } = await import('./languages');
    return { ...translate, inLanguage: (language: Language) => (loadedState.current = language) };
  } finally {
    pinDefaultLocale('en-US');
  }
}

describe('formatCount', () => {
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

describe('numbers in one style', () => {
  // Each row: a count, a length, tenths of a KB, a side of a picture, a fraction, a count and a
  // number of four digits (a count lines up with larger ones in a column; a number in a sentence
  // is grouped as the locale groups it) and digits typed in a text, as the locale writes them.
  test.each([
    ['en-US', ['665,012', '3.5', '649.4', '1632', '0.25', '1,069', '1,069', 'e.g. 300']],
    ['fr-FR', ['665\u202f012', '3,5', '649,4', '1632', '0,25', '1\u202f069', '1\u202f069', 'e.g. 300']],
    ['es-ES', ['665.012', '3,5', '649,4', '1632', '0,25', '1.069', '1069', 'e.g. 300']],
    ['ar-EG', ['٦٦٥٬٠١٢', '٣٫٥', '٦٤٩٫٤', '١٦٣٢', '٠٫٢٥', '١٬٠٦٩', '١٬٠٦٩', 'e.g. ٣٠٠']],
  ])('%s', (locale, expected) => {
    const style = numberStyle(locale);
    expect([
      style.count(665_012), style.number(3.5), style.tenths(649.4), style.ungrouped(1632), style.number(0.25),
      style.count(1069), style.number(1069), style.digits('e.g. 300'),
    ]).toEqual(expected);
  });

  test.each([
    [3.5, '3.5'], [35, '35'], [1200, '1,200'], [0.1, '0.1'], [1e-7, '0.0000001'], [12.345, '12.345'],
  ])('%d keeps the digits of its shortest form: %s', (value, expected) => {
    expect(numberStyle('en-US').number(value)).toBe(expected);
  });

  // On a French, Spanish or Arabic system every number of a text follows the system: the core's
  // whole numbers and fractions, the numbers the texts quote, and sides without grouping.
  test.each([
    ['fr-FR', 'fr', ['3,5\u202f×\u202f4,5', '1\u202f000 ou 1\u202f024 octets', 'Ko (1 Ko = 1\u202f000 o)', '629×472 (initialement 1632×1224)', '1\u202f000\u00a0Ko']],
    ['es-ES', 'es', ['3,5 × 4,5 cm', '1000 como 1024 bytes', 'KB (1 KB = 1000 B)', '629×472 (original: 1632×1224)', 'objetivo de 1000 KB']],
  ])('a %s system', async (locale, language, expected) => {
    const loaded = await loadedIn(locale);
    loaded.inLanguage(language as Language);
    const shown = [
      loaded.decodeMessage(message('rule.lengthNeedsDpi', '{"h":"4.5","unit":"cm","w":"3.5"}')),
      loaded.decodeMessage(message('count.both', '{}')),
      loaded.translate('folder.col.kb1000'),
      loaded.decodeMessage(message('row.resized', '{"fromh":"1224","fromw":"1632","h":"472","kb":"1000","w":"629"}')),
    ];
    // Which kind of space a table puts beside a unit is the translator's; the digits are the system's.
    const spaced = (text: string) => text.replace(/[\u00a0\u202f]/g, ' ');
    for (const part of expected) expect(spaced(shown.join(' | '))).toContain(spaced(part));
    expect(shown.join(' ')).not.toMatch(/\d\.\d/);
  });

  test('an Arabic system: Arabic digits in every number, none of them grouped inside a size', async () => {
    const loaded = await loadedIn('ar-EG');
    loaded.inLanguage('ar');
    const shown = [
      loaded.decodeMessage(message('rule.lengthConverted', '{"dpi":"300","h":"4.5","ph":"531","pw":"413","unit":"cm","w":"3.5"}')),
      loaded.decodeMessage(message('count.both', '{}')),
      loaded.decodeMessage(message('row.resized', '{"fromh":"1224","fromw":"1632","h":"472","kb":"1000","w":"629"}')),
    ].join(' ');
    expect(shown).not.toMatch(/[0-9]/);
    for (const number of ['٣٫٥', '٤٫٥', '٣٠٠', '٤١٣', '٥٣١', '١٬٠٠٠', '١٬٠٢٤', '٦٢٩', '٤٧٢', '١٦٣٢', '١٢٢٤']) expect(shown).toContain(`\u2068${number}\u2069`);
  });
});

// With a language chosen in the menu, every number the page writes follows that language, on an
// English system too; its texts write the units, the sizes of a picture and a damaged file in
// their own words. Isolates and the kind of space beside a unit are left out of the comparison.
describe('a language chosen on an English system', () => {
  const plain = (text: string) => text.replace(/[\u2066-\u2069]/g, '').replace(/[\u00a0\u202f]/g, ' ');
  const choose = (language: Language) => {
    state.choice = language;
    state.current = language;
  };
  afterEach(() => {
    state.choice = 'system';
  });
  const damaged = message('engine.decodeFailed', JSON.stringify({ error: message('decode.damaged', '{}') }));
  const cases: ReadonlyArray<[Language, Record<string, string>]> = [
    ['en', {
      length: '3.5 × 4.5 in at 300 DPI is 1050 × 1350 pixels',
      bytes: 'Exact size: 1,234,567 bytes',
      resized: 'Resized to 629×472 (from 1632×1224) to reach the 1,000 KB target',
      damaged: 'Could not read the file: it is damaged or incomplete',
      typed: 'e.g. 300',
      unit: 'mm',
    }],
    ['fr', {
      length: '3,5 × 4,5 po à 300 ppp font 1050 × 1350 pixels',
      bytes: 'Taille exacte : 1 234 567 octets',
      resized: 'Redimensionnée à 629×472 (initialement 1632×1224) pour atteindre la cible de 1 000 Ko',
      damaged: 'Impossible de lire le fichier : il est endommagé ou incomplet',
      typed: 'p. ex. 300',
      unit: 'mm',
    }],
    ['es', {
      length: '3,5 × 4,5 pulg. a 300 DPI son 1050 × 1350 píxeles',
      bytes: 'Tamaño exacto: 1.234.567 bytes',
      resized: 'Redimensionada a 629×472 (original: 1632×1224) para alcanzar el objetivo de 1000 KB',
      damaged: 'No se pudo leer el archivo: está dañado o incompleto',
      typed: 'p. ej., 300',
      unit: 'mm',
    }],
    ['ar', {
      length: '٣٫٥ × ٤٫٥ بوصة بدقة ٣٠٠ DPI تساوي ١٠٥٠ × ١٣٥٠ بكسل',
      bytes: 'الحجم الدقيق: ١٬٢٣٤٬٥٦٧ بايت',
      resized: 'غُيّر حجمها إلى ٦٢٩×٤٧٢ (من ١٦٣٢×١٢٢٤) لبلوغ الهدف ١٬٠٠٠ KB',
      damaged: 'تعذّرت قراءة الملف: الملف تالف أو غير مكتمل',
      typed: 'مثلًا ٣٠٠',
      unit: 'مم',
    }],
  ];

  test.each(cases)('%s', (language, expected) => {
    choose(language);
    const shown = {
      length: decodeMessage(message('rule.lengthConverted', '{"dpi":"300","h":"4.5","ph":"1350","pw":"1050","unit":"in","w":"3.5"}')),
      bytes: decodeMessage(message('check.bytes', '{"bytes":"1234567"}')),
      resized: decodeMessage(message('row.resized', '{"fromh":"1224","fromw":"1632","h":"472","kb":"1000","w":"629"}')),
      damaged: decodeMessage(damaged),
      typed: translate('dpi.placeholder'),
      unit: translate('set.rule.length', { w: 30, h: 40, unit: unitText('mm') }),
    };
    expect(plain(shown.length)).toContain(expected.length);
    expect(plain(shown.bytes)).toBe(expected.bytes);
    expect(plain(shown.resized)).toBe(expected.resized);
    expect(plain(shown.damaged)).toBe(expected.damaged);
    expect(plain(shown.typed)).toBe(expected.typed);
    expect(plain(shown.unit)).toMatch(new RegExp(`${expected.unit}$`));
  });

  test('a unit the tables do not know, and every argument not named unit, stay as they are', () => {
    choose('fr');
    expect(unitText('pt')).toBe('pt');
    expect(plain(decodeMessage(message('check.format', '{"found":"in","want":"cm"}')))).toBe('Format : in, cm demandé');
  });

  test('Follow system keeps the system\'s numbers whatever the page language', () => {
    state.choice = 'system';
    state.current = 'ar';
    expect(plain(decodeMessage(message('check.bytes', '{"bytes":"1234567"}')))).toBe('الحجم الدقيق: 1,234,567 بايت');
    expect(plain(translate('dpi.placeholder'))).toBe('مثلًا 300');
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

  test('with Arabic-Indic digits a size is not forced left to right: it reads width first from the right, as in the tables', () => {
    state.choice = 'ar';
    setLanguage('ar');
    try {
      const shown = translate('crop.title', { w: 331, h: 258, name: 'a.jpg' });
      expect(shown.replace(/[\u00a0\u202f]/g, ' ')).toBe(`ضع الإطار ${FSI}٣٣١${PDI} × ${FSI}٢٥٨${PDI} على ${FSI}a.jpg${PDI}`);
    } finally {
      state.choice = 'system';
    }
  });

  test('a plain error is isolated in Arabic and left as it is elsewhere; joined parts are isolated each', () => {
    setLanguage('ar');
    expect(decodeMessage('write failed: disk full (os error 28)')).toBe(`${FSI}write failed: disk full (os error 28)${PDI}`);
    // Each joined part in the direction of its first letter, inside its arguments' isolates too.
    expect(joinIsolated(['حتى 50 KB', 'JPEG', `${FSI}3.5${PDI} × ${FSI}4.5${PDI} ${FSI}سم${PDI}`, '50 %'], ' · '))
      .toBe(`\u2067حتى 50 KB${PDI} · \u2066JPEG${PDI} · \u2067${FSI}3.5${PDI} × ${FSI}4.5${PDI} ${FSI}سم${PDI}${PDI} · ${FSI}50 %${PDI}`);
    setLanguage('en');
    expect(decodeMessage('write failed: disk full (os error 28)')).toBe('write failed: disk full (os error 28)');
    expect(joinIsolated(['up to 50 KB', 'JPEG'], ' · ')).toBe('up to 50 KB · JPEG');
    expect(translate('crop.title', { w: 3, h: 4, name: 'a.jpg' })).toBe('Place the 3 × 4 frame on a.jpg');
  });
});
