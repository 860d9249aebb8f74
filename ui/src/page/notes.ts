// The page's note lines keep the function that writes their text, not the text, so that a change
// of language writes them again.

import { onLanguageChange } from '../i18n';
import { speak } from '../shared/assistive';
import { el } from '../shared/dom';

export type Producer = () => string;

const producers = new Map<HTMLElement, Producer>();

function paint(line: HTMLElement): void {
  const producer = producers.get(line);
  line.hidden = !producer;
  line.textContent = producer ? producer() : '';
}

// The fields refused by the text a line shows, by line: each stays marked while that text shows.
const refused = new Map<HTMLElement, { field: HTMLElement; producer: Producer }>();

function show(line: HTMLElement, producer: Producer | null): void {
  if (producer) producers.set(line, producer);
  else producers.delete(line);
  paint(line);
  const refusal = refused.get(line);
  if (refusal && refusal.producer !== producer) {
    refused.delete(line);
    markInvalid(refusal.field, line, false);
  }
}

function markInvalid(field: HTMLElement, line: HTMLElement, invalid: boolean): void {
  const described = new Set((field.getAttribute('aria-describedby') ?? '').split(' ').filter(Boolean));
  if (invalid) described.add(line.id);
  else described.delete(line.id);
  if (invalid) field.setAttribute('aria-invalid', 'true');
  else field.removeAttribute('aria-invalid');
  if (described.size) field.setAttribute('aria-describedby', [...described].join(' '));
  else field.removeAttribute('aria-describedby');
}

// Shows the line with the producer's text, or hides it when there is none.
export function setNote(line: HTMLElement, producer: Producer | null): void {
  show(line, producer);
  if (producer) speak(line.textContent ?? '');
}

// A field's value refused: the line says why, and the field is marked invalid with that text as its
// description for as long as the line shows it. The field takes the focus, so a screen reader reads
// its name with the error; the line is not read out as well, unless the field had the focus already
// and so is not read again.
export function refuseField(field: HTMLElement, line: HTMLElement, producer: Producer): void {
  const hadFocus = document.activeElement === field;
  show(line, producer);
  refused.set(line, { field, producer });
  markInvalid(field, line, true);
  if (hadFocus) speak(line.textContent ?? '');
  else field.focus();
}

export function setBanner(producer: Producer | null): void {
  setNote(el.banner, producer);
}

// A banner belongs to the action that raised it: the user's next action takes it down before that
// action runs, so that what the page shows afterwards is that action's own outcome.
export function userActs(): void {
  setBanner(null);
}

// Hides the banner only while it still shows this producer's text.
export function clearBanner(producer: Producer): void {
  if (producers.get(el.banner) === producer) setBanner(null);
}

onLanguageChange(() => {
  for (const line of [el.banner, el.ruleNote, el.setNote, el.setsNote]) paint(line);
});
