import { useEffect, useState } from "react";

/**
 * How many of the `total` rows of `list` to draw: `screenful` while the frame that first shows
 * `list` is drawn, all of them once that frame is painted. The rows below the fold then cost
 * the first frame nothing (neither building nor layout nor paint), and nobody sees them arrive.
 * A new `list` starts again at a screenful.
 */
export function useScreenfulFirst(list: unknown, total: number, screenful: number): number {
  const [whole, setWhole] = useState<unknown>(null);
  const drawnWhole = whole === list;

  useEffect(() => {
    if (drawnWhole || total <= screenful) return;
    // A frame callback runs before that frame's layout and paint; a task queued from it runs
    // after them.
    let task = 0;
    const frame = requestAnimationFrame(() => {
      task = window.setTimeout(() => setWhole(list), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(task);
    };
  }, [list, drawnWhole, total, screenful]);

  return drawnWhole ? total : Math.min(total, screenful);
}
