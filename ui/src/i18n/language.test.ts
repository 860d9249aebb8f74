import { afterEach, expect, test, vi } from 'vitest';
import { systemLanguage } from './language';

afterEach(() => vi.unstubAllGlobals());

test.each([
  [['de-DE', 'fr-CA'], 'fr'],
  [['AR-EG'], 'ar'],
  [['es'], 'es'],
  [['de-DE', 'it'], 'en'],
  [[], 'en'],
])('systemLanguage: %j gives %s', (languages, expected) => {
  vi.stubGlobal('navigator', { languages, language: languages[0] ?? '' });
  expect(systemLanguage()).toBe(expected);
});

test('systemLanguage takes the single preferred language where no list is given', () => {
  vi.stubGlobal('navigator', { language: 'es-MX' });
  expect(systemLanguage()).toBe('es');
});
