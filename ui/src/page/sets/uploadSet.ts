// The open upload set: one slot per upload of a pasted notice, each with its own rule, output name,
// file and result. Opened from the rule box or from Saved sets; compressed slot by slot.

import { invoke } from '../../core';
import type { CheckReport, CompressRow, Focus, NoticeSlot } from '../../core/records';
import { openCrop } from '../../dialogs/crop';
import { decodeMessage, formatCount, joinIsolated, listText, onLanguageChange, pluralText, translate } from '../../i18n';
import { announce, markBusy, passFocus } from '../../shared/assistive';
import { el, make, nameSpan, button, span } from '../../shared/dom';
import { FrameAppender } from '../../shared/frames';
import { drawOn } from '../../shared/store';
import { fileName, formatKb, isAcceptedImage, shownPath } from '../../shared/imageFiles';
import { chooseImages } from '../list/files';
import { setBanner, setNote } from '../notes';
import { drawOutcome, failureSpan } from '../outcome';
import { runEnded, runStarts } from '../rating';
import { dpi, outFormat } from '../target/form';
import { destination, outputFolder } from '../target/saveTo';
import { needsDpi, openSet, type Slot } from './openSet';
import { extensionOf, hasExactPixels, ruleSummary, slotFormat, slotOptions, slotPixels, slotTarget } from './setSlots';

const running = () => !!openSet.get()?.running;

export function openUploadSet(notice: string, slots: NoticeSlot[], savedNames: string[] = []): void {
  openSet.set({
    notice,
    running: false,
    slots: slots.map((slot, index) => ({
      label: slot.label,
      rule: slot.rule,
      outputName: savedNames[index] || slot.outputName,
      file: null,
      focus: null,
      last: null,
    })),
  });
  // A note about the rule box's text belongs to what it opened before: the one who opens says anew.
  setNote(el.ruleNote, null);
  setNote(el.setNote, null);
  if (dpi.get().inForce === null && needsDpi(openSet.get())) setNote(el.setNote, () => translate('set.needsDpi'));
  // The set is opened from the rule box or from Saved sets, above it: the focus goes along with the
  // view, to the first slot's name box (a heading that takes the focus is not read out). The lines
  // that the set's opening shows above it push the box down: once they are laid out, the box is
  // brought to the middle of the view, with the set's heading above it.
  const first = el.setSlots.querySelector('input');
  if (first && passFocus(el.ask, first)) {
    requestAnimationFrame(() => {
      if (document.activeElement === first) first.scrollIntoView({ block: 'center' });
    });
  } else {
    el.setSection.scrollIntoView({ behavior: 'smooth', block: 'nearest' });
  }
}

// Closing hides the button that had the focus; it goes back to the rule box's Use it.
export function closeUploadSet(): void {
  openSet.set(null);
  setNote(el.ruleNote, null);
  setNote(el.setNote, null);
  passFocus(el.setSection, el.ruleApply);
}

export function placeInSlot(index: number, path: string): void {
  const slot = openSet.get()?.slots[index];
  if (!slot) return;
  if (!isAcceptedImage(path)) {
    setNote(el.setNote, () => translate('add.noneImages'));
    return;
  }
  slot.file = path;
  slot.focus = null;
  slot.last = null;
  setNote(el.setNote, null);
  renderSlot(slot);
}

function drawSetGo(): void {
  const anyFile = !!openSet.get()?.slots.some((slot) => slot.file);
  markBusy(el.setGo, running(), !anyFile);
  el.setGo.textContent = translate(running() ? 'going' : 'set.go');
}

// A notice of thousands of lines shows its first slots at once.
const slotItems = new FrameAppender(el.setSlots, 50, 100);

// The whole set, drawn again when a set opens or closes, when the DPI or the output format in force
// changes (a slot without pixels or a format of its own takes the page's), and in a new language.
function renderSet(): void {
  drawnDpi = dpi.get().inForce;
  drawnFormat = outFormat.get();
  const set = openSet.get();
  el.setSection.hidden = !set;
  slotItems.stop();
  el.setSlots.replaceChildren();
  if (!set) return;
  el.setHeading.textContent = pluralText('set.heading', set.slots.length);
  void slotItems.fill(set.slots, slotItem);
  drawSetGo();
}

// The slots read only the DPI in force: another change of the DPI's state leaves them as drawn, and
// a rule or preset that sets the format already in force changes nothing either.
let drawnDpi = dpi.get().inForce;
let drawnFormat = outFormat.get();
drawOn([openSet], renderSet);
dpi.subscribe(({ inForce }) => {
  if (inForce !== drawnDpi) renderSet();
});
outFormat.subscribe((format) => {
  if (format !== drawnFormat) renderSet();
});
onLanguageChange(renderSet);

