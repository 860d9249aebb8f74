// The rating moment: after a run has ended, tell the core once that the user has been idle in the
// focused, visible window for three seconds. Input starts the wait again; leaving the window stops
// it until the user comes back; a new batch run disarms it.

export const IDLE_MS = 3_000;

export interface RatingRoad {
  // Whether a countdown may start now: window focused and visible, no run in progress.
  mayCount(): boolean;
  fire(): void;
}

export class RatingMoment {
  private armed = false;
  private countdown: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly road: RatingRoad) {}

  // A run has ended, whatever its outcome.
  arm(): void {
    this.armed = true;
    this.restart();
  }

  // A batch run starts.
  disarm(): void {
    this.armed = false;
    this.cancel();
  }

  // Input, focus gained, a change of visibility.
  restart(): void {
    this.cancel();
    if (!this.armed || !this.road.mayCount()) return;
    this.countdown = setTimeout(() => {
      this.countdown = null;
      this.armed = false;
      this.road.fire();
    }, IDLE_MS);
  }

  // The window lost the focus: the next focus starts the wait again.
  cancel(): void {
    if (this.countdown !== null) clearTimeout(this.countdown);
    this.countdown = null;
  }
}

// The store review address that the core answers, or null when this copy has no store page (the
// rate row then stays hidden).
export function reviewAddress(answer: unknown): string | null {
  return typeof answer === 'string' && answer !== '' ? answer : null;
}
