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

// Shows the line with the producer's text, or hides it when there is none.
export function setNote(line: HTMLElement, producer: Producer | null): void {
  if (producer) producers.set(line, producer);
  else producers.delete(line);
  paint(line);
  if (producer) speak(line.textContent ?? '');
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
