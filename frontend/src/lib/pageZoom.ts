/**
 * The page's zoom: the steps Ctrl+= and Ctrl+- move through, and the level kept in page
 * storage (beside the mode) so the next start opens at it.
 *
 * The zoom is CSS `zoom` on the root element rather than the web view's own zoom, so that the
 * desktop window and a browser on the development host zoom the same way. The layout sizes
 * itself from its containers (html, body and #root are the viewport's height), never from
 * viewport units, which `zoom` would scale past the window's edge. Neither media queries nor
 * (in WebKit) container queries see the zoom, so the root element says how wide the window is
 * in the page's own pixels instead: `data-width` holds "compact" below 42rem and also "narrow"
 * below 32rem (the `compact:` and `narrow:` variants of the stylesheet).
 */
export const ZOOM_STEPS = [50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200] as const;
export const DEFAULT_ZOOM = 100;
export const ZOOM_STORAGE_KEY = "calyra-zoom";

const COMPACT_BELOW_PX = 42 * 16;
const NARROW_BELOW_PX = 32 * 16;

const isStep = (percent: number) => (ZOOM_STEPS as readonly number[]).includes(percent);

/** The step after `percent` going in (1) or out (-1); the ends stay where they are. */
export function nextZoom(percent: number, direction: 1 | -1): number {
  if (direction > 0) return ZOOM_STEPS.find((step) => step > percent) ?? ZOOM_STEPS.at(-1)!;
  return [...ZOOM_STEPS].reverse().find((step) => step < percent) ?? ZOOM_STEPS[0];
}

/** The stored level; 100 when none is stored or the text is not one of the steps. */
export function readStoredZoom(): number {
  try {
    const stored = localStorage.getItem(ZOOM_STORAGE_KEY);
    const percent = stored === null || !/^\d+$/.test(stored) ? NaN : Number(stored);
    return isStep(percent) ? percent : DEFAULT_ZOOM;
  } catch {
    // Page storage can be unavailable; the zoom then lasts as long as the page.
    return DEFAULT_ZOOM;
  }
}

function storeZoom(percent: number): void {
  try {
    if (percent === DEFAULT_ZOOM) localStorage.removeItem(ZOOM_STORAGE_KEY);
    else localStorage.setItem(ZOOM_STORAGE_KEY, String(percent));
  } catch {
    // see readStoredZoom
  }
}

/** Zooms the page to `percent` (one of the steps). */
export function applyZoom(percent: number): void {
  const root = document.documentElement;
  root.style.zoom = percent === DEFAULT_ZOOM ? "" : String(percent / 100);
  root.dataset.zoom = String(percent);
  markWidth();
}

/** Puts the window's width class on the root element; again whenever the window's size changes. */
export function markWidth(): void {
  const root = document.documentElement;
  const width = (window.innerWidth * DEFAULT_ZOOM) / currentZoom();
  const classes = [width < COMPACT_BELOW_PX && "compact", width < NARROW_BELOW_PX && "narrow"].filter(Boolean);
  if (classes.length) root.dataset.width = classes.join(" ");
  else delete root.dataset.width;
}

/** Zooms the page to `percent` and keeps it for the next start. */
export function setZoom(percent: number): void {
  applyZoom(percent);
  storeZoom(percent);
}

/** The level the page shows now. */
export function currentZoom(): number {
  const shown = Number(document.documentElement.dataset.zoom);
  return isStep(shown) ? shown : DEFAULT_ZOOM;
}
