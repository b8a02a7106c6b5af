/**
 * Asks the window's engine to give back the memory it holds and no longer needs, through the
 * function its web-process extension puts on the page (`__calyraReleaseMemory`; absent in a
 * browser, where this does nothing). The engine does so on its own only far above what the page
 * needs, and keeps what each turn's streaming and drawing leave behind. A release drops caches
 * and compiled code, which the next frames build again: it is asked for only after a turn has
 * ended or a conversation has opened, once what they drew has had time to be drawn whole, never
 * twice within `SPACING_MS`, and not while the reader is scrolling or typing. A conversation
 * just opened is likely to be read and scrolled: after an open it also waits until the view has
 * not scrolled, by hand or by the page, for `OPEN_STILL_MS`.
 */
const SETTLE_MS = 2000;
const SPACING_MS = 10000;
const STILL_MS = 1000;
const OPEN_STILL_MS = 8000;

declare global {
  interface Window {
    /** Asks for the release; answers whether this engine has one. */
    __calyraReleaseMemory?: () => boolean;
  }
}

let pending: ReturnType<typeof setTimeout> | null = null;
let lastRelease = -Infinity;
let lastInput = -Infinity;
let lastScroll = -Infinity;
// Only opens wait for: every scroll, the page's own included, holds the release back.
let waitForScrolling = false;
let watching = false;

// Called once there is a window with the release (releaseEngineMemorySoon checks).
function watchInput(): void {
  if (watching) return;
  watching = true;
  // What a reader does by hand; the page's own scrolling (following a growing answer) is not.
  const note = (event: Event) => {
    if (event.type === "pointermove" && (event as PointerEvent).buttons === 0) return;
    lastInput = performance.now();
  };
  for (const type of ["wheel", "keydown", "pointerdown", "pointermove", "touchmove"])
    window.addEventListener(type, note, { capture: true, passive: true });
  const scrolled = () => {
    lastScroll = performance.now();
  };
  window.addEventListener("scroll", scrolled, { capture: true, passive: true });
}

function fire(): void {
  pending = null;
  const now = performance.now();
  const waitFor =
    Math.max(lastRelease + SPACING_MS, lastInput + STILL_MS, waitForScrolling ? lastScroll + OPEN_STILL_MS : -Infinity) -
    now;
  if (waitFor > 0) {
    pending = setTimeout(fire, waitFor);
    return;
  }
  lastRelease = now;
  waitForScrolling = false;
  window.__calyraReleaseMemory?.();
}

/**
 * A turn has ended (answered, stopped or failed) or a conversation has been opened: the engine
 * may give memory back soon.
 */
export function releaseEngineMemorySoon(after: "turn" | "open" = "turn"): void {
  if (typeof window === "undefined" || !window.__calyraReleaseMemory) return;
  watchInput();
  if (pending === null) {
    waitForScrolling = after === "open";
    pending = setTimeout(fire, SETTLE_MS);
  } else if (after === "turn") {
    // A turn's end asks for the release even if an open queued before it waits for scrolling.
    waitForScrolling = false;
  }
}

/** Forgets the schedule (tests). */
export function resetEngineMemory(): void {
  if (pending !== null) clearTimeout(pending);
  pending = null;
  lastRelease = lastInput = lastScroll = -Infinity;
  waitForScrolling = false;
}
