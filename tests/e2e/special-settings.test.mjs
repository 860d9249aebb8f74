// settings.json that is no regular file, in the real window: a FIFO (a plain open waits for a
// writer for good, and the page never loaded) and links to devices that never end. The window
// opens, the page gets the default settings, and the entry is left as it was until a save.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { lstatSync, mkdirSync, readlinkSync, symlinkSync } from 'node:fs';
import { dirname } from 'node:path';
import { makeHome, openWindow } from './harness.mjs';

const DEFAULTS = {
  useSourceFolder: true,
  lastOutDir: null,
  presetId: null,
  outDirBookmark: null,
  language: null,
  uploadSets: [],
};

const kinds = [
  ['a FIFO', (path) => execFileSync('mkfifo', [path]), (path) => lstatSync(path).isFIFO()],
  ['a link to /dev/zero', (path) => symlinkSync('/dev/zero', path), (path) => readlinkSync(path) === '/dev/zero'],
  ['a link to /dev/urandom', (path) => symlinkSync('/dev/urandom', path), (path) => readlinkSync(path) === '/dev/urandom'],
];

for (const [name, make, unchanged] of kinds) {
  test(`settings.json that is ${name} gives the defaults`, async () => {
    const home = makeHome();
    mkdirSync(dirname(home.settingsFile), { recursive: true });
    make(home.settingsFile);
    const window = await openWindow({ home });
    try {
      const answer = await window.call('load_settings');
      assert.deepEqual(answer, { ok: true, value: DEFAULTS });
      assert.ok(unchanged(home.settingsFile), 'reading changed it');
    } finally {
      await window.close();
    }
  });
}
