// The page's main road in the real window: a target from a pasted rule, a preset or a DPI, files
// dropped on the window, Compress, and each row filled from the core's progress events.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeHome, PHOTOS } from './harness.mjs';
import { openReadyWindow, screenshotNow } from './road-window.mjs';

const SHOTS = process.env.ZORVA_SCREENSHOTS ?? mkdtempSync(join(tmpdir(), 'zorva-road-shots-'));

// Real photos, each far over the 50 KB the batch below asks for.
const NAMES = ['landscape_2mp_1632x1224.jpg', 'portrait_exif6_1544x1028.jpg', 'stream_480x320.png'];

let work;
let home;
let window;
before(async () => {
  work = mkdtempSync(join(tmpdir(), 'zorva-road-'));
  mkdirSync(join(work, 'in'));
  for (const name of NAMES) copyFileSync(join(PHOTOS, name), join(work, 'in', name));
  writeFileSync(join(work, 'in', 'notes.txt'), 'not an image');
  home = makeHome();
  window = await openReadyWindow({ home });
});
after(async () => {
  await window?.close();
  rmSync(work, { recursive: true, force: true });
});

const input = (name) => join(work, 'in', name);
const IMAGES = NAMES.map(input);

function values(w, ids) {
  return w.exec('return arguments[0].map((id) => document.getElementById(id).value);', ids);
}

function visible(w, id) {
  return w.exec('return !document.getElementById(arguments[0]).hidden;', id);
}

function rows(w) {
  return w.exec(`return [...document.querySelectorAll('#results tbody tr')].map((row) => {
    const cells = [...row.children];
    const show = cells[5].querySelector('button');
    return { file: row.dataset.file, name: cells[0].firstChild.textContent, in: cells[1].textContent, out: cells[2].textContent,
      size: cells[3].textContent, status: cells[4].firstChild?.textContent ?? cells[4].textContent,
      statusClass: cells[4].firstElementChild?.className ?? '', output: show ? show.title : null };
  });`);
}

function settings(h) {
  return JSON.parse(readFileSync(h.settingsFile, 'utf8'));
}

async function shootResults(w, file) {
  await w.exec("document.getElementById('results-section').scrollIntoView({ block: 'end', behavior: 'instant' });");
  await screenshotNow(w, file);
}

async function choosePreset(w, id) {
  await w.exec("document.getElementById('presets-body').hidden = false;");
  await w.exec(
    "const select = document.getElementById('preset'); select.value = arguments[0]; select.dispatchEvent(new Event('change'));",
    id,
  );
}

// As a paste: the whole text at once, line breaks and all.
async function pasteRule(w, text) {
  await w.exec("document.getElementById('rule').value = arguments[0];", text);
  await w.click('#rule-apply');
}

// Records, after each progress event reaches the page, which rows are filled and whether the
// batch is still running; then presses Compress and waits until the call has settled.
async function compressAndWatch(w) {
  await w.exec(`
    window.__seen = [];
    const deliver = window.__zorvaDeliver;
    window.__zorvaDeliver = (name, payload) => {
      deliver(name, payload);
      if (name !== 'zorva://progress') return;
      const filled = [...document.querySelectorAll('#results tbody td:nth-child(5)')].map((c) => c.textContent !== 'Queued');
      window.__seen.push({ file: payload.file, filled, busy: document.getElementById('go').textContent === 'Compressing…' });
    };`);
  await w.click('#go');
  await w.waitFor("return document.getElementById('go').textContent === 'Compress'", { timeout: 120_000 });
  return w.exec('return window.__seen;');
}

