// The page's elements, found once when it loads, and the one helper that builds its own elements.
// Every text from the core or from a file name goes in as text, never as markup.

import { findElements } from './elements';

export const el = findElements();

// A new element with its class (when given) and its text, set as text.
export function make<K extends keyof HTMLElementTagNameMap>(tag: K, className = '', text?: string): HTMLElementTagNameMap[K] {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

export function span(className: string, text: string): HTMLSpanElement {
  return make('span', className, text);
}

// A file name keeps its own direction, whatever the page's, and shows its direction controls.
export function nameSpan(name: string): HTMLSpanElement {
  const element = span('file-name', name);
  element.dir = 'auto';
  return element;
}

export function button(text: string, className = ''): HTMLButtonElement {
  const element = make('button', className, text);
  element.type = 'button';
  return element;
}

export function option(text: string, value: string): HTMLOptionElement {
  const element = make('option', '', text);
  element.value = value;
  return element;
}
