// WebKit's own context menu in the real window, opened with a real right click of the X server
// (WebDriver's pointer actions do not open it). Only the editing entries are left, and only where
// there is text to edit or copy; elsewhere no menu opens, so nothing in it can reload the page.
// The clicks go to whichever window is on top, so these tests run on their own after the others.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { openWindow } from './harness.mjs';

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
let window;
let xid;
before(async () => {
  window = await openWindow();
  const pid = readFileSync(`${window.scriptPath}.pid`, 'utf8').trim();
  xid = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', pid]).toString().trim().split('\n')[0];
  await window.exec("window.__stayed = true; document.getElementById('maxkb').value = '77';");
});
after(() => window?.close());

// Right-clicks the middle of the element (after selecting the word there, when asked) and answers
// the menu, if one opened, with the keys; gives the menus the window showed.
async function rightClick(css, keys, { selectFirst = false } = {}) {
  const [x, y] = await window.exec(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];`,
    css,
  );
  const before = window.dialogLog().length;
  execFileSync('xdotool', ['mousemove', '--window', xid, String(x), String(y)]);
  if (selectFirst) execFileSync('xdotool', ['click', '--repeat', '2', '1']);
  execFileSync('xdotool', ['click', '3']);
  await window.waitFor('return true');
  await sleep(300);
  execFileSync('xdotool', ['key', ...keys]);
  await sleep(300);
  return window.dialogLog().slice(before).filter((entry) => entry.contextMenu).map((entry) => entry.contextMenu);
}

test('a text box offers cut, copy, paste and select all, and nothing else', async () => {
  assert.deepEqual(await rightClick('#maxkb', ['Escape']), [['cut', 'copy', 'paste', 'select all']]);
});

test('selected text of the page offers copy alone', async () => {
  // A double click selects the word under the pointer, as a user would.
  assert.deepEqual(await rightClick('.tagline span', ['Escape'], { selectFirst: true }), [['copy']]);
  assert.notEqual(await window.exec('return getSelection().toString();'), '');
  await window.exec('getSelection().removeAllRanges();');
});

test('elsewhere no menu opens: what would pick its first entry (Reload) leaves the page as it was', async () => {
  // WebKit's menu here was Back and Forward (both greyed, so skipped), then Reload.
  assert.deepEqual(await rightClick('h1', ['Down', 'Return']), [[]]);
  await sleep(1000);
  assert.deepEqual(await window.exec("return [!!window.__stayed, document.getElementById('maxkb').value];"), [true, '77']);
});
