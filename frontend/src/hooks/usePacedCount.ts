import { useEffect, useReducer, useRef } from "react";

const FIRST_FRAME = 6;
const MAX_PER_FRAME = 24;
/** Frames that come this quickly leave room for more items; slower ones for fewer. */
const QUICK_FRAME_MS = 20;
const SLOW_FRAME_MS = 34;

/**
 * How many of `total` items to draw now, when drawing them all at once could block the page
 * (a long answer arriving in a burst, or opened whole): a few new ones per frame, more while
 * frames stay quick and fewer once they slow down, and the rest in the frames after. Items
 * drawn once stay drawn.
 */
export function usePacedCount(total: number): number {
  const drawn = useRef(0);
  const perFrame = useRef(FIRST_FRAME);
  const lastFrame = useRef<number | null>(null);
  const scheduled = useRef(0);
  const [, nextFrame] = useReducer((frame: number) => frame + 1, 0);
  const shown = Math.min(total, drawn.current + perFrame.current);

  useEffect(() => {
    drawn.current = shown;
    if (shown >= total) {
      lastFrame.current = null;
    } else if (scheduled.current === 0) {
      scheduled.current = requestAnimationFrame((now) => {
        scheduled.current = 0;
        // The time since the last frame that drew items here covers their drawing, layout and paint.
        if (lastFrame.current !== null) {
          const interval = now - lastFrame.current;
          if (interval < QUICK_FRAME_MS) perFrame.current = Math.min(MAX_PER_FRAME, Math.ceil(perFrame.current * 1.5));
          else if (interval > SLOW_FRAME_MS) perFrame.current = Math.max(1, Math.floor(perFrame.current / 2));
        }
        lastFrame.current = now;
        nextFrame();
      });
    }
  });
  useEffect(
    () => () => {
      cancelAnimationFrame(scheduled.current);
      scheduled.current = 0;
    },
    [],
  );

  return shown;
}
