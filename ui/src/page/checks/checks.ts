// Checking one file against the page's target: nothing is written, the verdict and every clause
// are shown in the check section.

import { invoke, open } from '../../core';
import { decodeMessage, formatCount, onLanguageChange, translate } from '../../i18n';
import { speak } from '../../shared/assistive';
import { el, make, span } from '../../shared/dom';
import { pageTarget, refuseTarget } from '../target/form';
import { fileName, IMAGE_EXTENSIONS } from '../../shared/imageFiles';
import type { CheckReport } from '../../core/records';
import { CheckStore } from './checked';

// The last file checked.
const single = new CheckStore<CheckReport>();

export async function checkFile(): Promise<void> {
  if (refuseTarget()) return;
  const filters = [{ name: translate('drop.filterName'), extensions: IMAGE_EXTENSIONS }];
  const answer = await open({ title: translate('check.pickTitle'), multiple: false, filters }).catch(() => null);
  if (typeof answer !== 'string') return;
  await single.run(answer, () => invoke('check_file', { path: answer, target: pageTarget() }));
}

function item(child: HTMLElement | string, className = ''): HTMLLIElement {
  const line = make('li', className);
  line.append(child);
  return line;
}

function renderCheck(): void {
  const check = single.get();
  if (!check) return;
  el.checkSection.hidden = false;
  el.checkHeading.textContent = translate('check.heading', { file: fileName(check.path) });
  el.checkClauses.replaceChildren();
  const report = check.report;
  if (!report) {
    const failed = check.error !== undefined;
    el.checkVerdict.className = failed ? 'err' : 'note';
    el.checkVerdict.textContent = failed ? decodeMessage(check.error!) : translate('check.running');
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

single.subscribe(renderCheck);
single.subscribe(() => speak(el.checkVerdict.textContent ?? ''));
onLanguageChange(renderCheck);
