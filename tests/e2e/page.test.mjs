// The page's document and its start-up, in the real window: the sections in order with their first
// states, what the page code writes when it loads, the order of its start-up calls, the stored
// settings it applies, and the defaults it keeps when the calls fail.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { oneWindowAtATime, product } from './harness.mjs';

const SETTINGS = { useSourceFolder: true, lastOutDir: null, presetId: null, outDirBookmark: null, language: null, uploadSets: [] };
const settings = (changes) => JSON.stringify({ ...SETTINGS, ...changes });

const windows = oneWindowAtATime({ languages: ['en-US'] });
const open = windows.open;
after(() => windows.close());

// Properties of elements by id; a name starting with @ is an attribute.
function read(window, table, source = 'document') {
  return window.exec(
    `const [table, source] = arguments;
     const load = source === 'document' ? Promise.resolve(document)
       : fetch('/index.html').then((r) => r.text()).then((html) => new DOMParser().parseFromString(html, 'text/html'));
     return load.then((doc) => table.map(([id, expected]) => {
       const element = doc.getElementById(id);
       if (!element) return [id, null];
       return [id, Object.fromEntries(Object.keys(expected).map((name) =>
         [name, name.startsWith('@') ? element.getAttribute(name.slice(1)) : element[name]]))];
     }));`,
    table,
    source,
  );
}

// The document as served, before any script touches it.
const FIRST_STATES = [
  ['version', { className: 'version', textContent: '' }],
  ['globe', { className: 'globe-button', '@aria-expanded': 'false', '@data-i18n-label': 'globe.label', '@data-i18n-title': 'globe.label' }],
  ['globe-menu', { className: 'globe-menu', '@role': 'menu', hidden: true }],
  ['privacy-line', { textContent: '' }],
  ['rate-row', { className: 'rate-row', hidden: true }],
  ['rate-zorva', { type: 'button', className: 'link' }],
  ['banner', { className: 'banner', hidden: true }],
  ['update-slot', { hidden: true, childElementCount: 0 }],
  ['ask-heading', { tagName: 'H2' }],
  ['rule-row', { className: 'row sized', '@data-off': 'false' }],
  ['rule', { tagName: 'TEXTAREA', rows: 2, value: '' }],
  ['rule-apply', { disabled: false }],
  ['rule-note', { className: 'hint', hidden: true }],
  ['dpi-row', { hidden: true }],
  ['dpi', { type: 'number', min: '1', max: '2400', value: '' }],
  ['dpi-apply', { textContent: '' }],
  ['sets-row', { hidden: true }],
  ['sets', { tagName: 'SELECT', length: 0 }],
  ['sets-note', { className: 'hint', hidden: true }],
  ['presets-toggle', { '@aria-expanded': 'false' }],
  ['presets-body', { hidden: true }],
  ['preset-row', { className: 'row sized', '@data-off': 'false' }],
  ['preset', { tagName: 'SELECT', length: 0 }],
  ['preset-note', { className: 'hint', hidden: true }],
  ['drop', { className: 'drop' }],
  ['drop-title', { className: 'drop-title', textContent: 'Drop images here' }],
  ['pick', { textContent: 'Choose files…' }],
  ['sample', { className: 'link', hidden: false }],
  ['drop-hint', { className: 'hint' }],
  ['queued', { className: 'queued', hidden: true }],
  ['convert-only', { type: 'checkbox', checked: false }],
  ['sized', { className: 'sized', '@data-off': 'false' }],
  ['minkb', { type: 'number', min: '1', value: '' }],
  ['maxkb', { type: 'number', min: '1', value: '' }],
  ['width', { type: 'number', min: '1', value: '' }],
  ['height', { type: 'number', min: '1', value: '' }],
  ['fit', { value: 'within' }],
  ['signature', { type: 'checkbox', checked: false }],
  ['format', { value: 'jpeg' }],
  ['same-folder', { type: 'checkbox', checked: true }],
  ['outdir', { hidden: true, textContent: 'Choose folder…' }],
  ['outdir-path', { className: 'outdir-path', hidden: true }],
  ['outdir-note', { className: 'hint', hidden: true }],
  ['go', { className: 'primary', disabled: true, textContent: 'Compress' }],
  ['clear', { disabled: true }],
  ['check', { disabled: false }],
  ['check-folder', { disabled: false }],
  ['set-section', { className: 'set', hidden: true }],
  ['set-heading', { textContent: '' }],
  ['set-slots', { tagName: 'OL', className: 'set-slots', childElementCount: 0 }],
  ['set-go', { className: 'primary', disabled: true }],
  ['set-note', { className: 'hint', hidden: true }],
  ['set-name', { type: 'text', value: '' }],
  ['check-section', { hidden: true }],
  ['check-verdict', { textContent: '' }],
  ['check-clauses', { className: 'check-clauses', childElementCount: 0 }],
  ['folder-section', { hidden: true }],
  ['folder-summary', { '@role': 'status', '@aria-live': 'polite', textContent: '' }],
  ['folder-only-fail', { type: 'checkbox', checked: false }],
  ['folder-fit', { className: 'primary', disabled: false }],
  ['record-note', { className: 'hint', '@role': 'status', '@aria-live': 'polite', hidden: true }],
  ['folder-head', { childElementCount: 0 }],
  ['folder-rows', { childElementCount: 0 }],
  ['folder-foot', { childElementCount: 0 }],
  ['results-section', { hidden: true }],
  ['results-count', { tagName: 'H2', textContent: '' }],
  ['results-hint', { className: 'hint', textContent: '' }],
  ['phone-out', { hidden: true }],
  ['crop-dialog', { tagName: 'DIALOG', className: 'crop-dialog', '@aria-labelledby': 'crop-title', open: false }],
  ['crop-img', { alt: '', draggable: false }],
  ['crop-frame', { className: 'crop-frame', tabIndex: 0, '@role': 'slider' }],
  ['crop-note', { className: 'hint', hidden: true }],
  ['compare-dialog', { tagName: 'DIALOG', className: 'crop-dialog compare-dialog', '@aria-labelledby': 'compare-title' }],
  ['compare-img', { className: 'compare-img', alt: '', draggable: false }],
  ['signature-dialog', { tagName: 'DIALOG', className: 'crop-dialog compare-dialog', '@aria-labelledby': 'signature-title' }],
  ['signature-img', { className: 'compare-img', alt: '', draggable: false }],
];

