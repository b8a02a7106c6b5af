import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";

/** Closer to the bottom than this, the view follows the conversation as it grows. */
export const FOLLOW_DISTANCE_PX = 80;
/** Closer to the top than this, older rows are drawn. */
const REVEAL_DISTANCE_PX = 1600;

interface Options {
  /** What the view shows; after a redraw in which any of it changed, a following view scrolls down. */
  shown: readonly unknown[];
  /** The index of the oldest drawn message, and how to draw older ones. */
  first: number;
  revealOlder: () => void;
}

/**
 * Scrolling of the conversation: it stays at the bottom while the reader is within 80 px of
 * it; once the reader scrolls further up it stays put and offers the jump button. The jump
 * button's state changes only on scroll events, the view's own scrolling included. Older
 * messages are drawn as the reader nears the top, without moving what the reader sees.
 */
export function useConversationScroll({ shown, first, revealOlder }: Options) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const [showJumpButton, setShowJumpButton] = useState(false);
  // The scroll height before older rows were drawn above, to keep the reader's place.
  const heightBeforeReveal = useRef<number | null>(null);

  const scrollToBottom = useCallback(() => {
    const area = scrollRef.current;
    if (area) area.scrollTop = area.scrollHeight;
  }, []);

  const revealIfNearTop = () => {
    const area = scrollRef.current;
    if (!area || first === 0 || heightBeforeReveal.current !== null || area.scrollTop >= REVEAL_DISTANCE_PX) return;
    heightBeforeReveal.current = area.scrollHeight;
    revealOlder();
  };

  const onScroll = () => {
    const area = scrollRef.current;
    if (!area) return;
    setShowJumpButton(area.scrollHeight - area.scrollTop - area.clientHeight >= FOLLOW_DISTANCE_PX);
    revealIfNearTop();
  };

  // Rows drawn above move the reader's view down by their height; a following view scrolls
  // to the bottom below anyway.
  useLayoutEffect(() => {
    const area = scrollRef.current;
    const before = heightBeforeReveal.current;
    heightBeforeReveal.current = null;
    if (area && before !== null && showJumpButton) area.scrollTop += area.scrollHeight - before;
  }, [first, ...shown]);

  useLayoutEffect(() => {
    if (!showJumpButton) scrollToBottom();
  }, [showJumpButton, first, ...shown]);

  // Keeps drawing older rows, a few per frame, while the reader is near the top.
  useEffect(() => {
    if (first === 0) return;
    const frame = requestAnimationFrame(revealIfNearTop);
    return () => cancelAnimationFrame(frame);
  }, [first, ...shown]);

  return { scrollRef, showJumpButton, onScroll, scrollToBottom };
}
