// Which paths the list takes, how a path or a name is shown, and how a byte size is shown.

import { imageExtensions } from '../../../product.json';
import { formatCount, translate } from '../i18n';

// Also the picker's filter; the core's folder check takes the same list (and pdf).
export const IMAGE_EXTENSIONS = imageExtensions;

// By the name alone. A path without a point is tested whole, which no absolute path passes.
export function isAcceptedImage(path: string): boolean {
  return IMAGE_EXTENSIONS.includes(path.slice(path.lastIndexOf('.') + 1).toLowerCase());
}

// Why adding these paths left the list as it was: they are all in it already, or none is an image.
export function nothingAddedKey(paths: readonly string[]): string {
  return paths.some(isAcceptedImage) ? 'add.allDuplicates' : 'add.noneImages';
}

// A direction control inside a name can draw "gnp.exe" as "exe.png"; on the page each one is
// shown as a visible mark instead, while the path sent to the core stays as it is.
const BIDI_CONTROL = /\p{Bidi_Control}/gu;

export function shownPath(path: string): string {
  return path.replace(BIDI_CONTROL, (control) => `‹U+${control.codePointAt(0)!.toString(16).toUpperCase().padStart(4, '0')}›`);
}

// The last part of a path, as the page shows it.
export function fileName(path: string): string {
  return shownPath(path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1));
}

// Every row's buttons show the same words ("Show", "Compare"): their names add the file, so that a
// screen reader's list of buttons tells them apart. Called again whenever the words change.
export function nameByFile(control: HTMLElement, path: string): void {
  control.setAttribute('aria-label', translate('a11y.forFile', { action: control.textContent ?? '', file: fileName(path) }));
}

export function formatKb(bytes: number): string {
  return translate('kb', { n: formatCount(Math.max(1, Math.floor(bytes / 1024))) });
}