test('the served document: its head, its sections in order and every control in its first state', async () => {
  const window = await open();
  const shape = await window.exec(`
    return fetch('/index.html').then((r) => r.text()).then((html) => {
      const doc = new DOMParser().parseFromString(html, 'text/html');
      const name = (e) => e.id || e.className || e.tagName;
      return {
        root: [doc.documentElement.lang, doc.documentElement.dir],
        head: [...doc.head.children].map((e) => e.tagName + (e.getAttribute('charset') ?? e.getAttribute('content') ?? e.getAttribute('type') ?? e.getAttribute('rel') ?? e.textContent)),
        body: [...doc.body.children].map(name),
        app: [...doc.getElementById('app').children].map(name),
        header: [...doc.querySelector('header').children].map((e) => e.tagName + '.' + e.getAttribute('class')),
        resultsHead: [...doc.querySelectorAll('#results thead th')].map((th) => th.getAttribute('data-i18n')),
        fit: [...doc.getElementById('fit').options].map((o) => o.value),
        format: [...doc.getElementById('format').options].map((o) => [o.value, o.textContent]),
        actionRows: ['go', 'folder-only-fail'].map((id) => doc.getElementById(id).closest('.row').className),
        mark: [doc.querySelector('svg.mark').getAttribute('role'), doc.querySelector('svg.mark').getAttribute('aria-label'), !!doc.getElementById('zorva-cut')],
      };
    });`);
  assert.deepEqual(shape.root, ['en', 'ltr']);
  assert.deepEqual(shape.head, [
    'METAUTF-8',
    'METAwidth=device-width, initial-scale=1.0, viewport-fit=cover',
    'TITLEZorva',
    'SCRIPTmodule',
    'LINKstylesheet',
  ]);
  assert.deepEqual(shape.body, ['app', 'crop-dialog', 'compare-dialog', 'signature-dialog']);
  assert.deepEqual(shape.app, [
    'HEADER', 'tagline', 'rate-row', 'banner', 'update-slot', 'ask', 'drop', 'controls',
    'set-section', 'check-section', 'folder-section', 'results-section',
  ]);
  assert.deepEqual(shape.header, ['svg.mark', 'H1.null', 'SPAN.version', 'DIV.globe']);
  assert.deepEqual(shape.resultsHead, ['results.col.file', 'results.col.in', 'results.col.out', 'results.col.size', 'results.col.status', null]);
  assert.deepEqual(shape.fit, ['within', 'exact']);
  assert.deepEqual(shape.format, [['jpeg', 'JPEG'], ['webp', 'WebP'], ['png', 'PNG'], ['tiff', 'TIFF'], ['bmp', 'BMP'], ['pdf', 'PDF (one page)']]);
  assert.deepEqual(shape.actionRows, ['row actions', 'row actions folder-actions']);
  assert.deepEqual(shape.mark, ['img', 'Zorva', true]);
  assert.deepEqual(await read(window, FIRST_STATES, 'served'), FIRST_STATES);
});

