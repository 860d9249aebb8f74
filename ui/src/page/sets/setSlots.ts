// What one upload-set slot sends and shows, worked out from its rule: its pixels, format, options
// for a run, target for a check, the extension after its name box and its rule summary. Pure
// functions, so the rules can be tested as tables.

import { joinIsolated, translate, unitText } from '../../i18n';
import type { Focus, OutFormat, Rule, SlotOptions, Target } from '../../core/records';
import { lengthToPixels } from '../target/target';

export interface SlotPixels {
  w: number | null;
  h: number | null;
}

// The rule's pixels; else its physical size at its own DPI or the page's; else none.
export function slotPixels(rule: Rule, dpiInForce: number | null): SlotPixels {
  if (rule.width !== null || rule.height !== null) return { w: rule.width, h: rule.height };
  const dpi = rule.dpi ?? dpiInForce;
  if (rule.length && dpi !== null) return lengthToPixels(rule.length, dpi);
  return { w: null, h: null };
}

export function slotFormat(rule: Rule, formatControl: OutFormat): OutFormat {
  return rule.format ?? formatControl;
}

// The core's output-format table holds the same names and extensions; a test compares the two.
export const EXTENSIONS: Readonly<Record<OutFormat, string>> = {
  jpeg: 'jpg', png: 'png', webp: 'webp', bmp: 'bmp', tiff: 'tif', pdf: 'pdf',
};

export function extensionOf(format: OutFormat): string {
  return EXTENSIONS[format];
}

export function hasExactPixels(pixels: SlotPixels): boolean {
  return pixels.w !== null && pixels.h !== null;
}

export interface SlotInput {
  rule: Rule;
  outputName: string;
  focus: Focus | null;
}

// The page's own fit, sizes and clean-up play no part: a slot runs on its rule alone.
export function slotOptions(slot: SlotInput, dpiInForce: number | null, formatControl: OutFormat): SlotOptions {
  const pixels = slotPixels(slot.rule, dpiInForce);
  return {
    maxKb: slot.rule.maxKb,
    minKb: slot.rule.minKb,
    width: pixels.w,
    height: pixels.h,
    fit: hasExactPixels(pixels) ? 'exact' : 'within',
    format: slotFormat(slot.rule, formatControl),
    convertOnly: false,
    outputName: slot.outputName,
    focus: slot.focus,
    dpi: slot.rule.dpi ?? dpiInForce,
  };
}

export function slotTarget(options: SlotOptions): Target {
  const { minKb, maxKb, width, height, fit, format } = options;
  return { minKb, maxKb, width, height, fit, format };
}

// The parts of a rule that apply, joined by a middle dot, each in its own direction.
export function ruleSummary(rule: Rule): string {
  const parts: string[] = [];
  const { minKb: min, maxKb: max, width: w, height: h, length } = rule;
  if (min !== null && max !== null) parts.push(translate('set.rule.range', { min, max }));
  else if (max !== null) parts.push(translate('set.rule.max', { max }));
  else if (min !== null) parts.push(translate('set.rule.min', { min }));
  if (w !== null && h !== null) parts.push(translate('set.rule.px', { w, h }));
  else if (w !== null) parts.push(translate('set.rule.width', { w }));
  else if (h !== null) parts.push(translate('set.rule.height', { h }));
  else if (length) {
    parts.push(translate('set.rule.length', { w: length.width, h: length.height, unit: unitText(length.unit) }));
  }
  if (rule.format) parts.push(rule.format.toUpperCase());
  return joinIsolated(parts, ' · ');
}
