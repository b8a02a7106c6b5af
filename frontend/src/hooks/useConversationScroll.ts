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
  /** The open project: opening one shows its latest message. */
  openedId?: string | null;
}

/**
 * Scrolling of the conversation: it stays at the bottom while the reader is within 80 px of
 * it; once the reader scrolls further up it stays put and offers the jump button. The jump
 * button follows the scroll position: scroll events, the view's own scrolling included, and
 * changes of size. Rows still being laid out after they were drawn (a long answer, rows drawn
 * off screen at a guessed height) grow the conversation without any scroll event: a following
 * view keeps to the bottom through them too. Opening a project shows its latest message. Older
 * messages are drawn as the reader nears the top, without moving what the reader sees.
 */
export function useConversationScroll({ shown, first, revealOlder, openedId = null }: Options) {
  const scrollRef = useRef<HTMLDivElement>(null);
  // The element holding the rows, when they are shown; a callback ref, so observing follows it.
  const [content, contentRef] = useState<HTMLDivElement | null>(null);
  const [showJumpButton, setShowJumpButton] = useState(false);
  const following = useRef(true);
  following.current = !showJumpButton;
  // The scroll height before older rows were drawn above, to keep the reader's place.
  const heightBeforeReveal = useRef<number | null>(null);

  // Where the view last went to the bottom by itself. Its scroll event comes a frame later, when
  // rows may have grown below meanwhile (a burst of blocks drawn): a view found there or lower
  // was not moved up by the reader and goes on following.
  const followedTo = useRef<number | null>(null);
  const scrollToBottom = useCallback(() => {
    const area = scrollRef.current;
    if (!area) return;
    area.scrollTop = area.scrollHeight;
    followedTo.current = area.scrollTop;
  }, []);

  // The reader's place is set elsewhere (a message brought into view): stop following the end.
  const holdPosition = useCallback(() => {
    following.current = false;
    setShowJumpButton(true);
  }, []);

  const revealIfNearTop = () => {
    const area = scrollRef.current;
    if (!area || first === 0 || heightBeforeReveal.current !== null || area.scrollTop >= REVEAL_DISTANCE_PX) return;
    heightBeforeReveal.current = area.scrollHeight;
    revealOlder();
  };

  const farFromBottom = (area: HTMLElement) => area.scrollHeight - area.scrollTop - area.clientHeight >= FOLLOW_DISTANCE_PX;

  const onScroll = () => {
    const area = scrollRef.current;
    if (!area) return;
    if (following.current && followedTo.current !== null && area.scrollTop >= followedTo.current) {
      if (farFromBottom(area)) scrollToBottom();
    } else {
      setShowJumpButton(farFromBottom(area));
    }
    revealIfNearTop();
  };

  // A project opened is shown from its end, whatever the reader did in the one before.
  useLayoutEffect(() => {
    following.current = true;
    setShowJumpButton(false);
    scrollToBottom();
  }, [openedId, scrollToBottom]);

  // Size changes move no scroll position: a following view goes down with them; one the reader
  // has left shows the jump button as soon as the end is out of reach.
  useEffect(() => {
    const area = scrollRef.current;
    if (!area || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      if (following.current) scrollToBottom();
      else setShowJumpButton(farFromBottom(area));
    });
    observer.observe(area);
    if (content) observer.observe(content);
    return () => observer.disconnect();
  }, [scrollToBottom, content]);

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

  return { scrollRef, contentRef, showJumpButton, onScroll, scrollToBottom, holdPosition };
}
