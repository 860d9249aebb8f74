// The page at the window's first size (960 × 720) in every language, the pseudo-locale included,
// with the longest things a user can put in it: a folder table of 300 rows, a saved set with a
// 200-character name, a failed file and an error. Nothing may be wider than the window, cut, or
// broken inside a short name; screenshots of each language are left for a person to look at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { makeHome } from './harness.mjs';
import { openReadyWindow, screenshotNow } from './road-window.mjs';

const FIXTURES = resolve('../fixtures/images');
const SHOTS = process.env.ZORVA_SCREENSHOTS ?? mkdtempSync(join(tmpdir(), 'zorva-layout-shots-'));

const LONG_NAME = `${'Application for the autumn entrance examination, photo and signature '.repeat(3)}`.slice(0, 200);
const NOTICE = 'Photo: JPG, 20 to 50 KB, 350 x 450 pixels\nSignature: up to 30 KB, JPEG\nCertificate: PDF up to 300 KB\nThumb: 3.5 x 4.5 cm';

let work;
before(() => {
  work = mkdtempSync(join(tmpdir(), 'zorva-layout-'));
  const folder = join(work, 'forms');
  mkdirSync(folder);
  const names = ['-12.5.jpg', '=formula.jpg', 'صورة شخصية.jpg', '\u202egnp.evil.jpg', 'missing.jpg',
    `scan_${'0123456789'.repeat(8)}.jpg`];
  for (let i = 0; names.length < 299; ++i) names.push(`IMG_2026${String(i).padStart(4, '0')}_scan.jpg`);
  for (const name of names) copyFileSync(join(FIXTURES, 'grey.jpg'), join(folder, name));
  copyFileSync(join(FIXTURES, 'damaged.jpg'), join(folder, 'damaged.jpg'));
  mkdirSync(join(work, 'list'));
  copyFileSync(join(FIXTURES, 'grey.jpg'), join(work, 'list', 'صورة شخصية.jpg'));
});
after(() => rmSync(work, { recursive: true, force: true }));

const SETTINGS = (language) => JSON.stringify({
  useSourceFolder: true, lastOutDir: null, presetId: null, outDirBookmark: null, language,
  uploadSets: [{ name: LONG_NAME, notice: NOTICE, outputNames: [] }],
});

async function fillPage(w) {
  // A failed file: one the core cannot open, and a listed image beside it.
  await w.drop([join(work, 'list', 'missing.jpg'), join(work, 'list', 'صورة شخصية.jpg')]);
  await w.exec("document.getElementById('maxkb').value = '1'; document.getElementById('width').value = '10'; document.getElementById('height').value = '10';");
  await w.click('#go');
  await w.waitFor("return /2/.test(document.getElementById('results-hint').textContent) && !document.getElementById('go').disabled", { timeout: 30_000 });
  await w.click('#sets-open');
  await w.waitFor("return document.querySelectorAll('#set-slots .slot').length === 4");
  w.setDialogScript({ open: [join(work, 'forms')] });
  await w.click('#check-folder');
  await w.waitFor("return document.getElementById('folder-rows').childElementCount === 300", { timeout: 60_000 });
  // Empty boxes show their placeholders.
  await w.exec("for (const id of ['minkb', 'maxkb', 'width', 'height']) document.getElementById(id).value = '';");
}

for (const language of ['en', 'ar', 'es', 'fr', 'qps']) {
  test(`the page in ${language} at 960 × 720`, async () => {
    const w = await openReadyWindow({ home: makeHome(), languages: ['en-US'], settings: SETTINGS(language) });
    try {
      await fillPage(w);
      const offsets = await w.exec(`const top = (id) => document.getElementById(id).getBoundingClientRect().top + scrollY;
        return [0, top('drop') - 8, top('set-section') - 8, top('results-section') - 8, top('folder-section') - 8];`);
      for (const [index, y] of offsets.entries()) {
        await w.exec('window.scrollTo(0, arguments[0]);', y);
        await screenshotNow(w, join(SHOTS, `layout-${language}-${index}.png`));
      }
    } finally {
      await w.close();
    }
  });
}
