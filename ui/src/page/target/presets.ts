// The built-in presets: the menu, grouped as the core lists them, and applying the chosen one.

import { translate, translateOr } from '../../i18n';
import { el, option } from '../../shared/dom';
import { dropDpi, refreshDpiRow } from './dpi';
import { setNote } from '../notes';
import type { Preset } from '../../core/records';
import { saveSettings } from '../settings';
import { boxText } from './target';

let presets: Preset[] = [];
let noteShown = false;

export function keepPresets(list: Preset[]): void {
  presets = list;
}

export function findPreset(id: string | null): Preset | undefined {
  return presets.find((preset) => preset.id === id);
}

// Built at start and again in each language, keeping the selection.
export function buildPresetMenu(): void {
  const selected = el.preset.value;
  const custom = option(translate('preset.custom'), '');
  const groups = new Map<string, HTMLOptGroupElement>();
  for (const preset of presets) {
    let group = groups.get(preset.group);
    if (!group) {
      group = document.createElement('optgroup');
      group.label = translateOr(`presetGroup.${preset.group}`, preset.group);
      groups.set(preset.group, group);
    }
    group.append(option(translateOr(`preset.${preset.id}.label`, preset.label), preset.id));
  }
  el.preset.replaceChildren(custom, ...groups.values());
  el.preset.value = findPreset(selected) ? selected : '';
  showPresetNote();
}

function showPresetNote(): void {
  const preset = findPreset(el.preset.value);
  el.presetNote.hidden = !noteShown || !preset;
  el.presetNote.textContent = noteShown && preset ? translateOr(`preset.${preset.id}.note`, preset.note) : '';
}

export function hidePresetNote(): void {
  noteShown = false;
  showPresetNote();
}

// Custom changes no box; a preset fills the boxes, and says where an unverified one comes from.
export function applyPreset(): void {
  noteShown = false;
  const preset = findPreset(el.preset.value);
  if (preset) {
    el.minkb.value = boxText(preset.minKb);
    el.maxkb.value = boxText(preset.maxKb);
    el.width.value = boxText(preset.width);
    el.height.value = boxText(preset.height);
    el.fit.value = preset.fit;
    el.format.value = preset.format;
    noteShown = !preset.verified;
  }
  showPresetNote();
}

// A preset is a whole target of its own: a DPI or a size from an earlier rule no longer holds.
export function choosePreset(): void {
  dropDpi();
  refreshDpiRow();
  applyPreset();
  setNote(el.ruleNote, null);
  saveSettings();
}
