// Text lookup with its fallbacks, placeholders, plural forms, whole numbers in the web view's own
// format, the core's packed messages, and the pseudo-locale.

import { ENGLISH, TABLES, isRightToLeft, state, type LanguageCode, type Table } from './languages';

export type Args = Readonly<Record<string, unknown>>;

function currentTable(): Table {
  return state.current === 'qps' ? ENGLISH : TABLES[state.current];
}

function lookup(key: string): string {
  if (state.current === 'qps') return pseudoLocalize(ENGLISH[key] ?? key);
  return TABLES[state.current][key] ?? ENGLISH[key] ?? key;
}

const PLACEHOLDER = /\{([A-Za-z]+)\}/g;

// Bidirectional isolates: first strong letter decides, left to right, and their end.
const FSI = '\u2068';
const LRI = '\u2066';
const RLI = '\u2067';
const PDI = '\u2069';

// "{w} × {h}", "{w}×{h}", "{fromw}x{fromh}": a width and a height.
const SIZE_PAIR = /\{[A-Za-z]+\}[ \u00a0\u202f]?[×x][ \u00a0\u202f]?\{[A-Za-z]+\}/g;

// In a right-to-left page a piece of text that may run left to right (an English error, a file
// name, a number with its unit) is drawn in its own direction, and the text around it keeps its
// order; elsewhere it is left as it is.
export function isolate(text: string): string {
  return isolating() ? FSI + text + PDI : text;
}

// A width and a height read width first, left to right, in a right-to-left page too.
export function leftToRight(text: string): string {
  return isolating() ? LRI + text + PDI : text;
}

// Texts that leave the page (the record a spreadsheet opens) carry no isolates: there they would
// be invisible characters copied along with a cell's text.
let unisolated = false;

function isolating(): boolean {
  return !unisolated && isRightToLeft(state.current);
}

export function withoutIsolates<T>(build: () => T): T {
  unisolated = true;
  try {
    return build();
  } finally {
    unisolated = false;
  }
}

// Texts joined by the page itself (the parts of a rule, a verdict and its clause): each part keeps
// its own order, the direction of its first letter, looked for inside the isolates of its filled
// arguments too ("٣٫٥ × ٤٫٥ سم" is right to left, "JPEG" left to right).
export function joinIsolated(parts: readonly string[], separator: string): string {
  return parts.map(isolatePart).join(separator);
}

const FIRST_LETTER = /\p{L}/u;
const RIGHT_TO_LEFT_LETTER = /[\p{Script=Arabic}\p{Script=Hebrew}]/u;

function isolatePart(part: string): string {
  if (!isolating()) return part;
  const letter = FIRST_LETTER.exec(part)?.[0];
  if (!letter) return isolate(part);
  return (RIGHT_TO_LEFT_LETTER.test(letter) ? RLI : LRI) + part + PDI;
}

// Names listed the way the page's language lists them ("a.jpg, b.jpg and c.jpg"), each in its own
// direction.
export function listText(names: readonly string[]): string {
  const language = state.current === 'qps' ? 'en' : state.current;
  return new Intl.ListFormat(language, { type: 'conjunction' }).format(names.map(isolate));
}

// Numbers that texts quote rather than count (how many bytes make a KB, {dec} or {bin}; a price
// in US dollars, {usd}) are placeholders too, so that they are written like every other number on
// the page. The names are short because the pseudo-locale lengthens a text by its length,
// placeholders counted.
const FIXED_NUMBERS: Args = { dec: 1000, bin: 1024, usd: 0.99 };

// One pass, so an argument that itself holds braces is never filled again. A number argument is
// written in the page's number style, without grouping inside a width and a height; digits typed
// in the text itself are written in the style's digits too. In a right-to-left page every filled
// argument is isolated, and a width and height read width first, left to right.
function fill(text: string, args?: Args, sides: readonly string[] = []): string {
  const values = args ? { ...FIXED_NUMBERS, ...args } : FIXED_NUMBERS;
  const style = numbers();
  const paired = new Set<string>(sides);
  for (const [pair] of text.matchAll(SIZE_PAIR)) for (const [, name] of pair.matchAll(PLACEHOLDER)) paired.add(name!);
  // Latin digits in a right-to-left page read width first only from left to right; Arabic-Indic
  // digits are laid out right to left whatever their isolate, so a size reads width first from the
  // right, as in the page's tables.
  const template = style.digits(isolating() && style.latinDigits ? text.replace(SIZE_PAIR, leftToRight) : text);
  return template.replace(PLACEHOLDER, (whole, name: string) => {
    if (!Object.hasOwn(values, name)) return whole;
    const value = values[name];
    if (typeof value !== 'number') return isolate(String(value));
    return isolate(paired.has(name) ? style.ungrouped(value) : style.number(value));
  });
}