// One slot changed: only its item is drawn again (a slot not added yet is drawn when it is). The
// keyboard focus stays on the same control of the slot, or on its file button when that control
// is gone.
function renderSlot(slot: Slot): void {
  const index = openSet.get()?.slots.indexOf(slot) ?? -1;
  const item = el.setSlots.children[index];
  if (index >= 0 && item) {
    const focused = item.contains(document.activeElement) ? document.activeElement?.id : undefined;
    const fresh = slotItem(slot, index);
    item.replaceWith(fresh);
    if (focused) {
      const same = document.getElementById(focused) as HTMLButtonElement | null;
      const usable = same && !same.hidden && !same.disabled ? same : fresh.querySelector<HTMLElement>(`#${slotId(index, 'choose')}`);
      usable?.focus();
    }
  }
  drawSetGo();
}

// Each control of a slot is named by its own text followed by the slot's label ("Check, Photo"),
// so that a screen reader says which slot it belongs to. The name is written out rather than
// pointing at the two texts: a reader drops a labelling text that sits in one of the control's
// ancestors, as the slot's label does.
function slotId(index: number, part: string): string {
  return `slot-${index}-${part}`;
}

function slotName(slot: Slot, index: number): string {
  return slot.label || translate('set.slot.unnamed', { n: formatCount(index + 1) });
}

function nameBySlot(control: HTMLElement, slot: Slot, index: number, part: string, own: HTMLElement = control): void {
  control.id = slotId(index, part);
  control.setAttribute('aria-label', translate('a11y.forFile', { action: own.textContent ?? '', file: slotName(slot, index) }));
}

function slotItem(slot: Slot, index: number): HTMLLIElement {
  const item = make('li', slot.file ? 'slot has-file' : 'slot');
  item.dataset.slot = String(index);

  const head = make('div', 'slot-head');
  const label = span('slot-label', slotName(slot, index));
  // The label is the notice's own wording, in whatever language the form was written.
  label.dir = 'auto';
  head.append(label, span('slot-rule', ruleSummary(slot.rule)));

  const nameRow = make('label', 'row slot-name');
  const name = make('input');
  name.type = 'text';
  name.dir = 'auto';
  name.value = slot.outputName;
  name.addEventListener('input', () => (slot.outputName = name.value));
  const group = span('slot-name-group', '');
  group.append(name, span('slot-ext', `.${extensionOf(slotFormat(slot.rule, outFormat.get()))}`));
  const nameText = span('', translate('set.slot.name'));
  nameBySlot(name, slot, index, 'name', nameText);
  nameRow.append(nameText, group);

  item.append(head, nameRow, fileRow(slot, index), statusOf(slot, index), ...slot.rule.notes.map((note) => span('note', decodeMessage(note))));
  return item;
}

function fileRow(slot: Slot, index: number): HTMLDivElement {
  const row = make('div', 'row slot-file');
  const shown = slot.file ? nameSpan(fileName(slot.file)) : span('', translate('set.slot.drop'));
  if (slot.file) shown.title = shownPath(slot.file);
  const choose = button(translate(slot.file ? 'set.slot.change' : 'set.slot.choose'));
  choose.addEventListener('click', () => void chooseForSlot(index));
  const check = button(translate('set.slot.check'), 'link');
  check.title = translate('set.slot.check.title');
  check.hidden = !slot.file;
  check.addEventListener('click', () => void checkSlot(slot));
  const crop = button(translate(slot.focus ? 'crop.placed' : 'crop.place'), slot.focus ? 'crop-btn placed' : 'crop-btn');
  crop.title = translate('crop.place.title');
  crop.hidden = !slot.file || !hasExactPixels(slotPixels(slot.rule, dpi.get().inForce));
  crop.addEventListener('click', () => void placeSlotCrop(slot));
  for (const control of [choose, check, crop]) control.disabled = running();
  nameBySlot(choose, slot, index, 'choose');
  nameBySlot(check, slot, index, 'check');
  nameBySlot(crop, slot, index, 'crop');
  row.append(shown, choose, check, crop);
  return row;
}

function statusOf(slot: Slot, index: number): HTMLDivElement {
  const status = make('div', 'slot-status');
  const last = slot.last;
  if (!slot.file) status.append(span('note', translate('set.slot.noFile')));
  else if (!last) status.append(span('note', translate('set.slot.ready')));
  else if (last.kind === 'running') status.append(span('note', translate('row.queued')));
  else if (last.kind === 'error') status.append(failureSpan(last.text));
  else if (last.kind === 'check') status.append(...checkLines(last.report));
  else status.append(...outcomeLines(slot, index, last.row, last.focus));
  return status;
}

function checkLines(report: CheckReport): HTMLElement[] {
  return [
    report.pass ? span('ok', translate('check.verdict.pass')) : span('err', translate('check.verdict.fail')),
    ...report.clauses.map((clause) =>
      span('note', joinIsolated([translate(clause.pass ? 'check.pass' : 'check.fail'), decodeMessage(clause.text)], ' · ')),
    ),
    span('note', decodeMessage(report.sizeCounts)),
  ];
}

