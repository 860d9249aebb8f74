// The update panel is a script of its own, loaded on demand into its slot below the banner.

import { invoke } from '../core';
import { translate } from '../i18n';
import { el } from '../shared/dom';

let panel: typeof import('../update/update') | null = null;

export async function loadUpdatePanel(): Promise<void> {
  try {
    panel = await import('../update/update');
  } catch {
    return; // Without its script the page simply has no update panel.
  }
  await panel.mountUpdate(el.updateSlot, { invoke, translate });
}

export function paintUpdate(): void {
  panel?.paintUpdate();
}
