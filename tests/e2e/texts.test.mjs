// Texts that the page does not write itself, in the real window: file names and the core's
// messages reach the document as text, never as markup; messages it cannot read fall back as the
// page promises; counts inside messages follow the web view's locale, not the page's language.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { oneWindowAtATime } from './harness.mjs';

const FIXTURES = resolve('../fixtures/images');
const work = mkdtempSync(join(tmpdir(), 'zorva-texts-'));
const windows = oneWindowAtATime({ languages: ['en-US'] });
const open = windows.open;
after(async () => {
  await windows.close();
  rmSync(work, { recursive: true, force: true });
});

const M = (key, json) => `\u0001${key}\u0001${json}`;

// Lists the files, then hands the page one progress event per file, as the shell delivers events.
async function progress(window, items) {
  const files = items.map((_, i) => `/p/case-${i}.jpg`);
  await window.drop(files);
  await window.exec(
    `arguments[0].forEach((item, index) => window.__zorvaDeliver('zorva://progress',
       { index, total: arguments[0].length, file: arguments[1][index], result: null, error: null, ...item }));`,
    items,
    files,
  );
  return window.exec(`
    return [...document.querySelectorAll('#results tbody td:nth-child(5)')].map((td) =>
      [...td.children].map((e) => [e.className, e.textContent]));`);
}

test('a file name made of markup is shown as its name, through the list and the core\'s own report', async () => {
  const window = await open();
  const name = '<img src=x onerror=alert(1)>.jpg';
  const path = join(work, name);
  copyFileSync(join(FIXTURES, 'quad.jpg'), path);
  await window.drop([path]);
  const answer = await window.call('compress_batch', { args: { files: [path], outDir: work, options: { fit: 'within', format: 'jpeg', maxKb: 50 } } });
  assert.equal(answer.ok, true, JSON.stringify(answer));
  await window.waitFor("return document.getElementById('results-hint').textContent === '1 of 1 done'");
  const shown = await window.exec(`
    const row = document.querySelector('#results tbody tr');
    return [row.cells[0].firstChild.textContent, row.cells[5].querySelector('button').title, document.querySelectorAll('img').length];`);
  // The three images are the dialogs' own.
  assert.deepEqual(shown, [name, join(work, '<img src=x onerror=alert(1)>-zorva.jpg'), 3]);
  await window.waitFor('return true');
  assert.deepEqual(window.dialogLog().filter((entry) => entry.dialog === 'message'), [], 'no script of the name ran');
});

test('the core\'s messages are shown as text, and the ones the page cannot read fall back', async () => {
  const window = await open();
  const cases = [
    // [progress item, the status cell's spans]
    [{ error: M('engine.openFailed', '{"error":"<b>no</b>"}') }, [['err', 'Could not read the file: <b>no</b>']]],
    [{ error: M('engine.openFailed', '{error:') }, [['err', 'Could not read the file: {error}']]],
    [{ error: M('engine.openFailed', 'null') }, [['err', 'Could not read the file: {error}']]],
    [{ error: M('engine.noSuchThing', '{}') }, [['err', 'engine.noSuchThing']]],
    [{ error: M('check.bytes', '{"bytes":"1234567"}') }, [['err', 'Exact size: 1,234,567 bytes']]],
    [{ error: M('check.bytes', '{"bytes":"1234567a"}') }, [['err', 'Exact size: 1234567a bytes']]],
    [{ error: M('batch.stopped', JSON.stringify({ error: M('engine.decodeFailed', '{"error":"bad"}') })) }, [['err', 'The batch stopped: Could not read the file: bad']]],
    [{ error: 'write failed: disk full' }, [['err', 'write failed: disk full']]],
    [{ error: '' }, [['err', 'Failed']]],
    [{ error: null }, [['err', 'Failed']]],
    // A warning that leaves the minimum met asks for a look, in the warning's colour.
    [{ result: {
      input: '/p/case-10.jpg', output: '/p/case-10-zorva.jpg', inBytes: 5000, outBytes: 4000, quality: 10, width: 1200, height: 1600,
      notes: [M('row.converted', '{"h":"1600","w":"1200"}')], sizeCounts: '<i>counts</i>', verdict: null, floorMissed: false,
      warning: M('engine.targetMissed', '{"kb":"3","side":"64"}'),
    } }, [
      ['warn', 'Check this: Could not reach the target of 3 KB even at minimum quality and a 64 px shortest side'],
      ['note', 'Converted, 1200×1600 kept'],
      ['note', '<i>counts</i>'],
    ]],
  ];
  const statuses = await progress(window, cases.map(([item]) => item));
  assert.deepEqual(statuses, cases.map(([, spans]) => spans));
  assert.equal(await window.exec("return document.querySelectorAll('#results b, #results i').length"), 0);
});

test('counts inside messages follow the language chosen, not the web view\'s locale', async () => {
  const window = await open({ languages: ['de-DE'], settings: JSON.stringify({ useSourceFolder: true, lastOutDir: null, presetId: null, outDirBookmark: null, language: 'fr', uploadSets: [] }) });
  assert.equal(await window.exec('return document.documentElement.lang'), 'fr');
  const statuses = await progress(window, [{ error: M('check.bytes', '{"bytes":"1234567"}') }]);
  assert.deepEqual(statuses, [[['err', 'Taille exacte\u00a0: 1\u202f234\u202f567\u202foctets']]]);
});
