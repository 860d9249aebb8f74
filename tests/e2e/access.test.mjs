// Accessibility in the real window: the axe checker finds nothing serious or critical at start,
// with the language menu open, after a batch with a failed row, in each dialog, with a single
// check, a folder table and an upload set, in English and in Arabic; every language names the
// target boxes apart; placeholders read at 4.5:1 or more in both themes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { makeHome, openWindow } from './harness.mjs';
import { compressAndSettle, openReadyWindow } from './road-window.mjs';
import { names, seriousViolations } from './access.mjs';

const FIXTURES = resolve('../fixtures/images');
const ESCAPE = '\uE00C';

let work;
before(() => {
  work = mkdtempSync(join(tmpdir(), 'zorva-access-'));
  mkdirSync(join(work, 'folder'));
  for (const name of ['grey.jpg', 'interlaced.png']) copyFileSync(join(FIXTURES, name), join(work, name));
  copyFileSync(join(FIXTURES, 'grey.jpg'), join(work, 'folder', 'grey.jpg'));
  writeFileSync(join(work, 'broken.jpg'), 'this is no picture');
  writeFileSync(join(work, 'folder', 'broken.jpg'), 'this is no picture');
});
after(() => rmSync(work, { recursive: true, force: true }));

async function assertClean(w, state) {
  assert.deepEqual(await seriousViolations(w), [], state);
}

async function setBoxes(w, values) {
  await w.exec(
    `for (const [id, value] of Object.entries(arguments[0])) {
       const box = document.getElementById(id);
       box.value = value;
       box.dispatchEvent(new Event(box.tagName === 'SELECT' ? 'change' : 'input'));
     }`,
    values,
  );
}

const shown = (w, css) => w.exec('const e = document.querySelector(arguments[0]); return !!e && !e.hidden && e.getClientRects().length > 0;', css);

async function chooseLanguage(w, choice) {
  await w.click('#globe');
  await w.click(`[data-choice="${choice}"]`);
}

// A row's buttons are named by their own text and the row's file.
async function assertNamesFile(w, buttons) {
  const texts = await w.exec('return arguments[0].map((css) => document.querySelector(css).textContent);', buttons);
  for (const [index, name] of (await names(w, buttons)).entries()) {
    // Direction isolates around the parts are not read out.
    const heard = name.replace(/[\u2066-\u2069]/g, '');
    assert.ok(heard.startsWith(texts[index]) && heard.includes('grey.jpg'), `${JSON.stringify(name)} names its file`);
  }
}

// The five target controls must be told apart by name alone.
const TARGET = ['#minkb', '#maxkb', '#width', '#height', '#fit'];

async function assertTargetNames(w, language) {
  const found = await names(w, TARGET);
  for (const name of found) assert.ok(name, `${language}: every control has a name: ${JSON.stringify(found)}`);
  assert.equal(new Set(found).size, 5, `${language}: ${JSON.stringify(found)}`);
}

