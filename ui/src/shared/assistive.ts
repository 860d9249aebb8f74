// What the page does for screen readers and the keyboard beyond plain markup: a polite line that
// reads out what happened somewhere else on the page, buttons that keep the focus while their job
// runs, and focus moved on when the control that had it goes away.

import { el } from './dom';

// Clearing first lets the same text be read again, e.g. a second run that ends as the first did.
export function announce(text: string): void {
  el.announce.textContent = '';
  requestAnimationFrame(() => (el.announce.textContent = text));
}

// A disabled button drops the keyboard focus to the page, so while its own job runs the button is
// only marked unavailable; its handler ignores presses until the job ends.
export function markBusy(control: HTMLButtonElement, busy: boolean, unusable: boolean): void {
  control.disabled = unusable && !busy;
  if (busy) control.setAttribute('aria-disabled', 'true');
  else control.removeAttribute('aria-disabled');
}

// Moves the focus to `next` when it was on `from` or has fallen to the page; a user who has moved
// on elsewhere meanwhile keeps the focus where it is.
export function passFocus(from: HTMLElement, next: HTMLElement | null | undefined): boolean {
  const active = document.activeElement;
  if (!next || (active !== from && active !== document.body && active !== null)) return false;
  next.focus();
  return true;
}