async function placeSlotCrop(slot: Slot): Promise<void> {
  const pixels = slotPixels(slot.rule, dpi.get().inForce);
  if (!slot.file || pixels.w === null || pixels.h === null) return;
  const focus = await openCrop(slot.file, pixels.w, pixels.h, slot.focus ?? { x: 0.5, y: 0.5 });
  if (!focus) return;
  slot.focus = focus;
  renderSlot(slot);
}

// `focus` is the crop that the slot's compress sent, so that the original is framed the same way.
function outcomeLines(slot: Slot, index: number, row: CompressRow, focus: Focus | null): HTMLElement[] {
  const { verdict, notes, show, compare } = drawOutcome(row, slot.file, () => focus);
  const wrote = span('note', translate('set.slot.wrote', {
    file: fileName(row.output), kb: formatKb(row.outBytes), w: row.width, h: row.height,
  }));
  nameBySlot(show, slot, index, 'show');
  if (compare) nameBySlot(compare, slot, index, 'compare');
  return [verdict, wrote, ...notes, show, ...(compare ? [compare] : [])];
}

async function chooseForSlot(index: number): Promise<void> {
  let paths: string[];
  try {
    paths = await chooseImages(false);
  } catch (error) {
    setNote(el.setNote, () => decodeMessage(String(error)));
    return;
  }
  if (paths.length) placeInSlot(index, paths[0]!);
}

function optionsOf(slot: Slot) {
  return slotOptions(slot, dpi.get().inForce, outFormat.get());
}

async function checkSlot(slot: Slot): Promise<void> {
  if (!slot.file) return;
  slot.last = { kind: 'running' };
  renderSlot(slot);
  try {
    const report = await invoke('check_file', { path: slot.file, target: slotTarget(optionsOf(slot)) });
    slot.last = { kind: 'check', report };
    announce(translate(report.pass ? 'check.verdict.pass' : 'check.verdict.fail'));
  } catch (error) {
    slot.last = { kind: 'error', text: String(error) };
    announce(decodeMessage(String(error)));
  }
  renderSlot(slot);
}

export async function compressSet(): Promise<void> {
  const set = openSet.get();
  if (!set || set.running) return;
  const { besideAllowed, note } = destination.get();
  if (!besideAllowed && note) {
    setNote(el.setNote, () => decodeMessage(note));
    return;
  }
  const slots = set.slots;
  const taken = slots.filter((slot) => slot.file);
  if (!taken.length) {
    setNote(el.setNote, () => translate('set.noFiles'));
    return;
  }
  set.running = true;
  runStarts({ disarm: false });
  setNote(el.setNote, null);
  for (const slot of taken) slot.last = { kind: 'running' };
  openSet.set(set);
  const written: string[] = [];
  // Whether each output got the name its slot shows; one already taken gets a number instead.
  let asNamed = true;
  let started = 0;
  for (const slot of taken) {
    // A set the user closed gets no further outputs.
    if (openSet.get() !== set) break;
    started += 1;
    const options = optionsOf(slot);
    try {
      const item = await invoke('compress_slot', { args: { file: slot.file, outDir: outputFolder(), options } });
      if (item.result) {
        written.push(item.result.output);
        asNamed &&= fileName(item.result.output) === `${slot.outputName}.${extensionOf(options.format)}`;
        slot.last = { kind: 'outcome', row: item.result, focus: options.focus };
      } else {
        slot.last = { kind: 'error', text: item.error ?? '' };
      }
    } catch (error) {
      slot.last = { kind: 'error', text: String(error) };
    }
    renderSlot(slot);
  }
  set.running = false;
  runEnded();
  if (openSet.get() !== set) {
    tellClosedRun(written, taken.length - started);
    return;
  }
  const done = written.length;
  const skipped = slots.length - taken.length;
  const names = written.map(fileName);
  setNote(el.setNote, () => {
    const skippedText = skipped ? pluralText('set.skipped', skipped) : '';
    if (!asNamed) return [translate('set.doneAs', { files: listText(names) }), skippedText].filter(Boolean).join(' ');
    return skipped ? pluralText('set.doneSkipped', done, { skipped: skippedText }) : pluralText('set.done', done);
  });
  openSet.set(set);
}

// A set closed or replaced while it ran has no section of its own left to show its outcome: the
// banner names the files it wrote (the slot in flight finishes) and says the later slots never ran.
function tellClosedRun(written: string[], notStarted: number): void {
  const names = written.map(fileName);
  setBanner(() => {
    const saved = names.length
      ? translate('set.closedSaved', { files: listText(names) })
      : translate('set.closedSavedNone');
    return notStarted ? `${saved} ${translate('set.closedNotStarted')}` : saved;
  });
}

// What a saved set keeps: the notice and the slots' output names, in slot order.
export function openSetRecord(): { notice: string; outputNames: string[] } | null {
  const set = openSet.get();
  return set && { notice: set.notice, outputNames: set.slots.map((slot) => slot.outputName) };
}
