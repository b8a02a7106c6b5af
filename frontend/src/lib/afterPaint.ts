/**
 * Calls `then` in a task after the next `frames` frames have been painted (a frame callback
 * runs before its frame's layout and paint; a task queued from it runs after them), or after
 * `fallbackMs` where frames do not run, as in a hidden page. Answers a function that calls it
 * off.
 */
export function afterPaint(then: () => void, fallbackMs: number, frames = 1): () => void {
  let pending = true;
  const once = () => {
    if (pending) then();
    pending = false;
  };
  const timer = setTimeout(once, fallbackMs);
  if (typeof requestAnimationFrame === "function") {
    const frame = (left: number) => requestAnimationFrame(() => (left > 1 ? frame(left - 1) : setTimeout(once, 0)));
    frame(frames);
  }
  return () => {
    pending = false;
    clearTimeout(timer);
  };
}
