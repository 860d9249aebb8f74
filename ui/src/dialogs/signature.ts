// The signature dialog: a signature photo beside its clean-up, asking whether to use it. The file
// last accepted is remembered so that Compress asks again only for another first file.

import { decodeMessage, translate } from '../i18n';
import { el } from '../shared/dom';
import { fileName } from '../shared/imageFiles';
import { loadPicture, onClick, openModal } from './modal';

let acceptedFile: string | null = null;

export function isAcceptedSignature(path: string): boolean {
  return acceptedFile === path;
}

// Every change of the box forgets the accepted file.
export function forgetAcceptedSignature(): void {
  acceptedFile = null;
}

// Answers true when the user accepts the clean-up; the file then becomes the accepted one.
export function openSignature(path: string): Promise<boolean> {
  return new Promise((answer) => {
    const image = el.signatureImg;
    const name = fileName(path);
    el.signatureTitle.textContent = translate('signature.title', { name });
    el.signatureNote.textContent = translate('signature.loading');
    el.signatureNote.hidden = false;
    image.hidden = true;
    image.alt = '';
    el.signatureUse.disabled = true;

    const finish = (use: boolean) => {
      if (use) acceptedFile = path;
      opening.close();
      answer(use);
    };
    const opening = openModal(el.signatureDialog, image, () => finish(false));
    onClick(el.signatureUse, opening, () => finish(true));
    onClick(el.signatureCancel, opening, () => finish(false));

    void loadPicture(image, opening, 'signature_preview', { path }, 'image/png').then((picture) => {
      if (!picture) return;
      if (!picture.ok) {
        el.signatureNote.textContent = translate('signature.failed', { error: decodeMessage(picture.error) });
        return;
      }
      image.alt = translate('signature.alt', { name });
      image.hidden = false;
      el.signatureNote.hidden = true;
      el.signatureUse.disabled = false;
      el.signatureUse.focus();
    });
  });
}

// The `signature` box changed: when ticked with files listed, the clean-up of the first file is
// shown at once, and the box stays ticked only when the user accepts it.
export async function onSignatureBox(box: HTMLInputElement, firstFile: string | undefined): Promise<void> {
  forgetAcceptedSignature();
  if (!box.checked || firstFile === undefined) return;
  box.checked = await openSignature(firstFile);
}
