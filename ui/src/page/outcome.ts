// One file's outcome of a compress, as both the results table and an upload-set slot show it: the
// verdict, the notes, the Show button and, for an output that is not a PDF, the Compare button.

import { revealItemInDir } from '../core';
import type { CompressRow, Focus } from '../core/records';
import { openCompare } from '../dialogs/compare';
import { decodeMessage, translate } from '../i18n';
import { speak } from '../shared/assistive';
import { button, span } from '../shared/dom';
import { shownPath } from '../shared/imageFiles';

export interface OutcomeParts {
  verdict: HTMLSpanElement;
  notes: HTMLSpanElement[];
  show: HTMLButtonElement;
  compare: HTMLButtonElement | null;
}

// A failed file: the core's text, or a plain "failed" when it gave none.
export function failureSpan(error: string): HTMLSpanElement {
  return span('err', error ? decodeMessage(error) : translate('row.failed'));
}

// `focus` gives, when Compare is pressed, the crop the compress sent, so that the original is
// framed the same way. A PDF cannot be decoded again, so it has nothing to compare.
export function drawOutcome(row: CompressRow, input: string | null, focus: () => Focus | null): OutcomeParts {
  const show = button(translate('row.show'), 'link');
  show.title = shownPath(row.output);
  const verdict = verdictSpan(row);
  // Said under the outcome of the button's own row or slot, where the user is looking, rather than
  // in the banner at the top; a second failure replaces the first.
  show.addEventListener('click', () => {
    revealItemInDir(row.output).catch((error: unknown) => {
      const failure = span('err show-failure', translate('row.showFailed', { error: String(error) }));
      verdict.parentElement?.querySelector(':scope > .show-failure')?.remove();
      verdict.parentElement?.append(failure);
      speak(failure.textContent ?? '');
    });
  });
  let compare: HTMLButtonElement | null = null;
  if (!row.output.toLowerCase().endsWith('.pdf') && input !== null) {
    compare = button(translate('compare.button'), 'link compare-btn');
    compare.title = translate('compare.button.title');
    compare.addEventListener('click', () => void openCompare(input, row.output, row.width, row.height, focus()));
  }
  return {
    verdict,
    notes: [...row.notes, row.sizeCounts].map((text) => span('note', decodeMessage(text))),
    show,
    compare,
  };
}

function verdictSpan(row: CompressRow): HTMLSpanElement {
  if (row.warning && row.floorMissed) return span('err', decodeMessage(row.warning));
  if (row.warning) return span('warn', translate('row.check', { warning: decodeMessage(row.warning) }));
  return span('ok', row.verdict ? decodeMessage(row.verdict) : translate('row.done'));
}
