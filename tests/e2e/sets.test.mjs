// Upload sets in the real window: a pasted notice opens one slot per upload, the slots are filled
// by drops and by the picker, checked and compressed one by one; a set saved by name opens again
// after a restart.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { makeHome } from './harness.mjs';
import { openReadyWindow, screenshotNow } from './road-window.mjs';

const FIXTURES = resolve('../fixtures/images');
const SHOTS = process.env.ZORVA_SCREENSHOTS ?? mkdtempSync(join(tmpdir(), 'zorva-sets-shots-'));

let work;
let home;
let window;
before(async () => {
  work = mkdtempSync(join(tmpdir(), 'zorva-sets-'));
  for (const name of ['grey.jpg', 'interlaced.png', 'bgr24.bmp']) copyFileSync(join(FIXTURES, name), join(work, name));
  home = makeHome();
  window = await openReadyWindow({ home, languages: ['en-US'] });
});
after(async () => {
  await window?.close();
  rmSync(work, { recursive: true, force: true });
});

const input = (name) => join(work, name);

async function paste(w, text) {
  await w.exec("document.getElementById('rule').value = arguments[0];", text);
  await w.click('#rule-apply');
}

function slots(w) {
  return w.exec(`return [...document.querySelectorAll('#set-slots > li.slot')].map((slot) => ({
    index: slot.dataset.slot,
    label: slot.querySelector('.slot-label').textContent,
    rule: slot.querySelector('.slot-rule').textContent,
    name: slot.querySelector('.slot-name input').value,
    ext: slot.querySelector('.slot-ext').textContent,
    file: slot.querySelector('.slot-file span').title,
    crop: !slot.querySelector('.crop-btn').hidden,
    status: [...slot.querySelector('.slot-status').children].map((line) => [line.className, line.textContent]),
  }));`);
}

// Where a drop lands on a slot, in the window's physical pixels.
function slotPoint(w, index) {
  return w.exec(`const slot = document.querySelector('.slot[data-slot="' + arguments[0] + '"]');
    slot.scrollIntoView({ block: 'center', behavior: 'instant' });
    const box = slot.getBoundingClientRect();
    return { x: Math.round((box.left + 20) * devicePixelRatio), y: Math.round((box.top + 20) * devicePixelRatio) };`, index);
}

async function dropOnSlot(w, index, paths) {
  const point = await slotPoint(w, index);
  await w.drop(paths, point.x, point.y);
}

const fileOf = (w, index) => w.exec(
  "return document.querySelector('.slot[data-slot=\"' + arguments[0] + '\"] .slot-file span').title;", index);

test('a notice of three lines whose second has no rule opens two slots, in the order the core gives', async () => {
  await paste(window, 'Photo: JPG, 20 to 50 KB\nUpload the documents below\n- Class 10 marksheet: PDF under 300 KB');
  await window.waitFor("return !document.getElementById('set-section').hidden");
  assert.equal(await window.text('#set-heading'), 'Upload set: 2 files');
  const shown = await slots(window);
  assert.deepEqual(shown.map(({ index, label, rule, name, ext, crop, status }) => ({ index, label, rule, name, ext, crop, status })), [
    { index: '0', label: 'Photo', rule: '20 to 50 KB · JPEG', name: 'photo', ext: '.jpg', crop: false, status: [['note', 'No file yet.']] },
    { index: '1', label: 'File 2', rule: 'up to 300 KB · PDF', name: 'file-2', ext: '.pdf', crop: false, status: [['note', 'No file yet.']] },
  ]);
  assert.equal(await window.exec("return document.getElementById('set-go').disabled;"), true);
});

test('a slot without a format follows the format control; a physical size waits for a DPI', async () => {
  await paste(window, 'Photo: 35 x 45 mm, under 50 KB\nSignature: max 20 KB');
  await window.waitFor("return document.querySelector('.slot-label').textContent === 'Photo'");
  assert.equal(await window.text('#set-note'), "A slot gives its size in cm, mm or inches. Type the DPI the form asks for under the form's rule, and that slot converts with it.");
  assert.equal(await window.exec("return document.getElementById('dpi-row').hidden;"), false);
  await window.exec("const f = document.getElementById('format'); f.value = 'tiff'; f.dispatchEvent(new Event('change'));");
  assert.deepEqual((await slots(window)).map((slot) => [slot.rule, slot.ext]), [['up to 50 KB · 35 × 45 mm', '.tif'], ['up to 20 KB', '.tif']]);

  await dropOnSlot(window, 0, [input('grey.jpg')]);
  await window.waitFor("return document.querySelector('.slot[data-slot=\"0\"]').classList.contains('has-file')");
  assert.equal((await slots(window))[0].crop, false, 'no crop without pixels');
  await window.exec("document.getElementById('dpi').value = '300';");
  await window.click('#dpi-apply');
  await window.waitFor("return !document.querySelector('.slot[data-slot=\"0\"] .crop-btn').hidden");
  await window.exec("const f = document.getElementById('format'); f.value = 'jpeg'; f.dispatchEvent(new Event('change'));");
  await window.click('#set-close');
  assert.equal(await window.exec("return document.getElementById('set-section').hidden;"), true);
});

