// Where outputs go when "Same folder" is unticked and no folder has been chosen: beside their
// sources, never into the folder the program happened to be started from.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { makeHome } from './harness.mjs';
import { compressAndSettle, openReadyWindow } from './road-window.mjs';

const FIXTURES = resolve('../fixtures/images');
const work = mkdtempSync(join(tmpdir(), 'zorva-outdir-'));
after(() => rmSync(work, { recursive: true, force: true }));

test('an empty stored folder sends no folder, and the outputs land beside their sources', async () => {
  mkdirSync(join(work, 'src'));
  const photo = join(work, 'src', 'photo.jpg');
  copyFileSync(join(FIXTURES, 'quad.jpg'), photo);
  const cwdBefore = readdirSync(process.cwd()).sort();
  const settings = { useSourceFolder: false, lastOutDir: '', presetId: null, outDirBookmark: null, language: 'en', uploadSets: [] };
  const window = await openReadyWindow({ home: makeHome(), settings: JSON.stringify(settings) });
  try {
    await window.waitFor("return document.getElementById('outdir').textContent === 'Choose folder…'");
    assert.equal(await window.exec("return document.getElementById('outdir-path').hidden;"), true);
    await window.drop([photo]);
    await window.exec("document.getElementById('maxkb').value = '50';");
    const [batch] = await compressAndSettle(window);
    assert.equal(batch.args.args.outDir, null);
    await window.waitFor("return document.getElementById('results-hint').textContent === '1 of 1 done'");
    assert.deepEqual(readdirSync(join(work, 'src')).sort(), ['photo-zorva.jpg', 'photo.jpg']);
    assert.deepEqual(readdirSync(process.cwd()).sort(), cwdBefore);
  } finally {
    await window.close();
  }
});
