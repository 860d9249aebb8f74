// Compress: the listed files in one batch call; the rows fill from the progress events as they
// arrive, not from the call's answer.

import { invoke } from '../../core';
import { isAcceptedSignature, openSignature } from '../../dialogs/signature';
import { decodeMessage, translate } from '../../i18n';
import { el } from '../../shared/dom';
import { setBanner } from '../notes';
import { runEnded, runStarts } from '../rating';
import { pageExactDimensions, pageOptions, refuseTarget } from '../target/form';
import { destination, outputFolder } from '../target/saveTo';
import { batchFocus } from '../target/target';
import { batchRunning, listed, placedCrops, sentCrops } from './state';

const idle = () => !batchRunning.get() && listed.get().length > 0;

export async function compress(): Promise<void> {
  if (!idle()) return;
  if (refuseTarget()) return;
  // The clean-up is shown on the first file before it is used; a no turns it off and runs nothing.
  const first = listed.get()[0]!;
  if (el.signature.checked && !el.convertOnly.checked && !isAcceptedSignature(first)) {
    if (!(await openSignature(first))) {
      el.signature.checked = false;
      return;
    }
    if (!idle()) return;
  }
  const { besideAllowed, note } = destination.get();
  if (!besideAllowed && note) {
    setBanner(() => decodeMessage(destination.get().note));
    return;
  }
  runStarts({ disarm: true });
  batchRunning.set(true);
  const files = [...listed.get()];
  const focus = batchFocus(files, placedCrops.get(), pageExactDimensions());
  sentCrops.set(new Map(Object.entries(focus)));
  const args = { files, outDir: outputFolder(), options: pageOptions(), focus };
  try {
    await invoke('compress_batch', { args });
  } catch (error) {
    setBanner(() => translate('batch.stopped', { error: decodeMessage(String(error)) }));
  } finally {
    batchRunning.set(false);
    runEnded();
  }
}
