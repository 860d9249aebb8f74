// The language choice: following the system or one of the page's languages, applying it to the
// document, and telling the page to rewrite the texts it built itself.

import { isLanguageCode, isRightToLeft, state, type Choice, type Language, type LanguageCode } from './languages';
import { translate } from './translate';

// The first of the page's languages in a list of language names, most wanted first: web tags
// ("fr-CA") or the system's locale names ("fr_CA.UTF-8", "sr@latin"); English when none is one.
export function resolveLanguage(names: readonly unknown[]): LanguageCode {
  for (const name of names) {
    const code = String(name).toLowerCase().split(/[-_.@]/)[0];
    if (isLanguageCode(code)) return code;
  }
  return 'en';
}

declare global {
  interface Window {
    // The system's languages as the program's shell reads them, handed over before the page runs;
    // the web view itself tells only the first.
    __zorvaSystemLanguages?: readonly string[];
  }
}

export function systemLanguage(): LanguageCode {
  const system = window.__zorvaSystemLanguages;
  if (Array.isArray(system) && system.length) return resolveLanguage(system);
  return resolveLanguage(navigator.languages?.length ? navigator.languages : [navigator.language]);
}

export function currentChoice(): Choice {
  return state.choice;
}

export function currentLanguage(): Language {
  return state.current;
}

const renderers: Array<() => void> = [];

export function onLanguageChange(callback: () => void): void {
  renderers.push(callback);
}

// Anything else, a stored "de" or nothing at all, follows the system.
export function setLanguage(choice: unknown): void {
  const valid = choice === 'system' || choice === 'qps' || isLanguageCode(choice);
  state.choice = valid ? (choice as Choice) : 'system';
  state.current = state.choice === 'system' ? systemLanguage() : (state.choice as Language);
  applyLanguage();
}

const ATTRIBUTES = [
  ['data-i18n-placeholder', 'placeholder'],
  ['data-i18n-title', 'title'],
  ['data-i18n-label', 'aria-label'],
] as const;

export function applyLanguage(): void {
  const root = document.documentElement;
  root.lang = state.current === 'qps' ? 'en-XA' : state.current;
  root.dir = isRightToLeft(state.current) ? 'rtl' : 'ltr';
  for (const element of document.querySelectorAll<HTMLElement>('[data-i18n]')) {
    element.textContent = translate(element.dataset.i18n!);
  }
  for (const [marker, attribute] of ATTRIBUTES) {
    for (const element of document.querySelectorAll(`[${marker}]`)) {
      element.setAttribute(attribute, translate(element.getAttribute(marker)!));
    }
  }
  for (const render of renderers) render();
}