for (const [code, languages] of [['en', ['en-US']], ['ar', ['ar']]]) {
  test(`${code}: nothing serious in any state of the page`, { timeout: 240_000 }, async () => {
    const w = await openReadyWindow({ home: makeHome(), languages });
    try {
      assert.equal(await w.exec('return document.documentElement.lang;'), code);
      await assertClean(w, 'start, with the banner');
      if (code === 'en') {
        for (const other of ['fr', 'es', 'ar', 'en']) {
          await chooseLanguage(w, other);
          await assertTargetNames(w, other);
          await assertClean(w, `start in ${other}`);
        }
      }

      await w.click('#globe');
      await assertClean(w, 'language menu open');
      assert.ok((await names(w, ['#globe-menu']))[0], 'the menu has a name');
      await w.keys(ESCAPE);

      // A batch with one failed row.
      await w.drop([join(work, 'grey.jpg'), join(work, 'broken.jpg')]);
      await setBoxes(w, { maxkb: '50' });
      await w.exec(`window.__heard = [];
        new MutationObserver(() => window.__heard.push(document.getElementById('announce').textContent))
          .observe(document.getElementById('announce'), { childList: true, characterData: true, subtree: true });`);
      await compressAndSettle(w);
      assert.equal(await w.exec("return document.querySelectorAll('#results tbody .err').length;"), 1);
      // The rows are not read out one by one: the end is, once, with the failures counted.
      const heard = await w.waitFor("return window.__heard.filter(Boolean).length && window.__heard.filter(Boolean);");
      const done = await w.exec("return document.getElementById('results-hint').textContent;");
      assert.equal(heard.length, 1, JSON.stringify(heard));
      // Isolates, which a right-to-left page puts around the done count it quotes, are not heard.
      const spoken = heard[0].replace(/[\u2066-\u2069]/g, '');
      assert.ok(spoken.startsWith(done.replace(/[\u2066-\u2069]/g, '')) && spoken.length > done.length, JSON.stringify([heard, done]));
      assert.deepEqual(await w.exec(`return ['banner', 'rule-note', 'set-note', 'sets-note', 'check-verdict', 'queued', 'announce']
        .map((id) => document.getElementById(id).getAttribute('role'));`), ['alert', 'status', 'status', 'status', 'status', 'status', 'status']);
      await assertClean(w, 'a finished batch with an error');
      assert.ok((await names(w, ['#results thead th:last-child']))[0], 'the last column has a name');
      // Each row's buttons name their file.
      await assertNamesFile(w, ['#results tbody tr:first-child .link', '#results tbody tr:first-child .compare-btn']);
      assert.equal((await names(w, ['#results']))[0], await w.text('#results-count'), 'the table is named by its heading');

      // The crop dialog, at an exact target.
      await setBoxes(w, { width: '8', height: '8', fit: 'exact' });
      await assertNamesFile(w, ['#results tbody tr:first-child .crop-btn']);
      await w.click(`.crop-btn[data-file="${join(work, 'grey.jpg')}"]`);
      await w.waitFor("return !document.getElementById('crop-frame').hidden;", { timeout: 20_000, message: 'the crop frame' });
      await assertClean(w, 'crop dialog');
      const slider = await w.exec("const f = document.getElementById('crop-frame'); return ['aria-valuemin', 'aria-valuenow', 'aria-valuemax'].map((a) => f.getAttribute(a));");
      const [low, now, high] = slider.map(Number);
      assert.ok(slider.every((value) => value !== null) && low <= now && now <= high && low < high, `the slider's values: ${slider}`);
      // The value and the text tell the same position: the 16 × 12 picture's 12 × 12 frame moves
      // across, so the value is the first part of the text.
      const valueText = await w.exec("return document.getElementById('crop-frame').getAttribute('aria-valuetext');");
      assert.equal(valueText.split(', ')[0], `${now}%`, valueText);
      // The tiny picture is shown large enough to judge and to take hold of the frame.
      const [shownWidth, frameWidth] = await w.exec("return ['crop-img', 'crop-frame'].map((id) => document.getElementById(id).getBoundingClientRect().width);");
      assert.ok(shownWidth >= 200 && frameWidth >= 150, `picture ${shownWidth} px wide, frame ${frameWidth} px`);
      await w.click('#crop-cancel');

      // The compare dialog, after a run at that target.
      await compressAndSettle(w);
      await w.click('#results tbody tr .compare-btn');
      await w.waitFor("const img = document.getElementById('compare-img'); return !img.hidden && img.naturalWidth > 0;", { timeout: 20_000, message: 'the comparison' });
      await assertClean(w, 'compare dialog');
      await w.click('#compare-close');

      // The signature dialog, shown at Compress.
      await setBoxes(w, { width: '', height: '', fit: 'within' });
      await w.click('#signature');
      if (!(await w.exec("return document.getElementById('signature-dialog').open;"))) await w.click('#go');
      await w.waitFor("return !document.getElementById('signature-img').hidden;", { timeout: 20_000, message: 'the clean-up' });
      await assertClean(w, 'signature dialog');
      await w.click('#signature-cancel');

      // One file checked, then a folder.
      w.setDialogScript({ open: [join(work, 'grey.jpg')] });
      await w.click('#check');
      await w.waitFor("return document.getElementById('check-verdict').className !== 'note' && !document.getElementById('check-section').hidden;", { timeout: 20_000 });
      await assertClean(w, 'single check');
      w.setDialogScript({ open: [join(work, 'folder')] });
      await w.click('#check-folder');
      await w.waitFor("return document.querySelectorAll('#folder-rows tr').length === 2;", { timeout: 20_000, message: 'the folder table' });
      await assertClean(w, 'folder table');
      assert.equal((await names(w, ['#folder-table']))[0], await w.text('#folder-heading'), 'the table is named by its heading');

      // An upload set with a file in its first slot.
      await w.exec("document.getElementById('rule').value = arguments[0];", 'Photo: JPG, 20 to 50 KB\nSignature: JPG under 30 KB');
      await w.click('#rule-apply');
      await w.waitFor("return document.querySelectorAll('#set-slots > li.slot').length === 2;", { message: 'the upload set' });
      const point = await w.exec(`const slot = document.querySelector('.slot[data-slot="0"]');
        slot.scrollIntoView({ block: 'center', behavior: 'instant' });
        const box = slot.getBoundingClientRect();
        return { x: Math.round((box.left + 20) * devicePixelRatio), y: Math.round((box.top + 20) * devicePixelRatio) };`);
      await w.drop([join(work, 'interlaced.png')], point.x, point.y);
      await w.waitFor("return document.querySelector('.slot[data-slot=\"0\"]').classList.contains('has-file');", { message: 'the slot to take the file' });
      await assertClean(w, 'upload set');
      // Each slot's controls say which slot they belong to.
      const slotNames = await names(w, ['#slot-0-choose', '#slot-0-name', '#slot-0-check', '#slot-1-choose']);
      const labels = await w.exec("return [...document.querySelectorAll('.slot-label')].map((e) => e.textContent);");
      // Direction marks isolate the words of either part; the name ends with the slot's label.
      const words = (text) => text.replace(/[\u2066-\u2069]/g, '');
      for (const [index, name] of slotNames.entries()) assert.ok(words(name).endsWith(labels[index < 3 ? 0 : 1]), `${name} names its slot`);
    } finally {
      await w.close();
    }
  });
}

