// The crop, compare and signature dialogs in the real window: pictures drawn by the core, the crop
// frame moved by pointer and keys, the crop reaching the written file, the signature check at
// Compress, and the dialogs' ways out when a picture cannot be shown.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeHome, PHOTOS } from './harness.mjs';
import { compressAndSettle, openReadyWindow, screenshotNow } from './road-window.mjs';

const SHOTS = process.env.ZORVA_SCREENSHOTS ?? mkdtempSync(join(tmpdir(), 'zorva-dialog-shots-'));

let work;
let window;
const input = (name) => join(work, 'in', name);
// 1632 × 1224: a 4:3 landscape photo.
const PHOTO = 'landscape_2mp_1632x1224.jpg';

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'zorva-dialogs-'));
  mkdirSync(join(work, 'in'));
  mkdirSync(join(work, 'out'));
  copyFileSync(join(PHOTOS, PHOTO), input(PHOTO));
  writeFileSync(input('broken.jpg'), 'this is no picture');
  window = await openReadyWindow({ home: makeHome() });
});
after(async () => {
  await window?.close();
  rmSync(work, { recursive: true, force: true });
});

async function setTarget(w, { width, height, fit, format }) {
  await w.exec(
    `const [width, height, fit, format] = arguments;
     const set = (id, value, type) => { const e = document.getElementById(id); e.value = value; e.dispatchEvent(new Event(type)); };
     set('width', width, 'input'); set('height', height, 'input'); set('fit', fit, 'change'); set('format', format, 'change');`,
    String(width),
    String(height),
    fit,
    format,
  );
}

const dialogOpen = (w, id) => w.exec('return document.getElementById(arguments[0]).open;', id);
const frameText = (w) => w.exec("return document.getElementById('crop-frame').getAttribute('aria-valuetext');");
const cropButton = (file) => `.crop-btn[data-file="${file}"]`;

// Opens the crop dialog of a listed file and waits until the frame is on the picture.
async function openCropOn(w, file) {
  await w.click(cropButton(file));
  await w.waitFor("return !document.getElementById('crop-frame').hidden;", { timeout: 20_000, message: 'the crop frame' });
  return w.exec(`const img = document.getElementById('crop-img'), frame = document.getElementById('crop-frame');
    return { W: img.clientWidth, H: img.clientHeight, fw: frame.offsetWidth, fh: frame.offsetHeight,
      focused: document.activeElement === frame };`);
}

// Compress, then the batch call's arguments and the rows' output paths once it has settled.
async function compressOnce(w) {
  const calls = await compressAndSettle(w);
  const outputs = await w.exec("return [...document.querySelectorAll('#results tbody tr')].map((r) => r.cells[5].querySelector('button')?.title ?? null);");
  return { args: calls.at(-1).args.args, outputs };
}

// The centre of an element in viewport pixels, for pointer actions.
function centreOf(w, css) {
  return w.exec(`const box = document.querySelector(arguments[0]).getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2), viewportWidth: innerWidth };`, css);
}

// Root-mean-square difference of two pictures of the same size, 0 to 1.
function difference(a, b) {
  try {
    execFileSync('compare', ['-metric', 'RMSE', a, b, 'null:'], { stdio: ['ignore', 'ignore', 'pipe'] });
    return 0;
  } catch (error) {
    const match = /\(([\d.e-]+)\)/.exec(String(error.stderr));
    if (!match) throw error;
    return Number(match[1]);
  }
}