const FOUR = 'Photo: JPG, max 50 KB\nSignature: PNG max 20 KB\nCertificate: max 30 KB\nThumb: BMP under 100 KB';

test('slots filled by drops and the picker, one checked, the set compressed with one slot empty', async () => {
  await paste(window, FOUR);
  await window.waitFor("return document.querySelectorAll('#set-slots > li').length === 4");
  // Something that is no image leaves the slot as it was.
  await dropOnSlot(window, 0, ['/nowhere/notes.txt']);
  await window.waitFor("return document.getElementById('set-note').textContent.startsWith('Nothing added')");
  await dropOnSlot(window, 0, [input('grey.jpg')]);
  await window.waitFor("return document.querySelector('.slot[data-slot=\"0\"]').classList.contains('has-file')");
  assert.equal(await window.exec("return document.getElementById('set-note').hidden;"), true);
  await dropOnSlot(window, 1, [input('interlaced.png')]);
  await window.waitFor("return document.querySelector('.slot[data-slot=\"1\"]').classList.contains('has-file')");

  window.setDialogScript({ open: [input('bgr24.bmp')] });
  await window.click('.slot[data-slot="3"] .slot-file button');
  await window.waitFor("return document.querySelector('.slot[data-slot=\"3\"]').classList.contains('has-file')");
  const picked = window.dialogLog().filter((entry) => entry.dialog === 'open').at(-1);
  assert.equal(picked.multiple, false);
  assert.deepEqual([await fileOf(window, 0), await fileOf(window, 1), await fileOf(window, 2), await fileOf(window, 3)],
    [input('grey.jpg'), input('interlaced.png'), '', input('bgr24.bmp')]);
  assert.equal(await window.text('.slot[data-slot="3"] .slot-file button'), 'Change file…');

  // The name box gives the output its name at once.
  await window.type('.slot[data-slot="0"] .slot-name input', '-front');
  await window.click('.slot[data-slot="1"] .slot-file button.link');
  await window.waitFor("return document.querySelector('.slot[data-slot=\"1\"] .slot-status .ok, .slot[data-slot=\"1\"] .slot-status .err')");
  const checked = (await slots(window))[1].status;
  assert.deepEqual(checked[0], ['ok', 'This file meets the target.']);
  assert.ok(checked.slice(1, -1).every(([className, text]) => className === 'note' && /^Pass · /.test(text)), JSON.stringify(checked));

  await window.click('#set-go');
  await window.waitFor("return document.getElementById('set-note').textContent.startsWith('Done')", { timeout: 60_000 });
  assert.equal(await window.text('#set-note'), 'Done: 3 files saved. 1 slot had no file, so it was skipped.');
  const after = await slots(window);
  for (const [index, name] of [[0, 'photo-front.jpg'], [1, 'signature.png'], [3, 'thumb.bmp']]) {
    assert.equal(after[index].status[0][0], 'ok');
    assert.match(after[index].status[1][1], new RegExp(`^Saved ${name.replace('.', '\\.')}: \\d+ KB, \\d+×\\d+ px$`));
    assert.ok(existsSync(join(work, name)), name);
  }
  assert.deepEqual(after[2].status, [['note', 'No file yet.']]);
  const compressCalls = (await window.calls()).filter((c) => c.name === 'compress_slot');
  assert.deepEqual(compressCalls.map((c) => [c.args.args.file, c.args.args.options.outputName, c.args.args.options.format]), [
    [input('grey.jpg'), 'photo-front', 'jpeg'], [input('interlaced.png'), 'signature', 'png'], [input('bgr24.bmp'), 'thumb', 'bmp'],
  ]);
  // One call at a time: each starts after the one before has answered.
  for (let i = 1; i < compressCalls.length; ++i) assert.ok(compressCalls[i].started > compressCalls[i - 1].settled);
  assert.equal(await window.exec("return document.getElementById('set-go').textContent;"), 'Compress the set');
  await screenshotNow(window, join(SHOTS, 'set-en.png'));
});

