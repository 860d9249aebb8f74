// Drives the test window (zorva_e2e) through WebKitWebDriver: one driver and one window per
// call of openWindow, each with a temporary home of its own and an optional dialog script.
import { spawn } from 'node:child_process';
import { copyFileSync, mkdtempSync, mkdirSync, readFileSync, writeFileSync, existsSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

// The product's version, identifier and image extensions, as the build reads them.
export const product = JSON.parse(readFileSync(new URL('../../product.json', import.meta.url), 'utf8'));

// The real photographs committed with the tests (tests/fixtures/photos; SOURCES.md there names them).
export const PHOTOS = fileURLToPath(new URL('../fixtures/photos', import.meta.url));
const FIXTURES = fileURLToPath(new URL('../fixtures/images', import.meta.url));

// A folder of forms under `work` for the folder check: a small picture, a real photograph and a
// damaged file. Returns the folder; a test adds its own files to it.
export function formsFolder(work) {
  const folder = join(work, 'forms');
  mkdirSync(folder);
  copyFileSync(join(FIXTURES, 'grey.jpg'), join(folder, 'a.jpg'));
  copyFileSync(join(PHOTOS, 'landscape_2mp_1632x1224.jpg'), join(folder, 'b-web.jpg'));
  copyFileSync(join(FIXTURES, 'damaged.jpg'), join(folder, 'c-damaged.jpg'));
  return folder;
}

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
    settingsFile: join(root, 'config', product.identifier, 'settings.json'),
  };
  for (const folder of [home.config, home.data, home.cache]) mkdirSync(folder, { recursive: true });
  return home;
}

// Ends a process and waits until it has ended. One whose parent is gone may stay a zombie, which
// counts as ended.
async function endProcess(pid) {
  const stat = `/proc/${pid}/stat`;
  const running = () => {
    try {
      return !/^\d+ \(.*\) Z/.test(readFileSync(stat, 'utf8'));
    } catch {
      return false;
    }
  };
  for (let waited = 0; running(); waited += 50) {
    if (waited === 0 || waited === 5_000) {
      try {
        process.kill(pid, waited ? 'SIGKILL' : 'SIGTERM');
      } catch {
        // it has just ended
      }
    }
    await sleep(50);
  }
}

