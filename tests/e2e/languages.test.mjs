// The page's languages in the real window: the language menu by mouse and keyboard, a choice saved
// and in force at the next start, "system" following the web view's languages, Arabic right to
// left, the pseudo-locale, and a change of language rewriting what the page wrote.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, oneWindowAtATime } from './harness.mjs';

const ENTER = '\uE007';
const ESCAPE = '\uE00C';
const SETTINGS = { useSourceFolder: true, lastOutDir: null, presetId: null, outDirBookmark: null, language: null, uploadSets: [] };
const settings = (changes) => JSON.stringify({ ...SETTINGS, ...changes });

const windows = oneWindowAtATime({ languages: ['en-US'] });
const open = windows.open;
after(() => windows.close());

function menuState(window) {
  return window.exec(`
    const menu = document.getElementById('globe-menu');
    const items = [...menu.querySelectorAll('[role="menuitemradio"]')];
    return {
      open: !menu.hidden,
      expanded: document.getElementById('globe').getAttribute('aria-expanded'),
      items: items.map((item) => [item.dataset.choice, item.textContent, item.lang, item.dir]),
      checked: items.filter((item) => item.getAttribute('aria-checked') === 'true').map((item) => item.dataset.choice),
      focus: document.activeElement.id || document.activeElement.dataset.choice || document.activeElement.tagName,
      title: document.getElementById('globe').title,
    };`);
}

const saves = async (window) => (await window.calls()).filter((call) => call.name === 'save_settings');

test('the language menu opens from the keyboard on the checked item, and Escape brings the focus back', async () => {
  const window = await open();
  await window.exec("document.getElementById('globe').focus()");
  await window.keys(ENTER);
  assert.deepEqual(await menuState(window), {
    open: true,
    expanded: 'true',
    items: [
      ['system', 'Follow system (English)', '', ''],
      ['en', 'English', 'en', 'ltr'],
      ['ar', 'العربية', 'ar', 'rtl'],
      ['es', 'Español', 'es', 'ltr'],
      ['fr', 'Français', 'fr', 'ltr'],
    ],
    checked: ['system'],
    focus: 'system',
    title: 'Language · English',
  });
  await window.keys(ESCAPE);
  const closed = await menuState(window);
  assert.deepEqual([closed.open, closed.expanded, closed.focus], [false, 'false', 'globe']);

  // A second click on the button closes it, and so does a click anywhere outside it.
  await window.click('#globe');
  await window.click('#globe');
  assert.equal((await menuState(window)).open, false);
  await window.click('#globe');
  await window.click('#ask-heading');
  assert.deepEqual(await window.exec("return [document.getElementById('globe-menu').hidden, document.getElementById('globe').getAttribute('aria-expanded')]"), [true, 'false']);
  assert.deepEqual(await saves(window), [], 'closing the menu saves nothing');
});

test('a chosen language is applied, saved with the page\'s values, and in force at the next start', async () => {
  const home = makeHome();
  const first = await open({ home });
  await first.click('#globe');
  await first.click('[data-choice="ar"]');
  const state = await menuState(first);
  assert.deepEqual([state.open, state.expanded, state.focus, state.title], [false, 'false', 'globe', 'اللغة · العربية']);
  assert.deepEqual(await first.exec('return [document.documentElement.lang, document.documentElement.dir]'), ['ar', 'rtl']);
  await first.waitFor("return window.__e2eCalls.some((c) => c.name === 'save_settings' && c.settled)");
  assert.deepEqual((await saves(first)).map((call) => call.args), [
    { value: { useSourceFolder: true, lastOutDir: null, presetId: '', language: 'ar' } },
  ]);
  assert.equal(JSON.parse(readFileSync(home.settingsFile, 'utf8')).language, 'ar');
  await first.close({ keepHome: true });

  const second = await open({ home });
  assert.deepEqual(await second.exec('return [document.documentElement.lang, document.documentElement.dir]'), ['ar', 'rtl']);
  await second.click('#globe');
  assert.deepEqual((await menuState(second)).checked, ['ar']);
  // "system" is stored as the choice itself, so that it keeps following the system.
  await second.click('[data-choice="system"]');
  await second.waitFor("return window.__e2eCalls.some((c) => c.name === 'save_settings' && c.settled)");
  assert.equal(JSON.parse(readFileSync(home.settingsFile, 'utf8')).language, 'system');
  assert.deepEqual(await second.exec('return [document.documentElement.lang, document.documentElement.dir]'), ['en', 'ltr']);
});

