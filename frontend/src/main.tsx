// The page's first script, kept small: the frame in index.html is drawn by the document alone,
// and the views' script (page.tsx, with React) loads once that frame is painted. The project
// list is asked for at the same moment, so its answer is back by the time the views draw.
import "./bridge"; // detects the backend host before anything calls it
import "./styles/fonts";
import "./styles/theme.css";
import { askForFirstProjectList } from "./actions/firstProjectList";

// How long the views wait for the project list before they draw without it (it follows).
const LIST_WAIT_MS = 250;
// Where frames do not run (a hidden page), the views load after this anyway.
const PAINT_WAIT_MS = 100;

function afterFirstPaint(then: () => void): void {
  // The frame is often painted already by the time this script runs.
  if (performance.getEntriesByType?.("paint").length) return then();
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    then();
  };
  setTimeout(once, PAINT_WAIT_MS);
  requestAnimationFrame(() => setTimeout(once, 0));
}

afterFirstPaint(() => {
  const list = askForFirstProjectList().catch(() => undefined);
  const listOrLater = Promise.race([list, new Promise<undefined>((resolve) => setTimeout(resolve, LIST_WAIT_MS))]);
  void Promise.all([import("./page"), listOrLater]).then(([{ showPage }, projects]) => showPage(projects));
});
