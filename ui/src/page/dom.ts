// The page's elements, found once when it loads, and the few helpers that build its own elements.
// Every text from the core or from a file name goes in as text, never as markup.

import { findElements } from './elements';

export const el = findElements();

export function span(className: string, text: string): HTMLSpanElement {
  const element = document.createElement('span');
  element.className = className;
  element.textContent = text;
  return element;
}

// A file name keeps its own direction, whatever the page's, and shows its direction controls.
export function nameSpan(name: string): HTMLSpanElement {
  const element = span('file-name', name);
  element.dir = 'auto';
  return element;
}

export function button(text: string, className = ''): HTMLButtonElement {
  const element = document.createElement('button');
  element.type = 'button';
  if (className) element.className = className;
  element.textContent = text;
  return element;
}

export function option(text: string, value: string): HTMLOptionElement {
  const element = document.createElement('option');
  element.value = value;
  element.textContent = text;
  return element;
}