// Sides of a picture that texts give one at a time ("Width: {found} px"): no grouping either.
const SIDES: Readonly<Record<string, readonly string[]>> = {
  'check.height.exact': ['found', 'ask'],
  'check.height.max': ['found', 'ask'],
  'check.width.exact': ['found', 'ask'],
  'check.width.max': ['found', 'ask'],
  'engine.losslessMissed': ['side'],
  'engine.targetMissed': ['side'],
  'set.rule.height': ['h'],
  'set.rule.width': ['w'],
};

export function translate(key: string, args?: Args): string {
  return fill(lookup(key), args, SIDES[key]);
}

// For keys built from the core's data (a preset id, a group name): the core's own text where no
// table has the key.
export function translateOr(key: string, fallback: string): string {
  return key in currentTable() || key in ENGLISH ? translate(key) : fallback;
}

// How many fraction digits the shortest decimal that reads back as `value` has (3.5 has one).
function fractionDigits(value: number): number {
  const [mantissa = '', exponent = '0'] = String(Math.abs(value)).split('e');
  return Math.min(20, Math.max(0, (mantissa.split('.')[1] ?? '').length - Number(exponent)));
}

// The ways the page writes a number, all in one locale: its digits, its decimal sign and its
// grouping.
export interface NumberStyle {
  // A whole number, grouped from four digits on so that it lines up in a column with larger
  // ones: counts, bytes, kilobytes.
  count(value: number): string;
  // Any number with the fraction digits of its shortest decimal form, grouped as the locale groups
  // it in a sentence: 3.5, 1,024, 0.25.
  number(value: number): string;
  // Exactly one fraction digit, grouped like a count.
  tenths(value: number): string;
  // A side of a picture: no grouping (1632x1224), any fraction digits kept.
  ungrouped(value: number): string;
  // A text's own ASCII digits in the locale's digits ("300" in an example, a date).
  digits(text: string): string;
  // Whether the locale writes the digits 0 to 9.
  latinDigits: boolean;
}

export function numberStyle(locale?: string): NumberStyle {
  // The default locale is read once, so that every number of the style follows the same one.
  const resolved = locale ?? new Intl.NumberFormat().resolvedOptions().locale;
  const formats = new Map<string, Intl.NumberFormat>();
  const format = (value: number, digits: number, grouping: 'always' | 'locale' | 'none') => {
    const id = `${digits}${grouping}`;
    let formatter = formats.get(id);
    if (!formatter) {
      // Grouping as the locale has it (Spanish leaves 1000 whole, groups 10.000), always, or none.
      const grouped: Intl.NumberFormatOptions = grouping === 'locale' ? {} : { useGrouping: grouping === 'always' ? 'always' : false };
      formatter = new Intl.NumberFormat(resolved, { minimumFractionDigits: digits, maximumFractionDigits: digits, ...grouped });
      formats.set(id, formatter);
    }
    return formatter.format(value);
  };
  const digitOf = [...'0123456789'].map((digit) => format(Number(digit), 0, 'none'));
  const latin = digitOf.join('') === '0123456789';
  return {
    count: (value) => format(value, 0, 'always'),
    number: (value) => format(value, fractionDigits(value), 'locale'),
    tenths: (value) => format(value, 1, 'always'),
    ungrouped: (value) => format(value, fractionDigits(value), 'none'),
    digits: (text) => (latin ? text : text.replace(/[0-9]/g, (digit) => digitOf[Number(digit)]!)),
    latinDigits: latin,
  };
}

// Numbers follow the language the user chose; "Follow system" and the pseudo-locale follow the
// system's locale, whose style is made once, when the page loads. Arabic chosen writes the
// Arabic-Indic digits of the Arabic of the Middle East whatever the engine's default for the bare
// language; a system set to an Arabic with Latin digits keeps them under "Follow system".
const systemNumbers = numberStyle();
const LANGUAGE_LOCALES: Readonly<Record<LanguageCode, string>> = { en: 'en', ar: 'ar-u-nu-arab', es: 'es', fr: 'fr' };
const languageNumbers = new Map<LanguageCode, NumberStyle>();

