// The crop dialog: the frame of an exact-pixel target placed on a preview of one photo. The preview
// is the whole photo scaled down, so the frame's centre as fractions holds for the full photo.

import { decodeMessage, translate } from '../i18n';
import { el } from '../shared/dom';
import { fileName } from '../shared/imageFiles';
import type { Focus } from '../core/records';
import { centreOf, clampCentre, cropOf, frameSize, keyStep, travel, valueText, type Box, type Point } from './frame';
import { loadPicture, onClick, openModal } from './modal';

// A picture smaller than this on its longer side is shown enlarged to it, pixel for pixel, so that
// one can judge it and take hold of the frame.
const SMALLEST_SHOWN = 240;

// Within the room the style sheet leaves the picture (its largest width and height), so that both
// sides grow alike.
function enlargeTiny(image: HTMLImageElement): void {
  const { naturalWidth: width, naturalHeight: height } = image;
  const longer = Math.max(width, height);
  const style = getComputedStyle(image);
  const room = Math.min(parseFloat(style.maxWidth) / width, parseFloat(style.maxHeight) / height);
  const scale = Math.min(SMALLEST_SHOWN / longer, Number.isFinite(room) ? room : Infinity);
  const enlarge = longer > 0 && scale > 1;
  image.classList.toggle('enlarged', enlarge);
  image.style.width = enlarge ? `${width * scale}px` : '';
  image.style.height = enlarge ? `${height * scale}px` : '';
}

// Answers the placed crop, or null when the user cancels or the picture cannot be shown.
export function openCrop(path: string, w: number, h: number, start: Focus): Promise<Focus | null> {
  return new Promise((answer) => {
    const image = el.cropImg;
    const frame = el.cropFrame;
    el.cropTitle.textContent = translate('crop.title', { w, h, name: fileName(path) });
    el.cropNote.textContent = translate('crop.loading');
    el.cropNote.hidden = false;
    frame.hidden = true;

    // Set once the picture is shown; until then every button is a way out.
    let placing: { shown: Box; size: Box; centre: Point } | null = null;
    const finish = (crop: Focus | null) => {
      opening.close();
      answer(crop);
    };
    const opening = openModal(el.cropDialog, image, () => finish(null));
    const { signal } = opening;
    onClick(el.cropUse, opening, () => finish(placing ? cropOf(placing.centre, placing.shown) : null));
    onClick(el.cropCancel, opening, () => finish(null));
    onClick(el.cropCentre, opening, () => {
      if (placing) place({ x: placing.shown.width / 2, y: placing.shown.height / 2 });
    });

    const place = (centre: Point) => {
      if (!placing) return;
      placing.centre = clampCentre(centre, placing.shown, placing.size);
      frame.style.left = `${placing.centre.x - placing.size.width / 2}px`;
      frame.style.top = `${placing.centre.y - placing.size.height / 2}px`;
      const { now, min, max, orientation } = travel(placing.centre, placing.shown, placing.size);
      frame.setAttribute('aria-valuemin', String(min));
      frame.setAttribute('aria-valuemax', String(max));
      frame.setAttribute('aria-valuenow', String(now));
      frame.setAttribute('aria-orientation', orientation);
      frame.setAttribute('aria-valuetext', valueText(placing.centre, placing.shown));
    };

    // A press on the frame drags it from where it was; a press elsewhere on the picture puts the
    // centre there.
    let drag: { pointer: number; from: Point; centre: Point } | null = null;
    frame.addEventListener(
      'pointerdown',
      (event) => {
        if (!placing) return;
        event.preventDefault();
        event.stopPropagation();
        frame.setPointerCapture(event.pointerId);
        drag = { pointer: event.pointerId, from: { x: event.clientX, y: event.clientY }, centre: placing.centre };
      },
      { signal },
    );
    frame.addEventListener(
      'pointermove',
      (event) => {
        if (!drag || event.pointerId !== drag.pointer) return;
        place({ x: drag.centre.x + event.clientX - drag.from.x, y: drag.centre.y + event.clientY - drag.from.y });
      },
      { signal },
    );
    const endDrag = (event: PointerEvent) => {
      if (drag && event.pointerId === drag.pointer) drag = null;
    };
    frame.addEventListener('pointerup', endDrag, { signal });
    frame.addEventListener('pointercancel', endDrag, { signal });
    el.cropStage.addEventListener(
      'pointerdown',
      (event) => {
        if (!placing || event.target === frame) return;
        event.preventDefault();
        const bounds = image.getBoundingClientRect();
        place({ x: event.clientX - bounds.left, y: event.clientY - bounds.top });
      },
      { signal },
    );
    frame.addEventListener(
      'keydown',
      (event) => {
        const step = placing && keyStep(event.key, event.shiftKey);
        if (!placing || !step) return;
        event.preventDefault();
        place({ x: placing.centre.x + step.x, y: placing.centre.y + step.y });
      },
      { signal },
    );

    void loadPicture(image, opening, 'preview_image', { path }, 'image/jpeg').then((picture) => {
      if (!picture) return;
      if (!picture.ok) {
        el.cropNote.textContent = translate('crop.failed', { error: decodeMessage(picture.error) });
        return;
      }
      el.cropNote.hidden = true;
      enlargeTiny(image);
      const shown = { width: image.clientWidth, height: image.clientHeight };
      const size = frameSize(shown, { width: w, height: h });
      frame.style.width = `${size.width}px`;
      frame.style.height = `${size.height}px`;
      placing = { shown, size, centre: centreOf(start, shown) };
      frame.hidden = false;
      place(placing.centre);
      frame.focus();
    });
  });
}