test('once loaded, the page has written its own texts and left the rest as the document had it', async () => {
  const window = await open();
  await window.waitForStartUp();
  // This build does not update itself: the update panel is never mounted.
  await window.waitFor("return window.__e2eCalls.some((c) => c.name === 'update_supported' && c.settled)");
  const written = [
    ['version', { textContent: `v${product.version}` }],
    ['privacy-line', { textContent: ' No account, no sign-in, no telemetry.' }],
    ['globe', { title: 'Language · English', '@aria-label': 'Language', '@aria-expanded': 'false' }],
    ['pick', { textContent: 'Choose files…' }],
    ['go', { textContent: 'Compress', disabled: true }],
    ['clear', { textContent: 'Clear list', disabled: true }],
    ['drop-title', { textContent: 'Drop images here' }],
    ['results-section', { hidden: true }],
    ['sample', { hidden: false }],
    ['queued', { hidden: true }],
    ['banner', { hidden: true }],
    ['update-slot', { hidden: true, childElementCount: 0 }],
    ['ask-heading', { textContent: 'What does the form ask?' }],
    ['rule', { placeholder: "Paste the form's size rule, e.g. JPG, 20 to 50 KB" }],
    ['preset', { length: 19, value: '' }],
  ];
  assert.deepEqual(await read(window, written), written);
  assert.deepEqual(await window.exec('return [document.documentElement.lang, document.documentElement.dir, document.title]'), ['en', 'ltr', 'Zorva']);
  // The preset menu: Custom, then the core's presets in their groups.
  const menu = await window.exec(`return [...document.getElementById('preset').children].map((e) => [e.tagName, e.label || e.textContent, e.children.length])`);
  assert.equal(menu[0][1], 'Custom (set your own target)');
  assert.deepEqual(menu.slice(1).map(([tag, label]) => [tag, label]), [['OPTGROUP', 'Presets'], ['OPTGROUP', 'General targets']]);
  assert.equal(menu[1][2] + menu[2][2], 18);
});

test('start-up asks for the presets and the settings first, then makes its calls in order, each after the one before has answered', async () => {
  const window = await open();
  // The update panel and the rate row ask the core on their own, outside this sequence.
  const calls = (await window.calls()).filter((call) => call.name !== 'update_supported' && call.name !== 'review_page');
  assert.deepEqual(
    calls.map((call) => (call.args?.event ? `listen ${call.args.event}` : call.name)),
    ['list_presets', 'load_settings', 'destination_state', 'listen zorva://progress', 'listen zorva://quick-action', 'quick_action_take', 'listen zorva://drag-drop'],
  );
  // Both go out first, at once, while the page translates itself.
  assert.deepEqual((await window.calls()).slice(0, 2).map((call) => call.name), ['list_presets', 'load_settings']);
  assert.ok(calls[1].started < calls[0].settled, 'the settings are asked for without waiting for the presets');
  assert.ok(calls[2].started > calls[0].settled && calls[2].started > calls[1].settled, 'destination_state waited for both');
  for (let i = 3; i < calls.length; ++i) {
    assert.ok(calls[i].started > calls[i - 1].settled, `${calls[i].name} waited for ${calls[i - 1].name}`);
  }
  // The update panel starts loading once the presets are in, without holding up the rest; told
  // that this build does not update itself, it never checks.
  const update = (await window.calls()).find((call) => call.name === 'update_supported');
  assert.ok(update.started > calls[0].settled);
  assert.equal((await window.calls()).filter((call) => call.name === 'update_check').length, 0);
});

