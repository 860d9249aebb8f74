// Compress: the listed files in one batch call; the rows fill from the progress events as they
// arrive, not from the call's answer.

import { invoke } from '../../core';
import { isAcceptedSignature, openSignature } from '../../dialogs/signature';
import { decodeMessage, translate } from '../../i18n';
import { el } from '../../shared/dom';
import { endRun, files, isBusy, placedCrops, startRun } from './files';
import { pageExactDimensions, pageOptions, refuseInvertedRange } from '../target/form';
import { setBanner } from '../notes';
import { runEnded, runStarts } from '../rating';
import { compareFocus } from './crops';
import { destination, outputFolder } from '../target/saveTo';
import { batchFocus } from '../target/target';

export async function compress(): Promise<void> {
  if (isBusy() || files.length === 0) return;
  if (refuseInvertedRange()) return;
  // The clean-up is shown on the first file before it is used; a no turns it off and runs nothing.
  if (el.signature.checked && !el.convertOnly.checked && !isAcceptedSignature(files[0]!)) {
    if (!(await openSignature(files[0]!))) {
      el.signature.checked = false;
      return;
    }
    if (isBusy() || files.length === 0) return;
  }
  if (!destination.besideAllowed && destination.note) {
    setBanner(() => decodeMessage(destination.note));
    return;
  }
  runStarts({ disarm: true });
  startRun();
  const focus = batchFocus(files, placedCrops, pageExactDimensions());
  compareFocus.clear();
  for (const [file, crop] of Object.entries(focus)) compareFocus.set(file, crop);
  const args = { files: [...files], outDir: outputFolder(), options: pageOptions(), focus };
  try {
    await invoke('compress_batch', { args });
  } catch (error) {
    setBanner(() => translate('batch.stopped', { error: decodeMessage(String(error)) }));
  } finally {
    endRun();
    runEnded();
  }
}
