// Checks in the real window: one file, a folder as a table with a total row, the failures filter,
// Fit the failures, and the record saved as a CSV sheet or printed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { formsFolder, oneWindowAtATime, PHOTOS } from './harness.mjs';
import { screenshotNow } from './road-window.mjs';
import { readCsv } from './csv.mjs';

const FIXTURES = resolve('../fixtures/images');
const SHOTS = process.env.ZORVA_SCREENSHOTS ?? mkdtempSync(join(tmpdir(), 'zorva-checks-shots-'));

let work;
const windows = oneWindowAtATime({ languages: ['en-US'] });
let window;
before(async () => {
  work = mkdtempSync(join(tmpdir(), 'zorva-checks-'));
  const folder = formsFolder(work);
  copyFileSync(join(FIXTURES, 'interlaced.png'), join(folder, 'd.png'));
  writeFileSync(join(folder, 'notes.txt'), 'not an image');
  mkdirSync(join(work, 'empty'));
  writeFileSync(join(work, 'empty', 'notes.txt'), 'not an image');
  writeFileSync(join(work, 'plain-file'), 'a file, not a folder');
  window = await windows.open();
  await window.exec("document.getElementById('maxkb').value = '50';");
});
after(async () => {
  await windows.close();
  rmSync(work, { recursive: true, force: true });
});

const FOLDER = () => join(work, 'forms');

function table(w) {
  return w.exec(`const cells = (row) => [...row.children].map((cell) => cell.textContent);
    return {
      head: cells(document.getElementById('folder-head')),
      rows: [...document.querySelectorAll('#folder-rows tr')].map((row) => ({
        file: row.dataset.file, cells: cells(row), verdict: row.children[6].firstElementChild.className,
        num: [...row.children].map((cell) => cell.className === 'num'),
      })),
      foot: [...document.querySelectorAll('#folder-foot tr')].map((row) => ({ cells: cells(row), spans: [...row.children].map((c) => c.colSpan) })),
      summary: [document.getElementById('folder-summary').className, document.getElementById('folder-summary').textContent],
      disabled: ['folder-fit', 'record-save', 'record-print', 'folder-only-fail'].map((id) => document.getElementById(id).disabled),
    };`);
}

async function checkFolder(w, folder) {
  w.setDialogScript({ open: [folder] });
  const settled = "return window.__e2eCalls.filter((c) => c.name === 'check_folder' && c.settled).length;";
  const before = await w.exec(settled);
  await w.click('#check-folder');
  await w.waitFor(`${settled.slice(0, -1)} > ${before};`, { timeout: 60_000 });
}

async function setFilter(w, on) {
  await w.exec("const box = document.getElementById('folder-only-fail'); box.checked = arguments[0]; box.dispatchEvent(new Event('change'));", on);
}

test('one file: the verdict, each clause and the exact size; a file that cannot be read shows why', async () => {
  window.setDialogScript({ open: [join(FOLDER(), 'a.jpg')] });
  await window.click('#check');
  await window.waitFor("return document.getElementById('check-verdict').className === 'ok'");
  assert.equal(await window.text('#check-heading'), 'Check: a.jpg');
  assert.equal(await window.text('#check-verdict'), 'This file meets the target.');
  const lines = await window.exec("return [...document.querySelectorAll('#check-clauses li')].map((li) => [li.className, li.textContent]);");
  assert.deepEqual(lines.filter(([className]) => className === '').map(([, text]) => text.split(' ')[0]), ['Pass', 'Pass']);
  assert.ok(lines.some(([className, text]) => className === 'note' && text === 'Exact size: 192 bytes'), JSON.stringify(lines));
  assert.ok(lines.some(([, text]) => text === 'Inside the size limit whether the form counts 1,000 or 1,024 bytes per KB.'));
  const request = window.dialogLog().filter((entry) => entry.dialog === 'open').at(-1);
  assert.deepEqual([request.title, request.multiple, request.directory, request.filters[0].name], ['Choose an image to check', false, false, 'Images']);

  window.setDialogScript({ open: [join(FOLDER(), 'c-damaged.jpg')] });
  await window.click('#check');
  await window.waitFor("return document.getElementById('check-verdict').className === 'err'");
  assert.equal(await window.text('#check-heading'), 'Check: c-damaged.jpg');
  assert.notEqual(await window.text('#check-verdict'), '');
  assert.equal(await window.exec("return document.getElementById('check-clauses').childElementCount;"), 0);
});

