// What the three dialogs share: one opening at a time with its own listeners, the picture drawn by
// the core shown from a temporary object address, and the way out (buttons, Escape, focus back to
// whatever opened the dialog).

import { invoke, type ArgsOf } from '../core';

// The commands that answer with a picture.
type PictureCommand = 'preview_image' | 'compare_image' | 'signature_preview';

export interface Opening {
  // Aborted when this opening closes: every listener added with it goes, and late answers are dropped.
  signal: AbortSignal;
  close(): void;
}

// Opens the dialog modally; `onEscape` runs on the Escape key instead of the browser's own closing.
// Closing releases the picture's address and returns the focus to the opener.
export function openModal(dialog: HTMLDialogElement, image: HTMLImageElement, onEscape: () => void): Opening {
  const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const controller = new AbortController();
  const signal = controller.signal;
  const close = () => {
    if (signal.aborted) return;
    controller.abort();
    releasePicture(image);
    dialog.close();
    opener?.focus();
  };
  dialog.addEventListener(
    'cancel',
    (event) => {
      event.preventDefault();
      onEscape();
    },
    { signal },
  );
  dialog.addEventListener('keydown', (event) => keepTabInside(dialog, event), { signal });
  // The browser may close a modal on its own (a second Escape can skip the cancel event): that
  // counts as Escape, so the opening still answers and releases its picture.
  dialog.addEventListener('close', onEscape, { signal });
  releasePicture(image);
  dialog.showModal();
  return { signal, close };
}

// Tab goes round the dialog's controls: past the last it comes back to the first, rather than
// stopping on the page around the dialog, which has nothing to say.
function keepTabInside(dialog: HTMLDialogElement, event: KeyboardEvent): void {
  if (event.key !== 'Tab') return;
  const stops = [...dialog.querySelectorAll<HTMLElement>('button, [tabindex="0"]')].filter(
    (stop) => !stop.hidden && !(stop as HTMLButtonElement).disabled && stop.getClientRects().length > 0,
  );
  const first = stops[0];
  const last = stops.at(-1);
  if (!first || !last) return;
  const active = document.activeElement;
  const wrap = event.shiftKey ? (active === first || !stops.includes(active as HTMLElement) ? last : null) : active === last ? first : null;
  if (!wrap) return;
  event.preventDefault();
  wrap.focus();
}

export function onClick(button: HTMLElement, opening: Opening, action: () => void): void {
  button.addEventListener('click', action, { signal: opening.signal });
}

function releasePicture(image: HTMLImageElement): void {
  const address = image.getAttribute('src');
  image.removeAttribute('src');
  if (address?.startsWith('blob:')) URL.revokeObjectURL(address);
}

export type Picture = { ok: true } | { ok: false; error: string };

// Asks the core for the picture and shows it once decoded. Answers null when the dialog closed
// meanwhile, so that nothing is made for a dialog that is gone.
export async function loadPicture<C extends PictureCommand>(
  image: HTMLImageElement,
  opening: Opening,
  command: C,
  args: ArgsOf<C>,
  type: string,
): Promise<Picture | null> {
  let bytes: Uint8Array;
  try {
    bytes = await invoke<PictureCommand>(command, args as ArgsOf<PictureCommand>);
  } catch (error) {
    return opening.signal.aborted ? null : { ok: false, error: String(error) };
  }
  if (opening.signal.aborted) return null;
  image.src = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type }));
  try {
    await image.decode();
  } catch (error) {
    if (opening.signal.aborted) return null;
    return { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
  return opening.signal.aborted ? null : { ok: true };
}