// WCAG's contrast ratio of two colours given as [r, g, b], 0 to 255.
function contrast(a, b) {
  const luminance = (rgb) => {
    const [r, g, b] = rgb.map((c) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

// Runs a function body in the page with `context`, a 2D canvas holding a screenshot of the window
// taken once the page has drawn, and `scale`, its pixels per CSS pixel; the further arguments are
// the body's arguments.
async function onScreenshot(w, body, ...args) {
  await w.exec('return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));');
  const shot = await w.command('GET', '/screenshot');
  return w.exec(`const [png, ...args] = arguments;
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    return createImageBitmap(new Blob([bytes], { type: 'image/png' })).then((bitmap) => {
      const canvas = document.createElement('canvas');
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      const scale = bitmap.width / innerWidth;
      return (function () { ${body} }).apply(null, args);
    });`, shot, ...args);
}

// The placeholder as the window paints it: in the box's part of a screenshot of the window, the
// background is the commonest colour and the text the one that stands out most from it. The box's
// border and, at its end, a number box's arrows are left out.
function placeholderColours(w, id) {
  return onScreenshot(w, `const box = document.getElementById(arguments[0]).getBoundingClientRect();
    const inset = 4 * scale;
    const { data } = context.getImageData(box.left * scale + inset, box.top * scale + inset,
      box.width * scale * 0.7 - inset, box.height * scale - 2 * inset);
    const counts = new Map();
    for (let i = 0; i < data.length; i += 4) {
      const key = data[i] + ',' + data[i + 1] + ',' + data[i + 2];
      counts.set(key, (counts.get(key) ?? 0) + 1);
    }
    const colours = [...counts.keys()].map((key) => key.split(',').map(Number));
    const background = [...counts].sort((a, b) => b[1] - a[1])[0][0].split(',').map(Number);
    const light = (c) => 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
    const text = colours.reduce((far, c) => (Math.abs(light(c) - light(background)) > Math.abs(light(far) - light(background)) ? c : far));
    return { background, text };`, id);
}

test('placeholders read at 4.5:1 or more in the light and the dark theme', async () => {
  for (const theme of ['Adwaita', 'Adwaita:dark']) {
    const w = await openWindow({ home: makeHome(), languages: ['en-US'], env: { GTK_THEME: theme } });
    try {
      for (const id of ['rule', 'minkb', 'maxkb', 'width', 'height']) {
        const { background, text } = await placeholderColours(w, id);
        const ratio = contrast(text, background);
        assert.ok(ratio >= 4.5, `${theme}: #${id} placeholder ${text} on ${background} is ${ratio.toFixed(2)}:1`);
        console.log(`${theme}: #${id} placeholder ${text} on ${background}: ${ratio.toFixed(2)}:1`);
      }
    } finally {
      await w.close();
    }
  }
});

// The colours across the top edge of each element, in the middle, as the window paints them: just
// outside, the edge itself and just inside.
function edgeColours(w, ids) {
  return onScreenshot(w, `const pixel = (x, y) => [...context.getImageData(Math.floor(x * scale), Math.floor(y * scale), 1, 1).data.slice(0, 3)];
    return arguments[0].map((id) => {
      const box = document.getElementById(id).getBoundingClientRect();
      const x = box.left + box.width / 2;
      return { id, outside: pixel(x, box.top - 3), edge: pixel(x, box.top + 0.5), inside: pixel(x, box.top + 4) };
    });`, ids);
}

// Boxes, menus and buttons stand out from the page and from their own face by 3:1 or more; a system
// that asks for more contrast gets more.
test('the edges of boxes, menus and buttons reach 3:1 in both themes, and more when the system asks for it', async () => {
  const ids = ['rule', 'maxkb', 'fit', 'format', 'rule-apply', 'pick', 'check-folder'];
  const least = {};
  for (const theme of ['Adwaita', 'Adwaita:dark', 'HighContrast']) {
    const w = await openWindow({ home: makeHome(), languages: ['en-US'], env: { GTK_THEME: theme } });
    try {
      await w.exec("document.activeElement?.blur(); document.getElementById('banner').hidden = true;");
      for (const { id, outside, edge, inside } of await edgeColours(w, ids)) {
        const ratio = Math.min(contrast(edge, outside), contrast(edge, inside));
        console.log(`${theme}: #${id} edge ${edge} between ${outside} and ${inside}: ${ratio.toFixed(2)}:1`);
        assert.ok(ratio >= 3, `${theme}: #${id} edge ${edge} between ${outside} and ${inside} is ${ratio.toFixed(2)}:1`);
        least[theme] = Math.min(least[theme] ?? Infinity, ratio);
      }
    } finally {
      await w.close();
    }
  }
  assert.ok(least.HighContrast >= 4.5 && least.HighContrast > least.Adwaita, JSON.stringify(least));
});