test('the crop frame: dragged past an edge, kept by Use, Cancel keeps it, Centre then Use centres it; the output shows the crop', async () => {
  const w = window;
  await w.exec("document.getElementById('same-folder').checked = true; document.getElementById('same-folder').dispatchEvent(new Event('change'));");
  await w.drop([input(PHOTO)]);
  await setTarget(w, { width: 300, height: 300, fit: 'exact', format: 'png' });
  assert.equal(await w.text(cropButton(input(PHOTO))), 'Place crop');

  const shown = await openCropOn(w, input(PHOTO));
  assert.equal(await w.text('#crop-title'), `Place the 300 × 300 frame on ${PHOTO}`);
  assert.ok(shown.focused, 'the frame takes the focus');
  // A square frame on a landscape photo is as high as the shown photo and as wide as it is high.
  assert.ok(Math.abs(shown.fh - shown.H) <= 1 && Math.abs(shown.fw - shown.H) <= 1, JSON.stringify(shown));
  assert.equal(await frameText(w), '50%, 50%');
  await screenshotNow(w, join(SHOTS, 'dialog-crop-en.png'));

  // A drag past the picture's right edge (as far as the window goes) and down stops at the right edge; the height cannot change.
  const frame = await centreOf(w, '#crop-frame');
  await w.command('POST', '/actions', {
    actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
      { type: 'pointerMove', origin: 'viewport', x: frame.x, y: frame.y },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerMove', origin: 'pointer', x: 150, y: 40, duration: 100 },
      { type: 'pointerMove', origin: 'viewport', x: frame.viewportWidth - 1, y: frame.y + 200, duration: 100 },
      { type: 'pointerUp', button: 0 },
    ] }],
  });
  const right = Math.round(((shown.W - shown.fw / 2) / shown.W) * 100);
  assert.equal(await frameText(w), `${right}%, 50%`);
  // Arrow keys from the edge: left moves 4 pixels, right stays clamped.
  await w.keys('\uE012');
  const afterLeft = await frameText(w);
  await w.keys('\uE014');
  assert.equal(await frameText(w), `${right}%, 50%`);
  assert.notEqual(afterLeft, `${right}%, 50%`);
  await w.click('#crop-use');
  assert.equal(await dialogOpen(w, 'crop-dialog'), false);
  assert.equal(await w.exec('return document.activeElement?.matches(arguments[0]);', cropButton(input(PHOTO))), true, 'focus back on the crop button');
  assert.equal(await w.text(cropButton(input(PHOTO))), 'Crop placed');

  const first = await compressOnce(w);
  const placed = first.args.focus[input(PHOTO)];
  assert.ok(Math.abs(placed.x - (shown.W - shown.fw / 2) / shown.W) < 0.01 && placed.y === 0.5, JSON.stringify(placed));
  // The photo brought to 400 × 300 keeps its right 300 columns; the centre crop is the other candidate.
  const output = first.outputs[0];
  assert.ok(output?.endsWith('.png'), String(output));
  const atRight = join(work, 'out', 'right.png');
  const atCentre = join(work, 'out', 'centre.png');
  execFileSync('convert', [input(PHOTO), '-filter', 'Lanczos', '-resize', '400x300!', '-crop', '300x300+100+0', '+repage', atRight]);
  execFileSync('convert', [input(PHOTO), '-filter', 'Lanczos', '-resize', '400x300!', '-crop', '300x300+50+0', '+repage', atCentre]);
  const toRight = difference(output, atRight);
  const toCentre = difference(output, atCentre);
  assert.ok(toRight < 0.02 && toRight * 4 < toCentre, `right ${toRight}, centre ${toCentre}`);

  // Opening again starts at the placed crop; Centre then Cancel keeps it.
  await openCropOn(w, input(PHOTO));
  assert.equal(await frameText(w), `${right}%, 50%`);
  await w.click('#crop-centre');
  assert.equal(await frameText(w), '50%, 50%');
  assert.equal(await dialogOpen(w, 'crop-dialog'), true);
  await w.click('#crop-cancel');
  assert.equal(await dialogOpen(w, 'crop-dialog'), false);
  assert.deepEqual((await compressOnce(w)).args.focus[input(PHOTO)], placed);

  // A click near the top-left corner puts the frame into it, clamped; Centre then Use answers the centre.
  await openCropOn(w, input(PHOTO));
  const img = await centreOf(w, '#crop-img');
  await w.command('POST', '/actions', {
    actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
      { type: 'pointerMove', origin: 'viewport', x: img.x - Math.floor(shown.W / 2) + 3, y: img.y - Math.floor(shown.H / 2) + 3 },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerUp', button: 0 },
    ] }],
  });
  assert.equal(await frameText(w), `${Math.round((shown.fw / 2 / shown.W) * 100)}%, 50%`);
  await w.click('#crop-centre');
  await w.click('#crop-use');
  const centred = await compressOnce(w);
  assert.deepEqual(centred.args.focus[input(PHOTO)], { x: 0.5, y: 0.5 });

  // Compare: the core's side-by-side picture, two 440-pixel columns 8 pixels apart.
  await w.click('#results tbody tr .compare-btn');
  const compared = await w.waitFor(
    "const img = document.getElementById('compare-img'); return !img.hidden && img.naturalWidth ? { width: img.naturalWidth, alt: img.alt, src: img.src } : null;",
    { timeout: 20_000, message: 'the comparison' },
  );
  assert.equal(compared.width, 888);
  assert.ok(compared.src.startsWith('blob:'));
  const latest = centred.outputs[0];
  assert.equal(compared.alt, `The original and ${latest.split('/').at(-1)} side by side`);
  assert.equal(await w.text('#compare-hint'), 'Left: the original, brought to 300 × 300 the way Zorva made the file. Right: the file Zorva wrote. Below: the middle of each at real size, not enlarged.');
  const call = (await w.calls()).findLast((c) => c.name === 'compare_image');
  assert.deepEqual(call.args, { input: input(PHOTO), output: latest, focus: { x: 0.5, y: 0.5 } });
  await screenshotNow(w, join(SHOTS, 'dialog-compare-en.png'));
  await w.keys('\uE00C');
  assert.equal(await dialogOpen(w, 'compare-dialog'), false);
  assert.equal(await w.exec("return document.getElementById('compare-img').hasAttribute('src');"), false, 'the picture is released');
});

