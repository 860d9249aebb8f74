// Text lookup with its fallbacks, placeholders, plural forms, whole numbers in the web view's own
// format, the core's packed messages, and the pseudo-locale.

import { ENGLISH, TABLES, isRightToLeft, state, type Table } from './languages';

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
const PDI = '\u2069';

// "{w} × {h}", "{w}×{h}", "{fromw}x{fromh}": a width and a height.
const SIZE_PAIR = /\{[A-Za-z]+\}[ \u00a0\u202f]?[×x][ \u00a0\u202f]?\{[A-Za-z]+\}/g;

// In a right-to-left page a piece of text that may run left to right (an English error, a file
// name, a number with its unit) is drawn in its own direction, and the text around it keeps its
// order; elsewhere it is left as it is.
export function isolate(text: string): string {
  return isRightToLeft(state.current) ? FSI + text + PDI : text;
}

// A width and a height read width first, left to right, in a right-to-left page too.
export function leftToRight(text: string): string {
  return isRightToLeft(state.current) ? LRI + text + PDI : text;
}

// Texts joined by the page itself (the parts of a rule, a verdict and its clause): each part keeps
// its own order.
export function joinIsolated(parts: readonly string[], separator: string): string {
  return parts.map(isolate).join(separator);
}

// Names listed the way the page's language lists them ("a.jpg, b.jpg and c.jpg"), each in its own
// direction.
export function listText(names: readonly string[]): string {
  const language = state.current === 'qps' ? 'en' : state.current;
  return new Intl.ListFormat(language, { type: 'conjunction' }).format(names.map(isolate));
}

// One pass, so an argument that itself holds braces is never filled again. In a right-to-left page
// every filled argument is isolated, and a width and height read width first, left to right.
function fill(text: string, args?: Args): string {
  if (!args) return text;
  const template = isRightToLeft(state.current) ? text.replace(SIZE_PAIR, leftToRight) : text;
  return template.replace(PLACEHOLDER, (whole, name: string) =>
    Object.hasOwn(args, name) ? isolate(String(args[name])) : whole,
  );
}

export function translate(key: string, args?: Args): string {
  return fill(lookup(key), args);
}

// For keys built from the core's data (a preset id, a group name): the core's own text where no
// table has the key.
export function translateOr(key: string, fallback: string): string {
  return key in currentTable() || key in ENGLISH ? translate(key) : fallback;
}

// Counts follow the system's locale, not the page's language: one formatter for the page's life.
const counts = new Intl.NumberFormat(undefined, { maximumFractionDigits: 0 });

export function formatCount(value: number): string {
  return counts.format(value);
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
const DIGITS = /^[0-9]+$/;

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
  const args: Record<string, string> = {};
  for (const [name, value] of Object.entries(parsed)) {
    const plain = String(value);
    // Filling isolates each argument; a plain one needs nothing more.
    args[name] = DIGITS.test(plain) ? formatCount(Number(plain)) : plain.startsWith(MARK) ? decodePacked(plain) : plain;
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