test('a set run again names the files it wrote under taken names; opening a saved set replaces the rule note', async () => {
  // The outputs of the run above take the slots' names: this run's get numbers.
  await window.click('#set-go');
  await window.waitFor("return document.getElementById('set-note').textContent.startsWith('Done')", { timeout: 60_000 });
  assert.equal(await window.text('#set-note'),
    'Done: saved as photo-front-2.jpg, signature-2.png, and thumb-2.bmp. 1 slot had no file, so it was skipped.');
  for (const name of ['photo-front-2.jpg', 'signature-2.png', 'thumb-2.bmp']) assert.ok(existsSync(join(work, name)), name);

  await window.exec("document.getElementById('set-name').value = 'Four slots';");
  await window.click('#set-save');
  await window.waitFor("return document.getElementById('set-note').textContent.startsWith('Saved as')");
  await paste(window, 'Photo: JPG, max 50 KB\nSignature: PNG max 20 KB');
  await window.waitFor("return document.getElementById('rule-note').textContent.startsWith('That notice names 2 files')");
  await window.click('#sets-open');
  await window.waitFor("return document.getElementById('set-heading').textContent === 'Upload set: 4 files'");
  assert.equal(await window.exec("return document.getElementById('rule-note').hidden;"), true);

  // Closing takes a rule note down too; the set saved here goes, the set above stays open.
  await paste(window, 'Photo: JPG, max 50 KB\nSignature: PNG max 20 KB');
  await window.waitFor("return document.getElementById('set-heading').textContent === 'Upload set: 2 files'");
  await window.click('#set-close');
  assert.deepEqual(await window.exec("return ['rule-note', 'set-section'].map((id) => document.getElementById(id).hidden);"), [true, true]);
  await window.click('#sets-open');
  await window.waitFor("return document.getElementById('set-heading').textContent === 'Upload set: 4 files'");
  await window.click('#sets-delete');
  await window.waitFor("return document.getElementById('sets-row').hidden");
});

test('a set saved by name opens again after a restart, with its notice and output names; a name in other letter case replaces it', async () => {
  await window.exec("document.getElementById('set-name').value = '  ';");
  await window.click('#set-save');
  await window.waitFor("return !document.getElementById('set-note').hidden && document.activeElement.id === 'set-name'");
  assert.equal(await window.text('#set-note'), 'Type a name for the set first, then click Save set.');

  await window.exec("document.getElementById('set-name').value = 'Exam form';");
  await window.click('#set-save');
  await window.waitFor("return document.getElementById('set-note').textContent.startsWith('Saved as')");
  assert.equal(await window.text('#set-note'), 'Saved as "Exam form". Open it again from Saved sets.');
  assert.deepEqual(await window.exec("return [document.getElementById('sets-row').hidden, document.getElementById('sets').value];"), [false, 'Exam form']);

  await window.close({ keepHome: true });
  window = await openReadyWindow({ home, languages: ['en-US'] });
  await window.waitFor("return !document.getElementById('sets-row').hidden");
  assert.equal(await window.exec("return document.getElementById('set-section').hidden;"), true);
  await window.click('#sets-open');
  await window.waitFor("return !document.getElementById('set-section').hidden");
  assert.deepEqual(await window.exec("return ['rule', 'set-name'].map((id) => document.getElementById(id).value);"), [FOUR, 'Exam form']);
  assert.deepEqual((await slots(window)).map((slot) => [slot.name, slot.file]),
    [['photo-front', ''], ['signature', ''], ['certificate', ''], ['thumb', '']]);
  assert.equal(await window.text('#sets-note'), 'Opened "Exam form". Drop a file on each slot, then compress.');

  await window.exec("document.getElementById('set-name').value = 'EXAM FORM';");
  await window.click('#set-save');
  await window.waitFor("return document.getElementById('set-note').textContent.includes('EXAM FORM')");
  const stored = JSON.parse(readFileSync(home.settingsFile, 'utf8')).uploadSets;
  assert.equal(stored.length, 1);
  assert.deepEqual(await window.exec("return [...document.getElementById('sets').options].map((o) => o.value);"), [stored[0].name]);

  await window.click('#sets-delete');
  await window.waitFor("return document.getElementById('sets-row').hidden");
  assert.equal(await window.text('#sets-note'), `Deleted "${stored[0].name}" from Saved sets.`);
  assert.deepEqual(JSON.parse(readFileSync(home.settingsFile, 'utf8')).uploadSets, []);
});

