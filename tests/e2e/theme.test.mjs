// The style sheet in the real window: the light and dark themes as the system's colour scheme
// asks (the scheme set through GTK's theme variant), and the rules that printing applies.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { oneWindowAtATime } from './harness.mjs';

const windows = oneWindowAtATime({ languages: ['en-US'] });
const open = windows.open;
after(() => windows.close());

const THEMES = {
  light: {
    '--canvas': '#fbfaf8', '--panel': '#fff', '--panel-2': '#f3f1ee', '--border': '#d9d4cd',
    '--border-strong': '#888179', '--text': '#1c1a19', '--muted': '#6b6560', '--accent': '#8a2c5e',
    '--accent-ink': '#fff', '--accent-wash': '#8a2c5e14', '--ok': '#146c43', '--warn': '#9a5b00', '--err': '#b42318',
  },
  dark: {
    '--canvas': '#17161b', '--panel': '#211f27', '--panel-2': '#2b2833', '--border': '#3a3742',
    '--border-strong': '#8a8496', '--text': '#edeaf0', '--muted': '#a8a2b0', '--accent': '#f2a6cc',
    '--accent-ink': '#17161b', '--accent-wash': '#f2a6cc1f', '--ok': '#6ee7a8', '--warn': '#f0b357', '--err': '#ff8f85',
  },
};

test('the theme follows the system\'s colour scheme, all thirteen colours at once, native controls too', async () => {
  for (const [scheme, gtkTheme, body] of [['light', 'Adwaita', 'rgb(251, 250, 248)'], ['dark', 'Adwaita:dark', 'rgb(23, 22, 27)']]) {
    const window = await open({ env: { GTK_THEME: gtkTheme } });
    const seen = await window.exec(
      `const root = getComputedStyle(document.documentElement);
       return {
         prefersDark: matchMedia('(prefers-color-scheme: dark)').matches,
         colours: Object.fromEntries(arguments[0].map((name) => [name, root.getPropertyValue(name).trim()])),
         schemes: [root.colorScheme, getComputedStyle(document.getElementById('maxkb')).colorScheme],
         body: getComputedStyle(document.body).backgroundColor,
         font: root.fontFamily,
       };`,
      Object.keys(THEMES[scheme]),
    );
    assert.equal(seen.prefersDark, scheme === 'dark', scheme);
    assert.deepEqual(seen.colours, THEMES[scheme], scheme);
    assert.deepEqual(seen.schemes, [scheme, scheme]);
    assert.equal(seen.body, body);
    assert.match(seen.font, /^"?Segoe UI"?, system-ui, sans-serif$/);
  }
});

test('the dialogs\' backdrop dims the page and the crop frame darkens everything outside it', async () => {
  const window = await open();
  const seen = await window.exec(`
    const dialog = document.getElementById('compare-dialog');
    dialog.showModal();
    const backdrop = getComputedStyle(dialog, '::backdrop').backgroundColor;
    dialog.close();
    return [backdrop, getComputedStyle(document.getElementById('crop-frame')).boxShadow];`);
  assert.deepEqual(seen, ['rgba(0, 0, 0, 0.45)', 'rgba(0, 0, 0, 0.5) 0px 0px 0px 9999px']);
});

test('printing shows the folder section alone, at the top, without its buttons and note', async () => {
  const window = await open();
  // A page with something everywhere: files listed, a banner, and a folder check shown.
  await window.drop(['/p/a.jpg']);
  await window.drop(['/p/notes.txt']);
  await window.exec(`
    const $ = (id) => document.getElementById(id);
    $('folder-heading').textContent = 'Folder check';
    $('folder-summary').textContent = '1 file checked';
    $('record-note').textContent = 'Saved.';
    $('record-note').hidden = false;
    for (const [section, cells] of [['folder-head', ['File']], ['folder-rows', ['a.jpg']], ['folder-foot', ['Total']]]) {
      const row = section === 'folder-head' ? $(section) : $(section).appendChild(document.createElement('tr'));
      for (const text of cells) row.appendChild(document.createElement('td')).textContent = text;
    }
    $('folder-section').hidden = false;
    scrollTo(0, 0);`);

  // What print media applies: the page's own print rules, put in force on the screen.
  const layout = `
    const $ = (id) => document.getElementById(id);
    const inside = (e) => $('folder-section').contains(e);
    const section = $('folder-section').getBoundingClientRect();
    return {
      // Shown outside the section: drawn, and neither the section nor one that holds it.
      hiddenOutside: [...document.body.querySelectorAll('*')].filter((e) => !inside(e) && !e.contains($('folder-section'))
        && getComputedStyle(e).visibility !== 'hidden' && e.getClientRects().length > 0).map((e) => e.id || e.tagName),
      visibleInside: ['folder-heading', 'folder-summary', 'folder-table', 'folder-rows', 'folder-foot'].map((id) => getComputedStyle($(id)).visibility),
      notLaidOut: [document.querySelector('.folder-actions'), $('record-note')].map((e) => getComputedStyle(e).display),
      place: [section.top, section.left, section.width === document.documentElement.clientWidth],
      table: [getComputedStyle($('folder-table')).backgroundColor, getComputedStyle($('folder-table')).fontSize],
      rows: getComputedStyle(document.querySelector('#folder-rows tr')).breakInside,
    };`;
  const screen = await window.exec(layout);
  assert.notEqual(screen.hiddenOutside.length, 0, 'on the screen the rest of the page shows');

  const rules = await window.exec(`
    const print = [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules])
      .filter((rule) => rule instanceof CSSMediaRule && rule.media.mediaText === 'print');
    for (const rule of print) rule.media.mediaText = 'all';
    return [print.length, matchMedia('print').matches];`);
  assert.deepEqual(rules, [1, false]);
  assert.deepEqual(await window.exec(layout), {
    hiddenOutside: [],
    visibleInside: ['visible', 'visible', 'visible', 'visible', 'visible'],
    notLaidOut: ['none', 'none'],
    place: [0, 0, true],
    table: ['rgba(0, 0, 0, 0)', '12px'],
    rows: 'avoid',
  });
});
