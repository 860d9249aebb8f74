// The batch road timed twice in one run: 50 twelve-megapixel photos compressed to at most 200 KB
// through the test bridge (the core alone), then the same files and options driven from the page
// in the test window (press Compress, wait for the last row). While the page's batch runs it also
// measures how the page answers: the longest stall of its main thread, and a click on a control
// that works during a batch, from the input event to the end of its handler and to the next frame.
// Started by run.sh, which gives it a display.
import { spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { openReadyWindow } from '../../tests/e2e/road-window.mjs';

const [bridgePath, photosDir, count = 50, rounds = 5] = process.argv.slice(2);
const PHOTO = 'phone_12mp_4000x3000.jpg';
const OPTIONS = { maxKb: 200, minKb: null, width: null, height: null, fit: 'within', format: 'jpeg', convertOnly: false, dpi: null, signature: false };

const work = mkdtempSync(join(tmpdir(), 'zorva-page-batch-'));
const files = [];
for (let i = 0; i < Number(count); ++i) {
  const copy = join(work, `photo-${String(i).padStart(2, '0')}.jpg`);
  copyFileSync(join(photosDir, PHOTO), copy);
  files.push(copy);
}

function freshFolder(name) {
  const folder = join(work, name);
  mkdirSync(folder);
  return folder;
}

// The core alone: the time from handing the call to the bridge until its answer.
async function bridgeRun(outDir) {
  const home = freshFolder(`bridge-home-${outDir.split('-').at(-1)}`);
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, 'config'), XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache') };
  const bridge = spawn(bridgePath, [], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: bridge.stdout });
  const answers = new Map();
  let events = 0;
  lines.on('line', (line) => {
    const message = JSON.parse(line);
    if (message.event === 'zorva://progress') events += 1;
    else if (message.id !== undefined) answers.get(message.id)?.(message);
  });
  const call = (id, cmd, args) => new Promise((resolve) => {
    answers.set(id, resolve);
    bridge.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
  });
  await call('ready', 'list_presets', {}); // started up and answering
  const start = performance.now();
  const answer = await call('batch', 'compress_batch', { args: { files, outDir, options: OPTIONS, focus: {} } });
  const seconds = (performance.now() - start) / 1000;
  bridge.stdin.end();
  await new Promise((resolve) => bridge.once('exit', resolve));
  if (!answer.json || events !== files.length || answer.json.some((item) => item.error)) throw new Error(`bridge batch failed: ${JSON.stringify(answer).slice(0, 300)}`);
  return seconds;
}

async function pageRun(outDir) {
  const window = await openReadyWindow({ dialogs: { open: [outDir] } });
  try {
    await window.exec(`
      const set = (id, value) => { document.getElementById(id).value = value; };
      set('minkb', ''); set('maxkb', '200'); set('width', ''); set('height', ''); set('fit', 'within'); set('format', 'jpeg');`);
    await window.click('#same-folder');
    await window.click('#outdir');
    await window.waitFor("return document.getElementById('outdir').textContent === 'Change folder…'");
    await window.drop(files);
    await window.waitFor(`return document.querySelectorAll('#results tbody tr').length === ${files.length}`);

    // Times in the page's clock: the press of Compress, each row filled, the longest gap between
    // timer ticks, and the probe click.
    await window.exec(`
      const m = window.__bench = { filled: 0, last: 0, press: 0, gap: 0, click: null };
      document.getElementById('go').addEventListener('click', (e) => { m.press = e.timeStamp; }, { capture: true, once: true });
      const deliver = window.__zorvaDeliver;
      window.__zorvaDeliver = (name, payload) => {
        deliver(name, payload);
        if (name === 'zorva://progress') { m.filled += 1; m.last = performance.now(); }
      };
      let tick = performance.now();
      m.timer = setInterval(() => { const now = performance.now(); m.gap = Math.max(m.gap, now - tick); tick = now; }, 10);
      // The language button keeps its click to itself: catch the click on its way down, and the
      // menu's change once its handler has run.
      let pressed = 0;
      window.addEventListener('click', (e) => { if (e.target.closest('#globe')) pressed = e.timeStamp; }, { capture: true });
      new MutationObserver(() => {
        if (!pressed || m.click) return;
        const handled = performance.now();
        requestAnimationFrame(() => { m.click = { handled: handled - pressed, painted: performance.now() - pressed, menuShown: !document.getElementById('globe-menu').hidden }; });
      }).observe(document.getElementById('globe-menu'), { attributes: true, attributeFilter: ['hidden'] });`);
    await window.click('#go');
    await window.waitFor(`return window.__bench.filled >= ${Math.ceil(files.length / 2)}`, { timeout: 600_000 });
    const clearEnabled = await window.exec("return !document.getElementById('clear').disabled;");
    await window.click('#globe');
    await window.waitFor('return window.__bench.click !== null');
    await window.waitFor(`return window.__bench.filled === ${files.length} && document.getElementById('go').textContent === 'Compress'`, { timeout: 600_000 });
    const m = await window.exec('clearInterval(window.__bench.timer); return window.__bench;');
    const written = readdirSync(outDir).length;
    if (written !== files.length) throw new Error(`the page's batch wrote ${written} files`);
    return { seconds: (m.last - m.press) / 1000, gap: m.gap, click: m.click, clearEnabled };
  } finally {
    await window.close();
  }
}

const format = (value, digits = 1) => value.toFixed(digits);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
// Other work on the machine moves single runs by several per cent either way: the rounds
// alternate, and the summary gives the medians and the fastest runs (the least disturbed).
const times = { core: [], page: [] };
try {
  for (let round = 1; round <= Number(rounds); ++round) {
    const core = await bridgeRun(freshFolder(`out-bridge-${round}`));
    const page = await pageRun(freshFolder(`out-page-${round}`));
    times.core.push(core);
    times.page.push(page.seconds);
    console.log(`round ${round}: ${files.length} files, bridge ${format(core, 2)} s, page ${format(page.seconds, 2)} s, ` +
      `page/bridge ${format((page.seconds / core - 1) * 100)} %; during the page's batch: longest main-thread stall ` +
      `${format(page.gap)} ms, click on the language button handled in ${format(page.click.handled)} ms, ` +
      `drawn in ${format(page.click.painted)} ms (menu shown: ${page.click.menuShown}); Clear list enabled while busy: ${page.clearEnabled}`);
  }
  for (const [label, pick] of [['median', median], ['fastest', (values) => Math.min(...values)]]) {
    const [core, page] = [pick(times.core), pick(times.page)];
    console.log(`${label} of ${times.core.length}: bridge ${format(core, 2)} s, page ${format(page, 2)} s, page/bridge ${format((page / core - 1) * 100)} %`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
