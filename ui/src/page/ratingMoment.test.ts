import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { RatingMoment, reviewAddress } from './ratingMoment';

let focused: boolean;
let running: boolean;
let fired: number;
let moment: RatingMoment;

beforeEach(() => {
  vi.useFakeTimers();
  focused = true;
  running = false;
  fired = 0;
  moment = new RatingMoment({ mayCount: () => focused && !running, fire: () => fired++ });
});
afterEach(() => vi.useRealTimers());

// Each step runs at its time in ms after the run ended; `fired` is read at the end.
type Step = [number, (m: RatingMoment) => void];
const key: (m: RatingMoment) => void = (m) => m.restart();
const blur: (m: RatingMoment) => void = (m) => {
  focused = false;
  m.cancel();
};
const focus: (m: RatingMoment) => void = (m) => {
  focused = true;
  m.restart();
};

describe('the rating moment', () => {
  test.each<[string, Step[], number, number]>([
    ['fires 3,000 ms after the run, once', [], 10_000, 1],
    ['not before 3,000 ms', [], 2_999, 0],
    ['a key at 2,900 ms delays it', [[2_900, key]], 5_899, 0],
    ['a key at 2,900 ms: 3,000 ms after it', [[2_900, key]], 5_900, 1],
    ['leaving the window cancels it', [[1_000, blur]], 60_000, 0],
    ['coming back starts the 3,000 ms again', [[1_000, blur], [20_000, focus]], 22_999, 0],
    ['and then fires', [[1_000, blur], [20_000, focus]], 23_000, 1],
    ['a new batch run disarms it', [[2_000, (m) => m.disarm()]], 60_000, 0],
    ['input after the moment fired does not fire again', [[4_000, key], [8_000, key]], 60_000, 1],
  ])('%s', (_, steps, until, expected) => {
    moment.arm();
    let now = 0;
    for (const [at, step] of steps) {
      vi.advanceTimersByTime(at - now);
      now = at;
      step(moment);
    }
    vi.advanceTimersByTime(until - now);
    expect(fired).toBe(expected);
  });

  test('a run that ends while the window is in the background waits for the focus', () => {
    focused = false;
    moment.arm();
    vi.advanceTimersByTime(10_000);
    expect(fired).toBe(0);
    focus(moment);
    vi.advanceTimersByTime(3_000);
    expect(fired).toBe(1);
  });

  test('no countdown while a run is in progress; its end arms it again', () => {
    moment.arm();
    running = true;
    key(moment);
    vi.advanceTimersByTime(10_000);
    expect(fired).toBe(0);
    running = false;
    moment.arm();
    vi.advanceTimersByTime(3_000);
    expect(fired).toBe(1);
  });

  test('input before any run does nothing', () => {
    key(moment);
    vi.advanceTimersByTime(10_000);
    expect(fired).toBe(0);
  });
});

test.each([
  [null, null],
  ['', null],
  [undefined, null],
  ['ms-windows-store://review/?ProductId=9ZORVA', 'ms-windows-store://review/?ProductId=9ZORVA'],
])('the rate row for the answer %o names %o', (answer, address) => {
  expect(reviewAddress(answer)).toBe(address);
});