test('the signature dialog: nothing with an empty list, at Compress declined unticks the box and runs nothing, accepted runs', async () => {
  const w = window;
  await w.click('#clear');
  await w.click('#signature');
  assert.equal(await dialogOpen(w, 'signature-dialog'), false);
  await w.drop([input(PHOTO)]);
  await setTarget(w, { width: '', height: '', fit: 'within', format: 'jpeg' });
  const batches = async () => (await w.calls()).filter((c) => c.name === 'compress_batch').length;
  const ran = await batches();

  await w.click('#go');
  await w.waitFor("return !document.getElementById('signature-img').hidden;", { timeout: 20_000, message: 'the clean-up' });
  assert.equal(await w.text('#signature-title'), `Clean up ${PHOTO}`);
  assert.equal(await w.exec("return document.activeElement?.id;"), 'signature-use');
  await screenshotNow(w, join(SHOTS, 'dialog-signature-en.png'));
  await w.click('#signature-cancel');
  assert.equal(await dialogOpen(w, 'signature-dialog'), false);
  assert.equal(await w.exec("return document.getElementById('signature').checked;"), false);
  assert.equal(await batches(), ran);

  await w.click('#signature');
  await w.waitFor("return !document.getElementById('signature-img').hidden;", { timeout: 20_000, message: 'the clean-up' });
  await w.click('#signature-use');
  assert.equal(await w.exec("return document.getElementById('signature').checked;"), true);
  // Accepted once, Compress runs at once with the clean-up.
  const { args } = await compressOnce(w);
  assert.equal(args.options.signature, true);
  assert.equal(await dialogOpen(w, 'signature-dialog'), false);
  await w.click('#signature');

  // A PDF cannot be compared: its row offers Show alone.
  await setTarget(w, { width: '', height: '', fit: 'within', format: 'pdf' });
  const pdf = await compressOnce(w);
  assert.ok(pdf.outputs[0]?.endsWith('.pdf'), String(pdf.outputs[0]));
  assert.deepEqual(await w.exec("return [...document.querySelectorAll('#results tbody tr')[0].cells[5].children].map((b) => b.textContent);"), ['Show']);
  await w.click('#clear');
});

test('a picture that cannot be decoded shows the failure and closes cleanly', async () => {
  const w = window;
  await w.drop([input('broken.jpg')]);
  await setTarget(w, { width: 300, height: 300, fit: 'exact', format: 'jpeg' });
  await w.click(cropButton(input('broken.jpg')));
  await w.waitFor("return document.getElementById('crop-note').textContent.startsWith('This picture could not be shown: ');", { timeout: 20_000, message: 'the failure' });
  assert.equal(await w.exec("return document.getElementById('crop-frame').hidden;"), true);
  await w.click('#crop-centre');
  assert.equal(await dialogOpen(w, 'crop-dialog'), true);
  await w.click('#crop-use');
  assert.equal(await dialogOpen(w, 'crop-dialog'), false);
  assert.equal(await w.text(cropButton(input('broken.jpg'))), 'Place crop');
  await w.click('#clear');
});
