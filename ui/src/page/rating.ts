// The rating prompt: the rate row, shown only when the core names a store review page, and the
// page's one rating moment, watched on the whole window.

import { invoke } from '../core';
import { decodeMessage, translate } from '../i18n';
import { el } from '../shared/dom';
import { setBanner } from './notes';
import { RatingMoment, reviewAddress } from './ratingMoment';

// Batch and upload-set runs in flight: no countdown starts while one is running.
let runsInProgress = 0;

const moment = new RatingMoment({
  mayCount: () => runsInProgress === 0 && document.visibilityState === 'visible' && document.hasFocus(),
  fire: () => void invoke('rating_moment').catch(() => undefined),
});

// A batch run disarms the moment; an upload-set run only holds it back.
export function runStarts({ disarm }: { disarm: boolean }): void {
  runsInProgress += 1;
  if (disarm) moment.disarm();
}

// Any run that has ended, whatever its outcome, arms the moment.
export function runEnded(): void {
  runsInProgress = Math.max(0, runsInProgress - 1);
  moment.arm();
}

export function watchRatingMoment(): void {
  const restart = () => moment.restart();
  for (const type of ['pointerdown', 'keydown', 'wheel']) window.addEventListener(type, restart, { capture: true, passive: true });
  window.addEventListener('focus', restart);
  document.addEventListener('visibilitychange', restart);
  window.addEventListener('blur', () => moment.cancel());
}

export async function showRateRow(): Promise<void> {
  let address: string | null;
  try {
    address = reviewAddress(await invoke('review_page'));
  } catch {
    return;
  }
  if (address === null) return;
  el.rateRow.hidden = false;
  el.rateZorva.addEventListener('click', () => {
    invoke('open_review_page').catch((error: unknown) => {
      setBanner(() => translate('rate.failed', { error: decodeMessage(String(error)) }));
    });
  });
}
