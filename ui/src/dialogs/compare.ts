// The compare dialog: the core draws the original, brought to the output's pixels, beside the
// output, with the middle of each at real size below.

import { decodeMessage, translate } from '../i18n';
import { el } from '../shared/dom';
import { fileName } from '../shared/imageFiles';
import type { Focus } from '../core/records';
import { loadPicture, onClick, openModal } from './modal';

// Resolves when the dialog closes.
export function openCompare(input: string, output: string, w: number, h: number, focus: Focus | null): Promise<void> {
  return new Promise((done) => {
    const image = el.compareImg;
    const name = fileName(output);
    el.compareTitle.textContent = translate('compare.title', { name });
    el.compareHint.textContent = translate('compare.hint', { w, h });
    el.compareNote.textContent = translate('compare.loading');
    el.compareNote.hidden = false;
    image.hidden = true;
    image.alt = '';

    const finish = () => {
      opening.close();
      done();
    };
    const opening = openModal(el.compareDialog, image, finish);
    onClick(el.compareClose, opening, finish);

    void loadPicture(image, opening, 'compare_image', { input, output, focus }, 'image/png').then((picture) => {
      if (!picture) return;
      if (!picture.ok) {
        el.compareNote.textContent = translate('compare.failed', { error: decodeMessage(picture.error) });
        return;
      }
      image.alt = translate('compare.alt', { name });
      image.hidden = false;
      el.compareNote.hidden = true;
    });
  });
}
