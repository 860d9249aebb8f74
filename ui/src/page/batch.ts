// Compress: the listed files in one batch call; the rows fill from the progress events as they
// arrive, not from the call's answer.

import { invoke } from '../core';
import { decodeMessage, translate } from '../i18n';
import { endRun, files, isBusy, placedCrops, startRun } from './files';
import { pageExactDimensions, pageOptions } from './form';
import { setBanner } from './notes';
import { destination, outputFolder } from './saveTo';
import { batchFocus } from './target';

export async function compress(): Promise<void> {
  if (isBusy() || files.length === 0) return;
  if (!destination.besideAllowed && destination.note) {
    setBanner(() => decodeMessage(destination.note));
    return;
  }
  startRun();
  const args = {
    files: [...files],
    outDir: outputFolder(),
    options: pageOptions(),
    focus: batchFocus(files, placedCrops, pageExactDimensions()),
  };
  try {
    await invoke('compress_batch', { args });
  } catch (error) {
    setBanner(() => translate('batch.stopped', { error: decodeMessage(String(error)) }));
  } finally {
    endRun();
  }
}
