import { afterEach, beforeEach, expect, test, vi } from 'vitest';

type Answers = Record<string, () => Promise<unknown>>;

const never = () => new Promise<never>(() => undefined);
let calls: string[];

// A fresh panel in a fresh container, its commands answered by `answers`.
async function mount(answers: Answers) {
  vi.resetModules();
  const { mountUpdate, paintUpdate } = await import('./update');
  const slot = document.createElement('div');
  slot.hidden = true;
  document.body.replaceChildren(slot);
  let language = 'en';
  const translate = (key: string, args?: Record<string, unknown>) => `${language}:${key}${args ? JSON.stringify(args) : ''}`;
  const invoke = <T>(command: string) => {
    calls.push(command);
    return answers[command]!() as Promise<T>;
  };
  mountUpdate(slot, { invoke, translate });
  const [check, install] = [...slot.querySelectorAll('button')];
  const status = slot.querySelector('.update-status')!;
  await vi.advanceTimersByTimeAsync(0);
  return {
    slot, check: check!, install: install!, status,
    relabel(to: string) {
      language = to;
      paintUpdate();
    },
  };
}

const store = { update_check: async () => null, update_install: async () => Promise.reject('this copy is updated by its store') };

beforeEach(() => {
  calls = [];
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

test('with the store copy\'s commands: silent, then "none" after a click, and install is never offered', async () => {
  const panel = await mount(store);
  expect([panel.slot.hidden, panel.check.textContent, panel.install.hidden, panel.status.textContent]).toEqual([false, 'en:update.check', true, '']);
  expect(panel.status.getAttribute('role')).toBe('status');
  panel.check.click();
  expect([panel.check.disabled, panel.status.textContent]).toEqual([true, 'en:update.checking']);
  await vi.advanceTimersByTimeAsync(0);
  expect([panel.check.disabled, panel.status.textContent, panel.install.hidden]).toEqual([false, 'en:update.none', true]);
  expect(calls).toEqual(['update_check', 'update_check']);
});

test('a silent check runs again every 24 hours and stays silent when it fails', async () => {
  let failing = false;
  await mount({ update_check: async () => (failing ? Promise.reject('offline') : null), update_install: never });
  failing = true;
  await vi.advanceTimersByTimeAsync(86_400_000 - 1);
  expect(calls).toHaveLength(1);
  await vi.advanceTimersByTimeAsync(1);
  expect(calls).toHaveLength(2);
  expect(document.querySelector('.update-status')!.textContent).toBe('');
});

test('an offered version shows it with the install button; a later check hides the button until answered', async () => {
  let answer: (value: unknown) => void = () => undefined;
  const offers = [async () => ({ version: '0.6.0', notes: null }), () => new Promise((resolve) => (answer = resolve))];
  const panel = await mount({ update_check: () => offers.shift()!(), update_install: never });
  expect([panel.status.textContent, panel.install.hidden]).toEqual(['en:update.ready{"version":"0.6.0"}', false]);
  panel.check.click();
  expect(panel.install.hidden).toBe(true);
  answer({ version: '0.6.1', notes: 'x' });
  await vi.advanceTimersByTimeAsync(0);
  expect([panel.status.textContent, panel.install.hidden]).toEqual(['en:update.ready{"version":"0.6.1"}', false]);
});

test('a failed check or install says so, without the error text, and leaves both buttons usable', async () => {
  const panel = await mount({
    update_check: async () => ({ version: '0.6.0', notes: null }),
    update_install: async () => Promise.reject('this copy is updated by its store'),
  });
  panel.install.click();
  expect([panel.check.disabled, panel.install.disabled, panel.status.textContent]).toEqual([true, true, 'en:update.installing']);
  await vi.advanceTimersByTimeAsync(0);
  expect([panel.check.disabled, panel.install.disabled, panel.status.textContent]).toEqual([false, false, 'en:update.failed']);
});

test('an install that is accepted keeps its status; a new language rewrites buttons and status', async () => {
  const panel = await mount({ update_check: async () => ({ version: '0.6.0', notes: null }), update_install: async () => null });
  panel.install.click();
  await vi.advanceTimersByTimeAsync(0);
  expect(panel.status.textContent).toBe('en:update.installing');
  panel.relabel('fr');
  expect([panel.check.textContent, panel.install.textContent, panel.status.textContent]).toEqual(['fr:update.check', 'fr:update.install', 'fr:update.installing']);
});

test('a check that the core rejects after a click says it failed', async () => {
  const panel = await mount({ update_check: async () => Promise.reject('x'), update_install: never });
  panel.check.click();
  await vi.advanceTimersByTimeAsync(0);
  expect(panel.status.textContent).toBe('en:update.failed');
});
