import { useEffect, useReducer, useRef } from "react";
import { flushSync } from "react-dom";

const FIRST_FRAME = 6;
/**
 * How long a frame that draws items is to last, their layout and paint included, and how many
 * items it draws at most: longer for the answer the reader waits on (one that grew while shown,
 * drawn with a tail), short for the rest (an answer opened whole, rows brought in by a scroll),
 * so that scrolling stays smooth.
 */
const FILL = { frameMs: 40, maxPerFrame: 96 };
const QUIET = { frameMs: 20, maxPerFrame: 24 };
/** How long items held back while more come in fast wait for the next ones. */
const HOLD_MS = 250;

/** Items drawn now: those before `head` and those from `tailStart` on. */
export interface PacedRange {
  head: number;
  tailStart: number;
}

/**
 * Which of `total` items to draw now, when drawing them all at once could block the page
 * (a long answer arriving in a burst, or opened whole): a few new ones in the first frame from
 * the start, then as many as keep a frame near its length (judged by how long the last one
 * took), drawn in the animation frame itself so that they are laid out and painted in it, and
 * the rest in the frames after. With `tail`, the last `tail` items are drawn at once whatever is left before them (a
 * view that follows the end shows those first). Items drawn from the start stay drawn; an item
 * of the tail that more items push out of it waits for its turn from the start. With `hold`
 * (the items are still coming), the items before the tail wait while more than the tail's worth
 * come at each redraw, and are drawn on once they come more slowly or not for a moment.
 */
export function usePacedCount(total: number, tail = 0, hold = false): PacedRange {
  const drawn = useRef(0);
  const perFrame = useRef(FIRST_FRAME);
  const lastFrame = useRef<number | null>(null);
  const scheduled = useRef(0);
  const seen = useRef(0);
  const waiting = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const [, nextFrame] = useReducer((frame: number) => frame + 1, 0);
  // Items coming in fast (more than the tail's worth since the last redraw): with `hold`, those
  // before the tail wait until they come more slowly, or stop.
  const held = hold && total - seen.current > tail;
  const head = held ? drawn.current : Math.min(total, drawn.current + perFrame.current);
  const tailStart = Math.max(head, total - tail);

  useEffect(() => {
    drawn.current = head;
    seen.current = total;
    clearTimeout(waiting.current);
    if (head >= tailStart) {
      drawn.current = total;
      lastFrame.current = null;
    } else if (held) {
      // Drawn on from the start if nothing more comes meanwhile.
      cancelAnimationFrame(scheduled.current);
      scheduled.current = 0;
      lastFrame.current = null;
      waiting.current = setTimeout(nextFrame, HOLD_MS);
    } else if (scheduled.current === 0) {
      scheduled.current = requestAnimationFrame((now) => {
        scheduled.current = 0;
        // The time since the last frame that drew items here covers their drawing, layout and paint.
        if (lastFrame.current !== null) {
          const pace = tail > 0 ? FILL : QUIET;
          const scale = Math.min(2, Math.max(0.5, pace.frameMs / (now - lastFrame.current)));
          perFrame.current = Math.min(pace.maxPerFrame, Math.max(1, Math.round(perFrame.current * scale)));
        }
        lastFrame.current = now;
        // Drawn in this frame, so that they are laid out and painted in it too.
        flushSync(nextFrame);
      });
    }
  });
  useEffect(
    () => () => {
      cancelAnimationFrame(scheduled.current);
      scheduled.current = 0;
      clearTimeout(waiting.current);
    },
    [],
  );

  return { head, tailStart };
}
