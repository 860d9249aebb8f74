// The crop button of each listed file: shown while the target has exact pixels, marked once a crop
// is placed, unusable while a batch runs.

import { openCrop } from '../../dialogs/crop';
import { onLanguageChange, translate } from '../../i18n';
import { button, el } from '../../shared/dom';
import { nameByFile } from '../../shared/imageFiles';
import { drawOn } from '../../shared/store';
import { pageExactDimensions, targetEdits } from '../target/form';
import { batchRunning, placedCrops } from './state';

// `exact`: whether the target has exact pixels now, read once for a whole table.
export function cropButton(path: string, exact: boolean): HTMLButtonElement {
  const crop = button('', 'crop-btn');
  crop.dataset.file = path;
  crop.addEventListener('click', () => void placeCrop(path));
  drawCrop(crop, exact);
  return crop;
}

async function placeCrop(path: string): Promise<void> {
  const exact = pageExactDimensions();
  if (!exact) return;
  const start = placedCrops.get().get(path) ?? { x: 0.5, y: 0.5 };
  const crop = await openCrop(path, exact.w, exact.h, start);
  if (crop) placedCrops.update((placed) => new Map(placed).set(path, crop));
}

function drawCrop(crop: HTMLButtonElement, exact: boolean): void {
  const placed = placedCrops.get().has(crop.dataset.file!);
  crop.hidden = !exact;
  crop.disabled = batchRunning.get();
  crop.classList.toggle('placed', placed);
  crop.textContent = translate(placed ? 'crop.placed' : 'crop.place');
  nameByFile(crop, crop.dataset.file!);
  crop.title = translate('crop.place.title');
}

function drawCrops(): void {
  const exact = pageExactDimensions() !== null;
  for (const crop of el.results.querySelectorAll<HTMLButtonElement>('.crop-btn')) drawCrop(crop, exact);
}

drawOn([targetEdits, batchRunning, placedCrops], drawCrops);
onLanguageChange(drawCrops);