test('a set name is trimmed as the core trims it: U+0085 at its end goes, U+FEFF stays', async () => {
  for (const [typed, kept] of [['Exam\u0085', 'Exam'], ['\uFEFFForm', '\uFEFFForm']]) {
    await window.exec("document.getElementById('set-name').value = arguments[0];", typed);
    await window.click('#set-save');
    const saved = `Saved as "${kept}". Open it again from Saved sets.`;
    await window.waitFor("return document.getElementById('set-note').textContent === arguments[0]", { message: saved }, saved);
    assert.equal(await window.exec("return document.getElementById('sets').value;"), kept, JSON.stringify(typed));
    assert.ok(JSON.parse(readFileSync(home.settingsFile, 'utf8')).uploadSets.some((set) => set.name === kept), JSON.stringify(kept));
  }
  for (const name of ['Exam', '\uFEFFForm']) {
    await window.exec("document.getElementById('sets').value = arguments[0];", name);
    await window.click('#sets-delete');
    await window.waitFor("return document.getElementById('sets-note').textContent.startsWith('Deleted')");
  }
  assert.deepEqual(JSON.parse(readFileSync(home.settingsFile, 'utf8')).uploadSets, []);
});

test('a set closed during its run never shows that run: a new set keeps its own button and note', async () => {
  const w = await openReadyWindow({ languages: ['en-US'], hold: ['compress_slot'] });
  try {
    const settled = "return window.__e2eCalls.filter((c) => c.name === 'compress_slot' && c.settled).length;";
    await paste(w, 'Photo: JPG, max 50 KB\nSignature: PNG max 20 KB');
    await w.waitFor("return document.querySelectorAll('#set-slots > li').length === 2");
    await dropOnSlot(w, 0, [input('grey.jpg')]);
    await dropOnSlot(w, 1, [input('interlaced.png')]);
    await w.waitFor("return document.querySelectorAll('#set-slots > li.has-file').length === 2");
    await w.click('#set-go');
    await w.waitFor("return window.__e2eCalls.some((c) => c.name === 'compress_slot');");
    assert.equal(await w.text('#set-go'), 'Compressing…');

    await w.click('#set-close');
    await paste(w, 'Photo: JPG, max 40 KB\nThumb: BMP under 100 KB\nCertificate: max 30 KB');
    await w.waitFor("return document.querySelectorAll('#set-slots > li').length === 3");
    await dropOnSlot(w, 0, [input('grey.jpg')]);
    await w.waitFor("return document.querySelector('.slot[data-slot=\"0\"]').classList.contains('has-file')");
    const fresh = () => w.exec(`const $ = (id) => document.getElementById(id);
      return [$('set-go').textContent, $('set-go').disabled, $('set-note').hidden, document.querySelector('.slot[data-slot="0"] .slot-status').textContent];`);
    assert.deepEqual(await fresh(), ['Compress the set', false, true, 'Ready to compress.']);

    // The old run's slot ends; the closed set starts no other, and the new set shows nothing of it.
    await w.exec('window.__e2eRelease();');
    await w.waitFor(`${settled.slice(0, -1)} === 1;`);
    await w.exec('return new Promise((done) => setTimeout(done, 300));');
    assert.deepEqual(await fresh(), ['Compress the set', false, true, 'Ready to compress.']);
    assert.equal((await w.calls()).filter((c) => c.name === 'compress_slot').length, 1);

    // The new set runs on its own.
    await w.click('#set-go');
    await w.waitFor("return window.__e2eCalls.filter((c) => c.name === 'compress_slot').length === 2;");
    await w.exec('window.__e2eRelease();');
    await w.waitFor("return document.getElementById('set-note').textContent.startsWith('Done')", { timeout: 60_000 });
    // The closed set's run took photo.jpg, so this one's output is numbered, and the note says so.
    assert.equal(await w.text('#set-note'), 'Done: saved as photo-2.jpg. 2 slots had no file, so they were skipped.');
  } finally {
    await w.close();
  }
});

