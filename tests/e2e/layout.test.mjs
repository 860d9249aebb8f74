// The page at the window's first size (960 × 720) in every language, the pseudo-locale included,
// with the longest things a user can put in it: a folder table of 300 rows, a saved set with a
// 200-character name, a failed file and an error. Nothing may be wider than the window, cut, or
// broken inside a short name; screenshots of each language are left for a person to look at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { makeHome, PHOTOS } from './harness.mjs';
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
  // Files that fail every limit of a target, for the longest reasons a folder table shows.
  const reasons = join(work, 'reasons');
  mkdirSync(reasons);
  copyFileSync(join(FIXTURES, 'grey.jpg'), join(reasons, 'a.jpg'));
  copyFileSync(join(PHOTOS, 'landscape_2mp_1632x1224.jpg'), join(reasons, 'b-web.jpg'));
  copyFileSync(join(FIXTURES, 'damaged.jpg'), join(reasons, 'c-damaged.jpg'));
  copyFileSync(join(FIXTURES, 'interlaced.png'), join(reasons, `scan_${'0123456789'.repeat(4)}.png`));
  mkdirSync(join(work, 'list'));
  copyFileSync(join(FIXTURES, 'grey.jpg'), join(work, 'list', 'صورة شخصية.jpg'));
});
after(() => rmSync(work, { recursive: true, force: true }));

const SETTINGS = (language) => JSON.stringify({
  useSourceFolder: true, lastOutDir: null, presetId: null, outDirBookmark: null, language,
  uploadSets: [{ name: LONG_NAME, notice: NOTICE, outputNames: [] }],
});

// `press` clicks a button: as a pointer would by default, or by the page's own click() where the
// pointer cannot reach it.
async function fillPage(w, press = (id) => w.click(`#${id}`)) {
  // A failed file: one the core cannot open, and a listed image beside it.
  await w.drop([join(work, 'list', 'missing.jpg'), join(work, 'list', 'صورة شخصية.jpg')]);
  await w.exec("document.getElementById('maxkb').value = '1'; document.getElementById('width').value = '10'; document.getElementById('height').value = '10';");
  await press('go');
  // Two done, in the page's digits (Arabic-Indic in Arabic).
  await w.waitFor("return /[2٢]/.test(document.getElementById('results-hint').textContent) && !document.getElementById('go').disabled", { timeout: 30_000 });
  await press('sets-open');
  await w.waitFor("return document.querySelectorAll('#set-slots .slot').length === 4");
  w.setDialogScript({ open: [join(work, 'forms')] });
  await press('check-folder');
  await w.waitFor("return document.getElementById('folder-rows').childElementCount === 300", { timeout: 60_000 });
  // Empty boxes show their placeholders.
  await w.exec("for (const id of ['minkb', 'maxkb', 'width', 'height']) document.getElementById(id).value = '';");
}

// What the window shows now that could be wider than the window, cut or broken: the page's width
// against the window's, the folder table's against its frame, each box's placeholder against the
// room inside the box, and the lines that each short file name takes.
function measure(w) {
  return w.exec(`
    const canvas = document.createElement('canvas').getContext('2d');
    const room = (box) => {
      const style = getComputedStyle(box);
      // The arrows at the end of a number box take about 16 pixels of its content.
      return box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - (box.type === 'number' ? 16 : 0);
    };
    const cut = [...document.querySelectorAll('input[placeholder]')].filter((box) => box.offsetParent).flatMap((box) => {
      canvas.font = getComputedStyle(box).font;
      const needed = canvas.measureText(box.placeholder).width;
      return needed > room(box) ? [[box.id || box.placeholder, Math.round(needed), Math.round(room(box))]] : [];
    });
    const lines = (element) => {
      const range = document.createRange();
      range.selectNodeContents(element);
      return new Set([...range.getClientRects()].filter((rect) => rect.width > 0).map((rect) => Math.round(rect.top))).size;
    };
    const broken = [...document.querySelectorAll('#results tbody td:first-child > span:first-child, #folder-rows td:first-child')]
      .filter((cell) => cell.textContent.length <= 20 && lines(cell) > 1).map((cell) => cell.textContent);
    const table = document.getElementById('folder-table');
    return {
      page: [document.documentElement.scrollWidth, document.documentElement.clientWidth],
      table: [table.offsetWidth, table.parentElement.clientWidth],
      cut,
      broken,
    };`);
}

