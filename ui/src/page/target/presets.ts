// The built-in presets: the menu, grouped as the core lists them, and applying the chosen one.

import { onLanguageChange, translate, translateOr } from '../../i18n';
import { el, make, option } from '../../shared/dom';
import { Store } from '../../shared/store';
import { dropDpi } from './dpi';
import { outFormat, targetEdited } from './form';
import { setNote } from '../notes';
import type { Preset } from '../../core/records';
import { saveSettings } from '../settings';
import { boxText } from './target';

// As the core lists them, once at start.
export const presets = new Store<readonly Preset[]>([]);
// Whether the chosen preset's note shows: only for an unverified preset, until the target changes
// otherwise.
const noteShown = new Store(false);

export function findPreset(id: string | null): Preset | undefined {
  return presets.get().find((preset) => preset.id === id);
}

// Built when the list comes and again in each language, keeping the selection.
function buildPresetMenu(): void {
  const selected = el.preset.value;
  const custom = option(translate('preset.custom'), '');
  const groups = new Map<string, HTMLOptGroupElement>();
  for (const preset of presets.get()) {
    let group = groups.get(preset.group);
    if (!group) {
      group = make('optgroup');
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
  const shown = noteShown.get() && !!preset;
  el.presetNote.hidden = !shown;
  el.presetNote.textContent = shown ? translateOr(`preset.${preset.id}.note`, preset.note) : '';
}

// A preset names a format too: once another format is chosen, the menu no longer names it.
outFormat.subscribe((format) => {
  const preset = findPreset(el.preset.value);
  if (!preset || preset.format === format) return;
  el.preset.value = '';
  hidePresetNote();
  saveSettings();
});

presets.subscribe(buildPresetMenu);
noteShown.subscribe(showPresetNote);
onLanguageChange(buildPresetMenu);

// The presets fold away under a button: this web view tells assistive technology whether a button
// with aria-expanded is open, where a summary of a details element is only "unknown".
export function showPresets(open: boolean): void {
  el.presetsBody.hidden = !open;
  el.presetsToggle.setAttribute('aria-expanded', String(open));
}

export function togglePresets(): void {
  showPresets(el.presetsBody.hidden);
}

export function hidePresetNote(): void {
  noteShown.set(false);
}

// Custom changes no box; a preset fills the boxes, and says where an unverified one comes from.
export function applyPreset(): void {
  const preset = findPreset(el.preset.value);
  if (preset) {
    el.minkb.value = boxText(preset.minKb);
    el.maxkb.value = boxText(preset.maxKb);
    el.width.value = boxText(preset.width);
    el.height.value = boxText(preset.height);
    el.fit.value = preset.fit;
    outFormat.set(preset.format);
  }
  noteShown.set(!!preset && !preset.verified);
  targetEdited();
}

// A preset is a whole target of its own: a DPI or a size from an earlier rule no longer holds.
export function choosePreset(): void {
  dropDpi();
  applyPreset();
  setNote(el.ruleNote, null);
  saveSettings();
}
