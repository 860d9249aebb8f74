import { expect, test } from 'vitest';
import { fileName, formatKb, isAcceptedImage } from './imageFiles';

test.each([
  ['photo.JPG', true], ['/p/a.jfif', true], ['C:\\p\\b.exr', true], ['scan.Tiff', true], ['x.heic', true],
  ['archive.zip', false], ['no-point', false], ['/p.jpg/folder', false], ['photo.jpg.txt', false], ['/p/jpg', false], ['.jpg', true],
])('%s accepted: %s', (path, accepted) => {
  expect(isAcceptedImage(path)).toBe(accepted);
});

test.each([['/p/a.jpg', 'a.jpg'], ['C:\\p\\b.png', 'b.png'], ['mixed\\dir/c.gif', 'c.gif'], ['bare.jpg', 'bare.jpg']])('%s is named %s', (path, name) => {
  expect(fileName(path)).toBe(name);
});

test.each([[0, '1 KB'], [1023, '1 KB'], [1024, '1 KB'], [2047, '1 KB'], [2048, '2 KB'], [5_000_000, '4,882 KB']])('%d bytes: %s', (bytes, text) => {
  expect(formatKb(bytes)).toBe(text);
});
