// What the page shows is what the program does, in the real window: the upload set's extensions
// follow the output format whoever sets it, "Follow system" walks the system's whole language list,
// a banner lasts until the next action, one size reads one figure in a row, a set closed while it
// runs says what it wrote, a reason's clauses read apart, and an Arabic slot card reads in the
// page's order. Screenshots of the slot card, the folder table and a closed running set in each
// language are left in $ZORVA_SCREENSHOTS for a person to look at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { openWindow } from './harness.mjs';
import { openReadyWindow, screenshotNow, compressAndSettle } from './road-window.mjs';

const FIXTURES = resolve('../fixtures/images');
const SHOTS = process.env.ZORVA_SCREENSHOTS ?? mkdtempSync(join(tmpdir(), 'zorva-shown-shots-'));

let work;
before(() => {
  work = mkdtempSync(join(tmpdir(), 'zorva-shown-'));
});
after(() => rmSync(work, { recursive: true, force: true }));

// A folder of its own for each test, holding copies of the named fixtures.
function folderWith(name, fixtures) {
  const folder = join(work, name);
  mkdirSync(folder, { recursive: true });
  for (const fixture of fixtures) copyFileSync(join(FIXTURES, fixture), join(folder, fixture));
  return folder;
}

// A 24-bit BMP of seeded noise: its PNG cannot shrink, so the PNG's size follows the pixel count.
function noiseBmp(path, w, h, seed = 1) {
  let state = seed;
  const next = () => {
    state = (state + 0x6d2b79f5) | 0;
    let t = Math.imul(state ^ (state >>> 15), 1 | state);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) & 0xff;
  };
  const stride = Math.ceil((w * 3) / 4) * 4;
  const file = Buffer.alloc(54 + stride * h);
  file.write('BM', 0, 'latin1');
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(54, 10);
  file.writeUInt32LE(40, 14);
  file.writeInt32LE(w, 18);
  file.writeInt32LE(h, 22);
  file.writeUInt16LE(1, 26);
  file.writeUInt16LE(24, 28);
  file.writeUInt32LE(stride * h, 34);
  for (let y = 0; y < h; ++y) for (let x = 0; x < w * 3; ++x) file[54 + y * stride + x] = next();
  writeFileSync(path, file);
}

async function paste(w, text) {
  await w.exec("document.getElementById('rule').value = arguments[0];", text);
  await w.click('#rule-apply');
}

// A choice in a select, as the user makes it: the value, then its change event.
async function choose(w, id, value) {
  await w.exec(`const select = document.getElementById(arguments[0]);
    select.value = arguments[1];
    select.dispatchEvent(new Event('change', { bubbles: true }));`, id, value);
}

const extensions = (w) => w.exec("return [...document.querySelectorAll('#set-slots .slot-ext')].map((e) => e.textContent);");

async function dropOnSlot(w, index, paths) {
  const point = await w.exec(`const slot = document.querySelector('.slot[data-slot="' + arguments[0] + '"]');
    slot.scrollIntoView({ block: 'center', behavior: 'instant' });
    const box = slot.getBoundingClientRect();
    return { x: Math.round((box.left + 20) * devicePixelRatio), y: Math.round((box.top + 20) * devicePixelRatio) };`, index);
  await w.drop(paths, point.x, point.y);
  await w.waitFor(`return document.querySelector('.slot[data-slot="${index}"]').classList.contains('has-file')`);
}

test('the slots\' extensions follow the output format, whether the select, a rule or a preset sets it', async () => {
  const folder = folderWith('format', ['grey.jpg']);
  const w = await openReadyWindow({ languages: ['en-US'] });
  try {
    await paste(w, 'Photo: 20 to 50 KB\nSignature: 10 to 20 KB');
    await w.waitFor("return document.querySelectorAll('#set-slots > li').length === 2");
    await choose(w, 'format', 'png');
    assert.deepEqual(await extensions(w), ['.png', '.png']);

    await paste(w, 'JPG, max 100 KB');
    await w.waitFor("return document.getElementById('format').value === 'jpeg'");
    assert.deepEqual(await extensions(w), ['.jpg', '.jpg']);
    // What the slot shows is what it writes.
    await dropOnSlot(w, 0, [join(folder, 'grey.jpg')]);
    await w.click('#set-go');
    await w.waitFor("return document.getElementById('set-note').textContent.startsWith('Done')", { timeout: 60_000 });
    const sent = (await w.calls()).filter((c) => c.name === 'compress_slot').map((c) => c.args.args.options.format);
    assert.deepEqual(sent, ['jpeg']);
    assert.ok(existsSync(join(folder, 'photo.jpg')), readdirSync(folder).join(' '));

    await choose(w, 'format', 'webp');
    assert.deepEqual(await extensions(w), ['.webp', '.webp']);
    await w.exec("document.getElementById('presets').open = true;");
    await choose(w, 'preset', 'under-50');
    await w.waitFor("return document.getElementById('format').value === 'jpeg'");
    assert.deepEqual(await extensions(w), ['.jpg', '.jpg']);
  } finally {
    await w.close();
  }
});

