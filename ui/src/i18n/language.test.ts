import { afterEach, expect, test, vi } from 'vitest';
import { resolveLanguage, systemLanguage } from './language';

afterEach(() => vi.unstubAllGlobals());

test.each([
  [['de-DE', 'fr-CA'], 'fr'],
  [['AR-EG'], 'ar'],
  [['es'], 'es'],
  [['de-DE', 'it'], 'en'],
  [[], 'en'],
  // The system's locale names, as GLib lists them: each name, then its shorter forms, then C.
  [['de_DE', 'de', 'fr_CA.UTF-8', 'fr_CA', 'fr', 'C'], 'fr'],
  [['sr@latin', 'es_ES@euro'], 'es'],
  [['C.UTF-8', 'C', 'POSIX'], 'en'],
  [['arabic', 'fra', 'español'], 'en'],
])('resolveLanguage: %j gives %s', (names, expected) => {
  expect(resolveLanguage(names)).toBe(expected);
});

test.each([
  ['the shell\'s list over the web view\'s single language', ['de_DE', 'de', 'fr_CA', 'fr', 'C'], ['de-DE'], 'fr'],
  ['the web view\'s list when the shell hands none', undefined, ['de-DE', 'es'], 'es'],
  ['the web view\'s list when the shell\'s is empty', [], ['ar'], 'ar'],
])('systemLanguage takes %s', (_, system, languages, expected) => {
  vi.stubGlobal('window', { __zorvaSystemLanguages: system });
  vi.stubGlobal('navigator', { languages, language: languages[0] });
  expect(systemLanguage()).toBe(expected);
});

test('systemLanguage takes the single preferred language where no list is given', () => {
  vi.stubGlobal('window', {});
  vi.stubGlobal('navigator', { language: 'es-MX' });
  expect(systemLanguage()).toBe('es');
});
