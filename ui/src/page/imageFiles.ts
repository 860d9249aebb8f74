// Which paths the list takes, how a path is named in a row, and how a byte size is shown.

import { formatCount, translate } from '../i18n';

// Also the picker's filter.
export const IMAGE_EXTENSIONS = [
  'jpg', 'jpeg', 'jfif', 'png', 'webp', 'heic', 'heif', 'bmp', 'tif', 'tiff', 'gif', 'ico', 'tga',
  'qoi', 'pnm', 'pgm', 'ppm', 'pbm', 'dds', 'ff', 'hdr', 'exr',
];

// By the name alone. A path without a point is tested whole, which no absolute path passes.
export function isAcceptedImage(path: string): boolean {
  return IMAGE_EXTENSIONS.includes(path.slice(path.lastIndexOf('.') + 1).toLowerCase());
}

export function fileName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

export function formatKb(bytes: number): string {
  return translate('kb', { n: formatCount(Math.max(1, Math.floor(bytes / 1024))) });
}
