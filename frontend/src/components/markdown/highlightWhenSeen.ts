import { createContext, startTransition, useContext, useEffect, useState, type RefObject } from "react";

/** A block nearer the view than this (above or below) counts as seen. */
const NEAR_PX = 800;
/** How long a block stays near the view before it is highlighted: a fast scroll passes it by. */
const SEEN_FOR_MS = 150;

/**
 * The scroll box of rows drawn out of view (older rows drawn above the reader): their code is
 * shown plain until it has been near the view for a moment. Elsewhere (null) code is
 * highlighted when drawn.
 */
export const HighlightWhenSeen = createContext<RefObject<HTMLElement | null> | null>(null);

/**
 * The conversation's scroll box, for an answer that grew while shown: its blocks drawn away from
 * its end, out of view while the view follows the end, wait to be seen as older rows do.
 */
export const ConversationScrollBox = createContext<RefObject<HTMLElement | null> | null>(null);

// One observer per scroll box, shared by its code blocks.
const observers = new WeakMap<Element, { observer: IntersectionObserver; near: Map<Element, (near: boolean) => void> }>();

function watch(root: Element, element: Element, onChange: (near: boolean) => void): () => void {
  let watched = observers.get(root);
  if (!watched) {
    const near = new Map<Element, (near: boolean) => void>();
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) near.get(entry.target)?.(entry.isIntersecting);
      },
      { root, rootMargin: `${NEAR_PX}px 0px` },
    );
    watched = { observer, near };
    observers.set(root, watched);
  }
  const { observer, near } = watched;
  near.set(element, onChange);
  observer.observe(element);
  return () => {
    near.delete(element);
    observer.unobserve(element);
  };
}

/**
 * Whether the code block in `block` is to be highlighted: at once, or, for a block drawn out of
 * view (see HighlightWhenSeen), once it has stayed near the view for a moment. Scrolling fast
 * through a long conversation then draws its code plain and highlights only where the reader
 * stops. Without IntersectionObserver every block is highlighted at once.
 */
export function useHighlightWhenSeen(block: RefObject<HTMLElement | null>): boolean {
  const root = useContext(HighlightWhenSeen);
  const [seen, setSeen] = useState(() => root === null || typeof IntersectionObserver === "undefined");
  useEffect(() => {
    const element = block.current;
    const box = root?.current;
    if (seen || !element) return;
    if (!box) return setSeen(true);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stop = watch(box, element, (near) => {
      clearTimeout(timer);
      // Drawn as a transition: the blocks the reader stops at are highlighted between frames.
      if (near) timer = setTimeout(() => startTransition(() => setSeen(true)), SEEN_FOR_MS);
    });
    return () => {
      clearTimeout(timer);
      stop();
    };
  }, [seen, block, root]);
  return seen;
}
