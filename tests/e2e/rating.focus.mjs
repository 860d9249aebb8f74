// The rating moment in the real window. It waits for the window to hold the keyboard focus, which
// any other test window that opens takes away, so these tests run on their own after the others.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeHome, PHOTOS } from './harness.mjs';
import { compressAndSettle, openReadyWindow } from './road-window.mjs';

const PHOTO = 'landscape_2mp_1632x1224.jpg';
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

let work;
let window;
before(async () => {
  work = mkdtempSync(join(tmpdir(), 'zorva-rating-'));
  copyFileSync(join(PHOTOS, PHOTO), join(work, PHOTO));
  window = await openReadyWindow({ home: makeHome() });
  await window.exec("document.getElementById('same-folder').checked = true;");
  await window.drop([join(work, PHOTO)]);
  await window.waitFor('return document.hasFocus();', { message: 'the window to have the focus' });
});
after(async () => {
  await window?.close();
  rmSync(work, { recursive: true, force: true });
});

const moments = async (w) => (await w.calls()).filter((c) => c.name === 'rating_moment').length;

// Compress and the time at which its call settled, as the page saw it.
async function runBatch(w) {
  await compressAndSettle(w);
  return Date.now();
}

async function waitForMoment(w, count) {
  await w.waitFor(
    "return window.__e2eCalls.filter((c) => c.name === 'rating_moment').length === arguments[0];",
    { timeout: 15_000, message: 'the rating moment' },
    count,
  );
  return Date.now();
}

test('after a run and three idle seconds rating_moment is called once; the rate row stays hidden', async () => {
  const w = window;
  const before = await moments(w);
  const ended = await runBatch(w);
  const waited = (await waitForMoment(w, before + 1)) - ended;
  assert.ok(waited >= 2_900, `called after ${waited} ms`);
  await sleep(4_000);
  assert.equal(await moments(w), before + 1);
  // This copy has no store page: the rate row was asked for once and stays hidden.
  assert.equal((await w.calls()).filter((c) => c.name === 'review_page').length, 1);
  assert.equal(await w.exec("return document.getElementById('rate-row').hidden;"), true);
});

test('a key pressed during the wait starts the three seconds again', async () => {
  const w = window;
  const before = await moments(w);
  const ended = await runBatch(w);
  await sleep(2_000);
  const pressed = Date.now();
  await w.keys('\uE008'); // Shift: a key that changes nothing on the page
  assert.equal(await moments(w), before);
  const fired = await waitForMoment(w, before + 1);
  assert.ok(fired - pressed >= 2_900 && fired - ended >= 4_900, `after the run ${fired - ended} ms, after the key ${fired - pressed} ms`);
});
