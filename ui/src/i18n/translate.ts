// Text lookup with its fallbacks, placeholders, plural forms, whole numbers in the web view's own
// format, the core's packed messages, and the pseudo-locale.

import { ENGLISH, TABLES, state, type Table } from './languages';

export type Args = Readonly<Record<string, unknown>>;

function currentTable(): Table {
  return state.current === 'qps' ? ENGLISH : TABLES[state.current];
}

function lookup(key: string): string {
  if (state.current === 'qps') return pseudoLocalize(ENGLISH[key] ?? key);
  return TABLES[state.current][key] ?? ENGLISH[key] ?? key;
}

const PLACEHOLDER = /\{([A-Za-z]+)\}/g;

// One pass, so an argument that itself holds braces is never filled again.
function fill(text: string, args?: Args): string {
  if (!args) return text;
  return text.replace(PLACEHOLDER, (whole, name: string) =>
    Object.hasOwn(args, name) ? String(args[name]) : whole,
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
// shown as it came (the core's and the shell's plain English errors).
export function decodeMessage(text: string): string {
  if (!text.startsWith(MARK)) return text;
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
    args[name] = DIGITS.test(plain) ? formatCount(Number(plain)) : decodeMessage(plain);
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