test('a pasted rule fills the target and is saved as Custom', async () => {
  await choosePreset(window, 'nta-photo');
  await pasteRule(window, 'JPG, 20 to 50 KB');
  await window.waitFor("return !document.getElementById('rule-note').hidden");
  assert.deepEqual(await values(window, ['minkb', 'maxkb', 'width', 'height', 'fit', 'format', 'preset']),
    ['20', '50', '', '', 'within', 'jpeg', '']);
  assert.match(await window.text('#rule-note'), /^Target set from the form's rule\. Check the numbers below before you compress\./);
  assert.equal(await visible(window, 'preset-note'), false);
  assert.equal(settings(home).presetId, '');
});

test('a text with two sizes sets the rest of the target, and its note does not say the target was set', async () => {
  await pasteRule(window, 'JPG, 20 KB or 50 KB');
  await window.waitFor("return document.getElementById('rule-note').textContent.startsWith('That text gives more than one size')");
  assert.deepEqual(await values(window, ['minkb', 'maxkb', 'format']), ['', '', 'jpeg']);
  assert.equal(await window.text('#rule-note'),
    'That text gives more than one size, so Zorva did not pick one. Type the size limits yourself, and check the other boxes below before you compress.');
});

test('Enter in the rule box applies it, a rule the core refuses changes nothing, an empty box asks for one', async () => {
  await window.exec("document.getElementById('rule').value = '';");
  await window.click('#rule-apply');
  assert.equal(await window.text('#rule-note'), 'Paste the size rule from the form first, then click Use it.');
  assert.equal(await window.exec("return document.activeElement.id;"), 'rule');

  await window.type('#rule', 'PNG under 30 KB');
  await window.type('#rule', '\uE007');
  await window.waitFor("return document.getElementById('maxkb').value === '30'");
  assert.deepEqual(await values(window, ['minkb', 'format', 'rule']), ['', 'png', 'PNG under 30 KB']);
  // Shift with Enter only breaks the line.
  await window.exec("document.getElementById('rule').value = 'max 80 KB'; document.getElementById('rule').focus();");
  const shiftEnter = ['\uE008', '\uE007'].map((value) => ({ type: 'keyDown', value }));
  await window.command('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [...shiftEnter, ...shiftEnter.reverse().map((a) => ({ ...a, type: 'keyUp' }))] }],
  });
  assert.deepEqual(await values(window, ['rule', 'maxkb']), ['max 80 KB\n', '30']);

  await pasteRule(window, 'hello there');
  await window.waitFor("return document.getElementById('rule-note').textContent.startsWith('No size')");
  assert.deepEqual(await values(window, ['maxkb', 'format']), ['30', 'png']);
});

test('a notice of two uploads opens an upload set and leaves the target alone', async () => {
  await pasteRule(window, 'JPG, 20 to 50 KB');
  await window.waitFor("return document.getElementById('maxkb').value === '50'");
  await pasteRule(window, 'Photo: JPG, 20 to 50 KB\nSignature: 10 to 20 KB');
  await window.waitFor("return document.getElementById('rule-note').textContent.startsWith('That notice names 2 files')");
  assert.deepEqual(await values(window, ['minkb', 'maxkb']), ['20', '50']);
});

test('a size in centimetres waits for a DPI, then becomes pixels', async () => {
  await pasteRule(window, '3.5 x 4.5 cm, JPG under 50 KB');
  await window.waitFor("return !document.getElementById('dpi-row').hidden");
  assert.equal(await window.text('#dpi-apply'), 'Convert to pixels');
  assert.deepEqual(await values(window, ['width', 'height', 'dpi']), ['', '', '']);

  for (const wrong of ['0', '2401']) {
    await window.exec("document.getElementById('dpi').value = '';");
    await window.type('#dpi', wrong);
    await window.click('#dpi-apply');
    assert.equal(await window.text('#rule-note'), 'Type a DPI between 1 and 2,400.');
  }
  // The refused box says so, with the note as its description, until the note says something else.
  const marks = "const box = document.getElementById('dpi'); return [box.getAttribute('aria-invalid'), box.getAttribute('aria-describedby'), document.activeElement.id];";
  assert.deepEqual(await window.exec(marks), ['true', 'rule-note', 'dpi']);
  await window.exec("document.getElementById('dpi').value = '';");
  await window.type('#dpi', '299.6');
  await window.click('#dpi-apply');
  assert.deepEqual(await values(window, ['width', 'height', 'fit']), ['413', '531', 'exact']);
  assert.deepEqual((await window.exec(marks)).slice(0, 2), [null, null]);
  assert.equal(await window.text('#rule-note'),
    '3.5 × 4.5 cm at 300 DPI is 413 × 531 pixels. The boxes below hold the pixels, and each JPEG records 300 DPI.');
  assert.equal(await window.text('#dpi-apply'), 'Use this DPI');
  await window.click('#dpi-apply');
  assert.equal(await window.text('#rule-note'), '300 DPI goes into the header of each JPEG Zorva writes.');

  // A preset is a target of its own: the DPI goes, and the row with it.
  await choosePreset(window, 'square-400');
  assert.deepEqual(await values(window, ['dpi', 'width', 'height', 'fit', 'maxkb']), ['', '400', '400', 'exact', '100']);
  assert.equal(await visible(window, 'dpi-row'), false);
  assert.equal(await visible(window, 'rule-note'), false);
  assert.equal(settings(home).presetId, 'square-400');
});

