// Windows for the main-road tests: opened once the page is ready for drops, closed with their
// temporary home removed even while the window's processes still write their caches.
import { execFileSync } from 'node:child_process';
import { readFileSync, rmSync } from 'node:fs';
import { makeHome, openWindow } from './harness.mjs';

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

// The window's own processes, started by the driver; a process that has ended counts as gone.
function windowProcesses(driver) {
  let lines;
  try {
    lines = execFileSync('ps', ['-o', 'pid=', '--ppid', String(driver.pid)], { encoding: 'utf8' });
  } catch {
    return []; // none left
  }
  return lines.split('\n').map(Number).filter((pid) => pid > 0);
}

function running(pid) {
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

// Ending the session asks the window to quit; a driver stopped before the window has quit can
// leave it running, holding the test runner's output open. So the window is let go first.
// A cache file written after the sweep of its home leaves a folder not empty: the sweep runs again.
export async function closeWindow(window, { keepHome = false } = {}) {
  if (!window) return;
  const processes = windowProcesses(window.driver);
  try {
    await window.command('DELETE', '');
  } catch {
    // the session reports the window gone as it closes it
  }
  for (let waited = 0; processes.some(running) && waited < 10_000; waited += 50) await sleep(50);
  for (const pid of processes.filter(running)) process.kill(pid, 'SIGTERM');
  await window.close({ keepHome: true });
  if (keepHome) return;
  for (let attempt = 0; ; ++attempt) {
    try {
      rmSync(window.home.root, { recursive: true, force: true });
      return;
    } catch (error) {
      if (!['ENOTEMPTY', 'EBUSY'].includes(error.code) || attempt === 100) throw error;
      await sleep(100);
    }
  }
}

// A screenshot shows the last frame the window painted: let the page draw first.
export async function screenshotNow(window, file) {
  await window.exec('return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100))));');
  await window.screenshot(file);
}

export { makeHome };
