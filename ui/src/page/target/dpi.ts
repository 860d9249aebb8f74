// The resolution that turns a physical size into pixels, and that each JPEG of a batch records.
// Neither the DPI nor a size waiting for it is ever stored.

import { formatCount, translate } from '../../i18n';
import { el } from '../../shared/dom';
import { setNote } from '../notes';
import type { RuleLength } from '../../core/records';
import { formatLength, lengthToPixels, readDpi } from './target';
import { renderSet, uploadSetNeedsDpi } from '../sets/uploadSet';

export const dpi = {
  inForce: null as number | null,
  // A physical size from the last rule that came without pixels.
  pendingLength: null as RuleLength | null,
};

export function refreshDpiRow(): void {
  el.dpiRow.hidden = !dpi.pendingLength && dpi.inForce === null && !uploadSetNeedsDpi();
  el.dpiApply.textContent = translate(dpi.pendingLength ? 'dpi.convert' : 'dpi.use');
}

export function dropDpi(): void {
  dpi.inForce = null;
  dpi.pendingLength = null;
  el.dpi.value = '';
}

export function applyDpi(): void {
  const value = readDpi(el.dpi.value);
  if (value === null) {
    setNote(el.ruleNote, () => translate('dpi.invalid'));
    el.dpi.focus();
    return;
  }
  dpi.inForce = value;
  const length = dpi.pendingLength;
  if (length) {
    const pixels = lengthToPixels(length, value);
    el.width.value = String(pixels.w);
    el.height.value = String(pixels.h);
    el.fit.value = 'exact';
    dpi.pendingLength = null;
    setNote(el.ruleNote, () =>
      translate('rule.lengthConverted', {
        w: formatLength(length.width),
        h: formatLength(length.height),
        unit: length.unit,
        dpi: formatCount(value),
        pw: formatCount(pixels.w),
        ph: formatCount(pixels.h),
      }),
    );
  } else {
    setNote(el.ruleNote, () => translate('dpi.used', { dpi: formatCount(value) }));
  }
  refreshDpiRow();
  renderSet();
}
