// The window's web process at work, for one build of the test window (ZORVA_E2E_BINARY): its
// resident memory idle, after a folder check of 5,000 small files and after a batch of photos,
// and the page's frame times while its 5,000-row table scrolls and while the crop frame is dragged
// over a 12 MP photo; at the end, the memory with the folder's table taken out of the layout, which
// is what that table costs while it is shown. Started by run.sh, which gives it a display.
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { openReadyWindow } from '../../tests/e2e/road-window.mjs';

const [photosDir, fixtures, count = 200] = process.argv.slice(2);
const PHOTO = join(photosDir, 'phone_12mp_4000x3000.jpg');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The resident MiB of the web process among the descendants of pid.
function webProcessRss(pid) {
  const children = (p) => {
    try {
      return readFileSync(`/proc/${p}/task/${p}/children`, 'utf8').split(' ').filter(Boolean);
    } catch {
      return [];
    }
  };
  for (let todo = children(pid); todo.length > 0; ) {
    const next = [];
    for (const child of todo) {
      try {
        if (readFileSync(`/proc/${child}/cmdline`, 'utf8').includes('WebKitWebProcess')) {
          return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${child}/status`, 'utf8'))[1]) / 1024;
        }
      } catch {}
      next.push(...children(child));
    }
    todo = next;
  }
  return NaN;
}

// Frame times (ms between animation frames) while the page scrolls the folder table 60 px a frame.
const scrollFrames = `const [frames] = arguments;
  const scroller = document.scrollingElement;
  scroller.scrollTop = document.getElementById('folder-table').getBoundingClientRect().top + scroller.scrollTop;
  return new Promise((done) => {
    const deltas = [];
    let last = null;
    const start = performance.now();
    const step = (t) => {
      if (last !== null) deltas.push(t - last);
      last = t;
      scroller.scrollTop += 60;
      // bounded in time too, so that a page that paints very slowly still gives its figures
      if (deltas.length < frames && t - start < 20000) requestAnimationFrame(step); else done(deltas);
    };
    requestAnimationFrame(step);
  });`;

function summary(deltas) {
  const sorted = [...deltas].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `${sorted.length} frames: median ${at(0.5).toFixed(1)} ms, 95th ${at(0.95).toFixed(1)} ms, longest ${sorted.at(-1).toFixed(1)} ms, over 50 ms: ${sorted.filter((d) => d > 50).length}`;
}

const work = mkdtempSync(join(tmpdir(), 'zorva-window-bench-'));
const many = join(work, 'many');
mkdirSync(many);
for (let i = 0; i < 5000; ++i) copyFileSync(join(fixtures, 'grey.jpg'), join(many, `${String(i).padStart(4, '0')}.jpg`));
const photos = join(work, 'photos');
mkdirSync(photos);
const files = [];
for (let i = 0; i < Number(count); ++i) {
  const copy = join(photos, `${String(i).padStart(3, '0')}.jpg`);
  copyFileSync(PHOTO, copy);
  files.push(copy);
}
const out = join(work, 'out');
mkdirSync(out);

const window = await openReadyWindow({ dialogs: { open: [many] } });
const pid = window.driver.pid;
try {
  console.log(`machine load (1-minute average) at the start: ${loadavg()[0].toFixed(1)}`);
  await sleep(8000);
  const idle = webProcessRss(pid);
  console.log(`web process idle: ${idle.toFixed(0)} MiB`);

  await window.click('#check-folder');
  await window.waitFor("return document.querySelectorAll('#folder-rows tr').length >= 5000", { timeout: 600_000, message: 'the 5,000 rows' });
  console.log(`web process with the 5,000-row table: ${webProcessRss(pid).toFixed(0)} MiB`);
  console.log(`scrolling the table: ${summary(await window.exec(scrollFrames, 120))}`);

  // The crop frame over a 12 MP photo, dragged by the pointer through WebDriver's actions.
  await window.exec("document.getElementById('rule').value = 'Photo: 300x300 px JPG\\nSignature: 200x80 px JPG';");
  await window.click('#rule-apply');
  await window.waitFor("return document.querySelectorAll('#set-slots > li').length === 2");
  const point = await window.exec(`const slot = document.querySelector('.slot[data-slot="0"]');
    slot.scrollIntoView({ block: 'center', behavior: 'instant' });
    const box = slot.getBoundingClientRect();
    return { x: Math.round((box.left + 20) * devicePixelRatio), y: Math.round((box.top + 20) * devicePixelRatio) };`);
  await window.drop([PHOTO], point.x, point.y);
  await window.waitFor("return !document.querySelector('.slot[data-slot=\"0\"] .crop-btn').hidden", { timeout: 60_000 });
  await window.click('.slot[data-slot="0"] .crop-btn');
  await window.waitFor("return !document.getElementById('crop-frame').hidden && document.getElementById('crop-img').complete", { timeout: 60_000, message: 'the crop frame' });
  await window.exec(`const m = window.__frames = { deltas: [], last: null, on: true };
    const step = (t) => { if (m.last !== null) m.deltas.push(t - m.last); m.last = t; if (m.on) requestAnimationFrame(step); };
    requestAnimationFrame(step);`);
  const frame = { 'element-6066-11e4-a52e-4f735466cecf': await window.element('#crop-frame') };
  const moves = [];
  for (let i = 0; i < 120; ++i) moves.push({ type: 'pointerMove', duration: 16, origin: frame, x: Math.round(40 * Math.sin(i / 10)), y: Math.round(30 * Math.cos(i / 10)) });
  await window.command('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
    actions: [{ type: 'pointerMove', duration: 0, origin: frame, x: 0, y: 0 }, { type: 'pointerDown', button: 0 }, ...moves, { type: 'pointerUp', button: 0 }] }] });
  console.log(`dragging the crop frame: ${summary(await window.exec('window.__frames.on = false; return window.__frames.deltas;'))}`);
  await window.click('#crop-cancel');
  await window.click('#set-close');
  await sleep(3000);
  console.log(`web process after the folder check and the crop: ${webProcessRss(pid).toFixed(0)} MiB`);

  // A batch of photos from the page, then the window left idle again.
  await window.exec("const set = (id, value) => { document.getElementById(id).value = value; }; set('minkb', ''); set('maxkb', '200'); set('width', ''); set('height', ''); set('fit', 'within'); set('format', 'jpeg');");
  window.setDialogScript({ open: [out] });
  await window.click('#same-folder');
  await window.click('#outdir');
  await window.waitFor("return document.getElementById('outdir').textContent === 'Change folder…'");
  await window.drop(files);
  await window.waitFor(`return document.querySelectorAll('#results tbody tr').length === ${files.length}`, { timeout: 60_000 });
  await window.click('#go');
  for (;;) {
    if (readdirSync(out).length === files.length && (await window.exec("return document.getElementById('go').textContent === 'Compress';"))) break;
    await sleep(500);
  }
  await sleep(5000);
  const after = webProcessRss(pid);
  console.log(`web process after a batch of ${files.length} photos: ${after.toFixed(0)} MiB (${((after / idle - 1) * 100).toFixed(0)} % over idle)`);

  // The folder's table stays on the page; laid out, its 40,000 cells are most of what is left.
  await window.exec("document.getElementById('folder-section').hidden = true;");
  await sleep(5000);
  const unlaid = webProcessRss(pid);
  console.log(`the same with the folder's table not laid out: ${unlaid.toFixed(0)} MiB (${((unlaid / idle - 1) * 100).toFixed(0)} % over idle)`);
  console.log(`machine load (1-minute average) at the end: ${loadavg()[0].toFixed(1)}`);
} finally {
  await window.close();
  rmSync(work, { recursive: true, force: true });
}