test('"system" follows the web view\'s preferred language; a stored language not offered means "system"', async () => {
  const cases = [
    // [web view languages, stored language, document language and direction, first menu item]
    [['fr-CA'], null, ['fr', 'ltr'], 'Suivre le système (Français)'],
    [['ar-EG'], 'system', ['ar', 'rtl'], 'اتباع النظام (\u2068العربية\u2069)'],
    [['de-DE'], null, ['en', 'ltr'], 'Follow system (English)'],
    [['es-MX'], 'de', ['es', 'ltr'], 'Seguir el sistema (Español)'],
  ];
  for (const [languages, language, document, first] of cases) {
    const window = await open({ languages, settings: settings({ language }) });
    assert.deepEqual(await window.exec('return [document.documentElement.lang, document.documentElement.dir]'), document, languages[0]);
    await window.click('#globe');
    const state = await menuState(window);
    assert.deepEqual([state.items[0][1], state.checked], [first, ['system']], languages[0]);
  }
});

test('a menu opened while the page starts is rebuilt in the stored language once it arrives', async () => {
  const window = await open({ languages: ['fr-CA'], settings: settings({ language: 'es' }), hold: ['load_settings'] }, { startUp: false });
  await window.waitFor("return window.__e2eCalls.some((c) => c.name === 'load_settings')");
  await window.click('#globe');
  const before = await menuState(window);
  assert.deepEqual([before.open, before.items[0][1], before.checked], [true, 'Suivre le système (Français)', ['system']]);
  await window.exec('window.__e2eRelease()');
  await window.waitForStartUp();
  const after = await menuState(window);
  assert.deepEqual([after.open, after.items[0][1], after.checked, after.title], [true, 'Seguir el sistema (Français)', ['es'], 'Idioma · Español']);
});

test('a save of the choice that fails is ignored, and the choice stays in force', async () => {
  const home = makeHome();
  // A folder where settings.json should be: the core cannot replace it.
  mkdirSync(join(home.settingsFile, 'kept'), { recursive: true });
  const window = await open({ home });
  await window.click('#globe');
  await window.click('[data-choice="fr"]');
  await window.waitFor("return window.__e2eCalls.some((c) => c.name === 'save_settings' && c.settled)");
  const failed = await window.exec(`
    return fetch('ipc://localhost/save_settings', { method: 'POST', body: JSON.stringify(window.__e2eCalls.find((c) => c.name === 'save_settings').args) })
      .then((r) => r.status);`);
  assert.equal(failed, 400, 'the save really failed');
  assert.deepEqual(
    await window.exec("return [document.documentElement.lang, document.getElementById('banner').hidden, document.getElementById('ask-heading').textContent]"),
    ['fr', true, 'Que demande le formulaire\u00a0?'],
  );
  assert.ok(statSync(home.settingsFile).isDirectory());
});

