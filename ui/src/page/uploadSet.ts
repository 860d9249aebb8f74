// The open upload set, as far as the target entry and the drag routing need it: opened from a
// pasted notice, asked whether a slot waits for a DPI, handed a file dropped on a slot. Its section
// and slots are drawn by the upload-set code.

import type { NoticeSlot } from './records';

interface OpenSlot extends NoticeSlot {
  file: string | null;
}

let openSet: { notice: string; slots: OpenSlot[] } | null = null;

export function openUploadSet(notice: string, slots: NoticeSlot[]): void {
  openSet = { notice, slots: slots.map((slot) => ({ ...slot, file: null })) };
}

// A slot whose rule gives a physical size without pixels or a DPI of its own needs the page's DPI.
export function uploadSetNeedsDpi(): boolean {
  return !!openSet?.slots.some(({ rule }) => rule.width === null && rule.length !== null && rule.dpi === null);
}

export function placeInSlot(slot: number, path: string): void {
  const target = openSet?.slots[slot];
  if (target) target.file = path;
}
