// Every text the page shows: translation, plurals, counts, the core's messages, the language choice
// and its menu.

export { LANGUAGES, type Choice, type Language } from './languages';
export {
  decodeMessage,
  formatCount,
  formatPixels,
  formatTenths,
  isolate,
  joinIsolated,
  listText,
  leftToRight,
  pluralText,
  pseudoLocalize,
  recordDecimalMark,
  translate,
  translateOr,
  unitText,
  withoutIsolates,
  type Args,
} from './translate';
export {
  applyLanguage,
  currentChoice,
  currentLanguage,
  onLanguageChange,
  setLanguage,
  systemLanguage,
} from './language';
export { mountLanguageMenu, type LanguageMenu } from './menu';