test('a change of language rewrites every text the page wrote, notes from their producers', async () => {
  const window = await open();
  await window.waitForStartUp();
  await window.drop(['/a/one.jpg', '/a/two.png']);
  await window.drop(['/a/notes.txt']);
  assert.equal(await window.text('#banner'), 'Nothing added: none of those files is an image Zorva reads.');
  const marked = "[...document.querySelectorAll('[data-i18n]')].map((e) => [e.dataset.i18n, e.textContent])";
  const english = await window.exec(`return ${marked};`);
  await window.click('#globe');
  await window.click('[data-choice="es"]');
  const page = await window.exec(`
    const $ = (id) => document.getElementById(id);
    return {
      banner: $('banner').textContent,
      count: $('results-count').textContent,
      queued: $('queued').textContent,
      statuses: [...document.querySelectorAll('#results tbody td:nth-child(5)')].map((td) => td.textContent),
      buttons: [$('pick').textContent, $('go').textContent, $('drop-title').textContent, $('globe').title],
      privacy: $('privacy-line').textContent,
      heads: [...document.querySelectorAll('#results th')].map((th) => th.textContent),
      custom: $('preset').options[0].textContent,
      tooltip: $('check').title,
      label: $('globe').getAttribute('aria-label'),
    };`);
  assert.deepEqual(page, {
    banner: 'No se añadió nada: ninguno de esos archivos es una imagen que Zorva pueda leer.',
    count: '2 imágenes en la lista',
    queued: '2 imágenes preparadas, en la lista de abajo',
    statuses: ['En cola', 'En cola'],
    buttons: ['Elegir archivos…', 'Comprimir', 'Suelta más imágenes aquí', 'Idioma · Español'],
    privacy: ' Sin cuenta, sin inicio de sesión, sin telemetría.',
    heads: ['Archivo', 'Entrada', 'Salida', 'Dimensiones', 'Estado', 'Acciones'],
    custom: 'Personalizado (define tu propio objetivo)',
    tooltip: 'Comprueba un archivo con este objetivo. Zorva no escribe nada.',
    label: 'Idioma',
  });
  // Every text that the document marks for translation has changed, but for the one word that
  // Spanish shares with English.
  const spanish = await window.exec(`return ${marked};`);
  assert.deepEqual(spanish.filter(([, text], i) => text === english[i][1]), [['compare.left', 'Original']]);
});

test('Arabic turns the page right to left at 1.06 em; the listed parts stay left to right', async () => {
  const path = '/home/someone/Pictures/for the visa form/outputs, the second attempt, kept apart/final';
  const window = await open({ settings: settings({ language: 'ar', useSourceFolder: false, lastOutDir: path }) });
  await window.drop(['/p/<img src=x onerror=alert(1)>.jpg', '/p/b.png']);
  await window.exec(`
    const group = document.createElement('span');
    group.className = 'slot-name-group';
    group.id = 'probe-slot-name-group';
    document.getElementById('set-slots').append(group);`);
  const page = await window.exec(`
    const style = (e) => getComputedStyle(e);
    const direction = (css) => style(document.querySelector(css)).direction;
    const path = document.getElementById('outdir-path');
    const rect = path.getBoundingClientRect();
    const text = path.firstChild;
    const charRect = (node, i) => { const r = document.createRange(); r.setStart(node, i); r.setEnd(node, i + 1); return r.getBoundingClientRect(); };
    const name = document.querySelector('#results tbody td:first-child span').firstChild;
    return {
      root: [document.documentElement.lang, document.documentElement.dir],
      scale: parseFloat(style(document.body).fontSize) / parseFloat(style(document.documentElement).fontSize),
      // A slot's name box and extension read in the page's order, as the saved file's line does.
      rtl: ['#app', '#drop', '#results tbody td:first-child', '#probe-slot-name-group'].map(direction),
      ltr: ['#crop-stage', '#compare-dialog .compare-stage', '#signature-dialog .compare-stage', '#results tbody td:nth-child(4)'].map(direction),
      path: [style(path).direction, style(path).textAlign, style(path).textOverflow, path.scrollWidth > path.clientWidth],
      // The end of the path is in view and the cut falls at its start.
      pathEnd: charRect(text, text.length - 2).right <= rect.right + 1 && charRect(text, text.length - 2).left >= rect.left,
      pathStart: charRect(text, 1).left < rect.left,
      // A file name keeps its own order: the bracket it starts with stands at its left.
      nameOrder: charRect(name, 0).left < charRect(name, 1).left,
    };`);
  assert.deepEqual(page.root, ['ar', 'rtl']);
  assert.ok(Math.abs(page.scale - 1.06) < 0.005, `body text at ${page.scale} em`);
  assert.deepEqual(page.rtl, ['rtl', 'rtl', 'rtl', 'rtl']);
  assert.deepEqual(page.ltr, ['ltr', 'ltr', 'ltr', 'ltr']);
  assert.deepEqual(page.path, ['rtl', 'left', 'ellipsis', true]);
  assert.deepEqual([page.pathEnd, page.pathStart, page.nameOrder], [true, true, true]);
});

