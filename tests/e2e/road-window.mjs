// Windows for the main-road tests: opened once the page is ready for drops; screenshots of what
// the page shows now.
import { openWindow } from './harness.mjs';

const PROBE = '/zorva-e2e-probe/not-an-image.txt';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The page subscribes to drags last in its start-up; a drop before that reaches nobody. A dropped
// file that is no image shows the "nothing added" banner once the page listens.
export async function openReadyWindow(options = {}) {
  const window = await openWindow(options);
  for (let attempt = 0; ; ++attempt) {
    await window.drop([PROBE]);
    if (await window.exec("return !document.getElementById('banner').hidden;")) return window;
    if (attempt === 200) throw new Error('the page never took a drop');
    await sleep(50);
  }
}

// A screenshot shows the last frame the window painted: let the page draw first.
export async function screenshotNow(window, file) {
  await window.exec('return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100))));');
  await window.screenshot(file);
}


// Presses Compress and waits until the batch call it makes has settled; gives the page's
// compress_batch calls so far.
export async function compressAndSettle(w) {
  const before = (await w.calls()).filter((c) => c.name === 'compress_batch').length;
  await w.click('#go');
  await w.waitFor(
    "return window.__e2eCalls.filter((c) => c.name === 'compress_batch' && c.settled).length === arguments[0];",
    { timeout: 30_000, message: 'the batch to end' },
    before + 1,
  );
  return (await w.calls()).filter((c) => c.name === 'compress_batch');
}
