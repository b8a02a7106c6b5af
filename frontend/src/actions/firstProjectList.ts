// The project list asked for as the page starts, while the views' script still loads, so the
// answer is back by the time the views first draw. The first listing takes it instead of asking
// again.
import { ListProjects } from "../api/backend";
import type { Project } from "../api/records";

let asked: Promise<Project[] | null> | null = null;

/** Asks the backend for the project list; the answer waits for takeFirstProjectList. */
export function askForFirstProjectList(): Promise<Project[] | null> {
  asked = ListProjects();
  asked.catch(() => {}); // a failure is the first listing's to handle
  return asked;
}

/** The answer asked for at start, once; null when none was asked for or it was taken. */
export function takeFirstProjectList(): Promise<Project[] | null> | null {
  const answer = asked;
  asked = null;
  return answer;
}
