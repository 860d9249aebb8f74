// What the page does for screen readers and the keyboard beyond plain markup: a polite line that
// reads out what happened somewhere else on the page, status texts handed to the window to
// announce, buttons that keep the focus while their job runs, and focus moved on when the control
// that had it goes away.

import { invoke } from '../core';
import { el } from './dom';

// The web view raises no accessibility event when the text of a live region changes, so a status
// line's new text is also handed to the window, which announces it to assistive technology. Only
// texts that something the user did produced come here: a change of language rewrites the lines
// without a word.
export function speak(text: string): void {
  if (text) invoke('a11y|announce', { text }).catch(() => undefined);
}

// Clearing first lets the same text be read again, e.g. a second run that ends as the first did.
export function announce(text: string): void {
  el.announce.textContent = '';
  requestAnimationFrame(() => (el.announce.textContent = text));
  speak(text);
}

// A disabled button drops the keyboard focus to the page, so while its own job runs the button is
// only marked unavailable; its handler ignores presses until the job ends.
export function markBusy(control: HTMLButtonElement, busy: boolean, unusable: boolean): void {
  control.disabled = unusable && !busy;
  if (busy) control.setAttribute('aria-disabled', 'true');
  else control.removeAttribute('aria-disabled');
}

// A row that appears above the focused control pushes it down, and this web view does not hold the
// view on it: the view follows the control when it still has the focus.
export function keepInView(control: HTMLElement): void {
  if (document.activeElement === control) control.scrollIntoView({ block: 'nearest' });
}

// Moves the focus to `next` when it was on `from` (or inside it) or has fallen to the page; a user
// who has moved on elsewhere meanwhile keeps the focus where it is.
export function passFocus(from: HTMLElement, next: HTMLElement | null | undefined): boolean {
  const active = document.activeElement;
  if (!next || (active !== null && active !== document.body && !from.contains(active))) return false;
  next.focus();
  return true;
}