for (const language of ['en', 'ar', 'es', 'fr', 'qps']) {
  test(`the page in ${language} at 960 × 720: nothing wider than the window, cut or broken`, async () => {
    const w = await openReadyWindow({ home: makeHome(), languages: ['en-US'], settings: SETTINGS(language) });
    try {
      await fillPage(w);
      // Pixels too wide, placeholders cut ([box, needed, room]) and short names broken, all at once.
      const shown = await measure(w);
      assert.deepEqual({
        pageTooWide: Math.max(0, shown.page[0] - shown.page[1]),
        tableTooWide: Math.max(0, shown.table[0] - shown.table[1]),
        cut: shown.cut,
        broken: shown.broken,
      }, { pageTooWide: 0, tableTooWide: 0, cut: [], broken: [] });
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

// Text at twice its size (the desktop's scale, as a person with low vision sets it) in the smallest
// window: the page reflows into the 350 CSS pixels left and never scrolls sideways; only the folder
// table scrolls within its own frame.
for (const language of ['en', 'ar']) {
  test(`the page in ${language} at twice the text size in a 700 × 520 window: nothing wider than the window`, async () => {
    const w = await openReadyWindow({ home: makeHome(), languages: ['en-US'], settings: SETTINGS(language), env: { GDK_DPI_SCALE: '2' } });
    try {
      await fillPage(w, (id) => w.exec('document.getElementById(arguments[0]).click();', id));
      await w.exec("document.getElementById('presets-toggle').click();");
      await w.command('POST', '/window/rect', { width: 700, height: 520 });
      await w.waitFor('return innerWidth <= 350;', { message: 'the window at its smallest' });
      const shown = await measure(w);
      const wide = await w.exec(`return [...document.querySelectorAll('body *')]
        .filter((e) => {
          const box = e.getBoundingClientRect();
          return !e.parentElement.closest('.table-wrap') && e.getClientRects().length && (box.left < -0.5 || box.right > innerWidth + 0.5);
        })
        .map((e) => e.id || e.className || e.tagName);`);
      assert.deepEqual({ pageTooWide: Math.max(0, shown.page[0] - shown.page[1]), wide }, { pageTooWide: 0, wide: [] });
      await screenshotNow(w, join(SHOTS, `layout-${language}-scale2.png`));
    } finally {
      await w.close();
    }
  });
}

// The folder table in the smallest window at the normal text size: within its frame, its reasons
// in a readable column, each clause wrapped into a few lines, in every language. The Arabic table
// is left as a screenshot.
for (const language of ['en', 'ar', 'es', 'fr']) {
  test(`the folder table in ${language} at 700 × 520: within its frame, reasons readable, rows a few lines`, async () => {
    const w = await openReadyWindow({ home: makeHome(), languages: ['en-US'], settings: SETTINGS(language) });
    try {
      await w.command('POST', '/window/rect', { width: 700, height: 520 });
      await w.waitFor('return innerWidth <= 700;', { message: 'the window at its smallest' });
      await w.exec(`const $ = (id) => document.getElementById(id);
        for (const [id, value] of [['minkb', '20'], ['maxkb', '50'], ['width', '400'], ['height', '500'], ['fit', 'exact'], ['format', 'png']]) $(id).value = value;
        $('format').dispatchEvent(new Event('change'));`);
      w.setDialogScript({ open: [join(work, 'reasons')] });
      await w.exec("document.getElementById('check-folder').click();");
      await w.waitFor("return document.getElementById('folder-rows').childElementCount === 4", { timeout: 60_000 });
      const shown = await w.exec(`
        const table = document.getElementById('folder-table');
        const em = parseFloat(getComputedStyle(table).fontSize);
        const rows = [...document.querySelectorAll('#folder-rows tr')];
        const probe = document.createElement('span');
        probe.style.display = 'block';
        probe.textContent = 'x';
        rows[0].lastElementChild.append(probe);
        const line = probe.getBoundingClientRect().height;
        probe.remove();
        return {
          table: [table.offsetWidth, table.parentElement.clientWidth],
          reason: [document.querySelector('#folder-head th:last-child').getBoundingClientRect().width, 12 * em],
          // Lines each row takes, against four for each clause of its reason.
          rows: rows.map((row) => [Math.round(row.getBoundingClientRect().height / line), 4 * Math.max(1, row.querySelectorAll('.reason-clause').length)]),
        };`);
      assert.ok(shown.table[0] <= shown.table[1], `table ${shown.table[0]} px in a frame of ${shown.table[1]}`);
      assert.ok(shown.reason[0] >= shown.reason[1] - 0.5, `reason column ${shown.reason[0]} px, under 12 em (${shown.reason[1]} px)`);
      for (const [lines, most] of shown.rows) assert.ok(lines <= most, `a row of ${lines} lines, over ${most}: ${JSON.stringify(shown.rows)}`);
      await w.exec("document.getElementById('folder-section').scrollIntoView({ block: 'start', behavior: 'instant' });");
      await screenshotNow(w, join(SHOTS, `folder-700-${language}.png`));
    } finally {
      await w.close();
    }
  });
}

// The printed record, read back from the PDF the print makes: its page count, each page's text and
// the colour of its paper.
function pdfPages(pdf) {
  return Number(/^Pages:\s+(\d+)/m.exec(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }))[1]);
}

function pdfPageText(pdf, page) {
  return execFileSync('pdftotext', ['-f', String(page), '-l', String(page), '-layout', pdf, '-'], { encoding: 'utf8' });
}

// The share of the first page's pixels that are not white: the rows' text is a small part, a
// printed background nearly all.
function inkOnFirstPage(pdf) {
  const png = execFileSync('pdftoppm', ['-f', '1', '-l', '1', '-r', '20', '-gray', pdf], { maxBuffer: 1 << 24 });
  // A binary PGM: "P5", width, height, maxval, then one byte per pixel.
  const header = /^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(png.subarray(0, 64).toString('latin1'));
  const pixels = png.subarray(header[0].length);
  return pixels.filter((value) => value < 250).length / pixels.length;
}

async function printTo(w, pdf) {
  w.setDialogScript({ print: [{ file: pdf }] });
  await w.click('#record-print');
  // The file is complete once it ends with its end-of-file marker.
  await w.waitFor('return true');
  const end = Date.now() + 60_000;
  while (!(existsSync(pdf) && /%%EOF\s*$/.test(readFileSync(pdf).subarray(-32).toString('latin1')))) {
    if (Date.now() > end) throw new Error('the print never finished');
    await new Promise((done) => setTimeout(done, 100));
  }
}

test('printing the folder record: its rows alone, on as many pages as they fill, on white paper', async () => {
  const w = await openReadyWindow({ languages: ['en-US'], env: { GTK_THEME: 'Adwaita:dark' } });
  try {
    // A tall page: 300 listed files and an open upload set above the folder check.
    await w.drop(Array.from({ length: 300 }, (_, i) => `/zorva-layout/list/photo-${i}.jpg`));
    await w.exec("document.getElementById('rule').value = arguments[0];", NOTICE);
    await w.click('#rule-apply');
    mkdirSync(join(work, 'three'), { recursive: true });
    for (const name of ['a.jpg', 'b.jpg', 'c.jpg']) copyFileSync(join(FIXTURES, 'grey.jpg'), join(work, 'three', name));
    w.setDialogScript({ open: [join(work, 'three')] });
    await w.click('#check-folder');
    await w.waitFor("return document.getElementById('folder-rows').childElementCount === 3", { timeout: 30_000 });

    const small = join(work, 'three.pdf');
    await printTo(w, small);
    assert.equal(pdfPages(small), 1, 'three rows print on one page');
    assert.match(pdfPageText(small, 1), /Folder: three[\s\S]*a\.jpg[\s\S]*c\.jpg[\s\S]*Total/);
    assert.doesNotMatch(pdfPageText(small, 1), /photo-0|Upload set|Fit the failures/);
    assert.ok(inkOnFirstPage(small) < 0.1, `the paper is white: ${inkOnFirstPage(small)} of it is not`);

    w.setDialogScript({ open: [join(work, 'forms')] });
    await w.click('#check-folder');
    await w.waitFor("return document.getElementById('folder-rows').childElementCount === 300", { timeout: 60_000 });
    const full = join(work, 'forms.pdf');
    await printTo(w, full);
    const pages = pdfPages(full);
    const rowsOn = Array.from({ length: pages }, (_, i) => (pdfPageText(full, i + 1).match(/jpg/g) ?? []).length);
    assert.ok(pages > 1, 'three hundred rows take more than a page');
    assert.ok(rowsOn.every((rows) => rows > 0), `every page holds rows: ${rowsOn}`);
    assert.equal(rowsOn.reduce((sum, rows) => sum + rows, 0), 300, `every row is printed once: ${rowsOn}`);
  } finally {
    await w.close();
  }
});