test('start-up applies the stored settings: language, saved sets, preset and output folder', async () => {
  const window = await open({
    settings: settings({
      useSourceFolder: false,
      lastOutDir: '/home/me/out',
      presetId: 'nta-photo',
      language: 'fr',
      uploadSets: [{ name: 'Exam', notice: 'x', outputNames: [] }, { name: 'Visa', notice: 'y', outputNames: [] }],
    }),
  });
  const page = await window.exec(`
    const $ = (id) => document.getElementById(id);
    return {
      lang: document.documentElement.lang,
      sets: [$('sets-row').hidden, [...$('sets').options].map((o) => o.textContent)],
      custom: $('preset').options[0].textContent,
      groups: [...$('preset').querySelectorAll('optgroup')].map((g) => g.label),
      preset: [$('preset').value, !$('presets-body').hidden, $('minkb').value, $('maxkb').value, $('format').value],
      note: [$('preset-note').hidden, $('preset-note').textContent],
      folder: [$('same-folder').checked, $('outdir').hidden, $('outdir').textContent, $('outdir-path').textContent],
    };`);
  assert.equal(page.lang, 'fr');
  assert.deepEqual(page.sets, [false, ['Exam', 'Visa']]);
  assert.equal(page.custom, 'Personnalisé (définissez votre propre cible)');
  assert.deepEqual(page.groups, ['Préréglages', 'Cibles générales']);
  assert.deepEqual(page.preset, ['nta-photo', true, '10', '200', 'jpeg']);
  assert.equal(page.note[0], false);
  assert.match(page.note[1], /^Plage relevée/);
  assert.deepEqual(page.folder, [false, false, 'Changer de dossier…', '\u200e/home/me/out\u200e']);
});

test('a stored preset is applied and shown; one that no longer exists, or a stored Custom, restores nothing', async () => {
  const cases = [
    // [stored presetId, selected, boxes min, max, width, height, fit, disclosure open, note shown]
    ['square-400', ['square-400', '', '100', '400', '400', 'exact', true, false]],
    ['gone', ['', '', '', '', '', 'within', false, false]],
    ['', ['', '', '', '', '', 'within', false, false]],
  ];
  for (const [presetId, expected] of cases) {
    const window = await open({ settings: settings({ presetId }) });
    const state = await window.exec(`
      const $ = (id) => document.getElementById(id);
      return [$('preset').value, ...['minkb', 'maxkb', 'width', 'height', 'fit'].map((id) => $(id).value),
              !$('presets-body').hidden, !$('preset-note').hidden];`);
    assert.deepEqual(state, expected, `presetId ${JSON.stringify(presetId)}`);
  }
});

test('when the core answers none of the start-up calls, the page keeps its defaults and stays quiet', async () => {
  const window = await open({
    languages: ['es-ES'],
    settings: settings({ language: 'fr', useSourceFolder: false, presetId: 'nta-photo' }),
    refuse: ['list_presets', 'load_settings', 'destination_state', 'event|listen', 'quick_action_take', 'update_supported'],
  });
  const state = await window.exec(`
    const $ = (id) => document.getElementById(id);
    return [document.documentElement.lang, $('same-folder').checked, $('outdir').hidden, $('sets-row').hidden,
            [...$('preset').options].map((o) => o.textContent), $('banner').hidden, $('version').textContent];`);
  assert.deepEqual(state, ['es', true, true, true, ['Personalizado (define tu propio objetivo)'], true, `v${product.version}`]);
});