// The system's languages reach the window as GLib reads them; no stored choice, so it follows them.
for (const [languages, expected, name] of [
  ['de_DE:fr_CA', 'fr', 'Français'],
  ['pt_BR:ar_EG.UTF-8:es_ES', 'ar', 'العربية'],
  ['de_DE:it_IT', 'en', 'English'],
]) {
  test(`"Follow system" with the system's languages ${languages} opens in ${expected}`, async () => {
    const w = await openWindow({ env: { LANGUAGE: languages, LC_ALL: '', LC_MESSAGES: '', LANG: 'C.UTF-8' } });
    try {
      await w.waitForStartUp();
      assert.equal(await w.exec('return document.documentElement.lang;'), expected);
      await w.click('#globe');
      const system = await w.waitFor("return document.querySelector('#globe-menu [data-choice=\"system\"]')?.textContent;");
      assert.ok(system.includes(name), system);
    } finally {
      await w.close();
    }
  });
}

test('a banner lasts until the next action, which may raise its own', async () => {
  const folder = folderWith('banner', []);
  writeFileSync(join(folder, 'plain-file'), 'a file, not a folder');
  const w = await openReadyWindow({ languages: ['en-US'] });
  try {
    const banner = () => w.exec("const b = document.getElementById('banner'); return b.hidden ? null : b.textContent;");
    assert.equal(await banner(), 'Nothing added: none of those files is an image Zorva reads.');
    // A folder check that fails says so in its own place; the banner of the drop before is gone.
    w.setDialogScript({ open: [join(folder, 'plain-file')] });
    await w.click('#check-folder');
    await w.waitFor("return document.getElementById('folder-summary').className === 'err'", { timeout: 30_000 });
    assert.equal(await banner(), null);

    // An action whose own outcome is the banner shows it.
    await w.drop(['/elsewhere/notes.txt']);
    await w.waitFor("return !document.getElementById('banner').hidden");
    await w.exec("document.getElementById('minkb').value = '90'; document.getElementById('maxkb').value = '50';");
    await w.click('#check-folder');
    assert.equal(await banner(),
      'The minimum (90 KB) is above the maximum (50 KB), so nothing was checked or compressed. Lower the minimum or raise the maximum.');
    // Switching the language rewrites the banner rather than taking it down.
    await w.click('#globe');
    await w.click('#globe-menu [data-choice="es"]');
    await w.waitFor("return document.documentElement.lang === 'es'");
    assert.match(await banner(), /^El mínimo/);
    await w.click('#globe');
    await w.click('#globe-menu [data-choice="en"]');
    await w.waitFor("return document.documentElement.lang === 'en'");
    // Any other press of a button is the next action.
    await w.exec("document.getElementById('minkb').value = '';");
    await w.click('#rule-apply');
    assert.equal(await banner(), null);
    assert.equal(await w.exec("return document.getElementById('rule-note').hidden;"), false);
  } finally {
    await w.close();
  }
});

