// The road between the page and the program, in the real window: calls, rejections, raw bytes,
// the message box behind confirm, the link-click script, the grants, the security policy and
// drops of files.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join, resolve } from 'node:path';
import { openWindow } from './harness.mjs';

const FIXTURES = resolve('../fixtures/images');
let window;
before(async () => {
  window = await openWindow();
});
after(() => window?.close());

test('a call reaches the core and its answer comes back as JSON', async () => {
  const answer = await window.call('parse_rule', { text: 'JPG, 20 to 50 KB' });
  assert.equal(answer.ok, true);
  assert.equal(answer.value.minKb, 20);
  assert.equal(answer.value.maxKb, 50);
});

test('rejections arrive as rejections with their text', async () => {
  const cases = [
    [['Parse_Rule', {}], 'Command Parse_Rule not found'],
    [['parse_rule', {}], 'invalid args `text` for command `parse_rule`: command parse_rule missing required key text'],
    [['update_install', {}], null],
  ];
  for (const [[name, args], text] of cases) {
    const answer = await window.call(name, args);
    assert.equal(answer.ok, false, name);
    assert.equal(answer.status, 400);
    if (text) assert.equal(answer.error, text);
    else assert.ok(answer.error.length > 0);
  }
});

test('a body that is not JSON is rejected by the channel', async () => {
  const answer = await window.exec(`
    return fetch('ipc://localhost/parse_rule', { method: 'POST', body: '{not json' })
      .then(async (r) => ({ status: r.status, text: await r.text() }));`);
  assert.equal(answer.status, 400);
  assert.match(answer.text, /^the call's arguments are not JSON/);
});

test('a body nested deeper than 256 levels is refused at once, the largest one too', async () => {
  const answer = await window.exec(`
    const started = performance.now();
    return fetch('ipc://localhost/parse_rule', { method: 'POST', body: '['.repeat(67108864) })
      .then(async (r) => ({ status: r.status, text: await r.text(), ms: performance.now() - started }));`);
  assert.equal(answer.status, 400);
  assert.equal(answer.text, "the call's arguments are not JSON: nested more than 256 levels deep");
  assert.ok(answer.ms < 15_000, `took ${answer.ms} ms`);
  const nested = (depth) => `{"text":${'['.repeat(depth - 1)}${']'.repeat(depth - 1)}}`;
  const at = await window.exec(
    `return fetch('ipc://localhost/parse_rule', { method: 'POST', body: arguments[0] }).then((r) => r.text());`,
    nested(256),
  );
  assert.match(at, /^invalid args `text`/, 'nested 256 levels deep is read');
});

test('an image command answers with raw bytes', async () => {
  const answer = await window.call('preview_image', { path: join(FIXTURES, 'gif.gif') });
  assert.equal(answer.ok, true, JSON.stringify(answer));
  assert.equal(answer.type, 'application/octet-stream');
  assert.ok(answer.bytes > 100);
  const failed = await window.call('preview_image', { path: join(FIXTURES, 'no-such-file.jpg') });
  assert.equal(failed.ok, false);
});

test('confirm answers with a promise that is true only on OK; alert returns at once', async () => {
  window.setDialogScript({ message: [true, false] });
  const answers = await window.exec(`
    const first = window.confirm('Replace the file?');
    const isPromise = first instanceof Promise;
    return Promise.all([first, window.confirm('Again?'), window.confirm('No answer left')])
      .then((all) => ({ isPromise, all, alert: window.alert('Done') }));`);
  assert.deepEqual(answers, { isPromise: true, all: [true, false, false], alert: null });
  await window.waitFor('return true'); // let the alert's request arrive
  const messages = window.dialogLog().filter((entry) => entry.dialog === 'message');
  assert.deepEqual(
    messages.map((m) => [m.text, m.okCancel]),
    [['Replace the file?', true], ['Again?', true], ['No answer left', true], ['Done', false]],
  );
});

test('the link-click script opens only new-window http(s) links', async () => {
  const cases = [
    // [href, target, event modifiers, opened?]
    ['https://example.com/a', '_blank', {}, true],
    ['https://example.com/b', '', {}, false],
    ['https://example.com/c', '', { ctrlKey: true }, true],
    ['http://example.com/d', '', { shiftKey: true }, true],
    ['mailto:help@example.com', '_blank', {}, false],
    ['tel:+15550100', '_blank', {}, false],
    ['file:///etc/passwd', '_blank', {}, false],
    ['javascript:void(0)', '_blank', {}, false],
    ['https://example.com/e', '_blank', { button: 1 }, false],
    ['https://example.com/f', '_blank', { altKey: true }, false],
    ['https://example.com/g', '_blank', { metaKey: true }, false],
  ];
  const prevented = await window.exec(
    `const results = [];
     // Runs after the link-click script: notes whether it took the click, then keeps the page here.
     const note = (event) => { results.push(event.defaultPrevented); event.preventDefault(); };
     window.addEventListener('click', note);
     for (const [href, target, modifiers] of arguments[0]) {
       const a = document.createElement('a');
       a.href = href;
       if (target) a.target = target;
       a.textContent = 'link';
       document.body.append(a);
       a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, composed: true, button: 0, ...modifiers }));
       a.remove();
     }
     window.removeEventListener('click', note);
     return results;`,
    cases,
  );
  assert.deepEqual(prevented, cases.map((c) => c[3]));
  await window.waitFor('return true');
  const opened = window.dialogLog().filter((entry) => entry.opened).map((entry) => entry.opened);
  assert.deepEqual(opened, cases.filter((c) => c[3]).map((c) => new URL(c[0]).href));
});

test('the opener keeps its scope, and services outside the grants are refused', async () => {
  const urls = [
    ['https://example.com/', true],
    ['http://example.com:8080/a?b#c', true],
    ['file:///etc/passwd', false],
    ['mailto:a@example.com', false],
    ['mailto:a@b?attach=/etc/passwd', false],
    ['tel:+15550100', false],
    ['https:///etc/passwd', false],
    ['https://example.com/a b', false],
    ['https://example.com/\n--new-window', false],
  ];
  for (const [url, allowed] of urls) {
    const answer = await window.call('opener|open_url', { url });
    assert.equal(answer.ok, allowed, url);
    if (!allowed) assert.match(answer.error, /^the opener may not open .*: it opens only http and https addresses with a host/s);
  }
  const file = join(FIXTURES, 'gif.gif');
  const paths = [
    [file, null],
    ['', 'only a file given by its absolute path is shown in its folder, not '],
    ['gif.gif', 'only a file given by its absolute path is shown in its folder, not gif.gif'],
    [FIXTURES, `there is no file to show at ${FIXTURES}`],
    [join(FIXTURES, 'no-such-file.jpg'), `there is no file to show at ${join(FIXTURES, 'no-such-file.jpg')}`],
  ];
  for (const [path, refusal] of paths) {
    const answer = await window.call('opener|reveal_item_in_dir', { path });
    assert.deepEqual([answer.ok, answer.error], refusal ? [false, refusal] : [true, undefined], path);
  }
  await window.waitFor('return true');
  const log = window.dialogLog();
  assert.deepEqual(log.filter((e) => e.opened).map((e) => e.opened).slice(-2), ['https://example.com/', 'http://example.com:8080/a?b#c']);
  assert.deepEqual(log.filter((e) => e.revealed).map((e) => e.revealed), [file]);
  for (const name of ['window|set_size', 'shell|execute', 'event|emit', 'fs|read_file']) {
    const answer = await window.call(name, {});
    assert.deepEqual([answer.ok, answer.error], [false, `${name} is not allowed`]);
  }
});

test('the page is served with its security policy, and the policy is in force', async () => {
  const served = await window.exec(`
    return Promise.all(['/index.html', '/', '/made-up', '/assets/'].map((path) =>
      fetch(path).then(async (r) => [r.headers.get('Content-Type'), r.headers.get('Content-Security-Policy'),
                                    (await r.text()).includes('<html')])));`);
  for (const [type, policy, isPage] of served) {
    assert.equal(type, 'text/html');
    assert.equal(isPage, true);
    assert.match(policy, /script-src 'self'( 'sha256-[A-Za-z0-9+/]+=*')+;/);
    assert.match(policy, /connect-src 'self' ipc: ipc:\/\/localhost;/);
  }
  const script = await window.exec(`
    const src = document.querySelector('script[src]').getAttribute('src');
    return fetch(src + '?v=1').then((r) => [r.headers.get('Content-Type'), r.headers.get('Content-Security-Policy')]);`);
  assert.deepEqual(script, ['text/javascript', null]);

  const refused = await window.exec(`
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));
    const inline = document.createElement('script');
    inline.textContent = 'window.inlineRan = true';
    document.head.append(inline);
    const foreign = document.createElement('script');
    foreign.src = 'data:text/javascript,window.foreignRan=true';
    document.head.append(foreign);
    const object = document.createElement('object');
    object.data = 'data:text/html,<p>plug-in</p>';
    document.body.append(object);
    const base = document.createElement('base');
    base.href = 'https://example.com/';
    document.head.append(base);
    const form = document.createElement('form');
    form.action = 'https://example.com/submit';
    document.body.append(form);
    form.submit();
    const png = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYPj/HwADAgH/eL9GtQAAAABJRU5ErkJggg=='), (c) => c.charCodeAt(0));
    const url = URL.createObjectURL(new Blob([png], { type: 'image/png' }));
    const image = new Image();
    return new Promise((resolve) => {
      image.onload = () => setTimeout(() => resolve({ violations, inlineRan: !!window.inlineRan,
        foreignRan: !!window.foreignRan, blobWidth: image.naturalWidth, baseURI: document.baseURI }), 300);
      image.onerror = () => resolve({ blobFailed: true });
      image.src = url;
    });`);
  assert.equal(refused.inlineRan, false);
  assert.equal(refused.foreignRan, false);
  assert.equal(refused.blobWidth, 1);
  assert.ok(refused.baseURI.startsWith('zorva://localhost/'), refused.baseURI);
  for (const directive of ['script-src-elem', 'object-src', 'base-uri', 'form-action']) {
    assert.ok(refused.violations.includes(directive), `${directive} in ${refused.violations}`);
  }
});

test('files dragged over the window reach the page as enter, over, drop and leave', async () => {
  const events = await window.exec(`
    const seen = [];
    const deliver = window.__zorvaDeliver;
    window.__zorvaDeliver = (name, payload) => { seen.push([name, payload]); deliver(name, payload); };
    return fetch('ipc://localhost/event%7Clisten', { method: 'POST', body: JSON.stringify({ event: 'zorva://drag-drop', handler: 9999 }) })
      .then(() => fetch('ipc://localhost/e2e%7Cdrag', { method: 'POST', body: JSON.stringify({ events: [
        { type: 'enter', paths: arguments[0], x: 120, y: 80 }, { type: 'over', x: 120, y: 80 },
        { type: 'drop', paths: arguments[0], x: 120, y: 80 }, { type: 'leave' }] }) }))
      .then(() => new Promise((resolve) => setTimeout(resolve, 200)))
      .then(() => { window.__zorvaDeliver = deliver; return seen; });`,
    ['/photos/a.jpg', '/photos/b c.png'],
  );
  assert.deepEqual(events, [
    ['zorva://drag-drop', { type: 'enter', paths: ['/photos/a.jpg', '/photos/b c.png'], position: { x: 120, y: 80 } }],
    ['zorva://drag-drop', { type: 'over', position: { x: 120, y: 80 } }],
    ['zorva://drag-drop', { type: 'drop', paths: ['/photos/a.jpg', '/photos/b c.png'], position: { x: 120, y: 80 } }],
    ['zorva://drag-drop', { type: 'leave' }],
  ]);
});
