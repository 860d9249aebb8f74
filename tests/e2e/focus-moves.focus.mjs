// Where the keyboard focus goes when a control's action hides it or takes the view elsewhere: never
// to the page, and always onto a named control in view, next to what the action brought into view.
// It waits for the window to hold the keyboard focus, so it runs on its own after the other tests.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { makeHome } from './harness.mjs';
import { openReadyWindow } from './road-window.mjs';
import { focused } from './access.mjs';

const FIXTURES = resolve('../fixtures/images');
const KEY = { tab: '\uE004', enter: '\uE007' };
const NOTICE = 'Photo: JPG, 20 to 50 KB\nSignature: JPG under 30 KB';

let work;
let window;
before(async () => {
  work = mkdtempSync(join(tmpdir(), 'zorva-focus-'));
  mkdirSync(join(work, 'folder'));
  copyFileSync(join(FIXTURES, 'grey.jpg'), join(work, 'folder', 'grey.jpg'));
  copyFileSync(join(FIXTURES, 'grey.jpg'), join(work, 'grey.jpg'));
  // A PNG fails the page's JPEG target; Fit the failures puts it in the list.
  copyFileSync(join(FIXTURES, 'interlaced.png'), join(work, 'folder', 'form.png'));
  window = await openReadyWindow({ home: makeHome(), languages: ['en-US'], dialogs: { open: [join(work, 'folder')] } });
  await window.waitFor('return document.hasFocus();', { message: 'the window to have the focus' });
  await window.exec("document.getElementById('banner').hidden = true;");
});
after(async () => {
  await window?.close();
  rmSync(work, { recursive: true, force: true });
});

// Presses Enter on the control, as the keyboard would reach it.
async function press(w, id) {
  await w.exec("document.getElementById(arguments[0]).focus();", id);
  await w.keys(KEY.enter);
}

// Every step is checked, and what went wrong is told at the end, all of it.
const problems = [];

// The focus is on one of these, named, in view and uncovered.
async function landsOn(w, ids, step) {
  const now = await focused(w);
  console.log(`${step}: focus on ${JSON.stringify(now)}`);
  if (!ids.includes(now.id)) problems.push(`${step}: the focus is on ${JSON.stringify(now)}, not on ${ids.join(' or ')}`);
  else if (!now.name || !now.inView || !now.uncovered) problems.push(`${step}: ${JSON.stringify(now)} is not named, in view and uncovered`);
}

test('opening, saving, closing and deleting a set, and fitting the failures, carry the focus along', { timeout: 120_000 }, async () => {
  const w = window;
  await w.exec("document.getElementById('rule').value = arguments[0];", NOTICE);
  await press(w, 'rule-apply');
  await w.waitFor("return document.querySelectorAll('#set-slots > li.slot').length === 2;", { message: 'the upload set' });
  await landsOn(w, ['slot-0-name'], 'Use it with a two-line notice');

  await w.exec("document.getElementById('set-name').value = 'Visa form';");
  await press(w, 'set-save');
  await w.waitFor("return !document.getElementById('sets-row').hidden;", { message: 'the saved set' });
  await landsOn(w, ['set-save'], 'Save set');

  await press(w, 'set-close');
  await w.waitFor("return document.getElementById('set-section').hidden;");
  await landsOn(w, ['rule-apply'], 'Close the set');

  await press(w, 'sets-open');
  await w.waitFor("return !document.getElementById('set-section').hidden;");
  await landsOn(w, ['slot-0-name'], 'Open a saved set');
  await press(w, 'set-close');
  await w.waitFor("return document.getElementById('set-section').hidden;");

  await press(w, 'sets-delete');
  await w.waitFor("return document.getElementById('sets-row').hidden;", { message: 'the last saved set to go' });
  await landsOn(w, ['rule'], 'Delete of the last saved set');

  await press(w, 'check-folder');
  await w.waitFor("return document.querySelectorAll('#folder-rows tr').length === 2;", { timeout: 20_000, message: 'the folder table' });
  await press(w, 'folder-fit');
  await w.waitFor("return document.querySelectorAll('#results tbody tr').length === 1;", { message: 'the failure in the list' });
  await landsOn(w, ['go'], 'Fit the failures');
  assert.deepEqual(problems, []);
});

// Tab moves round the dialog's buttons and the frame; the dialog and the page behind it are never stops.
test('Tab in the crop dialog stops only on its controls', { timeout: 60_000 }, async () => {
  const w = window;
  await w.drop([join(work, 'grey.jpg')]);
  await w.exec(`for (const [id, value] of [['width', '8'], ['height', '8'], ['fit', 'exact']]) {
      const box = document.getElementById(id);
      box.value = value;
      box.dispatchEvent(new Event(box.tagName === 'SELECT' ? 'change' : 'input'));
    }`);
  await w.waitFor('return !!document.querySelector(arguments[0]) && !document.querySelector(arguments[0]).hidden;', {}, `.crop-btn[data-file="${join(work, 'grey.jpg')}"]`);
  await w.exec('document.querySelector(arguments[0]).focus();', `.crop-btn[data-file="${join(work, 'grey.jpg')}"]`);
  await w.keys(KEY.enter);
  await w.waitFor("return !document.getElementById('crop-frame').hidden;", { timeout: 20_000, message: 'the crop frame' });
  const stops = [];
  for (let tab = 0; tab < 8; ++tab) {
    await w.keys(KEY.tab);
    stops.push(await w.exec('return document.activeElement.id || document.activeElement.tagName;'));
  }
  // Round and round its four controls, never the dialog or the page behind it.
  const controls = ['crop-frame', 'crop-use', 'crop-centre', 'crop-cancel'];
  assert.ok(stops.every((stop) => controls.includes(stop)), JSON.stringify(stops));
  assert.deepEqual(stops.slice(0, 4).toSorted(), controls.toSorted(), JSON.stringify(stops));
  await w.keys('\uE00C');
});
