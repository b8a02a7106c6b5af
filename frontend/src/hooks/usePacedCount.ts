import { useEffect, useLayoutEffect, useReducer, useRef } from "react";

/** The drawing time a frame may spend on new items before the rest waits for later frames. */
const FRAME_BUDGET_MS = 12;
const MAX_PER_FRAME = 64;

/**
 * How many of `total` items to draw now, when drawing them all at once could block the page
 * (a long answer arriving in a burst, or opened whole): as many new ones per frame as the
 * measured cost per item fits into the frame budget, at least one, and the rest in the
 * frames after. Items drawn once stay drawn.
 */
export function usePacedCount(total: number): number {
  const drawn = useRef(0);
  const msPerItem = useRef(2);
  const [, nextFrame] = useReducer((frame: number) => frame + 1, 0);
  const perFrame = Math.max(1, Math.min(MAX_PER_FRAME, Math.floor(FRAME_BUDGET_MS / msPerItem.current)));
  const shown = Math.min(total, drawn.current + perFrame);

  // The cost of this render and its commit per new item, to size the next frame's share.
  const renderStart = performance.now();
  const added = shown - drawn.current;
  useLayoutEffect(() => {
    if (added > 0) msPerItem.current = 0.5 * msPerItem.current + (0.5 * (performance.now() - renderStart)) / added;
    drawn.current = shown;
  });

  useEffect(() => {
    if (shown >= total) return;
    const frame = requestAnimationFrame(nextFrame);
    return () => cancelAnimationFrame(frame);
  }, [shown, total]);

  return shown;
}
