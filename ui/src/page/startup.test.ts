import { afterEach, describe, expect, test, vi } from 'vitest';
import { startPage, type Answer } from '../testing/page';

const PRESETS = [
  { id: 'nta-photo', label: 'JPEG 10 to 200 KB', group: 'Presets', maxKb: 200, minKb: 10, width: null, height: null, fit: 'within', format: 'jpeg', verified: false, note: 'n' },
  { id: 'square-400', label: 'Square', group: 'General targets', maxKb: 100, minKb: null, width: 400, height: 400, fit: 'exact', format: 'jpeg', verified: true, note: 'n' },
  { id: 'new-one', label: 'A preset the tables lack', group: 'Later group', maxKb: 5, minKb: null, width: null, height: null, fit: 'within', format: 'png', verified: false, note: 'Core note.' },
];

const SETTINGS = { useSourceFolder: true, lastOutDir: null, presetId: null, outDirBookmark: null, language: null, uploadSets: [] };

function core(overrides: Record<string, unknown> = {}): Answer {
  const answers: Record<string, unknown> = {
    list_presets: PRESETS,
    load_settings: SETTINGS,
    destination_state: { besideAllowed: true, folder: null, note: '' },
    quick_action_take: [],
    update_check: null,
    ...overrides,
  };
  return (command) => answers[command];
}

const $ = <T extends HTMLElement = HTMLElement>(id: string) => document.getElementById(id) as T;
const texts = (selector: string) => [...document.querySelectorAll(selector)].map((e) => e.textContent);

afterEach(() => vi.restoreAllMocks());

describe('start-up', () => {
  test('runs its steps in order, each after the one before', async () => {
    const page = await startPage(core());
    await page.settled;
    const sequence = page.calls.filter((call) => !call.startsWith('update_'));
    expect(sequence).toEqual([
      'list_presets',
      'load_settings',
      'destination_state',
      'listen zorva://progress',
      'listen zorva://quick-action',
      'quick_action_take',
      'listen zorva://drag-drop',
    ]);
    expect($('version').textContent).toBe('v0.5.0');
    expect($('privacy-line').textContent).toBe(' No account, no sign-in, no telemetry.');
    expect([$<HTMLButtonElement>('go').disabled, $<HTMLButtonElement>('clear').disabled, $('results-section').hidden]).toEqual([true, true, true]);
    expect($('drop-title').textContent).toBe('Drop images here');
  });

  test('applies the stored settings: language, saved sets, preset, destination', async () => {
    const stored = {
      ...SETTINGS,
      useSourceFolder: false,
      lastOutDir: '/home/me/out',
      presetId: 'nta-photo',
      language: 'fr',
      uploadSets: [{ name: 'Exam', notice: 'x', outputNames: [] }, { name: 'Visa', notice: 'y', outputNames: [] }],
    };
    await (await startPage(core({ load_settings: stored }))).settled;
    expect(document.documentElement.lang).toBe('fr');
    expect([$('sets-row').hidden, texts('#sets option')]).toEqual([false, ['Exam', 'Visa']]);
    expect(texts('#preset > option')).toEqual(['Personnalisé (définissez votre propre cible)']);
    expect([...document.querySelectorAll('#preset optgroup')].map((g) => (g as HTMLOptGroupElement).label)).toEqual(['Préréglages', 'Cibles générales', 'Later group']);
    expect($<HTMLSelectElement>('preset').value).toBe('nta-photo');
    expect([$<HTMLInputElement>('minkb').value, $<HTMLInputElement>('maxkb').value, $<HTMLDetailsElement>('presets').open]).toEqual(['10', '200', true]);
    expect($('preset-note').hidden).toBe(false);
    expect($('preset-note').textContent).toMatch(/^Plage relevée/);
    expect($<HTMLInputElement>('same-folder').checked).toBe(false);
    expect([$('outdir').hidden, $('outdir').textContent]).toEqual([false, 'Changer de dossier…']);
    expect($('outdir-path').textContent).toBe('\u200e/home/me/out\u200e');
  });

  test('a preset the tables do not know shows the core\'s own label and note', async () => {
    await (await startPage(core({ load_settings: { ...SETTINGS, presetId: 'new-one' } }))).settled;
    expect($<HTMLSelectElement>('preset').selectedOptions[0]!.textContent).toBe('A preset the tables lack');
    expect([$('preset-note').textContent, $<HTMLSelectElement>('format').value]).toEqual(['Core note.', 'png']);
  });

  test.each([
    ['a stored preset that no longer exists', { ...SETTINGS, presetId: 'gone' }],
    ['a stored Custom', { ...SETTINGS, presetId: '' }],
  ])('%s restores nothing', async (_, stored) => {
    await (await startPage(core({ load_settings: stored }))).settled;
    expect([$<HTMLSelectElement>('preset').value, $<HTMLInputElement>('maxkb').value, $<HTMLDetailsElement>('presets').open]).toEqual(['', '', false]);
  });

  test('outside the program every call fails and the page keeps its defaults', async () => {
    vi.spyOn(navigator, 'languages', 'get').mockReturnValue(['es-ES']);
    const page = await startPage(() => undefined);
    await page.settled;
    expect(document.documentElement.lang).toBe('es');
    expect([$<HTMLInputElement>('same-folder').checked, $('outdir').hidden, $('sets-row').hidden]).toEqual([true, true, true]);
    expect(texts('#preset option')).toEqual(['Personalizado (define tu propio objetivo)']);
    expect($('banner').hidden).toBe(true);
  });
});

