// The update panel: a check once a day without a word, a check button, and installing an offered
// version. Loaded on its own; the page hands it its command call and its translation.

import type { invoke, UpdateInfo } from '../core';

export interface PageRoad {
  invoke: typeof invoke;
  translate(key: string, args?: Record<string, unknown>): string;
}

const DAY_MS = 86_400_000;

let page: PageRoad;
let panel: { check: HTMLButtonElement; install: HTMLButtonElement; status: HTMLParagraphElement } | null = null;
// Kept so that the status can be written again in another language.
let status: { key: string; version?: string } | null = null;

function makeButton(className?: string): HTMLButtonElement {
  const element = document.createElement('button');
  element.type = 'button';
  if (className) element.className = className;
  return element;
}

// Mounts the panel only when the core says this build updates itself; otherwise, or when it cannot
// be asked, the container stays hidden and empty.
export async function mountUpdate(container: HTMLElement, road: PageRoad): Promise<void> {
  const supported = await road.invoke('update_supported').catch(() => false);
  if (supported !== true) return;
  page = road;
  const root = document.createElement('div');
  root.className = 'update';
  const check = makeButton();
  const install = makeButton('primary');
  install.hidden = true;
  const line = document.createElement('p');
  line.className = 'update-status';
  line.setAttribute('role', 'status');
  line.setAttribute('aria-live', 'polite');
  root.append(check, install, line);
  panel = { check, install, status: line };
  paintUpdate();

  check.addEventListener('click', async () => {
    check.disabled = true;
    install.hidden = true;
    await runCheck(false);
    check.disabled = false;
  });
  install.addEventListener('click', async () => {
    check.disabled = install.disabled = true;
    setStatus('update.installing');
    try {
      await page.invoke('update_install');
    } catch {
      setStatus('update.failed');
    }
    check.disabled = install.disabled = false;
  });

  container.append(root);
  container.hidden = false;
  void runCheck(true);
  setInterval(() => void runCheck(true), DAY_MS);
}

function setStatus(key: string | null, version?: string): void {
  status = key ? { key, version } : null;
  paintStatus();
}

function paintStatus(): void {
  if (!panel) return;
  panel.status.textContent = status ? page.translate(status.key, status.version === undefined ? undefined : { version: status.version }) : '';
}

// A silent check only ever speaks up to offer a version.
async function runCheck(silent: boolean): Promise<void> {
  if (!silent) setStatus('update.checking');
  let offer: UpdateInfo | null;
  try {
    offer = await page.invoke('update_check');
  } catch {
    if (!silent) setStatus('update.failed');
    return;
  }
  if (offer) {
    setStatus('update.ready', offer.version);
    panel!.install.hidden = false;
  } else if (!silent) {
    setStatus('update.none');
  }
}

export function paintUpdate(): void {
  if (!panel) return;
  panel.check.textContent = page.translate('update.check');
  panel.install.textContent = page.translate('update.install');
  paintStatus();
}
