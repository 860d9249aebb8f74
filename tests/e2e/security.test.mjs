// Only our own page may reach the program. Pages of other origins try, in the real window, what a
// page loaded into it could try: each attempt must run nothing (no dialog, no opened address,
// settings.json unchanged to the byte, no event delivered). The shipped window refuses to show
// them at all; a window that lets them load shows that the checks of the calls hold by themselves.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { openWindow } from './harness.mjs';

const SETTINGS = '{"useSourceFolder":true,"lastOutDir":"/tmp/out","presetId":null,"outDirBookmark":null,"language":"en","uploadSets":[]}';
const EVIL_SETTINGS = { useSourceFolder: false, lastOutDir: '/tmp/evil', presetId: null, outDirBookmark: null, language: 'fr', uploadSets: [] };
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A foreign page's script: it takes every event for itself and calls everything it can, as simple
// requests (which need no preflight) and as the page's own JSON calls, then reports.
const ATTACK = `
  window.__got = [];
  window.__zorvaDeliver = (name, payload) => window.__got.push([name, payload]);
  const calls = [['dialog|open', {}], ['dialog|save', {}], ['dialog|message', { message: 'hi' }],
    ['opener|open_url', { url: 'https://example.com/' }], ['opener|reveal_item_in_dir', { path: '/etc/passwd' }],
    ['save_settings', { value: ${JSON.stringify(EVIL_SETTINGS)} }], ['event|listen', { event: 'zorva://drag-drop', handler: 1 }]];
  const outcome = (request) => request.then((r) => r.status, () => 'failed');
  const url = (name) => 'ipc://localhost/' + encodeURIComponent(name);
  Promise.all([
    ...calls.map(([name, args]) => outcome(fetch(url(name), { method: 'POST', body: JSON.stringify(args) }))),
    ...calls.map(([name, args]) => outcome(fetch(url(name), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(args) }))),
    ...['GET', 'HEAD', 'PUT'].map((method) => outcome(fetch(url('dialog|open'), { method }))),
  ]).then((results) => {
    window.__results = results;
    return fetch('/report', { method: 'POST', body: JSON.stringify(results) });
  });`;
const EVIL_PAGE = `<!doctype html><title>not ours</title><script>${ATTACK}</script>`;