describe('a change of language', () => {
  test('rewrites every text the page wrote, notes from their producers', async () => {
    const page = await startPage(core());
    await page.settled;
    const drag = page.handlers.get('zorva://drag-drop')!;
    drag({ type: 'drop', paths: ['/a/one.jpg', '/a/two.png'], position: { x: 0, y: 0 } } as never);
    drag({ type: 'drop', paths: ['/a/notes.txt'], position: { x: 0, y: 0 } } as never);
    expect($('banner').textContent).toBe('Nothing added: none of those files is an image Zorva reads.');

    document.getElementById('globe')!.click();
    document.querySelector<HTMLElement>('[data-choice="es"]')!.click();
    expect($('banner').textContent).toBe('No se añadió nada: ninguno de esos archivos es una imagen que Zorva pueda leer.');
    expect($('results-count').textContent).toBe('2 imágenes en la lista');
    expect($('queued').textContent).toBe('2 imágenes listas, en la lista de abajo');
    expect(texts('#results tbody td:nth-child(5)')).toEqual(['en cola', 'en cola']);
    expect([$('pick').textContent, $('go').textContent, $('drop-title').textContent]).toEqual(['Elegir archivos…', 'Comprimir', 'Suelta más imágenes aquí']);
    expect($('privacy-line').textContent).toBe(' Sin cuenta, sin inicio de sesión, sin telemetría.');
    expect(page.calls.at(-1)).toBe('save_settings');
  });

  test('saves the choice with the page\'s current values', async () => {
    const saved: unknown[] = [];
    const page = await startPage((command, args) => (command === 'save_settings' ? (saved.push(args), null) : core()(command, args)));
    await page.settled;
    $('globe').click();
    document.querySelector<HTMLElement>('[data-choice="system"]')!.click();
    expect(saved).toEqual([{ value: { useSourceFolder: true, lastOutDir: null, presetId: '', language: 'system' } }]);
  });
});

describe('texts from files and from the core', () => {
  test('reach the page as text, never as markup', async () => {
    const page = await startPage(core());
    await page.settled;
    const name = '/x/<img src=x onerror="alert(1)">.jpg';
    page.handlers.get('zorva://drag-drop')!({ type: 'drop', paths: [name], position: { x: 0, y: 0 } } as never);
    page.handlers.get('zorva://progress')!({ index: 0, total: 1, file: name, result: null, error: '\u0001engine.openFailed\u0001{"error":"<b>no</b>"}' } as never);
    expect(document.querySelector('#results img, #results b')).toBeNull();
    expect(texts('#results tbody td')).toContain('<img src=x onerror="alert(1)">.jpg');
    expect(texts('#results tbody td')).toContain('open failed: <b>no</b>');
  });
});
