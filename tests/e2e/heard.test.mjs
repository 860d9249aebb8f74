// What a screen reader hears and reads on the accessibility bus. The window's status texts reach it
// as notifications that carry their text: a listener, as a screen reader would be, hears the
// banner, the rule's note, the end of a batch (within a second of the page showing it) and a single
// check's verdict, each from this window's process. The tree tells what opens and whether it is
// open, and names the checked language without its tick.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { makeHome } from './harness.mjs';
import { compressAndSettle, openReadyWindow } from './road-window.mjs';

const FIXTURES = resolve('../fixtures/images');

let work;
let listener;
const announcements = [];
before(async () => {
  work = mkdtempSync(join(tmpdir(), 'zorva-heard-'));
  copyFileSync(join(FIXTURES, 'grey.jpg'), join(work, 'grey.jpg'));
  writeFileSync(join(work, 'broken.jpg'), 'this is no picture');
  // Debian's own Python, where the GObject bindings of the accessibility library live.
  listener = spawn('/usr/bin/python3', ['atspi-listen.py'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: listener.stdout });
  await new Promise((ready, failed) => {
    listener.once('exit', (code) => failed(new Error(`the listener ended with ${code}`)));
    lines.on('line', (line) => (line === 'ready' ? ready() : announcements.push(JSON.parse(line))));
  });
});
after(() => {
  listener?.kill();
  rmSync(work, { recursive: true, force: true });
});

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Waits until this window has announced exactly this text; gives the announcement.
async function hear(pid, text, timeout = 15_000) {
  const end = Date.now() + timeout;
  for (;;) {
    const found = announcements.find((a) => a.pid === pid && a.text === text);
    if (found) return found;
    if (Date.now() > end) {
      const ours = announcements.filter((a) => a.pid === pid).map((a) => a.text);
      throw new Error(`never heard ${JSON.stringify(text)}; heard ${JSON.stringify(ours)}`);
    }
    await sleep(50);
  }
}

test('the banner, the rule note, the end of a batch and a check reach the bus with their text', { timeout: 120_000 }, async () => {
  const w = await openReadyWindow({ home: makeHome(), languages: ['en-US'] });
  try {
    const pid = Number(readFileSync(`${w.scriptPath}.pid`, 'utf8'));
    // The probe drop of openReadyWindow showed the banner.
    await hear(pid, await w.text('#banner'));

    await w.exec("document.getElementById('rule').value = 'JPG, max 50 KB';");
    await w.click('#rule-apply');
    await w.waitFor("return !document.getElementById('rule-note').hidden;");
    await hear(pid, await w.text('#rule-note'));

    // A batch with a failed row: its end is heard within a second of the page writing it.
    await w.drop([join(work, 'grey.jpg'), join(work, 'broken.jpg')]);
    await w.waitFor("return document.querySelectorAll('#results tbody tr').length === 2;");
    await w.exec(`window.__shownAt = null;
      new MutationObserver(() => {
        if (document.getElementById('announce').textContent) window.__shownAt ??= performance.timeOrigin + performance.now();
      }).observe(document.getElementById('announce'), { childList: true, characterData: true, subtree: true });`);
    await compressAndSettle(w);
    const shownAt = await w.waitFor('return window.__shownAt;');
    const end = await w.text('#announce');
    assert.match(end, /^2 of 2 done\b.*1/);
    const heard = await hear(pid, end);
    console.log(`the end of the batch was heard ${Math.round(heard.at - shownAt)} ms after the page showed it`);
    assert.ok(Math.abs(heard.at - shownAt) < 1_000, `heard ${Math.round(heard.at - shownAt)} ms after the page showed it`);

    w.setDialogScript({ open: [join(work, 'grey.jpg')] });
    await w.click('#check');
    await w.waitFor("return ['ok', 'err'].includes(document.getElementById('check-verdict').className);", { timeout: 20_000 });
    await hear(pid, await w.text('#check-verdict'));

    // A change of language writes the lines again without announcing them.
    const before = announcements.filter((a) => a.pid === pid).length;
    await w.click('#globe');
    await w.click('[data-choice="fr"]');
    await w.waitFor("return document.documentElement.lang === 'fr';");
    await sleep(1_000);
    assert.deepEqual(announcements.filter((a) => a.pid === pid).slice(before), []);
  } finally {
    await w.close();
  }
});

// A text handed to the window is announced up to its 1,000th character, cut between characters;
// one that is no string is refused and announces nothing.
test('an announcement is at most 1,000 characters long', { timeout: 60_000 }, async () => {
  const w = await openReadyWindow({ home: makeHome(), languages: ['en-US'] });
  try {
    const pid = Number(readFileSync(`${w.scriptPath}.pid`, 'utf8'));
    for (const [text, heard] of [
      ['x'.repeat(999) + '\u{1F600}', 'x'.repeat(999) + '\u{1F600}'],
      ['y'.repeat(999) + '\u{1F600}z', 'y'.repeat(999) + '\u{1F600}'],
      ['\u00e9'.repeat(100_000), '\u00e9'.repeat(1000)],
    ]) {
      const answer = await w.call('a11y|announce', { text });
      assert.deepEqual(answer, { ok: true, value: null });
      await hear(pid, heard);
    }
    const before = announcements.filter((a) => a.pid === pid).length;
    const refused = await w.call('a11y|announce', { text: ['a list'] });
    assert.deepEqual([refused.ok, refused.status], [false, 400]);
    await sleep(500);
    assert.equal(announcements.filter((a) => a.pid === pid).length, before);
  } finally {
    await w.close();
  }
});

// The window's objects on the bus, by DOM id (menu items by their name).
function tree(pid) {
  const lines = execFileSync('/usr/bin/python3', ['atspi-tree.py', String(pid)], { encoding: 'utf8' }).trim().split('\n');
  return Object.fromEntries(lines.map((line) => JSON.parse(line)).map((node) => [node.id ?? node.name, node]));
}

test('the tree says which buttons open something and whether it is open', { timeout: 60_000 }, async () => {
  const w = await openReadyWindow({ home: makeHome(), languages: ['en-US'] });
  try {
    const pid = Number(readFileSync(`${w.scriptPath}.pid`, 'utf8'));
    const shut = tree(pid);
    for (const id of ['globe', 'presets-toggle']) {
      assert.equal(shut[id].role, 'push button', id);
      assert.ok(shut[id].states.includes('expandable') && !shut[id].states.includes('expanded'), `${id}: ${shut[id].states}`);
    }
    await w.click('#presets-toggle');
    await w.click('#globe');
    await w.waitFor("return !document.getElementById('globe-menu').hidden && !document.getElementById('presets-body').hidden;");
    await sleep(300);
    const open = tree(pid);
    for (const id of ['globe', 'presets-toggle']) assert.ok(open[id].states.includes('expanded'), `${id}: ${open[id].states}`);
    // The checked item is said to be checked; its tick is drawn, not read out.
    const system = open['Follow system (English)'];
    assert.ok(system, JSON.stringify(Object.keys(open)));
    assert.ok(system.states.includes('checked'), JSON.stringify(system));
  } finally {
    await w.close();
  }
});
