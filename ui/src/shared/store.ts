// The page's one way to hold state: a value that tells its subscribers whenever it is set. The
// drawers subscribe to the state they show, so that whoever changes the state never has to know
// who draws it.

export class Store<T> {
  #value: T;
  readonly #listeners = new Set<(value: T) => void>();

  constructor(value: T) {
    this.#value = value;
  }

  get(): T {
    return this.#value;
  }

  // Every set tells the subscribers, in the order they subscribed, even when the value is the same
  // one changed in place.
  set(value: T): void {
    this.#value = value;
    for (const listener of [...this.#listeners]) listener(value);
  }

  update(change: (value: T) => T): void {
    this.set(change(this.#value));
  }

  subscribe(listener: (value: T) => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }
}

// Runs `draw` whenever any of the stores is set.
export function drawOn(stores: ReadonlyArray<{ subscribe(listener: () => void): unknown }>, draw: () => void): void {
  for (const store of stores) store.subscribe(() => draw());
}