// Outputs under a 2 KB minimum, under and over 1,024 bytes: the status and the Out column of a row
// give the same figure.
test('one size reads one figure in a row: the status and the Out column agree', async () => {
  const folder = folderWith('sizes', []);
  const cases = [['small.bmp', 16, 15, 974], ['over.bmp', 16, 16, 1030], ['mid.bmp', 17, 16, 1085]];
  for (const [name, width, height] of cases) noiseBmp(join(folder, name), width, height);
  const w = await openReadyWindow({ languages: ['en-US'] });
  try {
    await w.exec(`const $ = (id) => document.getElementById(id);
      $('minkb').value = '2'; $('maxkb').value = '50'; $('format').value = 'png';
      $('format').dispatchEvent(new Event('change', { bubbles: true }));`);
    await w.drop(cases.map(([name]) => join(folder, name)));
    await compressAndSettle(w);
    const rows = await w.exec(`return [...document.querySelectorAll('#results tbody tr')].map((row) =>
      [row.dataset.file, row.children[2].textContent, row.children[4].firstElementChild.textContent]);`);
    for (const [name, , , bytes] of cases) {
      const [, out, status] = rows.find(([file]) => file === join(folder, name));
      const output = readdirSync(folder).find((file) => file.startsWith(name.replace('.bmp', '-zorva')));
      assert.equal(readFileSync(join(folder, output)).length, bytes, `${name}: the noise gives the same PNG`);
      assert.equal(out, '1 KB', name);
      assert.match(status, /^Below the minimum: 1 KB \(limits 2 to 50 KB\)/, name);
    }
  } finally {
    await w.close();
  }
});

// The set's three slots each with a file; the run is held at its first slot.
async function runAndHold(w, folder) {
  await paste(w, 'Photo: JPG, max 50 KB\nSignature: PNG max 20 KB\nThumb: BMP under 100 KB');
  await w.waitFor("return document.querySelectorAll('#set-slots > li').length === 3");
  for (const [index, name] of ['grey.jpg', 'interlaced.png', 'bgr24.bmp'].entries()) await dropOnSlot(w, index, [join(folder, name)]);
  const before = (await w.calls()).filter((c) => c.name === 'compress_slot').length;
  await w.click('#set-go');
  await w.waitFor(`return window.__e2eCalls.filter((c) => c.name === 'compress_slot').length === ${before + 1};`);
}

async function releaseAndWaitForBanner(w) {
  await w.exec('window.__e2eRelease();');
  return w.waitFor("const b = document.getElementById('banner'); return !b.hidden && b.textContent;", { timeout: 60_000 });
}

test('a set closed or replaced while it runs names the files it wrote and says the rest never started', async () => {
  for (const [how, close] of [
    ['closed', (w) => w.click('#set-close')],
    ['replaced', (w) => paste(w, 'Cover: JPG, max 40 KB\nBack: max 30 KB')],
  ]) {
    const folder = folderWith(`closed-${how}`, ['grey.jpg', 'interlaced.png', 'bgr24.bmp']);
    const w = await openReadyWindow({ languages: ['en-US'], hold: ['compress_slot'] });
    try {
      await runAndHold(w, folder);
      await close(w);
      assert.equal(await w.exec("return document.getElementById('banner').hidden;"), true, how);
      assert.equal(await releaseAndWaitForBanner(w), 'Before it closed, the upload set saved photo.jpg. The rest of its files were not started.', how);
      // Exactly as said: the slot in flight wrote its file, the later ones were never sent.
      assert.equal((await w.calls()).filter((c) => c.name === 'compress_slot').length, 1, how);
      assert.deepEqual(readdirSync(folder).sort(), ['bgr24.bmp', 'grey.jpg', 'interlaced.png', 'photo.jpg'], how);
    } finally {
      await w.close();
    }
  }
});

