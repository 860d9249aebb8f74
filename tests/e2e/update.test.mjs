// The update panel in the real window. This copy's core (updated by its store) says that it does
// not update itself, so no panel is mounted. The panel's own behaviour is played through its
// script, mounted again with a scripted command call (which says the build updates itself) and a
// translation that shows its keys.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openWindow } from './harness.mjs';

let window;
before(async () => {
  window = await openWindow({ languages: ['en-US'] });
  await window.waitForStartUp();
});
after(() => window?.close());

const panel = (slot) => window.exec(
  `const slot = document.getElementById(arguments[0]);
   const [check, install] = slot.querySelectorAll('.update button');
   const status = slot.querySelector('.update-status');
   return { slot: !slot.hidden, check: [check.textContent, check.disabled], install: [install.textContent, install.hidden, install.disabled, install.className],
            status: [status.textContent, status.getAttribute('role'), status.getAttribute('aria-live')] };`,
  slot,
);

const checks = async () => (await window.calls()).filter((call) => call.name === 'update_check').length;

test('with this copy\'s core no panel is mounted and nothing is checked', async () => {
  await window.waitFor("return window.__e2eCalls.some((c) => c.name === 'update_supported' && c.settled)");
  assert.deepEqual(await window.exec("const slot = document.getElementById('update-slot'); return [slot.hidden, slot.childElementCount]"), [true, 0]);
  assert.equal(await checks(), 0);
});

// Mounts a fresh copy of the panel's script in a fresh slot. Each command answers from its queue in turn: {value},
// {error}, or "wait" (held until road.release(outcome)). Gives nothing; the page keeps the road.
function mount(queues) {
  return window.exec(
    `const queues = arguments[0];
     const main = document.querySelector('script[src]').src;
     return fetch(main).then((r) => r.text()).then(async (code) => {
       // A query of its own gives each mount a fresh copy of the script's module.
       const url = new URL(/update-[\\w-]+\\.js/.exec(code)[0], main);
       url.search = 'mount=' + (window.__mounts = (window.__mounts ?? 0) + 1);
       const panel = await import(url.href);
       document.getElementById('probe-slot')?.remove();
       const slot = document.createElement('div');
       slot.id = 'probe-slot';
       slot.hidden = true;
       document.body.append(slot);
       const road = (window.__road = { calls: [], held: [], language: 'en' });
       road.invoke = (command) => {
         road.calls.push(command);
         const next = queues[command].shift();
         const settle = (o) => ('error' in o ? Promise.reject(o.error) : Promise.resolve(o.value));
         return next === 'wait' ? new Promise((resolve) => road.held.push(resolve)).then(settle) : settle(next);
       };
       road.release = (outcome) => road.held.shift()(outcome);
       road.translate = (key, args) => road.language + ':' + key + (args ? JSON.stringify(args) : '');
       road.relabel = (language) => { road.language = language; panel.paintUpdate(); };
       // The panel's daily timer, kept so that a test can let a day pass.
       const setInterval = window.setInterval;
       window.setInterval = (callback, ms) => { road.timer = [callback, ms]; return 0; };
       try {
         await panel.mountUpdate(slot, road);
       } finally {
         window.setInterval = setInterval;
       }
     });`,
    queues,
  );
}

const status = (text) => window.waitFor(
  "return document.querySelector('#probe-slot .update-status').textContent === arguments[0]", { message: text }, text);
const press = (which) => window.exec(`document.querySelectorAll('#probe-slot .update button')[arguments[0]].click()`, which === 'check' ? 0 : 1);

test('an offered version shows with the install button; a later check hides it until answered', async () => {
  await mount({ update_supported: [{ value: true }], update_check: [{ value: { version: '0.6.0', notes: null } }, 'wait'], update_install: [] });
  await status('en:update.ready{"version":"0.6.0"}');
  assert.equal((await panel('probe-slot')).install[1], false);
  await press('check');
  const checking = await panel('probe-slot');
  assert.deepEqual([checking.check[1], checking.install[1], checking.status[0]], [true, true, 'en:update.checking']);
  await window.exec("window.__road.release({ value: { version: '0.6.1', notes: 'x' } })");
  await status('en:update.ready{"version":"0.6.1"}');
  const offered = await panel('probe-slot');
  assert.deepEqual([offered.check[1], offered.install[1]], [false, false]);
});

test('a failed install says so without the error text, and leaves both buttons usable', async () => {
  await mount({ update_supported: [{ value: true }], update_check: [{ value: { version: '0.6.0', notes: null } }], update_install: ['wait'] });
  await status('en:update.ready{"version":"0.6.0"}');
  await press('install');
  const installing = await panel('probe-slot');
  assert.deepEqual([installing.check[1], installing.install[2], installing.status[0]], [true, true, 'en:update.installing']);
  await window.exec("window.__road.release({ error: 'this copy is updated by its store' })");
  await status('en:update.failed');
  const failed = await panel('probe-slot');
  assert.deepEqual([failed.check[1], failed.install[2]], [false, false]);
});

test('an accepted install keeps its status, and a new language writes buttons and status again', async () => {
  await mount({ update_supported: [{ value: true }], update_check: [{ value: { version: '0.6.0', notes: null } }], update_install: [{ value: null }] });
  await status('en:update.ready{"version":"0.6.0"}');
  await press('install');
  await window.waitFor("return !document.querySelector('#probe-slot .update button').disabled");
  assert.equal((await panel('probe-slot')).status[0], 'en:update.installing');
  await window.exec("window.__road.relabel('fr')");
  const french = await panel('probe-slot');
  assert.deepEqual([french.check[0], french.install[0], french.status[0]], ['fr:update.check', 'fr:update.install', 'fr:update.installing']);
});

test('a check the core rejects after a click says it failed; a silent one that fails says nothing', async () => {
  await mount({ update_supported: [{ value: true }], update_check: [{ error: 'offline' }, { error: 'offline' }, { error: 'offline' }], update_install: [] });
  await window.waitFor('return window.__road.calls.length === 2');
  // The silent check runs again once a day.
  assert.equal(await window.exec('return window.__road.timer[1]'), 86_400_000);
  await window.exec('window.__road.timer[0]()');
  await window.waitFor('return window.__road.calls.length === 3');
  assert.equal((await panel('probe-slot')).status[0], '');
  await press('check');
  await status('en:update.failed');
  assert.deepEqual(await window.exec('return window.__road.calls'), ['update_supported', 'update_check', 'update_check', 'update_check']);
});

test('a build that says it does not update itself, or cannot say, gets no panel and no check', async () => {
  for (const supported of [{ value: false }, { value: null }, { error: 'Command update_supported not found' }]) {
    await mount({ update_supported: [supported], update_check: [], update_install: [] });
    assert.deepEqual(await window.exec(`const slot = document.getElementById('probe-slot');
      return [slot.hidden, slot.childElementCount, window.__road.calls]`), [true, 0, ['update_supported']], JSON.stringify(supported));
  }
});
