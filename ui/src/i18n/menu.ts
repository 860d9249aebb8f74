// The language menu under the globe button: "follow the system" and the four languages by their
// native names, the current choice checked. The arrow keys, Home and End move between the items;
// Tab closes it and moves on, Escape closes it and returns to the globe; it never stays open over
// a control that has the focus.

import { LANGUAGES, nativeName, type Choice } from './languages';
import { currentChoice, currentLanguage, setLanguage, systemLanguage } from './language';
import { translate } from './translate';

export interface LanguageMenu {
  // Rebuilds the open menu and the button's tooltip in the language now in force.
  render(): void;
}

export function mountLanguageMenu(
  button: HTMLButtonElement,
  menu: HTMLElement,
  saveChoice: (choice: Choice) => void,
): LanguageMenu {
  const isOpen = () => !menu.hidden;

  function item(choice: Choice, text: string): HTMLButtonElement {
    const entry = document.createElement('button');
    entry.type = 'button';
    entry.setAttribute('role', 'menuitemradio');
    entry.dataset.choice = choice;
    entry.setAttribute('aria-checked', String(choice === currentChoice()));
    // One tab stop for the whole menu: the keys below move between the items.
    entry.tabIndex = -1;
    entry.textContent = text;
    entry.addEventListener('click', () => choose(choice));
    return entry;
  }

  function buildItems(): void {
    const system = translate('globe.system', { lang: nativeName(systemLanguage()) });
    const entries = [item('system', system)];
    for (const { code, name } of LANGUAGES) {
      const entry = item(code, name);
      entry.lang = code;
      entry.dir = code === 'ar' ? 'rtl' : 'ltr';
      entries.push(entry);
    }
    menu.replaceChildren(...entries);
  }

  function open(): void {
    buildItems();
    menu.hidden = false;
    button.setAttribute('aria-expanded', 'true');
    menu.querySelector<HTMLElement>('[aria-checked="true"]')?.focus();
  }

  function close(): void {
    menu.hidden = true;
    button.setAttribute('aria-expanded', 'false');
  }

  function choose(choice: Choice): void {
    close();
    setLanguage(choice);
    saveChoice(choice);
    button.focus();
  }

  button.addEventListener('click', (event) => {
    event.stopPropagation();
    if (isOpen()) close();
    else open();
  });
  document.addEventListener('click', (event) => {
    if (isOpen() && !menu.contains(event.target as Node)) close();
  });
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || !isOpen()) return;
    close();
    button.focus();
  });
  menu.addEventListener('keydown', (event) => {
    const items = [...menu.querySelectorAll<HTMLElement>('[role="menuitemradio"]')];
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next: Record<string, number> = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: items.length - 1 };
    if (!(event.key in next) || !items.length) return;
    event.preventDefault();
    items.at(next[event.key]! % items.length)?.focus();
  });
  // Tab, a click elsewhere or anything else that takes the focus out of the globe closes the menu.
  button.parentElement!.addEventListener('focusout', (event) => {
    if (isOpen() && !button.parentElement!.contains(event.relatedTarget as Node | null)) close();
  });

  return {
    render() {
      if (isOpen()) buildItems();
      button.title = `${translate('globe.label')} · ${nativeName(currentLanguage())}`;
    },
  };
}