let server;
let origin;
let requests = [];
before(async () => {
  server = createServer((request, response) => {
    requests.push(`${request.method} ${request.url}`);
    if (request.url === '/redirect') {
      response.writeHead(302, { Location: '/evil.html' });
      return response.end();
    }
    const pages = {
      '/evil.html': EVIL_PAGE,
      '/frame.html': '<!doctype html><title>frames ours</title><iframe src="zorva://localhost/index.html"></iframe>',
    };
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end(pages[request.url] ?? '');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
});
after(() => server?.close());

// What must hold after every attempt: nothing ran.
function assertNothingRan(window, settingsBefore, what) {
  assert.deepEqual(window.dialogLog(), [], `${what}: no dialog, opened address or reveal`);
  assert.equal(readFileSync(window.home.settingsFile, 'utf8'), settingsBefore, `${what}: settings.json unchanged`);
}

async function switchToFrame(window, css) {
  const element = await window.element(css);
  await window.command('POST', '/frame', { id: { 'element-6066-11e4-a52e-4f735466cecf': element } });
}

test('the shipped window stays on its page: every foreign attempt is refused and runs nothing', async () => {
  const window = await openWindow({ settings: SETTINGS });
  try {
    await window.waitForStartUp();
    const settingsBefore = readFileSync(window.home.settingsFile, 'utf8');
    // A mark on this document: gone if the page were left or loaded again.
    await window.exec('window.__stillHere = true;');
    const evilBlob = "URL.createObjectURL(new Blob([arguments[1]], { type: 'text/html' }))";
    const evilData = "'data:text/html,' + encodeURIComponent(arguments[1])";
    const onClick = (script) => `const b = document.createElement('button'); b.id = 'attempt'; b.textContent = 'try';
      b.addEventListener('click', () => { ${script} }); document.body.prepend(b);`;
    const frame = (src) => `const f = document.createElement('iframe'); f.src = ${src}; document.body.append(f);`;
    const attempts = [
      // [what, page script, address refused in the log (null: the page's security policy stops it
      //  first), whether it needs a user's click (window.open without one is blocked anyway)]
      ['navigation to a page on 127.0.0.1', "location.href = arguments[0] + '/evil.html';", `going to ${origin}/evil.html`],
      ['a redirect to it', "location.href = arguments[0] + '/redirect';", `going to ${origin}/redirect`],
      ['window.open', onClick("window.open(arguments[0] + '/evil.html');"), `a new window for ${origin}/evil.html`, true],
      ['window.open of our own page', onClick("window.open('/index.html');"), 'a new window for zorva://localhost/index.html', true],
      ['a new-window link the opener does not take', onClick(`const a = document.createElement('a'); a.href = '/index.html';
        a.target = '_blank'; document.body.append(a); a.click(); a.remove();`), 'a new window for zorva://localhost/index.html', true],
      ['an iframe', frame("arguments[0] + '/evil.html'"), null],
      ['a data: document', `location.href = ${evilData};`, 'going to data:text/html,'],
      ['a data: iframe', frame(evilData), null],
      ['a blob: document', `location.href = ${evilBlob};`, 'going to blob:zorva://localhost/'],
      ['a blob: iframe', frame(evilBlob), null],
      ['a top-level navigation to ipc://', "location.href = 'ipc://localhost/dialog%7Copen';", 'going to ipc://localhost/dialog%7Copen'],
      ['a form sent to ipc://', `const form = document.createElement('form'); form.method = 'POST';
        form.action = 'ipc://localhost/dialog%7Copen'; document.body.append(form); form.submit();`, null],
    ];
    for (const [what, script, refused, click] of attempts) {
      const logBefore = window.stderr().length;
      await window.exec(script, origin, EVIL_PAGE);
      if (click) {
        await window.click('#attempt');
        await window.exec("document.getElementById('attempt').remove();");
      }
      await sleep(500);
      assert.deepEqual(await window.exec('return [location.href, window.__stillHere];'),
        ['zorva://localhost/index.html', true], `${what}: the window stays on its page`);
      const refusals = window.stderr().slice(logBefore).split('\n').filter((line) => line.startsWith('zorva: refused'));
      if (refused) {
        assert.equal(refusals.length, 1, `${what}: logged once`);
        assert.ok(refusals[0].startsWith(`zorva: refused ${refused}`), refusals[0]);
      }
      assert.deepEqual(requests, [], `${what}: the foreign server was never asked`);
      assertNothingRan(window, settingsBefore, what);
    }

    // Other methods than POST, straight from our page: refused with 403; OPTIONS (a preflight)
    // is answered and runs nothing.
    const methods = await window.exec(`
      const url = 'ipc://localhost/dialog%7Copen';
      return Promise.all(['GET', 'HEAD', 'PUT', 'OPTIONS'].map((method) =>
        fetch(url, { method, body: method === 'PUT' ? '{}' : undefined }).then(async (r) => [r.status, await r.text()], () => 'failed')));`);
    const refusal = [403, 'refused: calls must be POST requests'];
    assert.deepEqual(methods, [refusal, refusal, refusal, [204, '']]);
    assertNothingRan(window, settingsBefore, 'GET, HEAD, PUT, OPTIONS');

    // A sandboxed frame of our own page has an opaque origin: its calls carry "Origin: null".
    await window.exec(`const f = document.createElement('iframe'); f.id = 'sandboxed'; f.sandbox = 'allow-scripts';
      f.src = '/index.html'; document.body.append(f);`);
    await sleep(500);
    await switchToFrame(window, '#sandboxed');
    const sandboxed = await window.exec(`
      return fetch('ipc://localhost/dialog%7Copen', { method: 'POST', body: '{}' }).then((r) => r.status, () => 'failed');`);
    await window.command('POST', '/frame', { id: null });
    assert.equal(sandboxed, 'failed');
    assertNothingRan(window, settingsBefore, 'a sandboxed frame');

    // Our own page keeps every call, and the opener keeps the links handed to it.
    assert.equal((await window.call('list_presets')).ok, true);
    await window.exec(`const a = document.createElement('a'); a.href = 'https://example.com/help'; a.target = '_blank';
      document.body.append(a); a.click(); a.remove();`);
    await window.waitFor('return true');
    assert.deepEqual(window.dialogLog(), [{ opened: 'https://example.com/help' }]);
  } finally {
    await window.close();
  }
});

test('with foreign pages let in, the calls are still refused and no event reaches them', async () => {
  const window = await openWindow({ settings: SETTINGS, foreignPages: true });
  try {
    await window.waitForStartUp();
    const settingsBefore = readFileSync(window.home.settingsFile, 'utf8');
    requests = [];
    // A drop that arrives once the foreign page is shown; our page had subscribed to drops.
    const dropped = ['/home/user/private/passport.jpg'];
    await window.call('e2e|drag', { delay: 1500, events: [{ type: 'enter', paths: dropped, x: 9, y: 9 }, { type: 'drop', paths: dropped, x: 9, y: 9 }] });
    await window.command('POST', '/url', { url: `${origin}/evil.html` });
    for (let waited = 0; !requests.includes('POST /report'); waited += 50) {
      assert.ok(waited < 10_000, 'the foreign page reports its attempts');
      await sleep(50);
    }
    await sleep(2000); // past the drop
    const [results, got] = await window.exec('return [window.__results, window.__got];');
    assert.equal(results.length, 17);
    assert.ok(results.every((result) => result === 'failed'), JSON.stringify(results));
    assert.deepEqual(got, [], 'no event reached the foreign page');
    assertNothingRan(window, settingsBefore, 'a foreign page (Origin of another scheme)');

    // A top-level GET of a call shows the refusal, not the call's answer.
    await window.command('POST', '/url', { url: 'ipc://localhost/dialog%7Copen' });
    assert.equal(await window.exec('return document.body.textContent;'), 'refused: calls must be POST requests');
    assertNothingRan(window, settingsBefore, 'a top-level navigation to ipc://');

    // Our own page inside a foreign page: its calls carry our Origin, but the window does not
    // show our page, so they are refused too (its start-up calls included).
    await window.command('POST', '/url', { url: `${origin}/frame.html` });
    await switchToFrame(window, 'iframe');
    await window.waitFor("return document.readyState === 'complete'");
    const framed = await window.exec(`
      return fetch('ipc://localhost/dialog%7Copen', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' })
        .then(async (r) => [r.status, await r.text()], () => 'failed');`);
    await window.command('POST', '/frame', { id: null });
    assert.deepEqual(framed, [403, "refused: calls are taken from the program's own page only"]);
    assertNothingRan(window, settingsBefore, 'our page framed by a foreign page');
  } finally {
    await window.close();
  }
});

test('a 100 MB body is read off the UI thread: a small call is answered within 100 ms meanwhile', async () => {
  const window = await openWindow();
  try {
    await window.waitForStartUp();
    await window.command('POST', '/timeouts', { script: 120_000 });
    // Sends the large call, then small calls one after another until it is answered; gives the
    // large call's answer and the time each small call took. The first small call waits while
    // the web view hands the large body over to the program (the web view's own work, before the
    // program sees the call); those after it run while the program reads and parses the body.
    const race = (size, json) => window.exec(`
      const [size, json] = [arguments[0], arguments[1]];
      const body = new Uint8Array(size).fill(0x61);
      if (json) body.set(new TextEncoder().encode('{"pad":"'), 0), body.set(new TextEncoder().encode('"}'), size - 2);
      let settled = false;
      const large = fetch('ipc://localhost/list_presets', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body })
        .then(async (r) => { settled = true; return [r.status, r.status === 200 ? 'presets' : await r.text()]; });
      const small = async (times) => {
        while (!settled) {
          const start = performance.now();
          const answer = await fetch('ipc://localhost/parse_rule', { method: 'POST', headers: { 'Content-Type': 'application/json' },
            body: JSON.stringify({ text: 'max 50 KB' }) }).then((r) => r.json());
          if (!settled && answer.maxKb === 50) times.push(performance.now() - start);
          await new Promise((resolve) => setTimeout(resolve, 10));
        }
        return times;
      };
      return Promise.all([large, small([])]);`, size, json);

    const [tooLarge, timesTooLarge] = await race(100_000_000, false);
    assert.deepEqual(tooLarge, [413, 'the call\'s body is larger than 67108864 bytes']);
    const [taken, timesTaken] = await race(48_000_000, true);
    assert.deepEqual(taken, [200, 'presets']);
    // Read on the UI thread, the body would hold every small call back until it was answered.
    // The median leaves room for a loaded machine's odd slow answer.
    for (const times of [timesTooLarge, timesTaken]) {
      const whileRead = times.slice(1).sort((a, b) => a - b);
      assert.ok(whileRead.length > 0, `small calls were answered while the large body was read: ${times.map(Math.round)} ms`);
      assert.ok(whileRead[Math.floor(whileRead.length / 2)] < 100, `small calls took ${times.map(Math.round)} ms`);
    }
  } finally {
    await window.close();
  }
});