test('a folder: one row per image with its cells, the total row and the summary', async () => {
  await checkFolder(window, FOLDER());
  assert.equal(window.dialogLog().filter((entry) => entry.dialog === 'open').at(-1).title, 'Choose a folder to check');
  assert.equal(await window.text('#folder-heading'), 'Folder: forms');
  const shown = await table(window);
  assert.deepEqual(shown.head, ['File', 'Bytes', 'KB at 1,000', 'KB at 1,024', 'Pixels', 'Format', 'Verdict', 'Reason']);
  assert.deepEqual(shown.rows.map((row) => row.file), ['a.jpg', 'b-web.jpg', 'c-damaged.jpg', 'd.png'].map((name) => join(FOLDER(), name)));
  const [a, b, c, d] = shown.rows;
  assert.deepEqual(a.cells.slice(0, 4), ['a.jpg', '192', '0.2', '0.2']);
  assert.match(a.cells[4], /^\d+ × \d+$/);
  assert.deepEqual(a.cells.slice(6), ['Pass', 'Inside the size limit whether the form counts 1,000 or 1,024 bytes per KB.']);
  assert.deepEqual(b.cells.slice(0, 5), ['b-web.jpg', '372,484', '372.5', '363.8', '1632 × 1224']);
  assert.equal(b.cells[6], 'Fail');
  assert.match(b.cells[7], /Maximum 50 KB/);
  assert.deepEqual(c.cells.slice(0, 7), ['c-damaged.jpg', '300', '0.3', '0.3', '', '', 'Not read']);
  assert.notEqual(c.cells[7], '');
  assert.deepEqual([d.cells[6], d.cells[7].startsWith('Format: ')], ['Fail', true]);
  assert.deepEqual(shown.rows.map((row) => row.verdict), ['ok', 'err', 'err', 'err']);
  assert.deepEqual(a.num, [false, true, true, true, true, false, false, false]);
  const total = 192 + 372_484 + 300 + 132;
  const summary = 'Files checked: 4. Meet the target: 1. Do not: 2. Could not be read: 1.';
  assert.deepEqual(shown.foot, [{
    cells: ['Total', total.toLocaleString('en-US'), (total / 1000).toFixed(1), (total / 1024).toFixed(1), '', '', summary],
    spans: [1, 1, 1, 1, 1, 1, 2],
  }]);
  assert.deepEqual(shown.summary, ['err', summary]);
  assert.deepEqual(shown.disabled, [false, false, false, false]);
  await screenshotNow(window, join(SHOTS, 'folder-en.png'));
});

test('only the failures; Fit the failures puts them in the file list', async () => {
  await setFilter(window, true);
  const filtered = await table(window);
  assert.deepEqual(filtered.rows.map((row) => row.cells[0]), ['b-web.jpg', 'c-damaged.jpg', 'd.png']);
  assert.equal(filtered.foot[0].cells[1], (192 + 372_484 + 300 + 132).toLocaleString('en-US'), 'the total still covers every file');

  // A file that could not be read would only fail again: it is not put in the list.
  await window.click('#folder-fit');
  assert.deepEqual(await window.exec("return [...document.querySelectorAll('#results tbody tr')].map((row) => row.dataset.file);"),
    ['b-web.jpg', 'd.png'].map((name) => join(FOLDER(), name)));
  assert.deepEqual(await window.exec("const n = document.getElementById('record-note'); return [n.hidden, n.className, n.textContent];"),
    [false, 'hint', 'Files added to the list: 2. Press Compress to fit them.']);
  await setFilter(window, false);
});

