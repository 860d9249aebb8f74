// Checking one file against the page's target: nothing is written, the verdict and every clause
// are shown in the check section.

import { invoke, open } from '../../core';
import { decodeMessage, formatCount, translate } from '../../i18n';
import { el, span } from '../../shared/dom';
import { pageTarget, refuseInvertedRange } from '../target/form';
import { fileName, IMAGE_EXTENSIONS } from '../../shared/imageFiles';
import type { CheckReport } from '../../core/records';

let single: { file: string; report?: CheckReport; error?: string } | null = null;

export async function checkFile(): Promise<void> {
  if (refuseInvertedRange()) return;
  const filters = [{ name: translate('drop.filterName'), extensions: IMAGE_EXTENSIONS }];
  const answer = await open({ multiple: false, filters }).catch(() => null);
  if (typeof answer !== 'string') return;
  const check: NonNullable<typeof single> = { file: answer };
  single = check;
  renderCheck();
  try {
    check.report = await invoke('check_file', { path: answer, target: pageTarget() });
  } catch (error) {
    check.error = String(error);
  }
  if (single === check) renderCheck();
}

function item(child: HTMLElement | string, className = ''): HTMLLIElement {
  const line = document.createElement('li');
  if (className) line.className = className;
  line.append(child);
  return line;
}

export function renderCheck(): void {
  if (!single) return;
  el.checkSection.hidden = false;
  el.checkHeading.textContent = translate('check.heading', { file: fileName(single.file) });
  el.checkClauses.replaceChildren();
  const report = single.report;
  if (!report) {
    const failed = single.error !== undefined;
    el.checkVerdict.className = failed ? 'err' : 'note';
    el.checkVerdict.textContent = failed ? decodeMessage(single.error!) : translate('check.running');
    return;
  }
  el.checkVerdict.className = report.pass ? 'ok' : 'err';
  el.checkVerdict.textContent = translate(report.pass ? 'check.verdict.pass' : 'check.verdict.fail');
  const clauses = report.clauses.map((clause) => {
    const line = item(span(clause.pass ? 'ok' : 'err', translate(clause.pass ? 'check.pass' : 'check.fail')));
    line.append(' ', decodeMessage(clause.text));
    return line;
  });
  const notes = [
    ...report.notes.map(decodeMessage),
    decodeMessage(report.sizeCounts),
    translate('check.bytes', { bytes: formatCount(report.bytes) }),
    ...(report.countVerdict ? [decodeMessage(report.countVerdict)] : []),
  ].map((text) => item(text, 'note'));
  el.checkClauses.append(...clauses, ...notes);
}