// The window's web processes may still be writing their caches for a moment after the session
// ends, so a removal that meets a new file starts over.
async function removeHome(home) {
  for (let attempt = 1; ; ++attempt) {
    try {
      rmSync(home.root, { recursive: true, force: true });
      return;
    } catch (error) {
      if (attempt === 50) throw error;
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

  // WebDriver clicks at the element's centre as it was measured: while rows are still being
  // added above it, that point can belong to something else. Wait until it holds still.
  async click(css) {
    await this.waitFor(
      `const rect = () => JSON.stringify(document.querySelector(arguments[0])?.getBoundingClientRect());
       const before = rect();
       return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() =>
         resolve(before !== undefined && before === rect()))));`,
      { message: `${css} to hold still` },
      css,
    );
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
    // Two frames, so that the picture shows the page as it is now rather than its last painting.
    await this.exec('return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));');
    const png = await this.command('GET', '/screenshot');
    writeFileSync(file, Buffer.from(png, 'base64'));
  }

  // Replaces the answers that the window's dialogs will give.
  setDialogScript(script) {
    writeFileSync(this.scriptPath, JSON.stringify(script));
  }

  // What the window has written to its standard error so far.
  stderr() {
    return this.driver.errorText;
  }

  // Every dialog request, opened address and reveal so far, oldest first.
  dialogLog() {
    const log = `${this.scriptPath}.log`;
    if (!existsSync(log)) return [];
    return readFileSync(log, 'utf8').trim().split('\n').filter(Boolean).map((line) => JSON.parse(line));
  }

  // Drag events ({type: enter|over|drop|leave, paths, x, y}) delivered through the same road a
  // desktop drag takes, in order.
  drag(...events) {
    return this.call('e2e|drag', { events });
  }

  // Files dropped on the window at (x, y): a drag that enters, moves and drops.
  drop(paths, x = 100, y = 100) {
    return this.drag({ type: 'enter', paths, x, y }, { type: 'over', x, y }, { type: 'drop', paths, x, y });
  }

  // Waits until the page's start-up has run its last step: the subscription to drag events.
  waitForStartUp() {
    return this.waitFor(
      "return window.__e2eCalls.some((c) => c.args?.event === 'zorva://drag-drop' && c.settled);",
      { message: 'the page to finish its start-up' },
    );
  }

  // Every command the page has called since it loaded, oldest first: {name, args, started,
  // settled}, where started and settled are steps of one counter shared by all calls.
  calls() {
    return this.exec('return window.__e2eCalls;');
  }

  async close({ keepHome = false } = {}) {
    if (this.closed) return;
    this.closed = true;
    try {
      await this.command('DELETE', '');
    } catch {
      // the window may already be gone
    }
    this.driver.kill();
    await new Promise((resolve) => (this.driver.exitCode !== null ? resolve() : this.driver.once('exit', resolve)));
    const pid = `${this.scriptPath}.pid`;
    if (existsSync(pid)) await endProcess(Number(readFileSync(pid, 'utf8')));
    if (!keepHome) await removeHome(this.home);
  }
}

// Starts a test window and waits until its page has loaded.
// options: home (from makeHome, to reuse one across windows), dialogs (the first dialog script),
// languages (the web view's preferred languages), settings (a settings.json text to start with),
// env (further environment variables of the window, e.g. GTK_THEME), refuse (names of commands
// whose calls the window rejects before they reach the program), hold (names of commands whose
// calls wait until the test runs window.__e2eRelease() in the page), foreignPages (the window may
// show pages of other origins: no navigation policy).
export async function openWindow({ home = makeHome(), dialogs = {}, languages, settings, env = {}, refuse, hold, foreignPages } = {}) {
  if (settings !== undefined) {
    mkdirSync(join(home.config, product.identifier), { recursive: true });
    writeFileSync(home.settingsFile, settings);
  }
  const scriptPath = join(home.root, 'dialogs.json');
  writeFileSync(scriptPath, JSON.stringify(dialogs));
  const port = await freePort();
  const environment = {
    ...process.env,
    ...env,
    XDG_CONFIG_HOME: home.config,
    XDG_DATA_HOME: home.data,
    XDG_CACHE_HOME: home.cache,
    // Software rendering under Xvfb gains nothing from a shader cache in a home that is thrown away.
    MESA_SHADER_CACHE_DISABLE: 'true',
  };
  // The window's standard error comes through the driver's: kept for log(), and passed on.
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: environment, stdio: ['ignore', 'ignore', 'pipe'] });
  driver.errorText = '';
  driver.stderr.on('data', (chunk) => {
    driver.errorText += chunk;
    process.stderr.write(chunk);
  });
  const base = `http://127.0.0.1:${port}`;
  const args = ['--automation', `--dialog-script=${scriptPath}`];
  if (languages) args.push(`--languages=${languages.join(',')}`);
  if (refuse) args.push(`--refuse=${refuse.join(',')}`);
  if (hold) args.push(`--hold=${hold.join(',')}`);
  if (foreignPages) args.push('--allow-foreign-pages');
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
  try {
    await window.waitFor("return document.readyState === 'complete' && !!window.__zorvaDeliver", { timeout: 30_000 });
  } catch (error) {
    // A window whose page never loaded must not outlive the test and hold the runner.
    await window.close({ keepHome: true });
    throw error;
  }
  return window;
}

// Windows for a test file, one at a time: opening the next closes the one before, and close()
// closes the last. open waits for the page's start-up unless told not to.
export function oneWindowAtATime(defaults = {}) {
  let current;
  return {
    async open(options = {}, { startUp = true } = {}) {
      await current?.close();
      current = await openWindow({ ...defaults, ...options });
      if (startUp) await current.waitForStartUp();
      return current;
    },
    async close() {
      await current?.close();
      current = undefined;
    },
  };
}
