import { useCallback, useSyncExternalStore } from "react";
import type { StoreApi } from "zustand";

/**
 * A selected store member for a view that need not redraw more than once per animation frame:
 * the store takes every change at once, the view catches up in the next frame. A redraw for
 * any other reason reads the latest value.
 */
export function useFrameThrottledStore<S, T>(store: StoreApi<S>, selector: (state: S) => T): T {
  const subscribe = useCallback(
    (onChange: () => void) => {
      let frame = 0;
      const unsubscribe = store.subscribe(() => {
        if (frame === 0) {
          frame = requestAnimationFrame(() => {
            frame = 0;
            onChange();
          });
        }
      });
      return () => {
        unsubscribe();
        cancelAnimationFrame(frame);
      };
    },
    [store],
  );
  return useSyncExternalStore(subscribe, () => selector(store.getState()));
}
