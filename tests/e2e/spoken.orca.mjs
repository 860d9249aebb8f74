// What a screen-reader user hears, heard by one: Debian's Orca reads the real window (orca.mjs
// captures its speech), in English and in Arabic. Each outcome of the page is spoken exactly once,
// a field refused is spoken with its error, and a Tab pass through the page meets no stop that Orca
// cannot name. The window must keep the keyboard focus and Orca runs one at a time, so this runs on
// its own (CTest's window_spoken).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { makeHome } from './harness.mjs';
import { compressAndSettle, openReadyWindow } from './road-window.mjs';
import { focused } from './access.mjs';
import { startOrca } from './orca.mjs';

const FIXTURES = resolve('../fixtures/images');

// Tab pressed on the display's keyboard, not only in the page: Orca hears which key moved the
// focus, as it does for a person, and a text box that takes the caret on the way is not mistaken
// for the caret moving within it.
const pressTab = () => execFileSync('xdotool', ['key', 'Tab']);

let work;
let reader;
before(async () => {
  work = mkdtempSync(join(tmpdir(), 'zorva-spoken-'));
  copyFileSync(join(FIXTURES, 'grey.jpg'), join(work, 'grey.jpg'));
  writeFileSync(join(work, 'broken.jpg'), 'this is no picture');
  mkdirSync(join(work, 'folder'));
  copyFileSync(join(FIXTURES, 'grey.jpg'), join(work, 'folder', 'grey.jpg'));
  writeFileSync(join(work, 'folder', 'broken.jpg'), 'this is no picture');
  reader = await startOrca();
});
after(async () => {
  await reader?.stop();
  rmSync(work, { recursive: true, force: true });
});

// Does what `act` does and gives how often Orca then said the text that `shown` reads off the page.
async function timesSaid(w, act, shown) {
  reader.mark();
  await act();
  const text = await w.waitFor(`return (${shown})();`, { timeout: 30_000, message: shown });
  return { text, times: await reader.timesSaid(text) };
}

async function outcomesSpokenOnce(w) {
  // The positive control: Tab to a button, and Orca says its name.
  await w.exec("document.getElementById('rule').focus();");
  reader.mark();
  pressTab();
  const button = await focused(w);
  assert.equal(button.id, 'rule-apply');
  await reader.waitFor(button.name);

  const cases = [
    {
      what: 'the rule note',
      act: async () => {
        await w.exec("document.getElementById('rule').value = 'JPG, max 50 KB';");
        await w.click('#rule-apply');
      },
      shown: "() => !document.getElementById('rule-note').hidden && document.getElementById('rule-note').textContent",
    },
    {
      what: 'a minimum above the maximum, with the box it belongs to',
      act: async () => {
        // As typed: each box hears its input.
        await w.exec(`for (const [id, value] of [['minkb', '60'], ['maxkb', '50']]) {
            const box = document.getElementById(id);
            box.value = value;
            box.dispatchEvent(new Event('input'));
          }`);
        await w.click('#check');
      },
      shown: "() => document.activeElement.id === 'minkb' && document.getElementById('banner').textContent",
      after: async () => {
        const field = await w.exec(`const box = document.getElementById('minkb');
          return { invalid: box.getAttribute('aria-invalid'), description: box.getAttribute('aria-describedby') };`);
        assert.equal(field.invalid, 'true');
        assert.match(field.description, /\bbanner\b/);
        await w.exec("const box = document.getElementById('minkb'); box.value = ''; box.dispatchEvent(new Event('input'));");
      },
    },
    {
      what: 'the end of a batch with its counts',
      act: async () => {
        await w.drop([join(work, 'grey.jpg'), join(work, 'broken.jpg')]);
        await w.waitFor("return document.querySelectorAll('#results tbody tr').length === 2;");
        await compressAndSettle(w);
      },
      // The end adds the failures to what the list's hint says.
      // Bidirectional isolates around the counts may differ between the two texts.
      shown: `() => { const plain = (id) => document.getElementById(id).textContent.replace(/[\u2066-\u2069]/g, '');
        const end = plain('announce'), hint = plain('results-hint');
        return end !== hint && end.startsWith(hint) && document.getElementById('announce').textContent; }`,
    },
    {
      what: "a check's verdict",
      act: async () => {
        w.setDialogScript({ open: [join(work, 'grey.jpg')] });
        await w.click('#check');
      },
      shown: "() => ['ok', 'err'].includes(document.getElementById('check-verdict').className) && document.getElementById('check-verdict').textContent",
    },
    {
      what: 'the summary of a folder check',
      act: async () => {
        w.setDialogScript({ open: [join(work, 'folder')] });
        await w.click('#check-folder');
      },
      shown: "() => ['ok', 'err'].includes(document.getElementById('folder-summary').className) && document.getElementById('folder-summary').textContent",
    },
    {
      what: "a set's done note",
      act: async () => {
        await w.exec("document.getElementById('rule').value = arguments[0];", 'Photo: JPG, 20 to 50 KB\nSignature: max 20 KB');
        await w.click('#rule-apply');
        await w.waitFor("return !document.getElementById('set-section').hidden;");
        const box = await w.exec(`const slot = document.querySelector('.slot[data-slot="0"]');
          slot.scrollIntoView({ block: 'center', behavior: 'instant' });
          const box = slot.getBoundingClientRect();
          return { x: Math.round((box.left + 20) * devicePixelRatio), y: Math.round((box.top + 20) * devicePixelRatio) };`);
        await w.drop([join(work, 'grey.jpg')], box.x, box.y);
        await w.waitFor("return !document.getElementById('set-go').disabled;");
        await w.click('#set-go');
      },
      shown: "() => document.querySelector('.slot .ok, .slot .err') && !document.getElementById('set-note').hidden && document.getElementById('set-note').textContent",
    },
  ];
  for (const { what, act, shown, after: then } of cases) {
    const { text, times } = await timesSaid(w, act, shown);
    assert.equal(times, 1, `${what} ("${text}") is spoken once; Orca said ${JSON.stringify(reader.heard())}`);
    await then?.();
  }
}

// Tabs from the top of the page until the focus comes round again; at every stop Orca says the
// name of what has the focus, which is never a disabled control.
async function tabPass(w) {
  await w.exec('document.activeElement?.blur(); window.scrollTo(0, 0);');
  const seen = [];
  for (let stop = 0; stop < 120; ++stop) {
    reader.mark();
    pressTab();
    const now = await focused(w);
    if (now.id === null || now.id === seen[0]) return seen;
    assert.ok(now.name, `stop ${stop + 1} has a name: ${JSON.stringify(now)}`);
    assert.equal(await w.exec('return document.activeElement.disabled === true;'), false, `stop ${now.id} is not disabled`);
    await reader.waitFor(now.name);
    // A number box says what it holds, not its placeholder.
    const value = await w.exec("const e = document.activeElement; return e.type === 'number' ? e.value : '';");
    if (value) await reader.waitFor(`${now.name} ${value}`);
    seen.push(now.id);
  }
  throw new Error(`the focus never came round: ${seen.join(', ')}`);
}

for (const language of ['en-US', 'ar']) {
  test(`Orca hears every outcome once and names every stop, in ${language}`, { timeout: 300_000 }, async () => {
    const w = await openReadyWindow({ home: makeHome(), languages: [language] });
    try {
      await w.waitFor('return document.hasFocus();', { message: 'the window to have the focus' });
      await outcomesSpokenOnce(w);
      const stops = await tabPass(w);
      console.log(`${language}: ${stops.length} stops, each named`);
    } finally {
      await w.close();
    }
  });
}