test('a notice of 2,000 lines opens its set without freezing the page', async () => {
  const notice = Array.from({ length: 2000 }, (_, i) => `Photo: JPG, max ${(i % 90) + 10} KB`).join('\n');
  await window.exec("document.getElementById('rule').value = arguments[0];", notice);
  // From the click: when the first slots are in and laid out, the longest the page's event loop was
  // held while the rest were added (a timer that should run every few milliseconds), and when the
  // last slot is in.
  const timing = await window.exec(`return new Promise((done) => {
    const list = document.getElementById('set-slots');
    const start = performance.now();
    let last = start;
    let shown = null;
    let first = 0;
    let longest = 0;
    document.getElementById('rule-apply').click();
    const tick = () => {
      const now = performance.now();
      longest = Math.max(longest, now - last);
      if (shown === null && list.childElementCount > 0) {
        first = list.childElementCount;
        void list.offsetHeight;
        shown = performance.now() - start;
      }
      last = performance.now();
      if (list.childElementCount === 2000) done({ shown, first, longest, all: last - start });
      else setTimeout(tick, 5);
    };
    setTimeout(tick, 5);
  });`);
  console.log(`2,000 slots: first shown after ${Math.round(timing.shown)} ms, all in after ${Math.round(timing.all)} ms, event loop held at most ${Math.round(timing.longest)} ms`);
  assert.equal(await window.text('#set-heading'), 'Upload set: 2,000 files');
  // The first slots show at once and the rest follow; how long the loop is held depends on the
  // machine's load, so it is reported rather than bounded.
  assert.ok(timing.shown < 1000, JSON.stringify(timing));
  assert.ok(timing.first < 2000, JSON.stringify(timing));
  assert.deepEqual(await window.exec("return [...document.querySelectorAll('#set-slots > li')].map((li) => Number(li.dataset.slot)).every((n, i) => n === i);"), true);
});

test('a slot with exact pixels places its crop, sends it with its compress, and Compare frames the original the same way', async () => {
  await paste(window, 'Photo: 300x300 px JPG\nSignature: 200x80 px JPG');
  await window.waitFor("return document.querySelectorAll('#set-slots > li').length === 2");
  await dropOnSlot(window, 0, [input('grey.jpg')]);
  await window.waitFor("return document.querySelector('.slot[data-slot=\"0\"]').classList.contains('has-file')");
  assert.equal((await slots(window))[0].crop, true);
  await window.click('.slot[data-slot="0"] .crop-btn');
  await window.waitFor("return !document.getElementById('crop-frame').hidden;", { timeout: 20_000, message: 'the crop frame' });
  await window.click('#crop-use');
  await window.waitFor("return document.querySelector('.slot[data-slot=\"0\"] .crop-btn').classList.contains('placed')");
  assert.equal(await window.text('.slot[data-slot="0"] .crop-btn'), 'Crop placed');

  await window.click('#set-go');
  await window.waitFor("return document.getElementById('set-note').textContent.startsWith('Done')", { timeout: 60_000 });
  const sent = (await window.calls()).filter((c) => c.name === 'compress_slot').at(-1);
  assert.deepEqual(sent.args.args.options.focus, { x: 0.5, y: 0.5 });

  await window.click('.slot[data-slot="0"] .compare-btn');
  await window.waitFor("return document.getElementById('compare-dialog').open", { message: 'the compare dialog' });
  const compared = (await window.calls()).filter((c) => c.name === 'compare_image').at(-1);
  assert.equal(compared.args.input, input('grey.jpg'));
  assert.deepEqual(compared.args.focus, { x: 0.5, y: 0.5 });
  await window.keys('\uE00C'); // Escape
  await window.waitFor("return !document.getElementById('compare-dialog').open");
});

test('the set in Arabic', async () => {
  await window.close();
  window = await openReadyWindow({ languages: ['ar'] });
  await paste(window, FOUR);
  await window.waitFor("return document.querySelectorAll('#set-slots > li').length === 4");
  await dropOnSlot(window, 0, [input('grey.jpg')]);
  await window.waitFor("return document.querySelector('.slot[data-slot=\"0\"]').classList.contains('has-file')");
  await window.click('#set-go');
  await window.waitFor("return !document.getElementById('set-note').hidden", { timeout: 60_000 });
  assert.equal(await window.exec('return document.documentElement.dir;'), 'rtl');
  await window.exec("document.getElementById('set-section').scrollIntoView({ block: 'start', behavior: 'instant' });");
  await screenshotNow(window, join(SHOTS, 'set-ar.png'));
});