test('convert-only dims the sizes and restores the preset when unticked', async () => {
  await choosePreset(window, 'nta-photo');
  await window.click('#convert-only');
  const off = await window.exec(`return [['sized', 'preset-row', 'rule-row'].map((id) => document.getElementById(id).dataset.off),
    ['minkb', 'maxkb', 'width', 'height', 'fit', 'signature', 'preset', 'rule', 'rule-apply', 'format', 'same-folder'].map((id) => document.getElementById(id).disabled)];`);
  assert.deepEqual(off, [['true', 'true', 'true'], [true, true, true, true, true, true, true, true, true, false, false]]);
  await window.exec("document.getElementById('maxkb').value = '999';");
  await window.click('#convert-only');
  assert.deepEqual(await values(window, ['minkb', 'maxkb']), ['10', '200']);
});

test('three images and a text file dropped, compressed: each row fills in order, outputs within the limits', async () => {
  // The preset chosen last left no pixels; the rule keeps it that way.
  await pasteRule(window, 'JPG, 20 to 50 KB');
  await window.waitFor("return document.getElementById('maxkb').value === '50'");
  assert.deepEqual(await values(window, ['minkb', 'width', 'height', 'fit', 'format']), ['20', '', '', 'within', 'jpeg']);
  await window.drop([...IMAGES, input('notes.txt')]);
  await window.waitFor("return document.querySelectorAll('#results tbody tr').length === 3");
  assert.equal(await visible(window, 'banner'), false);
  assert.equal(await window.text('#results-count'), '3 images in the list');

  const seen = await compressAndWatch(window);
  assert.deepEqual(seen, [
    { file: IMAGES[0], filled: [true, false, false], busy: true },
    { file: IMAGES[1], filled: [true, true, false], busy: true },
    { file: IMAGES[2], filled: [true, true, true], busy: true },
  ]);
  assert.equal(await window.text('#results-hint'), '3 of 3 done');
  const done = await rows(window);
  for (const [i, row] of done.entries()) {
    assert.equal(row.statusClass, 'ok', JSON.stringify(row));
    assert.match(row.status, /^Within range: \d+ KB \(limits 20 to 50 KB\)$/);
    assert.equal(row.output, IMAGES[i].replace(/\.(jpg|png)$/, '-zorva.jpg'));
    const bytes = statSync(row.output).size;
    assert.ok(bytes >= 20 * 1000 && bytes <= 50 * 1024, `${row.output}: ${bytes} bytes`);
    assert.match(row.in, /^[\d,]+ KB$/);
    assert.match(row.size, /^[\d,]+×[\d,]+$/);
  }
  await shootResults(window, join(SHOTS, 'batch-en.png'));

  await window.click('#results tbody tr:nth-child(2) .show button');
  await window.waitFor('return true');
  assert.deepEqual(window.dialogLog().filter((e) => e.revealed).map((e) => e.revealed), [done[1].output]);

  await window.click('#globe');
  await window.click('[data-choice="ar"]');
  await window.waitFor("return document.documentElement.dir === 'rtl'");
  await shootResults(window, join(SHOTS, 'batch-ar.png'));
  await window.click('#globe');
  await window.click('[data-choice="en"]');
  console.log(`screenshots in ${SHOTS}`);
});

