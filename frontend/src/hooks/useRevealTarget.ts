import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import type { HistoryMessage } from "../api/records";
import { revealStore, useRevealStore } from "../stores/revealStore";

/** How long a revealed row stays marked. */
export const FLASH_MS = 1600;

interface Options {
  messages: HistoryMessage[];
  /** The index of the oldest drawn message, and how to draw every row from an index on. */
  first: number;
  revealFrom: (index: number) => void;
  /** Draws the row at `index` where a spacer stands in for it; `drawn` changes once it has. */
  drawRow?: (index: number) => void;
  drawn?: unknown;
  scrollRef: RefObject<HTMLDivElement | null>;
  /** Keeps the conversation where it is put instead of following its end. */
  holdPosition: () => void;
}

function rowOf(area: HTMLElement, messageId: string): HTMLElement | null {
  for (const row of area.querySelectorAll<HTMLElement>('[data-slot="message-bubble"]'))
    if (row.dataset.messageId === messageId) return row;
  return null;
}

/**
 * Brings the message asked for (revealStore) into view in the open conversation: rows older
 * than the drawn ones are drawn first, then the row is scrolled to the middle of the view and
 * marked for a moment. Rows off screen have guessed heights until drawn, so the row is placed
 * again over the next frames, as the rows around it take their real sizes.
 */
export function useRevealTarget({ messages, first, revealFrom, drawRow, drawn, scrollRef, holdPosition }: Options) {
  const target = useRevealStore((s) => s.target);
  const index = target ? messages.findIndex((m) => m.id === target.messageId) : -1;
  // Ends the placing and marking of the last revealed row.
  const endMark = useRef<(() => void) | null>(null);

  useLayoutEffect(() => {
    if (!target || index < 0) return;
    if (index < first) {
      revealFrom(index);
      return;
    }
    const area = scrollRef.current;
    const row = area && rowOf(area, target.messageId);
    if (area && !row) drawRow?.(index);
    if (!area || !row) return;
    revealStore.getState().clear();
    endMark.current?.();
    holdPosition();
    row.scrollIntoView({ block: "center" });
    row.dataset.flash = "";
    let frames = 0;
    let frame = requestAnimationFrame(function place() {
      row.scrollIntoView({ block: "center" });
      if (++frames < 6) frame = requestAnimationFrame(place);
    });
    const end = () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      delete row.dataset.flash;
      endMark.current = null;
    };
    const timer = setTimeout(end, FLASH_MS);
    endMark.current = end;
  }, [target, index, first, revealFrom, drawRow, drawn, scrollRef, holdPosition]);

  useEffect(() => () => endMark.current?.(), []);
}
