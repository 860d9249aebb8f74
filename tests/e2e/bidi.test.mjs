// Right-to-left text in the real window: the Arabic page with an English error, sizes, a slot's
// joined rule, a pasted English rule and file names that begin with a neutral character or hold a
// direction control. Each check reads where the window drew the pieces of a text (the left edge of
// each piece, through a range over the text), so that a reversed or scrambled order fails.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { oneWindowAtATime } from './harness.mjs';

const FIXTURES = resolve('../fixtures/images');
const SETTINGS = JSON.stringify({ useSourceFolder: true, lastOutDir: null, presetId: null, outDirBookmark: null, language: 'ar', uploadSets: [] });
const RLO_NAME = '\u202egnp.evil.jpg';

let work;
const windows = oneWindowAtATime({ languages: ['en-US'], settings: SETTINGS });
before(() => {
  work = mkdtempSync(join(tmpdir(), 'zorva-bidi-'));
  mkdirSync(join(work, 'folder'));
  for (const name of ['-12.5.jpg', '=formula.jpg', RLO_NAME]) copyFileSync(join(FIXTURES, 'grey.jpg'), join(work, 'folder', name));
  copyFileSync(join(FIXTURES, 'grey.jpg'), join(work, 'photo.jpg'));
});
after(async () => {
  await windows.close();
  rmSync(work, { recursive: true, force: true });
});

// The left edge, in the window, of each piece of the text under the element found by the selector
// (the first text node holding the piece; null when none does).
function lefts(window, selector, pieces) {
  return window.exec(
    `const [selector, pieces] = arguments;
     const root = document.querySelector(selector);
     const texts = [];
     const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
     while (walker.nextNode()) texts.push(walker.currentNode);
     return pieces.map((piece) => {
       const node = texts.find((text) => text.data.includes(piece));
       if (!node) return null;
       const range = document.createRange();
       const start = node.data.indexOf(piece);
       range.setStart(node, start);
       range.setEnd(node, start + piece.length);
       return range.getBoundingClientRect().left;
     });`,
    selector,
    pieces,
  );
}

// The pieces are drawn in this order from left to right.
async function assertDrawnLeftToRight(window, selector, pieces) {
  const found = await lefts(window, selector, pieces);
  assert.ok(found.every((left) => left !== null), `${selector}: ${JSON.stringify(pieces)} -> ${JSON.stringify(found)}`);
  for (let i = 1; i < found.length; ++i) {
    assert.ok(found[i - 1] < found[i], `${selector}: "${pieces[i - 1]}" is drawn left of "${pieces[i]}" (${JSON.stringify(found)})`);
  }
}

test('an English error inside an Arabic message is drawn whole, in its own order, after the Arabic text', async () => {
  const window = await windows.open();
  // A system error the page has no wording of its own for, then errors as the core would word them
  // whose first or last character is neither Arabic nor Latin.
  const M = (key, error) => `\u0001${key}\u0001${JSON.stringify({ error })}`;
  const cases = [
    [M('engine.statFailed', 'Input/output error (os error 5)'), ['Input/output', '(os error', '5)', 'تعذّرت']],
    [M('engine.decodeFailed', '"a.jpg" is not an image.'), ['"a.jpg"', 'is not', 'image.', 'تعذّرت']],
    [M('record.saveFailed', '-1 bytes written'), ['-1', 'bytes', 'written', 'تعذّر']],
  ];
  const files = cases.map((_, i) => `/zorva-bidi/gone/missing-${i}.jpg`);
  await window.drop(files);
  await window.click('#go');
  await window.waitFor("return [...document.querySelectorAll('#results tbody td:nth-child(5)')].every((cell) => cell.querySelector('.err'))");
  await window.exec(
    `arguments[0].forEach((error, index) => error && window.__zorvaDeliver('zorva://progress',
       { index, total: arguments[0].length, file: arguments[1][index], result: null, error }));`,
    cases.map(([error]) => error),
    files,
  );
  for (const [index, [, pieces]] of cases.entries()) {
    await assertDrawnLeftToRight(window, `#results tbody tr:nth-child(${index + 1}) td:nth-child(5)`, pieces);
  }
});