test('a second press while busy sends nothing more', async () => {
  const calls = await window.exec(`
    const real = window.fetch;
    let batches = 0;
    window.fetch = (url, init) => { if (String(url).endsWith('/compress_batch')) batches += 1; return real(url, init); };
    const go = document.getElementById('go');
    go.click();
    go.click();
    go.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    // Marked unavailable, not disabled: a disabled button would drop the keyboard focus.
    const unavailable = go.getAttribute('aria-disabled');
    window.fetch = real;
    return { batches, unavailable };`);
  assert.deepEqual(calls, { batches: 1, unavailable: 'true' });
  await window.waitFor("return document.getElementById('go').textContent === 'Compress'", { timeout: 120_000 });
  // The second run wrote one more output per file, numbered, and no third.
  const written = readdirSync(join(work, 'in')).filter((name) => name.includes('-zorva'));
  assert.equal(written.length, 6, written.join(' '));
});

test('a batch the core refuses leaves every row queued and done at 0', async () => {
  // No box the page sends is refused by the core: its refusal is stood in for here.
  await window.exec(`
    const real = window.fetch;
    window.__realFetch = real;
    window.fetch = (url, init) => String(url).endsWith('/compress_batch')
      ? Promise.resolve(new Response('task 7 panicked', { status: 400 })) : real(url, init);`);
  await compressAndWatch(window);
  await window.exec('window.fetch = window.__realFetch;');
  assert.equal(await window.text('#banner'), 'The batch stopped: task 7 panicked');
  assert.deepEqual((await rows(window)).map((r) => [r.status, r.output]), [['Queued', null], ['Queued', null], ['Queued', null]]);
  assert.equal(await window.text('#results-hint'), '0 of 3 done');
  assert.equal(await window.exec("return document.getElementById('go').disabled;"), false);
});

test('files added while a batch runs: the rows and the count follow every event of the run', async () => {
  const many = join(work, 'many');
  mkdirSync(many);
  const run = Array.from({ length: 8 }, (_, i) => join(many, `photo-${i}.jpg`));
  for (const file of run) copyFileSync(join(PHOTOS, NAMES[0]), file);
  await window.click('#clear');
  await window.exec("const $ = (id) => document.getElementById(id); $('minkb').value = ''; $('maxkb').value = '30';");
  await window.drop(run);
  await window.waitFor("return document.querySelectorAll('#results tbody tr').length === 8");
  // The core's progress events and its answer are held back, so that a file comes in after the
  // third event, while the batch still runs, however fast the core is.
  await window.exec(`
    const deliver = window.__zorvaDeliver;
    const fetch = window.fetch;
    window.__held = [];
    window.__zorvaDeliver = (name, payload) => (name === 'zorva://progress' ? window.__held.push(payload) : deliver(name, payload));
    window.__pass = (n) => window.__held.splice(0, n).forEach((payload) => deliver('zorva://progress', payload));
    const gate = new Promise((open) => (window.__answer = open));
    window.fetch = async (url, init) => {
      const answer = await fetch(url, init);
      if (String(url).endsWith('/compress_batch')) await gate;
      return answer;
    };
    window.__restore = () => { window.__zorvaDeliver = deliver; window.fetch = fetch; };`);
  await window.click('#go');
  await window.waitFor('return window.__held.length === 8', { timeout: 60_000 });
  await window.exec('window.__pass(3);');
  // Dropped at the top of the page, away from the upload set opened above.
  await window.exec('window.scrollTo(0, 0);');
  await window.drop([input(NAMES[2])]);
  await window.waitFor("return document.querySelectorAll('#results tbody tr').length === 9");
  assert.equal(await window.text('#go'), 'Compressing…');
  await window.exec('window.__pass(5); window.__answer(); window.__restore();');
  await window.waitFor("return document.getElementById('go').textContent === 'Compress'");

  const shown = await rows(window);
  assert.equal(await window.text('#results-hint'), '8 of 9 done');
  assert.deepEqual(shown.slice(0, 8).map((row) => [row.statusClass, row.output]),
    run.map((file) => ['ok', file.replace(/\.jpg$/, '-zorva.jpg')]));
  for (const row of shown.slice(0, 8)) assert.ok(statSync(row.output).size <= 30 * 1000, row.output);
  assert.deepEqual([shown[8].file, shown[8].status], [input(NAMES[2]), 'Queued']);

  // Show on a row whose output is gone says so on that row, not in the banner at the top.
  rmSync(shown[3].output);
  await window.exec("document.querySelector('#results tbody tr:nth-child(4) .show button').scrollIntoView({ block: 'center', behavior: 'instant' });");
  await window.click('#results tbody tr:nth-child(4) .show button');
  await window.waitFor("return document.querySelector('#results tbody tr:nth-child(4) .show-failure') !== null");
  assert.equal(await window.text('#results tbody tr:nth-child(4) .show-failure'),
    `Could not open the folder: there is no file to show at ${shown[3].output}`);
  assert.equal(await visible(window, 'banner'), false);
  assert.equal(await window.exec("return document.querySelectorAll('#results .show-failure').length;"), 1);
  // The list as the tests below expect it.
  await window.click('#clear');
  await window.exec('window.scrollTo(0, 0);');
  await window.drop(IMAGES);
  await window.waitFor("return document.querySelectorAll('#results tbody tr').length === 3");
});

