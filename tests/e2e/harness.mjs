// Drives the test window (zorva_e2e) through WebKitWebDriver: one driver and one window per
// call of openWindow, each with a temporary home of its own and an optional dialog script.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync, existsSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const BINARY = process.env.ZORVA_E2E_BINARY;
if (!BINARY) throw new Error('ZORVA_E2E_BINARY names the test window');

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

class WebDriverError extends Error {}

// A temporary home: the XDG folders the program keeps its files in.
export function makeHome() {
  const root = mkdtempSync(join(tmpdir(), 'zorva-e2e-'));
  const home = {
    root,
    config: join(root, 'config'),
    data: join(root, 'data'),
    cache: join(root, 'cache'),
    settingsFile: join(root, 'config', 'com.pellwickworks.zorva', 'settings.json'),
  };
  for (const folder of [home.config, home.data, home.cache]) mkdirSync(folder, { recursive: true });
  return home;
}

// The window's own processes, started by the driver; one that has ended counts as gone.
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

// A cache file written after the sweep leaves its folder not empty: the sweep runs again.
async function removeHome(root) {
  for (let attempt = 0; ; ++attempt) {
    try {
      rmSync(root, { recursive: true, force: true });
      return;
    } catch (error) {
      if (!['ENOTEMPTY', 'EBUSY'].includes(error.code) || attempt === 100) throw error;
      await sleep(100);
    }
  }
}

export class Window {
  constructor(driver, base, session, home, scriptPath) {
    this.driver = driver;
    this.base = base;
    this.session = session;
    this.home = home;
    this.scriptPath = scriptPath;
  }

  async command(method, path, body) {
    const response = await fetch(`${this.base}/session/${this.session}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(60_000),
    });
    const answer = await response.json();
    if (!response.ok) throw new WebDriverError(`${method} ${path}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }

  // Runs a function body in the page; a returned promise is awaited.
  exec(body, ...args) {
    return this.command('POST', '/execute/sync', { script: body, args });
  }

  // Waits until the function body returns a truthy value; gives that value.
  async waitFor(body, { timeout = 10_000, message = body } = {}, ...args) {
    const end = Date.now() + timeout;
    for (;;) {
      const value = await this.exec(body, ...args);
      if (value) return value;
      if (Date.now() > end) throw new Error(`timed out waiting for: ${message}`);
      await sleep(50);
    }
  }

  // Calls a command of the program the way the page does, and gives {ok, value} or {ok: false,
  // error}; bytes come back as {ok, bytes: [length, type]}.
  call(name, args = {}) {
    return this.exec(
      `const [name, args] = arguments;
       return fetch('ipc://localhost/' + encodeURIComponent(name), {
         method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify(args),
       }).then(async (r) => {
         if (!r.ok) return { ok: false, status: r.status, error: await r.text() };
         const type = r.headers.get('Content-Type');
         if (type.startsWith('application/json')) return { ok: true, value: await r.json() };
         return { ok: true, bytes: (await r.arrayBuffer()).byteLength, type };
       });`,
      name,
      args,
    );
  }

  async element(css) {
    const found = await this.command('POST', '/element', { using: 'css selector', value: css });
    return Object.values(found)[0];
  }

  async click(css) {
    await this.command('POST', `/element/${await this.element(css)}/click`, {});
  }

  async type(css, text) {
    await this.command('POST', `/element/${await this.element(css)}/value`, { text });
  }

  async keys(text) {
    const actions = [...text].flatMap((key) => [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }]);
    await this.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  text(css) {
    return this.exec('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', css);
  }

  async screenshot(file) {
    const png = await this.command('GET', '/screenshot');
    writeFileSync(file, Buffer.from(png, 'base64'));
  }

  // Replaces the answers that the window's dialogs will give.
  setDialogScript(script) {
    writeFileSync(this.scriptPath, JSON.stringify(script));
  }

  // Every dialog request, opened address and reveal so far, oldest first.
  dialogLog() {
    const log = `${this.scriptPath}.log`;
    if (!existsSync(log)) return [];
    return readFileSync(log, 'utf8').trim().split('\n').filter(Boolean).map((line) => JSON.parse(line));
  }

  // Files dropped on the window at (x, y) through the same road a desktop drop takes.
  drop(paths, x = 100, y = 100) {
    return this.call('e2e|drop', { paths, x, y });
  }

  // Ending the session asks the window to quit; a driver stopped before the window has quit can
  // leave it running (and holding the test runner's output open), so the window goes first.
  async close({ keepHome = false } = {}) {
    const processes = windowProcesses(this.driver);
    try {
      await this.command('DELETE', '');
    } catch {
      // the session reports the window gone as it closes it
    }
    for (let waited = 0; processes.some(running) && waited < 10_000; waited += 50) await sleep(50);
    for (const pid of processes.filter(running)) process.kill(pid, 'SIGTERM');
    this.driver.kill();
    await new Promise((resolve) => (this.driver.exitCode !== null ? resolve() : this.driver.once('exit', resolve)));
    if (!keepHome) await removeHome(this.home.root);
  }
}

// Starts a test window and waits until its page has loaded.
// options: home (from makeHome, to reuse one across windows), dialogs (the first dialog script),
// languages (the web view's preferred languages), settings (a settings.json text to start with).
export async function openWindow({ home = makeHome(), dialogs = {}, languages, settings } = {}) {
  if (settings !== undefined) {
    mkdirSync(join(home.config, 'com.pellwickworks.zorva'), { recursive: true });
    writeFileSync(home.settingsFile, settings);
  }
  const scriptPath = join(home.root, 'dialogs.json');
  writeFileSync(scriptPath, JSON.stringify(dialogs));
  const port = await freePort();
  const env = {
    ...process.env,
    XDG_CONFIG_HOME: home.config,
    XDG_DATA_HOME: home.data,
    XDG_CACHE_HOME: home.cache,
  };
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'inherit'] });
  const base = `http://127.0.0.1:${port}`;
  const args = ['--automation', `--dialog-script=${scriptPath}`];
  if (languages) args.push(`--languages=${languages.join(',')}`);
  let session;
  for (let attempt = 0; ; ++attempt) {
    try {
      const response = await fetch(`${base}/session`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({
          capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: BINARY, args } } },
        }),
        signal: AbortSignal.timeout(30_000),
      });
      const answer = await response.json();
      if (!response.ok) throw new WebDriverError(JSON.stringify(answer.value));
      session = answer.value.sessionId;
      break;
    } catch (error) {
      // The driver takes a moment to listen; anything else is a real failure.
      if (error?.cause?.code !== 'ECONNREFUSED' || attempt > 100) {
        driver.kill();
        throw error;
      }
      await sleep(50);
    }
  }
  const window = new Window(driver, base, session, home, scriptPath);
  await window.waitFor("return document.readyState === 'complete' && !!window.__zorvaDeliver");
  return window;
}
