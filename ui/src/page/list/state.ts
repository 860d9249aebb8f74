// The file list's state: the files in the order added, whether a batch runs, and the crops placed
// on listed files.

import type { Focus } from '../../core/records';
import { Store } from '../../shared/store';

// No path twice (exact text, so letter case counts). Every set rebuilds the table, so that its rows
// wait again.
export const listed = new Store<readonly string[]>([]);
export const batchRunning = new Store(false);
// Kept when the table is rebuilt, forgotten only by Clear list.
export const placedCrops = new Store<ReadonlyMap<string, Focus>>(new Map());
// The crops that the last batch sent, so that Compare frames the original as the output was made.
export const sentCrops = new Store<ReadonlyMap<string, Focus>>(new Map());
