import { describe, expect, test } from 'vitest';
import { centreOf, clampCentre, cropOf, frameSize, keyStep, travel, valueText } from './frame';

// A 3:2 landscape photo shown at 600 × 400.
const shown = { width: 600, height: 400 };

describe('frame size', () => {
  test.each([
    ['square target on a landscape photo', { width: 600, height: 600 }, { width: 400, height: 400 }],
    ['wide target spans the width', { width: 1000, height: 250 }, { width: 600, height: 150 }],
    ['same shape fills the picture', { width: 3000, height: 2000 }, { width: 600, height: 400 }],
    ['tall passport target', { width: 350, height: 450 }, { width: (400 * 350) / 450, height: 400 }],
  ])('%s', (_, target, frame) => {
    const size = frameSize(shown, target);
    expect(size.width).toBeCloseTo(frame.width, 9);
    expect(size.height).toBeCloseTo(frame.height, 9);
  });
});

describe('placing the centre', () => {
  const square = frameSize(shown, { width: 1, height: 1 });
  test.each([
    ['centre stays', { x: 300, y: 200 }, { x: 300, y: 200 }],
    ['dragged past the left edge', { x: -500, y: 200 }, { x: 200, y: 200 }],
    ['dragged past the right edge', { x: 9000, y: 200 }, { x: 400, y: 200 }],
    // The frame is as high as the picture, so only horizontal moves change the crop.
    ['vertical moves do nothing', { x: 300, y: 20 }, { x: 300, y: 200 }],
    ['a click near the top-left corner', { x: 5, y: 5 }, { x: 200, y: 200 }],
    ['a click near the bottom-right corner', { x: 598, y: 397 }, { x: 400, y: 200 }],
  ])('%s', (_, centre, placed) => {
    expect(clampCentre(centre, shown, square)).toEqual(placed);
  });

  test('a wide frame moves only vertically', () => {
    const wide = frameSize(shown, { width: 1000, height: 250 });
    expect(clampCentre({ x: 0, y: 0 }, shown, wide)).toEqual({ x: 300, y: 75 });
    expect(clampCentre({ x: 600, y: 400 }, shown, wide)).toEqual({ x: 300, y: 325 });
  });
});

describe('crop and centre', () => {
  test.each([
    [{ x: 0.5, y: 0.5 }, '50%, 50%'],
    [{ x: 0.25, y: 0.125 }, '25%, 13%'],
    [{ x: 2 / 3, y: 1 }, '67%, 100%'],
  ])('%o reads %s and comes back unchanged', (crop, text) => {
    const centre = centreOf(crop, shown);
    expect(valueText(centre, shown)).toBe(text);
    expect(cropOf(centre, shown).x).toBeCloseTo(crop.x, 12);
    expect(cropOf(centre, shown).y).toBeCloseTo(crop.y, 12);
  });
});

describe("the slider's value", () => {
  const square = frameSize(shown, { width: 1, height: 1 });
  const wide = frameSize(shown, { width: 1000, height: 250 });
  test.each([
    ['a square frame at the left edge', { x: 200, y: 200 }, square, { now: 33, min: 33, max: 67, orientation: 'horizontal' }],
    ['a square frame centred', { x: 300, y: 200 }, square, { now: 50, min: 33, max: 67, orientation: 'horizontal' }],
    ['a square frame at the right edge', { x: 400, y: 200 }, square, { now: 67, min: 33, max: 67, orientation: 'horizontal' }],
    ['a wide frame a quarter of its way down', { x: 300, y: 137.5 }, wide, { now: 34, min: 19, max: 81, orientation: 'vertical' }],
    ['a frame that fills the picture', { x: 300, y: 200 }, shown, { now: 50, min: 0, max: 100, orientation: 'horizontal' }],
  ])('%s', (_, centre, frame, value) => {
    expect(travel(centre, shown, frame)).toEqual(value);
  });

  // The value and the text a screen reader reads out tell the same position.
  test.each([
    ['a square frame', { x: 250, y: 200 }, square, 0],
    ['a wide frame', { x: 300, y: 222 }, wide, 1],
  ])('%s: the value is the moving part of the text', (_, centre, frame, part) => {
    const { now } = travel(centre, shown, frame);
    expect(valueText(centre, shown).split(', ')[part]).toBe(`${now}%`);
  });
});

describe('arrow keys', () => {
  test.each([
    ['ArrowLeft', false, { x: -4, y: 0 }],
    ['ArrowRight', false, { x: 4, y: 0 }],
    ['ArrowUp', false, { x: 0, y: -4 }],
    ['ArrowDown', false, { x: 0, y: 4 }],
    ['ArrowLeft', true, { x: -20, y: 0 }],
    ['ArrowDown', true, { x: 0, y: 20 }],
    ['Enter', false, null],
    ['a', true, null],
  ])('%s with shift %s', (key, shift, step) => {
    expect(keyStep(key, shift)).toEqual(step);
  });
});
