// Bad input on the page's main road: file names that look like markup or run right to left, names
// too long for a file system, folders, missing and damaged files. Each shows as text and ends in
// a row with its outcome, never a row left waiting.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { openReadyWindow } from './road-window.mjs';

const FIXTURES = resolve('../fixtures/images');

let work;
let window;
before(async () => {
  work = mkdtempSync(join(tmpdir(), 'zorva-road-input-'));
  window = await openReadyWindow();
});
after(async () => {
  await window?.close();
  rmSync(work, { recursive: true, force: true });
});

const path = (name) => join(work, name);

// A file name holds at most 255 bytes here: a long one, the longest (whose output name would be
// longer still), and one that cannot exist.
const NAMES = {
  markup: '<img src=x onerror="document.title=1"><b>bold.jpg',
  quotes: `it's "quoted" & \`ticked\`.jpg`,
  rtl: '\u202Egpj.\u200Fصورة شخصية.jpg',
  long: `${'l'.repeat(236)}.jpg`,
  longest: `${'m'.repeat(251)}.jpg`,
  tooLong: `${'x'.repeat(296)}.jpg`,
};

test('names of every kind show as text, and every file ends with its outcome', async () => {
  for (const key of ['markup', 'quotes', 'rtl', 'long', 'longest']) copyFileSync(join(FIXTURES, 'orient1.jpg'), path(NAMES[key]));
  mkdirSync(path('album.jpg'));
  mkdirSync(path('plain folder'));
  copyFileSync(join(FIXTURES, 'damaged.jpg'), path('damaged.jpg'));
  writeFileSync(path('letter.png'), 'a text file under an image name');
  const listed = [...['markup', 'quotes', 'rtl', 'long', 'longest', 'tooLong'].map((key) => path(NAMES[key])),
    path('album.jpg'), path('missing.jpg'), path('damaged.jpg'), path('letter.png')];

  // A folder with no image name is not taken at all.
  await window.drop([...listed, path('plain folder')]);
  await window.waitFor("return document.querySelectorAll('#results tbody tr').length === 10");
  assert.equal(await window.exec("return document.getElementById('banner').hidden;"), true);
  await window.click('#go');
  await window.waitFor("return document.getElementById('results-hint').textContent === '10 of 10 done'", { timeout: 60_000 });

  const rows = await window.exec(`return [...document.querySelectorAll('#results tbody tr')].map((row) => ({
    file: row.dataset.file, name: row.cells[0].firstChild.textContent,
    status: row.cells[4].firstElementChild?.className + ' ' + row.cells[4].firstElementChild?.textContent }));`);
  assert.deepEqual(rows.map((r) => r.file), listed);
  // A direction control in a name is shown as a mark, not obeyed; the row keeps the name as it is.
  const shown = (name) => name.replace(/[\u200e\u200f\u202a-\u202e]/g, (c) => `‹U+${c.codePointAt(0).toString(16).toUpperCase()}›`);
  assert.deepEqual(rows.map((r) => r.name), listed.map((p) => shown(p.split('/').at(-1))));
  assert.equal(shown(NAMES.rtl), '‹U+202E›gpj.‹U+200F›صورة شخصية.jpg');
  const statuses = Object.fromEntries(rows.map((r) => [r.file.split('/').at(-1), r.status]));
  // The longest name the file system takes still gives an output: its stem is cut so that the
  // output's name, suffix and extension included, fits in 255 bytes.
  for (const key of ['markup', 'quotes', 'rtl', 'long', 'longest']) assert.match(statuses[NAMES[key]], /^ok /, NAMES[key]);
  for (const name of [NAMES.tooLong, 'album.jpg', 'missing.jpg', 'damaged.jpg', 'letter.png']) {
    assert.match(statuses[name], /^err \S/, name);
    assert.doesNotMatch(statuses[name], /\u0001|queued/, name);
  }

  const page = await window.exec(`return {
    title: document.title,
    foreign: document.querySelectorAll('#results img, #results b').length,
    pageWidth: document.documentElement.scrollWidth, viewWidth: document.documentElement.clientWidth,
    tableWidth: document.getElementById('results').scrollWidth,
    wrapWidth: document.querySelector('#results-section .table-wrap').clientWidth,
  };`);
  assert.equal(page.title, 'Zorva');
  assert.equal(page.foreign, 0);
  // The longest names wrap inside their cell: neither the page nor the table grows sideways.
  assert.ok(page.pageWidth <= page.viewWidth, JSON.stringify(page));
  assert.ok(page.tableWidth <= page.wrapWidth, JSON.stringify(page));

  await window.drop([path('plain folder')]);
  await window.waitFor("return !document.getElementById('banner').hidden");
  assert.equal(await window.text('#banner'), 'Nothing added: none of those files is an image Zorva reads.');
  assert.equal(await window.exec("return document.querySelectorAll('#results tbody tr').length;"), 10);
});
