import { startTransition, useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";

/** Groups this far above or below the view stay drawn; further ones give way to spacers. */
const DRAWN_MARGIN_PX = 2400;
/** The height guessed for a group of rows never drawn yet, before any group was measured. */
const GUESSED_GROUP_PX = 2400;

interface Options {
  scrollRef: RefObject<HTMLDivElement | null>;
  /** Changes when another conversation is shown: every group is drawn again. */
  generation: number;
  /** Groups from this one on are always drawn: the conversation's end, which grows. */
  keptFrom: number;
}

interface Spacer {
  height: number;
  /** The height is a guess: the group was never drawn. */
  guessed: boolean;
}

/**
 * Which groups of rows of a long conversation are drawn: those near the view. A group that
 * scrolls far out of view is replaced by a spacer of the height it had, so the scroll height
 * and the reader's place stay as they were; it is drawn again as it nears the view. A group
 * drawn again is quiet in the conversation's log: it was not added, only shown again. Without
 * IntersectionObserver every group is drawn.
 */
export function useRowWindow({ scrollRef, generation, keptFrom }: Options) {
  const [spacers, setSpacers] = useState<ReadonlyMap<number, Spacer>>(() => new Map());
  const elements = useRef(new Map<number, HTMLElement>());
  const observer = useRef<IntersectionObserver | null>(null);
  // Groups drawn again after a spacer, or first drawn from a guessed one: their rows are older
  // ones shown, not added, and are not read out.
  const quiet = useRef(new Set<number>());
  const measured = useRef({ total: 0, count: 0 });
  const latest = useRef({ keptFrom });
  latest.current = { keptFrom };

  const [shownGeneration, setShownGeneration] = useState(generation);
  if (shownGeneration !== generation) {
    setShownGeneration(generation);
    setSpacers(new Map());
    quiet.current = new Set();
  }

  useEffect(() => {
    const root = scrollRef.current;
    if (!root || typeof IntersectionObserver === "undefined") return;
    const watcher = new IntersectionObserver(
      (entries) => {
        const kept = latest.current.keptFrom;
        const seen = entries.map((entry) => ({
          group: Number((entry.target as HTMLElement).dataset.group),
          near: entry.isIntersecting,
          height: entry.boundingClientRect.height,
          drawn: entry.target.childElementCount > 0,
        }));
        // A transition, like the drawing of older rows: it joins the one under way instead of
        // breaking it off, whose rows would then be drawn again from the start. The margin
        // leaves the time.
        startTransition(() =>
          setSpacers((current) => {
            let next: Map<number, Spacer> | null = null;
            for (const { group, near, height } of seen) {
              const spaced = current.has(group);
              if (near && spaced) {
                next ??= new Map(current);
                next.delete(group);
              } else if (!near && !spaced && group < kept) {
                next ??= new Map(current);
                next.set(group, { height, guessed: false });
              }
            }
            return next ?? current;
          }),
        );
        for (const { group, near, height, drawn } of seen) {
          if (near || !drawn) continue;
          measured.current.total += height;
          measured.current.count += 1;
          if (group < kept) quiet.current.add(group);
        }
      },
      { root, rootMargin: `${DRAWN_MARGIN_PX}px 0px` },
    );
    observer.current = watcher;
    for (const element of elements.current.values()) watcher.observe(element);
    return () => {
      watcher.disconnect();
      observer.current = null;
    };
  }, [scrollRef]);

  // A group drawn in place of a guessed spacer above the view takes its real height without
  // moving what the reader sees.
  const guessedBefore = useRef<ReadonlyMap<number, Spacer>>(spacers);
  useLayoutEffect(() => {
    const area = scrollRef.current;
    const before = guessedBefore.current;
    guessedBefore.current = spacers;
    if (!area) return;
    for (const [group, spacer] of before) {
      if (!spacer.guessed || spacers.has(group)) continue;
      const element = elements.current.get(group);
      if (!element) continue;
      const box = element.getBoundingClientRect();
      if (box.bottom <= area.getBoundingClientRect().top) area.scrollTop += box.height - spacer.height;
    }
  }, [spacers, scrollRef]);

  // One callback ref per group, kept, so that a redraw does not observe its wrapper anew.
  const refs = useRef(new Map<number, (element: HTMLElement | null) => void>());
  /** The callback ref of the wrapper of group `group`. */
  const groupRef = useCallback((group: number) => {
    let ref = refs.current.get(group);
    if (!ref) {
      ref = (element: HTMLElement | null) => {
        const known = elements.current.get(group);
        if (known && known !== element) {
          observer.current?.unobserve(known);
          elements.current.delete(group);
        }
        if (element && known !== element) {
          elements.current.set(group, element);
          observer.current?.observe(element);
        }
      };
      refs.current.set(group, ref);
    }
    return ref;
  }, []);

  /**
   * Groups `from` to `to` (inclusive), about to be added far from the view, start as spacers;
   * group `growing`, which gains rows, takes its real height when drawn again.
   */
  const spaceOut = useCallback((from: number, to: number, growing: number) => {
    if (typeof IntersectionObserver === "undefined") return;
    const { total, count } = measured.current;
    const height = count ? total / count : GUESSED_GROUP_PX;
    // Older rows drawn above the reader, not added: quiet when drawn.
    for (let group = from; group <= to; group++) quiet.current.add(group);
    setSpacers((current) => {
      const next = new Map(current);
      for (let group = from; group <= to; group++) if (!next.has(group)) next.set(group, { height, guessed: true });
      const spacer = next.get(growing);
      if (spacer) next.set(growing, { ...spacer, guessed: true });
      return next;
    });
  }, []);

  /** Draws group `group` now (a message brought into view). */
  const draw = useCallback((group: number) => {
    quiet.current.add(group);
    setSpacers((current) => {
      if (!current.has(group)) return current;
      const next = new Map(current);
      next.delete(group);
      return next;
    });
  }, []);

  return { spacers, quiet: quiet.current, groupRef, spaceOut, draw };
}
