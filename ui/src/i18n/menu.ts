// The language menu under the globe button: "follow the system" and the four languages by their
// native names, the current choice checked.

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

  return {
    render() {
      if (isOpen()) buildItems();
      button.title = `${translate('globe.label')} · ${nativeName(currentLanguage())}`;
    },
  };
}