test('a preset is let go of when the format it names is changed', async () => {
  await choosePreset(window, 'nta-photo');
  assert.equal(settings(home).presetId, 'nta-photo');
  assert.equal(await visible(window, 'preset-note'), true);
  await window.exec("const f = document.getElementById('format'); f.value = 'png'; f.dispatchEvent(new Event('change'));");
  assert.deepEqual(await values(window, ['preset', 'format', 'minkb', 'maxkb']), ['', 'png', '10', '200']);
  assert.equal(await visible(window, 'preset-note'), false);
  assert.equal(settings(home).presetId, '');
  // The format a preset names itself keeps it.
  await choosePreset(window, 'under-50');
  await window.exec("const f = document.getElementById('format'); f.value = 'jpeg'; f.dispatchEvent(new Event('change'));");
  assert.deepEqual(await values(window, ['preset', 'format']), ['under-50', 'jpeg']);
});

test('a folder chosen in the picker receives the outputs, and the settings outlive the window', async () => {
  const out = join(work, 'chosen folder');
  mkdirSync(out);
  await window.exec("document.getElementById('maxkb').value = '50';");
  await window.click('#same-folder');
  assert.equal(await window.text('#outdir'), 'Choose folder…');
  assert.equal(settings(home).useSourceFolder, false);

  window.setDialogScript({ open: [out] });
  await window.click('#outdir');
  await window.waitFor("return document.getElementById('outdir').textContent === 'Change folder…'");
  assert.equal(await window.text('#outdir-path'), `\u200e${out}\u200e`);
  const picked = window.dialogLog().filter((e) => e.dialog === 'open').at(-1);
  assert.equal(picked.directory, true);

  await compressAndWatch(window);
  assert.deepEqual(readdirSync(out).sort(), IMAGES.map((p) => p.split('/').at(-1).replace(/\.(jpg|png)$/, '-zorva.jpg')).sort());

  await choosePreset(window, 'under-100');
  await window.close({ keepHome: true });
  window = await openReadyWindow({ home });
  await window.waitFor("return document.getElementById('outdir-path').textContent !== ''");
  assert.deepEqual(await values(window, ['preset', 'maxkb']), ['under-100', '100']);
  assert.equal(await window.exec("return document.getElementById('same-folder').checked;"), false);
  assert.equal(await window.text('#outdir-path'), `\u200e${out}\u200e`);
  assert.equal(await window.exec("return document.getElementById('presets-body').hidden;"), false);

  // Ticking the box again is kept too.
  await window.click('#same-folder');
  assert.equal(await visible(window, 'outdir'), false);
  assert.equal(settings(home).useSourceFolder, true);
});
