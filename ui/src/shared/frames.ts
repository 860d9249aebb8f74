// Long lists (thousands of upload-set slots or folder-check rows) take seconds to lay out: the
// first items go in at once and the rest a batch per frame, so that the page shows the start at
// once and stays responsive while the rest are added.

export class FrameAppender {
  #run = 0;

  constructor(
    private readonly container: HTMLElement,
    private readonly first: number,
    private readonly perFrame: number,
  ) {}

  // Appends an element for each item. Resolves once every one is in, or once a later fill or a
  // stop has taken over.
  async fill<T>(items: readonly T[], make: (item: T, index: number) => Node): Promise<void> {
    const run = ++this.#run;
    let count = this.first;
    for (let from = 0; from < items.length; from += count, count = this.perFrame) {
      if (from > 0) await new Promise(requestAnimationFrame);
      if (run !== this.#run) return;
      this.container.append(...items.slice(from, from + count).map((item, i) => make(item, from + i)));
    }
  }

  // Stops an unfinished fill: nothing more is appended.
  stop(): void {
    this.#run += 1;
  }
}
