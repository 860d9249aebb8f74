// Translators work on one file per language: this keeps every table in step with the English one.
import { describe, expect, test } from 'vitest';
import { ENGLISH, LANGUAGES, TABLES } from './languages';

const FORMS = /\.(zero|one|two|few|many|other)$/;
const base = (key: string) => key.replace(FORMS, '');
const families = new Set(Object.keys(ENGLISH).filter((key) => FORMS.test(key)).map(base));
const placeholders = (text: string) => [...text.matchAll(/\{([A-Za-z]+)\}/g)].map((m) => m[1]).sort();

// The keys in order, each plural family standing once under its base key.
function shape(keys: string[]): string[] {
  const out: string[] = [];
  for (const key of keys) {
    const entry = families.has(base(key)) ? base(key) : key;
    if (out.at(-1) !== entry) out.push(entry);
  }
  return out;
}

describe.each(LANGUAGES.map((language) => language.code))('the %s table', (code) => {
  const table = TABLES[code];
  const keys = Object.keys(table);

  test('holds the English keys in the English order', () => {
    expect(shape(keys)).toEqual(shape(Object.keys(ENGLISH)));
  });

  test('gives each plural family exactly the plural forms of its language', () => {
    const categories = new Intl.PluralRules(code).resolvedOptions().pluralCategories;
    for (const family of families) {
      const forms = keys.filter((key) => base(key) === family).map((key) => key.slice(family.length + 1));
      expect(forms.sort(), family).toEqual([...categories].sort());
    }
  });

  // An Arabic word for one or for two carries its number ("صورتان", two pictures; "صورة واحدة",
  // one picture), and so does a negation for none ("لم يُحفظ أي ملف", no file was saved): those
  // forms may leave the count out.
  const countInWord = (key: string) => code === 'ar' && /\.(zero|one|two)$/.test(key) && families.has(base(key));

  test('gives every text the placeholders of its English text, as plain one-line text', () => {
    for (const [key, text] of Object.entries(table)) {
      const english = ENGLISH[key] ?? ENGLISH[`${base(key)}.other`]!;
      const optionalCount = (name: string | undefined) => !(countInWord(key) && name === 'n');
      expect(placeholders(text).filter(optionalCount), key).toEqual(placeholders(english).filter(optionalCount));
      expect(text, key).not.toMatch(/[<>\n\r]/);
      expect(text.trim(), key).not.toBe('');
    }
  });
});

test('English holds every key of the page, with nine plural families', () => {
  expect(Object.keys(ENGLISH)).toHaveLength(322);
  expect([...families].sort()).toEqual([
    'drop.queued', 'drop.release', 'results.count', 'results.done', 'rule.setFound', 'set.done', 'set.doneSkipped', 'set.heading',
    'set.skipped',
  ]);
});
