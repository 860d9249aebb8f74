// The DPI row: shown while a size waits for a DPI, a DPI is in force or the open upload set needs
// one; its button converts the waiting size or puts the DPI in force.

import { onLanguageChange, translate } from '../../i18n';
import { el } from '../../shared/dom';
import { drawOn } from '../../shared/store';
import { refuseField, setNote } from '../notes';
import { needsDpi, openSet } from '../sets/openSet';
import { dpi, targetEdited } from './form';
import { DPI_MAX, DPI_MIN, lengthToPixels, readDpi } from './target';

function drawDpiRow(): void {
  const { inForce, pendingLength } = dpi.get();
  el.dpiRow.hidden = !pendingLength && inForce === null && !needsDpi(openSet.get());
  el.dpiApply.textContent = translate(pendingLength ? 'dpi.convert' : 'dpi.use');
}

drawOn([dpi, openSet], drawDpiRow);
onLanguageChange(drawDpiRow);

export function dropDpi(): void {
  el.dpi.value = '';
  dpi.set({ inForce: null, pendingLength: null });
}

export function applyDpi(): void {
  const value = readDpi(el.dpi.value);
  if (value === null) {
    refuseField(el.dpi, el.ruleNote, () => translate('dpi.invalid', { min: DPI_MIN, max: DPI_MAX }));
    return;
  }
  const length = dpi.get().pendingLength;
  if (length) {
    const pixels = lengthToPixels(length, value);
    el.width.value = String(pixels.w);
    el.height.value = String(pixels.h);
    el.fit.value = 'exact';
    setNote(el.ruleNote, () =>
      translate('rule.lengthConverted', {
        w: length.width,
        h: length.height,
        unit: length.unit,
        dpi: value,
        pw: pixels.w,
        ph: pixels.h,
      }),
    );
  } else {
    setNote(el.ruleNote, () => translate('dpi.used', { dpi: value }));
  }
  dpi.set({ inForce: value, pendingLength: null });
  targetEdited();
}
