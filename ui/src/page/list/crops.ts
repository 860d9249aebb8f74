// The buttons of the results rows that open a dialog: the crop button of each listed file and the
// Compare button of each written output that is not a PDF.

import { translate } from '../../i18n';
import { openCompare } from '../../dialogs/compare';
import { openCrop } from '../../dialogs/crop';
import { button, el } from '../../shared/dom';
import { isBusy, placedCrops } from './files';
import { pageExactDimensions } from '../target/form';
import type { CompressRow, Focus } from '../../core/records';

// The crops that the last batch sent, so that Compare frames the original as the output was made.
export const compareFocus = new Map<string, Focus>();

export function cropButton(path: string): HTMLButtonElement {
  const crop = button('', 'crop-btn');
  crop.dataset.file = path;
  crop.addEventListener('click', () => void placeCrop(path));
  return crop;
}

async function placeCrop(path: string): Promise<void> {
  const exact = pageExactDimensions();
  if (!exact) return;
  const start = placedCrops.get(path) ?? { x: 0.5, y: 0.5 };
  const crop = await openCrop(path, exact.w, exact.h, start);
  if (crop) placedCrops.set(path, crop);
  refreshCropButtons();
}

// After a change of the target, a run's start and end, a rebuilt table and a change of language.
export function refreshCropButtons(): void {
  const exact = pageExactDimensions() !== null;
  for (const crop of el.results.querySelectorAll<HTMLButtonElement>('.crop-btn')) {
    const placed = placedCrops.has(crop.dataset.file!);
    crop.hidden = !exact;
    crop.disabled = isBusy();
    crop.classList.toggle('placed', placed);
    crop.textContent = translate(placed ? 'crop.placed' : 'crop.place');
    crop.title = translate('crop.place.title');
  }
}

// A PDF cannot be decoded again, so it has nothing to compare.
export function compareButton(input: string, outcome: CompressRow): HTMLButtonElement | null {
  if (outcome.output.toLowerCase().endsWith('.pdf')) return null;
  const compare = button(translate('compare.button'), 'link compare-btn');
  compare.title = translate('compare.button.title');
  compare.addEventListener('click', () => {
    void openCompare(input, outcome.output, outcome.width, outcome.height, compareFocus.get(input) ?? null);
  });
  return compare;
}
