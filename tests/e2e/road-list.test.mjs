// Filling the list in the real window: the picker with its image filter, the sample, Clear list,
// and drags routed to the drop zone or to an upload-set slot under the pointer.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { resolve } from 'node:path';
import { product } from './harness.mjs';
import { openReadyWindow } from './road-window.mjs';

const FIXTURES = resolve('../fixtures/images');
let window;
before(async () => {
  window = await openReadyWindow();
});
after(() => window?.close());

const listed = () => window.exec("return [...document.querySelectorAll('#results tbody tr')].map((row) => row.dataset.file);");

test('the picker offers the image files and adds what it answers; a cancel adds nothing', async () => {
  const picked = [`${FIXTURES}/orient1.jpg`, `${FIXTURES}/grey1.png`];
  window.setDialogScript({ open: [picked, null] });
  await window.click('#pick');
  await window.waitFor("return document.querySelectorAll('#results tbody tr').length === 2");
  assert.deepEqual(await listed(), picked);
  await window.click('#pick');
  await window.waitFor('return true');
  assert.deepEqual(await listed(), picked);

  const requests = window.dialogLog().filter((entry) => entry.dialog === 'open');
  assert.equal(requests.length, 2);
  assert.equal(requests[0].title, 'Choose images');
  assert.equal(requests[0].multiple, true);
  assert.equal(requests[0].directory, false);
  assert.deepEqual(requests[0].filters, [{ name: 'Images', extensions: product.imageExtensions }]);
});

test('Clear list empties the list and the banner; the sample comes back as one row', async () => {
  await window.drop(['/nowhere/notes.txt']);
  assert.equal(await window.text('#banner'), 'Nothing added: none of those files is an image Zorva reads.');
  await window.click('#clear');
  assert.deepEqual(await listed(), []);
  assert.deepEqual(await window.exec(`return ['banner', 'results-section', 'sample', 'queued'].map((id) => document.getElementById(id).hidden)
    .concat([document.getElementById('go').disabled, document.getElementById('clear').disabled, document.getElementById('drop-title').textContent]);`),
  [true, true, false, true, true, true, 'Drop images here']);

  await window.click('#sample');
  await window.waitFor("return document.querySelectorAll('#results tbody tr').length === 1");
  const [sample] = await listed();
  assert.match(sample, /[\\/]sample[\\/]zorva-sample\.jpg$/);
  assert.equal(await window.exec("return document.getElementById('sample').hidden;"), true);
  await window.click('#go');
  await window.waitFor("return document.getElementById('results-hint').textContent === '1 of 1 done'", { timeout: 60_000 });
  assert.equal(await window.exec("return document.querySelector('#results tbody td:nth-child(5) > span').className;"), 'ok');
});

test('a drop on an upload-set slot goes to the slot, not to the list', async () => {
  // A slot as the upload set draws it, placed where the drop will land.
  const point = await window.exec(`
    const section = document.getElementById('set-section');
    section.hidden = false;
    const slot = document.createElement('li');
    slot.className = 'slot';
    slot.dataset.slot = '0';
    slot.textContent = 'Photo';
    slot.style.minHeight = '80px';
    document.getElementById('set-slots').append(slot);
    slot.scrollIntoView({ block: 'center', behavior: 'instant' });
    const box = slot.getBoundingClientRect();
    return { x: Math.round((box.left + 20) * devicePixelRatio), y: Math.round((box.top + 20) * devicePixelRatio) };`);
  const before = await listed();

  await window.drop(['/nowhere/notes.txt'], point.x, point.y);
  await window.waitFor("return !document.getElementById('set-note').hidden");
  assert.equal(await window.text('#set-note'), 'Nothing added: none of those files is an image Zorva reads.');
  await window.drop([`${FIXTURES}/orient2.jpg`], point.x, point.y);
  await window.waitFor('return true');
  assert.deepEqual(await listed(), before);
  assert.deepEqual(await window.exec("return [document.querySelector('.slot').classList.contains('hover'), document.getElementById('drop').classList.contains('hover')];"),
    [false, false]);

  // Anywhere else on the window the list takes the files.
  await window.exec("document.getElementById('set-section').hidden = true; window.scrollTo(0, 0);");
  await window.drop([`${FIXTURES}/orient2.jpg`], point.x, point.y);
  await window.waitFor("return document.querySelectorAll('#results tbody tr').length === 2");
});
