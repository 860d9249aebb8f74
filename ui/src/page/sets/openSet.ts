// The open upload set's state: one slot per upload of a pasted notice, each with its own rule,
// output name, file, crop and last result.

import type { CheckReport, CompressRow, Focus, Rule } from '../../core/records';
import { Store } from '../../shared/store';

export type Last =
  | { kind: 'running' }
  | { kind: 'error'; text: string }
  | { kind: 'check'; report: CheckReport }
  | { kind: 'outcome'; row: CompressRow; focus: Focus | null };

export interface Slot {
  label: string;
  rule: Rule;
  outputName: string;
  file: string | null;
  focus: Focus | null;
  last: Last | null;
}

export interface OpenSet {
  notice: string;
  slots: Slot[];
  // A run belongs to the set it started on: a set closed or replaced meanwhile never shows it.
  running: boolean;
}

// Set when a set opens or closes; its slots change in place, each drawn again by the set's drawer.
export const openSet = new Store<OpenSet | null>(null);

// A slot whose rule gives a physical size without pixels or a DPI of its own needs the page's DPI.
export function needsDpi(set: OpenSet | null): boolean {
  return !!set?.slots.some(({ rule }) => rule.width === null && rule.length !== null && rule.dpi === null);
}
