import { useCallback, useSyncExternalStore } from "react";
import type { StoreApi } from "zustand";

/**
 * A selected store member for a view that need not redraw more than once per animation frame:
 * the store takes every change at once, the view catches up in the next frame. With
 * `minIntervalMs`, it catches up in the first frame at least that long after its last redraw
 * (the first change after a quiet spell still shows in the next frame): a view that grows at
 * every piece of a stream is drawn, laid out and painted a few times a second instead of at
 * every frame. A redraw for any other reason reads the latest value. While `enabled` is false it
 * neither subscribes nor redraws, and gives `fallback`.
 */
export function useFrameThrottledStore<S, T>(
  store: StoreApi<S>,
  selector: (state: S) => T,
  minIntervalMs = 0,
  { enabled = true, fallback }: { enabled?: boolean; fallback?: T } = {},
): T {
  const subscribe = useCallback(
    (onChange: () => void) => {
      if (!enabled) return NOTHING_TO_UNSUBSCRIBE;
      let frame = 0;
      let timer: ReturnType<typeof setTimeout> | undefined;
      let drawnAt = -Infinity;
      const draw = () => {
        frame = 0;
        drawnAt = performance.now();
        onChange();
      };
      const unsubscribe = store.subscribe(() => {
        if (frame !== 0 || timer !== undefined) return;
        const wait = drawnAt + minIntervalMs - performance.now();
        // The frame that follows the timer comes a few milliseconds later still.
        if (wait <= FRAME_LEAD_MS) frame = requestAnimationFrame(draw);
        else
          timer = setTimeout(() => {
            timer = undefined;
            frame = requestAnimationFrame(draw);
          }, wait - FRAME_LEAD_MS);
      });
      return () => {
        unsubscribe();
        cancelAnimationFrame(frame);
        clearTimeout(timer);
      };
    },
    [store, minIntervalMs, enabled],
  );
  return useSyncExternalStore(subscribe, () => (enabled ? selector(store.getState()) : (fallback as T)));
}

const NOTHING_TO_UNSUBSCRIBE = () => {};

const FRAME_LEAD_MS = 8;

/**
 * The least time between two redraws of a view that grows with a stream, about 10 a second:
 * each one lays out and paints the growing text and the conversation scrolled along with it,
 * and text that grows by a line at a time reads as smooth at that pace.
 */
export const STREAM_REDRAW_MS = 100;
