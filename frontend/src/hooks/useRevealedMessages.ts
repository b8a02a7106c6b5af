import { startTransition, useCallback, useState } from "react";
import type { HistoryMessage } from "../api/records";

/** Rows drawn when a conversation is opened: the newest ones, enough to fill the view. */
export const FIRST_ROWS = 8;
/** Older rows drawn at a time as the reader nears the top. */
export const MORE_ROWS = 8;

/**
 * Which messages of a conversation are drawn: the newest at first, older ones as they are
 * asked for, so that opening a long conversation draws only what is seen. Appending keeps the
 * older rows drawn; any other change of the list (another project, a reload) starts again.
 */
export function useRevealedMessages(messages: HistoryMessage[]) {
  const [revealed, setRevealed] = useState(() => {
    const first = newestFirst(messages);
    return { list: messages, first, opened: first, generation: 0 };
  });
  let { first, opened, generation } = revealed;
  if (revealed.list !== messages) {
    if (!isExtensionOf(revealed.list, messages)) {
      first = opened = newestFirst(messages);
      generation += 1;
    }
    setRevealed({ list: messages, first, opened, generation });
  }
  // Drawn as a transition: the rows are made in slices between frames, so scrolling up through
  // a long conversation does not wait for them.
  const revealOlder = useCallback(
    () =>
      startTransition(() => setRevealed((current) => ({ ...current, first: Math.max(0, current.first - MORE_ROWS) }))),
    [],
  );
  // Draws every row from `index` on, at once (a message asked for by its place).
  const revealFrom = useCallback(
    (index: number) => setRevealed((current) => ({ ...current, first: Math.max(0, Math.min(current.first, index)) })),
    [],
  );
  // Rows before `opened` were drawn above the reader as they scrolled up, not shown arriving.
  // `generation` counts the times drawing started again.
  return { first, opened, generation, revealOlder, revealFrom };
}

const newestFirst = (messages: HistoryMessage[]) => Math.max(0, messages.length - FIRST_ROWS);

function isExtensionOf(before: HistoryMessage[], after: HistoryMessage[]): boolean {
  const last = before.length - 1;
  return last >= 0 && after.length > last && after[last] === before[last];
}
