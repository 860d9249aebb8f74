// The crop dialog while its picture loads: a 48-megapixel photo keeps the page responsive, Escape
// before the picture arrives leaves no object address and no listener behind, and the dialog in a
// right-to-left page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { oneWindowAtATime, PHOTOS } from './harness.mjs';
import { screenshotNow } from './road-window.mjs';

const SHOTS = process.env.ZORVA_SCREENSHOTS ?? mkdtempSync(join(tmpdir(), 'zorva-dialog-shots-'));
const PHOTO = 'portrait_exif6_1544x1028.jpg';

let work;
const windows = oneWindowAtATime();
before(() => {
  work = mkdtempSync(join(tmpdir(), 'zorva-dialog-load-'));
  copyFileSync(join(PHOTOS, PHOTO), join(work, PHOTO));
  execFileSync('convert', ['-size', '8000x6000', 'gradient:#204080-#e0c090', '-quality', '85', join(work, 'huge_48mp.jpg')]);
});
after(async () => {
  await windows.close();
  rmSync(work, { recursive: true, force: true });
});

// Lists the files and gives them an exact 413 × 531 target, so that the crop buttons show.
async function listWithTarget(w, paths) {
  await w.drop(paths);
  await w.waitFor("return document.querySelectorAll('.crop-btn').length === arguments[0];", {}, paths.length);
  await w.exec(`const set = (id, value, type) => { const e = document.getElementById(id); e.value = value; e.dispatchEvent(new Event(type)); };
    set('width', '413', 'input'); set('height', '531', 'input'); set('fit', 'exact', 'change');`);
}

// Counts the object addresses made and released, and the listeners added with an abort signal
// that has not been aborted.
const WATCH = `
  window.__blobs = { made: 0, released: 0 };
  const make = URL.createObjectURL, release = URL.revokeObjectURL;
  URL.createObjectURL = (blob) => { window.__blobs.made++; return make(blob); };
  URL.revokeObjectURL = (url) => { window.__blobs.released++; return release(url); };
  window.__signals = [];
  const add = EventTarget.prototype.addEventListener;
  EventTarget.prototype.addEventListener = function (type, listener, options) {
    if (options && options.signal) window.__signals.push(options.signal);
    return add.call(this, type, listener, options);
  };`;
const leftovers = (w) => w.exec(`return { blobs: window.__blobs.made - window.__blobs.released,
  listeners: window.__signals.filter((s) => !s.aborted).length,
  src: document.getElementById('crop-img').getAttribute('src') };`);

test('Escape while the picture loads closes the dialog and leaves nothing behind', async () => {
  const w = await windows.open({ hold: ['preview_image'] });
  await w.exec(WATCH);
  await listWithTarget(w, [join(work, PHOTO)]);
  await w.click('.crop-btn');
  assert.equal(await w.text('#crop-note'), 'Loading the picture…');
  assert.equal(await w.exec("return document.getElementById('crop-frame').hidden;"), true);
  await w.keys('\uE00C');
  assert.equal(await w.exec("return document.getElementById('crop-dialog').open;"), false);
  assert.equal(await w.exec("return document.activeElement?.classList.contains('crop-btn');"), true, 'focus back on the crop button');
  // The picture arrives after the dialog has gone: nothing is made for it.
  await w.exec('window.__e2eRelease();');
  await w.waitFor("return window.__e2eCalls.some((c) => c.name === 'preview_image' && c.settled);");
  await w.exec('return new Promise((done) => setTimeout(done, 200));');
  assert.deepEqual(await leftovers(w), { blobs: 0, listeners: 0, src: null });
  assert.equal(await w.exec('return window.__blobs.made;'), 0);

  // The next opening works alone: one Use closes it and places the crop.
  await w.click('.crop-btn');
  await w.exec('window.__e2eRelease();');
  await w.waitFor("return !document.getElementById('crop-frame').hidden;", { timeout: 20_000 });
  await w.keys('\uE014');
  await w.click('#crop-use');
  assert.equal(await w.text('.crop-btn'), 'Crop placed');
  assert.deepEqual(await leftovers(w), { blobs: 0, listeners: 0, src: null });

  // Escape twice in a row closes it once, whichever way the browser takes the second one.
  await w.click('.crop-btn');
  await w.exec('window.__e2eRelease();');
  await w.waitFor("return !document.getElementById('crop-frame').hidden;", { timeout: 20_000 });
  await w.keys('\uE00C\uE00C');
  assert.equal(await w.exec("return document.getElementById('crop-dialog').open;"), false);
  assert.deepEqual(await leftovers(w), { blobs: 0, listeners: 0, src: null });
  assert.equal(await w.text('.crop-btn'), 'Crop placed');
});

test('a 48-megapixel photo opens the crop dialog without freezing the page', async () => {
  const w = await windows.open();
  await listWithTarget(w, [join(work, 'huge_48mp.jpg')]);
  // A 20 ms timer shows whether the page's thread stands still while the core scales the photo.
  await w.exec(`window.__gaps = [];
    let last = performance.now();
    window.__ticker = setInterval(() => { const now = performance.now(); window.__gaps.push(now - last); last = now; }, 20);
    window.__opened = performance.now();`);
  await w.click('.crop-btn');
  await w.waitFor("return !document.getElementById('crop-frame').hidden;", { timeout: 30_000, message: 'the frame on the huge photo' });
  const { shown, longestGap, ticks, natural } = await w.exec(`clearInterval(window.__ticker);
    return { shown: performance.now() - window.__opened, ticks: window.__gaps.length,
    longestGap: Math.max(...window.__gaps),
    natural: [document.getElementById('crop-img').naturalWidth, document.getElementById('crop-img').naturalHeight] };`);
  console.log(`48 MP crop preview shown after ${Math.round(shown)} ms; longest gap between 20 ms ticks ${Math.round(longestGap)} ms over ${ticks} ticks`);
  assert.deepEqual(natural, [900, 675]);
  // Decoding the full photo on the page would hold it for seconds; the margin covers a machine
  // busy with other test windows.
  assert.ok(longestGap < 1_500, `the page stood still for ${longestGap} ms`);
  await w.keys('\uE00C');
  assert.equal(await w.exec("return document.getElementById('crop-dialog').open;"), false);
});

test('the crop dialog in Arabic keeps its stage left to right', async () => {
  const w = await windows.open({ languages: ['ar'] });
  await listWithTarget(w, [join(work, PHOTO)]);
  await w.click('.crop-btn');
  await w.waitFor("return !document.getElementById('crop-frame').hidden;", { timeout: 20_000 });
  assert.deepEqual(await w.exec("return [document.documentElement.dir, getComputedStyle(document.getElementById('crop-stage')).direction];"), ['rtl', 'ltr']);
  // A portrait photo under a portrait frame: a frame narrower than the picture, centred.
  assert.equal(await w.exec("return document.getElementById('crop-frame').getAttribute('aria-valuetext');"), '50%, 50%');
  await screenshotNow(w, join(SHOTS, 'dialog-crop-ar.png'));
  await w.click('#crop-cancel');
});
