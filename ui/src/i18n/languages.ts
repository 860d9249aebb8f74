// The page's languages, their tables, and which one is in force.

import ar from './locales/ar';
import en from './locales/en';
import es from './locales/es';
import fr from './locales/fr';

export type Table = Readonly<Record<string, string>>;

// Menu order; the pseudo-locale "qps" is reached only through a stored setting.
export const LANGUAGES = [
  { code: 'en', name: 'English' },
  { code: 'ar', name: 'العربية' },
  { code: 'es', name: 'Español' },
  { code: 'fr', name: 'Français' },
] as const;

export type LanguageCode = (typeof LANGUAGES)[number]['code'];
export type Language = LanguageCode | 'qps';
export type Choice = Language | 'system';

export const ENGLISH: Table = en;

export const TABLES: Readonly<Record<LanguageCode, Table>> = { en, ar, es, fr };

export function isLanguageCode(value: unknown): value is LanguageCode {
  return LANGUAGES.some((language) => language.code === value);
}

// The languages written from right to left.
export function isRightToLeft(language: Language): boolean {
  return language === 'ar';
}

export function nativeName(language: Language): string {
  return LANGUAGES.find((entry) => entry.code === language)?.name ?? language;
}

// The choice starts as "system"; `setLanguage` moves both together.
export const state: { choice: Choice; current: Language } = { choice: 'system', current: 'en' };