test('the record saved as a CSV holds the header, every row and the total; a folder that cannot be written leaves no file', async () => {
  const csv = join(work, 'record.csv');
  await setFilter(window, true);
  window.setDialogScript({ save: [csv] });
  await window.click('#record-save');
  await window.waitFor("return document.getElementById('record-note').textContent.startsWith('Record saved')");
  assert.deepEqual(await window.exec("const n = document.getElementById('record-note'); return [n.className, n.textContent];"),
    ['hint ok', 'Record saved: record.csv']);
  const request = window.dialogLog().filter((entry) => entry.dialog === 'save').at(-1);
  assert.deepEqual([request.title, request.defaultPath, request.filters],
    ['Save the record', 'zorva-record.csv', [{ name: 'Spreadsheet (CSV)', extensions: ['csv'] }]]);

  await setFilter(window, false);
  const shown = await table(window);
  const foot = shown.foot[0].cells;
  // The number cells hold plain numbers: the page's "372,484" is 372484 in the sheet.
  const plain = (cells) => cells.map((text, index) => (index >= 1 && index <= 3 ? text.replaceAll(',', '') : text));
  const expected = [shown.head, ...shown.rows.map((row) => plain(row.cells)), plain([...foot.slice(0, 6), '', foot[6]])];
  assert.equal(expected[2][1], '372484');
  assert.deepEqual(readCsv(readFileSync(csv, 'utf8')), expected);

  const unwritable = join(work, 'plain-file', 'record.csv');
  window.setDialogScript({ save: [unwritable] });
  await window.click('#record-save');
  await window.waitFor("return document.getElementById('record-note').className === 'hint err'");
  assert.match(await window.text('#record-note'), /^Could not save the record: .+/);
  assert.equal(existsSync(unwritable), false);
});

