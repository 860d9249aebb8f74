// What the target controls say, turned into the records the core reads: the target of a check and
// the options of a batch. Pure functions over the controls' values, so the rules can be tested
// without a page.

import type { Fit, Focus, Options, OutFormat, RuleLength, Target } from '../../core/records';
import { decodeMessage, joinIsolated, translate } from '../../i18n';

// The controls' values as the page reads them: boxes as their raw text.
export interface TargetForm {
  convertOnly: boolean;
  minkb: string;
  maxkb: string;
  width: string;
  height: string;
  fit: Fit;
  format: OutFormat;
  signature: boolean;
  // The DPI in force, not the text of the DPI box.
  dpi: number | null;
}

export interface Size {
  w: number;
  h: number;
}

// An empty box is no number; anything else is read as typed (refusedBox keeps a box that holds no
// whole number from being sent).
export function boxNumber(text: string): number | null {
  return text.trim() === '' ? null : Number(text);
}

export type NumberBox = 'minkb' | 'maxkb' | 'width' | 'height';

// The largest whole number the core reads in a target.
const LARGEST = 4_294_967_295;

// The first box, in the page's order, that holds something other than a whole number the core
// takes: from 1, or from 0 for the minimum (a rule may give "0 to 50 KB"). An empty box passes;
// convert-only sends no boxes.
export function refusedBox(form: TargetForm): { box: NumberBox; least: number } | null {
  if (form.convertOnly) return null;
  for (const box of ['minkb', 'maxkb', 'width', 'height'] as const) {
    const text = form[box].trim();
    const least = box === 'minkb' ? 0 : 1;
    if (text !== '' && !(/^[0-9]+$/.test(text) && Number(text) >= least && Number(text) <= LARGEST)) return { box, least };
  }
  return null;
}

export function boxText(value: number | null): string {
  return value === null ? '' : String(value);
}

export function exactDimensions(form: TargetForm): Size | null {
  if (form.convertOnly || form.fit !== 'exact') return null;
  const w = boxNumber(form.width);
  const h = boxNumber(form.height);
  return w !== null && h !== null && w > 0 && h > 0 ? { w, h } : null;
}

// Convert-only sends no sizes: the picture keeps its own.
function sizes(form: TargetForm) {
  const read = (text: string) => (form.convertOnly ? null : boxNumber(text));
  return { minKb: read(form.minkb), maxKb: read(form.maxkb), width: read(form.width), height: read(form.height) };
}

// Both size boxes filled with the minimum above the maximum: no file can meet that.
export function invertedRange(form: TargetForm): { min: number; max: number } | null {
  const { minKb, maxKb } = sizes(form);
  return minKb !== null && maxKb !== null && minKb > maxKb ? { min: minKb, max: maxKb } : null;
}

export function buildTarget(form: TargetForm): Target {
  const { minKb, maxKb, width, height } = sizes(form);
  return { minKb, maxKb, width, height, fit: form.fit, format: form.format };
}

export function buildOptions(form: TargetForm): Options {
  const { minKb, maxKb, width, height } = sizes(form);
  return {
    maxKb,
    minKb,
    width,
    height,
    fit: form.fit,
    format: form.format,
    convertOnly: form.convertOnly,
    dpi: form.dpi,
    signature: form.signature && !form.convertOnly,
  };
}

// The crops a batch sends: only with exact dimensions, and only for files still listed.
export function batchFocus(files: readonly string[], placed: ReadonlyMap<string, Focus>, exact: Size | null): Record<string, Focus> {
  const focus: Record<string, Focus> = {};
  if (!exact) return focus;
  for (const file of files) {
    const crop = placed.get(file);
    if (crop) focus[file] = crop;
  }
  return focus;
}

export const DPI_MIN = 1;
export const DPI_MAX = 2400;

// The DPI box read as a whole DPI, or null when it holds no usable one (an empty box counts as 0).
export function readDpi(text: string): number | null {
  const value = Number(text.trim() === '' ? 0 : text);
  if (!Number.isFinite(value) || value < DPI_MIN || value > DPI_MAX) return null;
  return Math.round(value);
}

const UNIT_FACTOR: Readonly<Record<string, number>> = { cm: 2.54, mm: 25.4, in: 1 };

export function lengthToPixels(length: RuleLength, dpi: number): Size {
  const factor = UNIT_FACTOR[length.unit] ?? 1;
  const pixels = (value: number) => Math.max(1, Math.round((value / factor) * dpi));
  return { w: pixels(length.width), h: pixels(length.height) };
}

const MANY_SIZES = '\u0001rule.manySizes\u0001';

// The note after a rule is used: that the target was set, then the rule's own notes. A text with
// several sizes set no size: its note says so, and a lead saying the target was set would
// contradict it.
export function ruleNoteText(notes: readonly string[]): string {
  const lead = notes.some((note) => note.startsWith(MANY_SIZES)) ? [] : [translate('rule.applied')];
  return joinIsolated([...lead, ...notes.map(decodeMessage)], ' ');
}
