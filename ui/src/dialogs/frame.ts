// The crop frame's geometry on the shown picture, in page pixels: the largest frame of the target's
// shape that fits, its centre kept inside the picture, and the crop it stands for.

import type { Focus } from '../core/records';

export interface Box {
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

// Spans the picture's full height or its full width, whichever the target's shape allows.
export function frameSize(shown: Box, target: Box): Box {
  const aspect = target.width / target.height;
  if (shown.width / shown.height > aspect) return { width: shown.height * aspect, height: shown.height };
  return { width: shown.width, height: shown.width / aspect };
}

export function clampCentre(centre: Point, shown: Box, frame: Box): Point {
  const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);
  return {
    x: clamp(centre.x, frame.width / 2, shown.width - frame.width / 2),
    y: clamp(centre.y, frame.height / 2, shown.height - frame.height / 2),
  };
}

export function centreOf(crop: Focus, shown: Box): Point {
  return { x: crop.x * shown.width, y: crop.y * shown.height };
}

export function cropOf(centre: Point, shown: Box): Focus {
  return { x: centre.x / shown.width, y: centre.y / shown.height };
}

// What a screen reader announces for the frame: "50%, 50%" when centred.
export function valueText(centre: Point, shown: Box): string {
  return `${Math.round((centre.x / shown.width) * 100)}%, ${Math.round((centre.y / shown.height) * 100)}%`;
}

export interface SliderValue {
  now: number;
  min: number;
  max: number;
  orientation: 'horizontal' | 'vertical';
}

// The slider's value, in the same measure as its text: where the frame's centre is along the one
// direction it can move (the frame spans the picture's full height or width), as a percentage of
// the picture, between the centre's two extremes. A frame with nowhere to go is at 50 of 0 to 100.
export function travel(centre: Point, shown: Box, frame: Box): SliderValue {
  const horizontal = shown.width - frame.width >= shown.height - frame.height;
  const orientation = horizontal ? 'horizontal' : 'vertical';
  const [length, span, at] = horizontal ? [shown.width, frame.width, centre.x] : [shown.height, frame.height, centre.y];
  if (length - span <= 0.5) return { now: 50, min: 0, max: 100, orientation };
  const percent = (value: number) => Math.round((value / length) * 100);
  return { now: percent(at), min: percent(span / 2), max: percent(length - span / 2), orientation };
}

const STEP = 4;
const BIG_STEP = 20;

// The move of an arrow key, or null for any other key.
export function keyStep(key: string, shift: boolean): Point | null {
  const step = shift ? BIG_STEP : STEP;
  switch (key) {
    case 'ArrowLeft':
      return { x: -step, y: 0 };
    case 'ArrowRight':
      return { x: step, y: 0 };
    case 'ArrowUp':
      return { x: 0, y: -step };
    case 'ArrowDown':
      return { x: 0, y: step };
    default:
      return null;
  }
}