test('printing takes the filter off first and prints the page', async () => {
  const pdf = join(work, 'record.pdf');
  await setFilter(window, true);
  window.setDialogScript({ print: [{ file: pdf }] });
  await window.click('#record-print');
  assert.equal(await window.exec("return document.getElementById('folder-only-fail').checked;"), false);
  assert.equal((await table(window)).rows.length, 4);
  const end = Date.now() + 30_000;
  while (!(existsSync(pdf) && statSync(pdf).size > 0) && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
  assert.ok(existsSync(pdf) && readFileSync(pdf).subarray(0, 5).toString() === '%PDF-', 'the printed file');
  assert.deepEqual(window.dialogLog().filter((entry) => entry.print), [{ print: pdf }]);
});

test('a folder without images, and one that cannot be read, leave the buttons disabled', async () => {
  await checkFolder(window, join(work, 'empty'));
  let shown = await table(window);
  assert.deepEqual([shown.summary, shown.rows, shown.foot, shown.disabled],
    [['note', 'This folder has no images Zorva can read. Folders inside it are not checked.'], [], [], [true, true, true, true]]);

  window.setDialogScript({ open: [join(work, 'no-such-folder')] });
  await window.click('#check-folder');
  await window.waitFor("return document.getElementById('folder-summary').className === 'err'");
  shown = await table(window);
  assert.match(shown.summary[1], /^Could not read the folder: .+/);
  assert.deepEqual(shown.disabled, [true, true, true, true]);
});

test('Fit the failures counts the files the list took: not a PDF, not a file listed already', async () => {
  const mixed = join(work, 'mixed');
  mkdirSync(mixed);
  copyFileSync(join(PHOTOS, 'landscape_2mp_1632x1224.jpg'), join(mixed, 'big.jpg'));
  copyFileSync(join(FIXTURES, 'interlaced.png'), join(mixed, 'form.png'));
  writeFileSync(join(mixed, 'form.pdf'), '%PDF-1.4 not a form');
  await checkFolder(window, mixed);
  assert.deepEqual((await table(window)).rows.map((row) => [row.cells[0], row.cells[6]]),
    [['big.jpg', 'Fail'], ['form.pdf', 'Fail'], ['form.png', 'Fail']]);
  const note = "const n = document.getElementById('record-note'); return [n.hidden, n.textContent];";
  await window.click('#folder-fit');
  assert.deepEqual((await window.exec("return [...document.querySelectorAll('#results tbody tr')].map((row) => row.dataset.file);")).slice(-2),
    [join(mixed, 'big.jpg'), join(mixed, 'form.png')]);
  assert.deepEqual(await window.exec(note), [false, 'Files added to the list: 2. Press Compress to fit them.']);
  await window.click('#folder-fit');
  // Nothing more to add: the note says why, as the banner does, rather than counting none.
  assert.deepEqual(await window.exec(note), [false, 'Nothing added: those images are already in the list.']);
  assert.equal(await window.text('#banner'), 'Nothing added: those images are already in the list.');
});

// WebDriver may click where a button was before it scrolled the page to it: bring it to the middle first.
const clickInView = async (css) => {
  await window.exec("document.querySelector(arguments[0]).scrollIntoView({ block: 'center', behavior: 'instant' });", css);
  await window.click(css);
};

test('a minimum above the maximum is refused before a check, a folder check or a compress is sent', async () => {
  await window.exec("const $ = (id) => document.getElementById(id); $('minkb').value = '50'; $('maxkb').value = '20';");
  const sent = async () => (await window.calls()).filter((c) => ['check_file', 'check_folder', 'compress_batch'].includes(c.name)).length;
  const before = [await sent(), window.dialogLog().length];
  assert.equal(await window.exec("return document.getElementById('go').disabled;"), false);
  for (const button of ['#check', '#check-folder', '#go']) {
    await window.exec("document.getElementById('folder-fit').focus();");
    await clickInView(button);
    assert.deepEqual(await window.exec("const b = document.getElementById('banner'); return [b.hidden, b.textContent, document.activeElement.id];"),
      [false, 'The minimum (50 KB) is above the maximum (20 KB), so nothing was checked or compressed. Lower the minimum or raise the maximum.', 'minkb'], button);
  }
  // The box is marked invalid, with the banner as its description, while the banner says why.
  const marks = "const box = document.getElementById('minkb'); return [box.getAttribute('aria-invalid'), box.getAttribute('aria-describedby')];";
  assert.deepEqual(await window.exec(marks), ['true', 'banner']);
  assert.deepEqual([await sent(), window.dialogLog().length], before);

  // A right range is sent, and the refusal leaves the banner.
  await window.exec("document.getElementById('minkb').value = '10';");
  window.setDialogScript({ open: [join(FOLDER(), 'a.jpg')] });
  await clickInView('#check');
  await window.waitFor("return document.getElementById('check-heading').textContent === 'Check: a.jpg' && document.getElementById('check-verdict').className !== 'note'");
  assert.equal(await sent(), before[0] + 1);
  assert.equal(await window.exec("return document.getElementById('banner').hidden;"), true);
  assert.deepEqual(await window.exec(marks), [null, null]);
  await window.exec("const $ = (id) => document.getElementById(id); $('minkb').value = ''; $('maxkb').value = '50';");
});

test('a box that holds no whole number is refused by name, in the page\'s language, before anything is sent', async () => {
  const sent = async () => (await window.calls()).filter((c) => ['check_file', 'check_folder', 'compress_batch'].includes(c.name)).length;
  const before = [await sent(), window.dialogLog().length];
  const refusal = "const b = document.getElementById('banner'); return [b.hidden, b.textContent, document.activeElement.id];";
  const whole = (box, least) => `The ${box} box takes a whole number of ${least} or more, with no decimals or signs, so nothing was checked or compressed.`;
  const cases = [
    ['maxkb', '50.5', '#go', whole('maximum (KB)', 1)],
    ['maxkb', '0', '#check', whole('maximum (KB)', 1)],
    ['minkb', '-5', '#check-folder', whole('minimum (KB)', 0)],
    ['width', '4294967296', '#go', whole('width (px)', 1)],
    ['height', '1.5', '#check', whole('height (px)', 1)],
  ];
  for (const [box, typed, button, text] of cases) {
    await window.exec("document.getElementById(arguments[0]).value = arguments[1];", box, typed);
    await clickInView(button);
    assert.deepEqual(await window.exec(refusal), [false, text, box], `${box} ${typed} ${button}`);
    await window.exec("document.getElementById(arguments[0]).value = arguments[1];", box, box === 'maxkb' ? '50' : '');
  }
  // Typed text that is no number at all leaves a number box empty to scripts; it is refused all the same.
  await window.exec("const box = document.getElementById('width'); box.value = ''; box.focus();");
  await window.keys('1e');
  await clickInView('#go');
  assert.deepEqual(await window.exec(refusal), [false, whole('width (px)', 1), 'width']);
  await window.exec("document.getElementById('width').value = '';");
  assert.deepEqual([await sent(), window.dialogLog().length], before);

  // In French, with the box named in French.
  await window.exec("document.getElementById('maxkb').value = '50.5';");
  await window.click('#globe');
  await window.click('[data-choice="fr"]');
  await clickInView('#go');
  assert.match(await window.text('#banner'), /^La case «\smaximum \(Ko\)\s» n’accepte qu’un nombre entier/);
  await window.click('#globe');
  await window.click('[data-choice="en"]');
  await window.exec("document.getElementById('maxkb').value = '50';");
  // A minimum of 0, as a rule may give it, is sent.
  await window.exec("document.getElementById('minkb').value = '0';");
  window.setDialogScript({ open: [join(FOLDER(), 'a.jpg')] });
  await clickInView('#check');
  await window.waitFor("return window.__e2eCalls.filter((c) => ['check_file', 'check_folder', 'compress_batch'].includes(c.name)).length === arguments[0];",
    {}, before[0] + 1);
  assert.equal(await window.exec("return document.getElementById('banner').hidden;"), true);
  await window.exec("document.getElementById('minkb').value = '';");
});

test('a HEIC file this build cannot read gets the advice for this platform, with the reader\'s error', async () => {
  copyFileSync(join(FIXTURES, 'damaged.jpg'), join(work, 'photo.heic'));
  window.setDialogScript({ open: [join(work, 'photo.heic')] });
  await clickInView('#check');
  await window.waitFor("return document.getElementById('check-heading').textContent === 'Check: photo.heic' && document.getElementById('check-verdict').className === 'err'");
  assert.match(await window.text('#check-verdict'),
    /^HEIC decode failed \(.+\)\. The file may be damaged, or it may use a HEIF coding that this copy of Zorva cannot read\. Save it as JPEG with another program and try again\.$/);
});

test('a folder of 5,000 images: the table is built with the page responsive', async () => {
  const many = join(work, 'many');
  mkdirSync(many);
  for (let i = 0; i < 5000; ++i) copyFileSync(join(FIXTURES, 'grey.jpg'), join(many, `img-${String(i).padStart(4, '0')}.jpg`));
  window.setDialogScript({ open: [many] });
  // Checking 5,000 files takes longer than a script's usual 30 s on a busy machine; what is judged
  // here is how long the page is held, not how long the check takes.
  await window.command('POST', '/timeouts', { script: 55_000 });
  // From the click: when the first rows are in and laid out, when the last one is, and the longest
  // the page's event loop was held meanwhile (a timer that should run every few milliseconds).
  const timing = await window.exec(`return new Promise((done) => {
    const rows = document.getElementById('folder-rows');
    const start = performance.now();
    let last = start;
    let longest = 0;
    let shown = null;
    let first = 0;
    document.getElementById('check-folder').click();
    const tick = () => {
      const now = performance.now();
      longest = Math.max(longest, now - last);
      const count = rows.childElementCount;
      if (shown === null && count > 0) {
        first = count;
        void document.body.offsetHeight;
        shown = performance.now() - start;
      }
      if (count === 5000) {
        void document.body.offsetHeight;
        return done({ shown, first, all: performance.now() - start, longest: Math.max(longest, performance.now() - now) });
      }
      last = performance.now();
      setTimeout(tick, 5);
    };
    setTimeout(tick, 5);
  });`);
  await window.command('POST', '/timeouts', { script: 30_000 });
  console.log(`5,000 images: first rows shown ${Math.round(timing.shown)} ms after the click, all ${Math.round(timing.all)} ms, event loop held at most ${Math.round(timing.longest)} ms`);
  assert.equal(await window.text('#folder-summary'), 'Files checked: 5,000. Meet the target: 5,000. Do not: 0. Could not be read: 0.');
  // The first rows show while the rest are still coming. Laying out the whole table at once holds
  // the page for seconds even on an idle machine; a batch at a time holds it far less.
  assert.ok(timing.first < 5000, JSON.stringify(timing));
  assert.ok(timing.longest < 3000, JSON.stringify(timing));
});

test('a folder check in Arabic', async () => {
  window = await windows.open({ languages: ['ar'] });
  await window.exec("document.getElementById('maxkb').value = '50';");
  await checkFolder(window, FOLDER());
  assert.equal(await window.exec('return document.documentElement.dir;'), 'rtl');
  assert.equal((await table(window)).rows.length, 4);
  await window.exec("document.getElementById('folder-section').scrollIntoView({ block: 'start', behavior: 'instant' });");
  await screenshotNow(window, join(SHOTS, 'folder-ar.png'));
});
