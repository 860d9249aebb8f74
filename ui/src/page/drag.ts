// Files dragged anywhere over the window light up the drop zone, or the upload-set slot under the
// pointer; a drop adds them to the list, or gives the slot its file.

import type { DragDrop, Position } from '../core';
import { translate } from '../i18n';
import { el } from '../shared/dom';
import { isAcceptedImage } from '../shared/imageFiles';
import { addFiles, showDropHover, showDropIdle } from './list/files';
import { setNote, userActs } from './notes';
import { placeInSlot } from './sets/uploadSet';

// The upload-set slot under a drag, by its number; none while no set is shown.
function slotUnder(position: Position | undefined): HTMLElement | null {
  if (!position || el.setSection.hidden) return null;
  const ratio = window.devicePixelRatio || 1;
  const target = document.elementFromPoint(position.x / ratio, position.y / ratio);
  return target?.closest<HTMLElement>('.slot[data-slot]') ?? null;
}

function highlightSlot(slot: HTMLElement | null): void {
  for (const other of el.setSlots.querySelectorAll('.slot.hover')) if (other !== slot) other.classList.remove('hover');
  slot?.classList.add('hover');
}

export function onDragDrop(event: DragDrop): void {
  if (event.type === 'drop') userActs();
  const slot = slotUnder('position' in event ? event.position : undefined);
  if (event.type === 'drop' && slot) {
    highlightSlot(null);
    showDropIdle();
    const image = event.paths.find(isAcceptedImage);
    if (image) placeInSlot(Number(slot.dataset.slot), image);
    else setNote(el.setNote, () => translate('add.noneImages'));
    return;
  }
  highlightSlot(event.type === 'enter' || event.type === 'over' ? slot : null);
  if (slot) {
    showDropIdle();
    return;
  }
  switch (event.type) {
    case 'enter':
      showDropHover(event.paths.filter(isAcceptedImage).length);
      break;
    case 'over':
      // Moves carry no paths: keep the count the drag came in with.
      if (!el.drop.classList.contains('hover')) showDropHover(0);
      break;
    case 'drop':
      showDropIdle();
      addFiles(event.paths);
      break;
    case 'leave':
      showDropIdle();
      break;
  }
}