function numbers(): NumberStyle {
  if (state.choice === 'system' || state.current === 'qps') return systemNumbers;
  let style = languageNumbers.get(state.current);
  if (!style) languageNumbers.set(state.current, (style = numberStyle(LANGUAGE_LOCALES[state.current])));
  return style;
}

export function formatCount(value: number): string {
  return numbers().count(value);
}

export function formatTenths(value: number): string {
  return numbers().tenths(value);
}

// A side of a picture outside a text: digits of the page's style without grouping (1632x1224).
export function formatPixels(value: number): string {
  return numbers().ungrouped(value);
}

// The decimal mark of the page's language, with which a saved record writes its fractions: the
// mark a spreadsheet set to that language reads numbers with.
export function recordDecimalMark(): string {
  const language = state.current === 'qps' ? 'en' : state.current;
  const parts = new Intl.NumberFormat(`${language}-u-nu-latn`).formatToParts(0.5);
  return parts.find((part) => part.type === 'decimal')?.value ?? '.';
}

// A length unit as a rule gives it ("cm", "mm", "in"), as the page's language writes it; a unit
// the tables do not know stays as it is.
export function unitText(unit: string): string {
  const key = `unit.${unit}`;
  return key in ENGLISH ? translate(key) : unit;
}

const pluralRules = new Map<string, Intl.PluralRules>();

function pluralCategory(count: number): string {
  const language = state.current === 'qps' ? 'en' : state.current;
  let rules = pluralRules.get(language);
  if (!rules) pluralRules.set(language, (rules = new Intl.PluralRules(language)));
  return rules.select(count);
}

export function pluralText(key: string, count: number, extra?: Args): string {
  const candidate = `${key}.${pluralCategory(count)}`;
  const known = candidate in currentTable() || candidate in ENGLISH;
  return fill(lookup(known ? candidate : `${key}.other`), { n: formatCount(count), ...extra });
}

const MARK = '\u0001';
// The core writes a number argument as ASCII digits, with a point before any fraction.
const NUMBER = /^[0-9]+(\.[0-9]+)?$/;

// A core message is U+0001, a key, U+0001 and a JSON object of text arguments; any other text is
// shown as it came (the core's and the shell's plain English errors), isolated in a right-to-left
// page so that its closing bracket stays at its end.
export function decodeMessage(text: string): string {
  return text.startsWith(MARK) ? decodePacked(text) : isolate(text);
}

function decodePacked(text: string): string {
  const [, key = '', json = '{}'] = text.split(MARK);
  let parsed: unknown;
  try {
    parsed = JSON.parse(json);
  } catch {
    return translate(key);
  }
  if (typeof parsed !== 'object' || parsed === null) return translate(key);
  const args: Record<string, string | number> = {};
  for (const [name, value] of Object.entries(parsed)) {
    const plain = String(value);
    // Filling writes a number in the page's style and isolates each argument; a length unit is
    // worded in the page's language; any other plain one needs nothing more.
    if (NUMBER.test(plain)) args[name] = Number(plain);
    else if (plain.startsWith(MARK)) args[name] = decodePacked(plain);
    else args[name] = name === 'unit' ? unitText(plain) : plain;
  }
  return translate(key, args);
}

const PSEUDO: Readonly<Record<string, string>> = {
  a: 'á', e: 'é', i: 'í', o: 'ö', u: 'ü', c: 'ç', n: 'ñ', y: 'ý',
  A: 'Å', E: 'É', I: 'Î', O: 'Ø', U: 'Û', C: 'Ç', N: 'Ñ', Y: 'Ý',
};

// Accented letters and a longer, bracketed text show untranslated and cut-off texts at a glance.
export function pseudoLocalize(text: string): string {
  const accented = text
    .split(/(\{[A-Za-z]+\})/)
    .map((part, index) => (index % 2 ? part : part.replace(/[aeiouycnAEIOUYCN]/g, (c) => PSEUDO[c]!)))
    .join('');
  return `[${accented}${'~'.repeat(Math.ceil(text.length / 3))}]`;
}
