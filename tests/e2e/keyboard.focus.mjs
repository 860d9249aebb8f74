// The main road by keyboard alone in the real window: the language menu, the form's rule, the
// sample, Compress and a folder check, with what a screen reader is told at each step. The focus
// must stay on a control that is in view and not covered; it waits for the window to hold the
// keyboard focus, so it runs on its own after the other window tests.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { makeHome } from './harness.mjs';
import { openReadyWindow } from './road-window.mjs';
import { focused } from './access.mjs';

const FIXTURES = resolve('../fixtures/images');
const KEY = { tab: '\uE004', enter: '\uE007', escape: '\uE00C', home: '\uE011', end: '\uE010', up: '\uE013', down: '\uE015' };

let work;
let window;
before(async () => {
  work = mkdtempSync(join(tmpdir(), 'zorva-keyboard-'));
  mkdirSync(join(work, 'folder'));
  copyFileSync(join(FIXTURES, 'grey.jpg'), join(work, 'folder', 'grey.jpg'));
  writeFileSync(join(work, 'folder', 'broken.jpg'), 'this is no picture');
  window = await openReadyWindow({ home: makeHome(), languages: ['en-US'], dialogs: { open: [join(work, 'folder')] },
    hold: ['compress_batch'] });
  await window.waitFor('return document.hasFocus();', { message: 'the window to have the focus' });
  // The probe drop of the start-up left a banner; a fresh page starts without one.
  await window.exec("document.getElementById('banner').hidden = true; document.activeElement?.blur();");
});
after(async () => {
  await window?.close();
  rmSync(work, { recursive: true, force: true });
});

// What a screen reader says for the focused control, checked to be in view and uncovered.
async function at(w, id, name) {
  const now = await focused(w);
  assert.equal(now.id, id, JSON.stringify(now));
  if (name !== undefined) assert.equal(now.name, name);
  assert.ok(now.inView && now.uncovered, `#${id} is in view and uncovered: ${JSON.stringify(now)}`);
  console.log(`focus: ${now.name}, ${now.role}`);
  return now;
}

// Tab until the control with this id has the focus, checking every stop on the way.
async function tabTo(w, id) {
  for (let stop = 0; stop < 40; ++stop) {
    await w.keys(KEY.tab);
    const now = await focused(w);
    assert.ok(now.id !== null, 'the focus never falls to the page');
    assert.ok(now.name, `every stop has a name: ${JSON.stringify(now)}`);
    assert.ok(now.inView && now.uncovered, `every stop is in view and uncovered: ${JSON.stringify(now)}`);
    if (now.id === id) return at(w, id);
  }
  throw new Error(`#${id} was never reached`);
}

const heard = (w) => w.exec(`return ['announce', 'rule-note', 'queued', 'folder-summary', 'banner']
  .map((id) => document.getElementById(id)).filter((e) => !e.hidden && e.textContent).map((e) => e.id + ': ' + e.textContent);`);

test('the main road by keyboard, with the focus always on a visible, named control', { timeout: 120_000 }, async () => {
  const w = window;
  // The language menu: arrows, Home and End move; Escape goes back to the globe; Tab moves on.
  await tabTo(w, 'globe');
  await w.keys(KEY.enter);
  await at(w, 'system', 'Follow system (English)');
  await w.keys(KEY.down);
  await at(w, 'en', 'English');
  await w.keys(KEY.end);
  await at(w, 'fr', 'Français');
  await w.keys(KEY.down);
  await at(w, 'system');
  await w.keys(KEY.up);
  await at(w, 'fr');
  await w.keys(KEY.home);
  await at(w, 'system');
  await w.keys(KEY.escape);
  await at(w, 'globe', 'Language');
  assert.equal(await w.exec("return document.getElementById('globe-menu').hidden;"), true);
  await w.keys(KEY.enter);
  await w.keys(KEY.tab);
  assert.equal(await w.exec("return document.getElementById('globe-menu').hidden;"), true, 'Tab closes the menu');
  // The next stop, which the open menu used to cover.
  const next = await focused(w);
  assert.ok(next.inView && next.uncovered, JSON.stringify(next));
  console.log(`focus: ${next.name}, ${next.role}`);
  await tabTo(w, 'rule');

  // The form's rule sets the target.
  await w.keys('JPG, 20 to 50 KB');
  await tabTo(w, 'rule-apply');
  await w.keys(KEY.enter);
  await w.waitFor("return document.getElementById('maxkb').value === '50';");
  await at(w, 'rule-apply', 'Use it');
  console.log(`heard: ${(await heard(w)).join(' | ')}`);

  // The sample hides once it is listed: the focus moves to its neighbour.
  await tabTo(w, 'sample');
  await w.keys(KEY.enter);
  await w.waitFor("return document.querySelectorAll('#results tbody tr').length === 1;", { message: 'the sample in the list' });
  await at(w, 'pick', 'Choose files…');
  console.log(`heard: ${(await heard(w)).join(' | ')}`);

  // The target boxes on the way to Compress each say what they hold.
  await tabTo(w, 'minkb');
  assert.equal((await focused(w)).name, 'Target (KB) minimum, optional');
  await tabTo(w, 'maxkb');
  assert.equal((await focused(w)).name, 'Target (KB) maximum');
  await tabTo(w, 'width');
  assert.equal((await focused(w)).name, 'Dimensions (px) width, optional');

  // Compress keeps the focus while it runs and after; the end is read out.
  await tabTo(w, 'go');
  await w.keys(KEY.enter);
  await w.waitFor("return document.getElementById('go').getAttribute('aria-disabled') === 'true';", { message: 'the batch to start' });
  await at(w, 'go', 'Compressing…');
  await w.exec('window.__e2eRelease();');
  await w.waitFor("return document.getElementById('announce').textContent === '1 of 1 done';", { timeout: 30_000, message: 'the end to be read out' });
  await at(w, 'go', 'Compress');
  console.log(`heard: ${(await heard(w)).join(' | ')}`);

  // A folder check brings its table into view with the focus on its first action.
  await tabTo(w, 'check-folder');
  await w.keys(KEY.enter);
  await w.waitFor("return document.querySelectorAll('#folder-rows tr').length === 2;", { timeout: 20_000, message: 'the folder table' });
  await at(w, 'folder-fit', 'Fit the failures');
  console.log(`heard: ${(await heard(w)).join(' | ')}`);
});