test('a reason\'s clauses: one a line on the page, separated by "; " in the saved and the printed record', async () => {
  const folder = folderWith('reasons', ['interlaced.png', 'grey.jpg']);
  const w = await openReadyWindow({ languages: ['en-US'] });
  try {
    await w.exec(`const $ = (id) => document.getElementById(id);
      $('maxkb').value = '50'; $('width').value = '413'; $('height').value = '531'; $('fit').value = 'exact';`);
    w.setDialogScript({ open: [folder] });
    await w.click('#check-folder');
    await w.waitFor("return document.getElementById('folder-rows').childElementCount === 2", { timeout: 30_000 });
    const cell = `const cell = document.querySelector('#folder-rows tr[data-file$="interlaced.png"]').children[7];`;
    const shown = await w.exec(`${cell}
      const clauses = [...cell.querySelectorAll('.reason-clause')];
      return { text: clauses.map((c) => c.textContent), tops: clauses.map((c) => c.getBoundingClientRect().top),
        joins: [...cell.querySelectorAll('.reason-join')].map((j) => j.getClientRects().length), lines: cell.innerText.trim().split('\\n') };`);
    assert.deepEqual(shown.text.slice(0, 3), ['Format: PNG, asked JPEG', 'Width: 16 px, exactly 413 px asked', 'Height: 12 px, exactly 531 px asked']);
    assert.ok(shown.tops.every((top, index) => index === 0 || top > shown.tops[index - 1]), `one clause a line: ${shown.tops}`);
    assert.ok(shown.joins.every((rects) => rects === 0), 'no separator on the screen');
    assert.deepEqual(shown.lines, shown.text);

    const csv = join(work, 'reasons.csv');
    w.setDialogScript({ save: [csv] });
    await w.click('#record-save');
    await w.waitFor("return document.getElementById('record-note').className === 'hint ok'", { timeout: 30_000 });
    const saved = readFileSync(csv, 'utf8').split('\r\n').find((line) => line.startsWith('interlaced.png'));
    assert.ok(saved.endsWith(`"${shown.text.join('; ')}"`), saved);

    // The page's print rules, put in force on the screen.
    await w.exec(`for (const rule of [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules]))
      if (rule instanceof CSSMediaRule && rule.media.mediaText === 'print') rule.media.mediaText = 'all';`);
    assert.equal(await w.exec(`${cell} return cell.innerText.trim();`), shown.text.join('; '));
  } finally {
    await w.close();
  }
});

// Per language: a slot card with an output, whose name box and extension read in the page's order;
// the folder table with its reasons; a set closed while it ran. Screenshots of each.
const LANGUAGES = [
  ['en', 'Photo'],
  ['ar', 'الصورة'],
  ['es', 'Foto'],
  ['fr', 'Photo'],
];
for (const [language, label] of LANGUAGES) {
  test(`the slot card, the folder table and a closed running set in ${language}`, async () => {
    const folder = folderWith(`shots-${language}`, ['grey.jpg', 'interlaced.png', 'bgr24.bmp']);
    const w = await openReadyWindow({ languages: [language], hold: ['compress_slot'] });
    try {
      await paste(w, `${label}: JPG, 20 to 50 KB\nSignature: PNG max 20 KB`);
      await w.waitFor("return document.querySelectorAll('#set-slots > li').length === 2");
      await dropOnSlot(w, 0, [join(folder, 'grey.jpg')]);
      await w.click('#set-go');
      await w.waitFor("return window.__e2eCalls.some((c) => c.name === 'compress_slot');");
      await w.exec('window.__e2eRelease();');
      await w.waitFor("return document.querySelector('.slot[data-slot=\"0\"] .slot-status .note')?.nextElementSibling", { timeout: 60_000 });
      // Read in the page's direction, the name box comes first, then its extension.
      const order = await w.exec(`const slot = document.querySelector('.slot[data-slot="0"]');
        const box = slot.querySelector('.slot-name input').getBoundingClientRect();
        const ext = slot.querySelector('.slot-ext').getBoundingClientRect();
        slot.scrollIntoView({ block: 'center', behavior: 'instant' });
        return { rtl: document.dir === 'rtl', boxFirst: document.dir === 'rtl' ? box.left >= ext.right : box.right <= ext.left };`);
      assert.deepEqual(order, { rtl: language === 'ar', boxFirst: true });
      await screenshotNow(w, join(SHOTS, `shown-${language}-slot.png`));

      await w.exec(`const $ = (id) => document.getElementById(id);
        $('maxkb').value = '50'; $('width').value = '413'; $('height').value = '531'; $('fit').value = 'exact';`);
      w.setDialogScript({ open: [folder] });
      await w.click('#check-folder');
      await w.waitFor("return document.getElementById('folder-rows').childElementCount >= 3", { timeout: 30_000 });
      await w.exec("document.getElementById('folder-section').scrollIntoView({ block: 'start', behavior: 'instant' });");
      await screenshotNow(w, join(SHOTS, `shown-${language}-folder.png`));

      await dropOnSlot(w, 1, [join(folder, 'interlaced.png')]);
      await w.click('#set-go');
      await w.waitFor("return window.__e2eCalls.filter((c) => c.name === 'compress_slot').length === 2;");
      await w.click('#set-close');
      const said = await releaseAndWaitForBanner(w);
      assert.ok(said.includes('.jpg'), said);
      await w.exec('window.scrollTo(0, 0);');
      await screenshotNow(w, join(SHOTS, `shown-${language}-closed.png`));
    } finally {
      await w.close();
    }
  });
}