test('Arabic counts take the plural forms of the web platform: two, few, then many', async () => {
  const window = await open({ settings: settings({ language: 'ar' }) });
  const cases = [
    // Each count isolated, as every filled text of a right-to-left page, in the Arabic page's digits.
    [2, 'صورتان في القائمة'],
    [3, '\u2068٣\u2069 صور في القائمة'],
    [11, '\u2068١١\u2069 صورة في القائمة'],
  ];
  let listed = 0;
  for (const [count, text] of cases) {
    await window.drop(Array.from({ length: count - listed }, (_, i) => `/p/${listed + i}.jpg`));
    listed = count;
    assert.equal(await window.text('#results-count'), text);
  }
});

// A box widens past that only as far as its placeholder needs (the DPI box's is short).
test('number boxes are 7.5 rem wide in English and 11 rem in any other document language', async () => {
  const cases = [
    [null, 'en', 7.5],
    ['fr', 'fr', 11],
    ['qps', 'en-XA', 11],
  ];
  for (const [language, lang, width] of cases) {
    const window = await open({ settings: settings({ language }) });
    const widths = await window.exec(`
      const rem = parseFloat(getComputedStyle(document.documentElement).fontSize);
      return [document.documentElement.lang, ...['minkb', 'maxkb', 'width', 'height', 'dpi'].map((id) =>
        parseFloat(getComputedStyle(document.getElementById(id)).width) / rem)];`);
    assert.equal(widths[0], lang);
    assert.equal(widths.at(-1), width, 'the DPI box');
    assert.ok(widths.slice(1).every((shown) => shown >= width), JSON.stringify(widths));
  }
});

test('the pseudo-locale from a stored "qps": en-XA, accented texts, no checked item, "qps" in the tooltip', async () => {
  const window = await open({ settings: settings({ language: 'qps' }) });
  const page = await window.exec(`
    const $ = (id) => document.getElementById(id);
    return [document.documentElement.lang, document.documentElement.dir, $('ask-heading').textContent,
            $('globe').getAttribute('aria-label'), $('rule').placeholder, $('go').textContent];`);
  assert.deepEqual(page, [
    'en-XA', 'ltr', '[Whát döés thé förm ásk?~~~~~~~~]', '[Láñgüágé~~~]',
    "[Pásté thé förm's sízé rülé, é.g. JPG, 20 tö 50 KB~~~~~~~~~~~~~~~~~]", '[Çömpréss~~~]',
  ]);
  await window.click('#globe');
  const state = await menuState(window);
  assert.deepEqual([state.checked, state.title, state.items[0][1]], [[], '[Láñgüágé~~~] · qps', '[Föllöw sýstém (English)~~~~~~~~]']);
  // The menu grows to its longest item rather than wrapping it.
  const lines = await window.exec(`
    return [...document.querySelectorAll('#globe-menu button')].map((item) => {
      const range = document.createRange();
      range.selectNodeContents(item);
      return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
    });`);
  assert.deepEqual(lines, [1, 1, 1, 1, 1]);
});
