import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { applyLanguage, currentChoice, currentLanguage, onLanguageChange, setLanguage, systemLanguage } from './language';
import { mountLanguageMenu } from './menu';

function preferLanguages(...languages: string[]): void {
  vi.spyOn(navigator, 'languages', 'get').mockReturnValue(languages);
  vi.spyOn(navigator, 'language', 'get').mockReturnValue(languages[0] ?? '');
}

afterEach(() => {
  vi.restoreAllMocks();
  setLanguage('en');
  document.body.replaceChildren();
});

describe('systemLanguage', () => {
  test.each([
    [['de-DE', 'fr-CA'], 'fr'],
    [['AR-EG'], 'ar'],
    [['es'], 'es'],
    [['de-DE', 'it'], 'en'],
    [[], 'en'],
  ])('%j gives %s', (languages, expected) => {
    preferLanguages(...languages);
    expect(systemLanguage()).toBe(expected);
  });
});

describe('setLanguage', () => {
  test.each([
    ['system', ['de-DE', 'fr-CA'], 'system', 'fr', 'fr', 'ltr'],
    ['ar', ['en-US'], 'ar', 'ar', 'ar', 'rtl'],
    ['qps', ['fr-FR'], 'qps', 'qps', 'en-XA', 'ltr'],
    ['de', ['es-MX'], 'system', 'es', 'es', 'ltr'],
    [null, ['en-GB'], 'system', 'en', 'en', 'ltr'],
    [undefined, ['ar'], 'system', 'ar', 'ar', 'rtl'],
  ])('a choice of %j with the system in %j', (choice, languages, storedChoice, language, lang, dir) => {
    preferLanguages(...languages);
    setLanguage(choice);
    expect([currentChoice(), currentLanguage()]).toEqual([storedChoice, language]);
    expect([document.documentElement.lang, document.documentElement.dir]).toEqual([lang, dir]);
  });
});

// Renderers are never removed, so this test's stay registered for the tests after it.
test('applyLanguage writes every marked text and attribute, then runs the renderers in order', () => {
  document.body.innerHTML = `
    <h2 data-i18n="ask.heading">x</h2>
    <textarea data-i18n-placeholder="rule.placeholder"></textarea>
    <button data-i18n-title="check.tooltip" data-i18n-label="globe.label"></button>`;
  const calls: string[] = [];
  onLanguageChange(() => calls.push(`first ${document.querySelector('h2')?.textContent}`));
  onLanguageChange(() => calls.push('second'));
  setLanguage('es');
  expect(document.querySelector('h2')!.textContent).toBe('¿Qué pide el formulario?');
  expect(document.querySelector('textarea')!.placeholder).toMatch(/^Pega la regla/);
  const button = document.querySelector('button')!;
  expect(button.title).toMatch(/^Comprueba un archivo/);
  expect(button.getAttribute('aria-label')).toBe('Idioma');
  expect(calls).toEqual(['first ¿Qué pide el formulario?', 'second']);
  applyLanguage();
  expect(calls).toHaveLength(4);
});

describe('the language menu', () => {
  let button: HTMLButtonElement;
  let menu: HTMLElement;
  let saved: string[];

  beforeEach(() => {
    preferLanguages('de-DE', 'fr-CA');
    document.body.innerHTML = `
      <p id="outside">x</p>
      <span class="globe"><button id="globe" aria-expanded="false"></button><div id="globe-menu" role="menu" hidden></div></span>`;
    button = document.querySelector('#globe')!;
    menu = document.querySelector('#globe-menu')!;
    saved = [];
    const languageMenu = mountLanguageMenu(button, menu, (choice) => saved.push(choice));
    onLanguageChange(() => languageMenu.render());
    setLanguage('system');
  });

  const items = () => [...menu.querySelectorAll<HTMLButtonElement>('[role="menuitemradio"]')];
  const checked = () => items().filter((item) => item.getAttribute('aria-checked') === 'true').map((i) => i.dataset.choice);

  test('opens with "follow the system" first, named in the system language, and the choice checked', () => {
    button.click();
    expect(menu.hidden).toBe(false);
    expect(button.getAttribute('aria-expanded')).toBe('true');
    expect(items().map((item) => item.textContent)).toEqual([
      'Suivre le système (Français)', 'English', 'العربية', 'Español', 'Français',
    ]);
    expect(items().map((item) => [item.lang, item.dir])).toEqual([
      ['', ''], ['en', 'ltr'], ['ar', 'rtl'], ['es', 'ltr'], ['fr', 'ltr'],
    ]);
    expect(checked()).toEqual(['system']);
    expect(document.activeElement).toBe(items()[0]);
    expect(button.title).toBe('Langue · Français');
  });

  test('choosing an item closes the menu, applies and saves the choice, and focuses the button', () => {
    button.click();
    items()[2]!.click();
    expect(menu.hidden).toBe(true);
    expect(button.getAttribute('aria-expanded')).toBe('false');
    expect([currentChoice(), document.documentElement.dir]).toEqual(['ar', 'rtl']);
    expect(saved).toEqual(['ar']);
    expect(document.activeElement).toBe(button);
    expect(button.title).toBe('اللغة · العربية');
  });

  test('a second click on the button, a click outside and Escape each close it', () => {
    button.click();
    button.click();
    expect(menu.hidden).toBe(true);
    button.click();
    document.querySelector<HTMLElement>('#outside')!.click();
    expect(menu.hidden).toBe(true);
    button.click();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect([menu.hidden, button.getAttribute('aria-expanded')]).toEqual([true, 'false']);
    expect(document.activeElement).toBe(button);
    expect(saved).toEqual([]);
  });

  test('an open menu follows a language change', () => {
    button.click();
    setLanguage('es');
    expect(items()[0]!.textContent).toBe('Seguir el sistema (Français)');
    expect(checked()).toEqual(['es']);
  });

  test('with the pseudo-locale no item is checked and the tooltip ends in qps', () => {
    setLanguage('qps');
    button.click();
    expect(checked()).toEqual([]);
    expect(button.title).toBe('[Láñgüágé~~~] · qps');
  });
});