test('file names keep their own direction in every table, and a direction control is shown, not obeyed', async () => {
  const window = await windows.open();
  window.setDialogScript({ open: [join(work, 'folder')] });
  await window.click('#check-folder');
  await window.waitFor("return document.getElementById('folder-rows').childElementCount === 3", { timeout: 30_000 });
  const names = await window.exec("return [...document.querySelectorAll('#folder-rows tr')].map((row) => row.cells[0].textContent);");
  const NAMES = [['-12.5.jpg', ['-', '12.5', 'jpg']], ['=formula.jpg', ['=', 'formula', 'jpg']], ['‹U+202E›gnp.evil.jpg', ['‹U+202E›', 'gnp', 'evil', 'jpg']]];
  for (const [name, pieces] of NAMES) {
    await assertDrawnLeftToRight(window, `#folder-rows tr:nth-child(${names.indexOf(name) + 1}) td:first-child`, pieces);
  }
  assert.deepEqual([...names].sort(), NAMES.map(([name]) => name).sort());
  // Pixels read width first, as everywhere else: in Arabic-Indic digits from the right (the fixture
  // is 16 × 12).
  await assertDrawnLeftToRight(window, '#folder-rows tr:nth-child(1) td:nth-child(5)', ['١٢', '×', '١٦']);

  const paths = ['-12.5.jpg', '=formula.jpg', RLO_NAME].map((name) => join(work, 'folder', name));
  await window.drop(paths);
  for (const [index, [, pieces]] of NAMES.entries()) {
    await assertDrawnLeftToRight(window, `#results tbody tr:nth-child(${index + 1}) td:first-child`, pieces);
  }

  // The core is handed the names as they are.
  await window.click('#go');
  await window.waitFor("return window.__e2eCalls.some((c) => c.name === 'compress_batch' && c.settled)", { timeout: 30_000 });
  const sent = (await window.calls()).find((call) => call.name === 'compress_batch').args.args.files;
  assert.deepEqual(sent, paths);
});

test('sizes read width first, a slot\'s joined rule keeps each part whole, and a pasted English rule reads as written', async () => {
  const window = await windows.open();
  await window.exec("document.getElementById('rule').value = arguments[0];", 'Photo: up to 50 KB, JPEG, 331 x 258 pixels\nThumb: 3.5 x 4.5 cm');
  await window.click('#rule-apply');
  await window.waitFor("return document.querySelectorAll('#set-slots .slot').length === 2");
  // The box follows its own text (English: left to right; Arabic: right to left), and while empty
  // its hint reads in the page's direction.
  const direction = (text) => window.exec(`const rule = document.getElementById('rule'); const kept = rule.value;
    rule.value = arguments[0]; const direction = getComputedStyle(rule).direction; rule.value = kept; return direction;`, text);
  assert.deepEqual([await direction('3.5 x 4.5 cm'), await direction('حتى 50 KB'), await direction('')], ['ltr', 'rtl', 'rtl']);

  // Right to left, part by part: "حتى ٥٠ KB" · "٣٣١×٢٥٨ بكسل" · "JPEG", each part in its own order.
  // The Arabic page writes Arabic-Indic digits, which read right to left: a size reads width first
  // from the right, and its unit after it.
  const rule = '.slot[data-slot="0"] .slot-rule';
  await assertDrawnLeftToRight(window, rule, ['JPEG', '٢٥٨', '٣٣١', 'KB', '٥٠', 'حتى']);
  await assertDrawnLeftToRight(window, '.slot[data-slot="1"] .slot-rule', ['سم', '٤٫٥', '٣٫٥']);
  // The note that asks for a DPI: the Arabic sentence and its size right to left.
  await assertDrawnLeftToRight(window, '.slot[data-slot="1"] > .note', ['٤٫٥', '×', '٣٫٥', 'يذكر']);

  // The crop dialog's title: "ضع الإطار ٣٣١ × ٢٥٨ على photo.jpg", the size width first, from the right.
  await window.exec("for (const [id, value] of [['width', '331'], ['height', '258'], ['fit', 'exact']]) document.getElementById(id).value = value;");
  await window.drop([join(work, 'photo.jpg')]);
  await window.click('#results .crop-btn');
  await window.waitFor("return document.getElementById('crop-dialog').open");
  await assertDrawnLeftToRight(window, '#crop-title', ['photo.jpg', '٢٥٨', '٣٣١', 'ضع']);
});
