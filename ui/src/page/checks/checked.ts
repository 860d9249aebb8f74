// A check kept in a store: shown as running at once, then with the core's report or its error,
// unless a later check has taken its place meanwhile.

import { Store } from '../../shared/store';

export interface Checked<R> {
  // The file or folder checked.
  path: string;
  report?: R;
  error?: string;
}

export class CheckStore<R> extends Store<Checked<R> | null> {
  constructor() {
    super(null);
  }

  // Answers whether this check is the one shown when the core has answered.
  async run(path: string, ask: () => Promise<R>): Promise<boolean> {
    const check: Checked<R> = { path };
    this.set(check);
    let done: Checked<R>;
    try {
      done = { ...check, report: await ask() };
    } catch (error) {
      done = { ...check, error: String(error) };
    }
    if (this.get() !== check) return false;
    this.set(done);
    return true;
  }
}
