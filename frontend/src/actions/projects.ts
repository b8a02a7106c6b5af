// Listing, creating and opening projects. Bridge answers may arrive in any order, so each
// flow applies an answer only while its call is still the latest of its kind: a slow answer
// never overwrites a newer list or fills the view of a project opened after it.
import { CreateProject, GetMessageDetails, GetMessages, GetProject, ListProjects, UpdateProject } from "../api/backend";
import type { Project } from "../api/records";
import { afterPaint } from "../lib/afterPaint";
import { releaseEngineMemorySoon } from "../lib/engineMemory";
import { newId, nowIso } from "../lib/ids";
import { takeFirstProjectList } from "./firstProjectList";
import { orEmpty } from "../lib/lists";
import { chatStore } from "../stores/chatStore";

let latestList = 0;
let latestOpen = 0;

/** Page storage key of the project open last, reopened at the next start. */
export const LAST_PROJECT_KEY = "calyra-last-project";

// Page storage can be unavailable; the page then starts with no project open.
function storeLastProject(id: string | null): void {
  try {
    if (id === null) localStorage.removeItem(LAST_PROJECT_KEY);
    else localStorage.setItem(LAST_PROJECT_KEY, id);
  } catch {
    // nothing to keep it in
  }
}

function storedLastProject(): string | null {
  try {
    return localStorage.getItem(LAST_PROJECT_KEY);
  } catch {
    return null;
  }
}

/** Forgets the last open project when it is `id` (it was removed). */
export function forgetLastProject(id: string): void {
  if (storedLastProject() === id) storeLastProject(null);
}

// Settles once the frame after the current one has been painted (or after a short while where
// frames do not run, as in a hidden page).
const afterNextPaint = () => new Promise<void>((resolve) => afterPaint(resolve, 200));

/**
 * Lists the projects and opens the one open last, when it is still there and nothing else is
 * open. The list is drawn first: a long conversation rendered in the same frame would hold it
 * back.
 */
export async function loadProjectsAndReopen(): Promise<void> {
  await loadProjects(takeFirstProjectList());
  await afterNextPaint();
  const last = storedLastProject();
  const { projects, activeProjectId } = chatStore.getState();
  if (last !== null && activeProjectId === null && projects.some((p) => p.id === last)) await openProject(last);
}

/**
 * Replaces the project list with the backend's; rejects when the backend does. `asked` is an
 * answer to a listing already under way, taken instead of asking again.
 */
export async function loadProjects(asked?: Promise<Project[] | null> | null): Promise<void> {
  const call = ++latestList;
  const projects = await (asked ?? ListProjects());
  if (call === latestList) chatStore.getState().setProjects(orEmpty(projects));
}

// Settles once the latest open's conversation is in the store; null while none is being read.
let opening: Promise<void> | null = null;

/**
 * While a project's conversation is being read, a promise that settles once it is in the store
 * (what follows the conversation, such as a message sent meanwhile, must wait for it); null
 * when none is being read.
 */
export function conversationLoading(): Promise<void> | null {
  return opening;
}

/**
 * Makes the project active and loads its conversation, then its name. Opening the active
 * project again reloads it. Failures leave what was loaded so far.
 */
export async function openProject(id: string): Promise<void> {
  const call = ++latestOpen;
  const stillOpen = () => call === latestOpen;
  let settle = () => {};
  const read = new Promise<void>((resolve) => (settle = resolve));
  opening = read;
  const loaded = () => {
    if (opening === read) opening = null;
    settle();
  };
  chatStore.getState().setActiveProject(id);
  storeLastProject(id);

  let messages;
  try {
    messages = await GetMessages(id);
  } catch {
    loaded();
    return;
  }
  if (stillOpen()) {
    chatStore.getState().setMessages(orEmpty(messages));
    releaseEngineMemorySoon("open");
  }
  loaded();
  if (!stillOpen()) return;
  // The answers' details line; a conversation shows as well without it.
  GetMessageDetails(id)
    .then((list) => {
      if (stillOpen()) chatStore.getState().setDetails(orEmpty(list));
    })
    .catch(() => {});

  let project: Project;
  try {
    project = await GetProject(id);
  } catch {
    return;
  }
  if (!stillOpen() || !project?.name) return;
  const { projects, setProjects } = chatStore.getState();
  setProjects(projects.map((p) => (p.id === id ? { ...p, name: project.name, tagline: project.tagline } : p)));
}

/** Stores a new, unnamed project, lists it and opens it; stops silently on a failure. */
export async function createProject(): Promise<void> {
  const time = nowIso();
  const project: Project = {
    id: newId(),
    name: "",
    tagline: "",
    path: "",
    provider: "",
    model: "",
    created_at: time,
    updated_at: time,
  };
  try {
    await CreateProject(project);
    await loadProjects();
  } catch {
    return;
  }
  await openProject(project.id);
}

/**
 * Stores `provider` and `model` with the project, so that it opens with them again; nothing
 * happens when the project already holds them. The shown list takes them at once.
 */
export async function rememberModel(id: string, provider: string, model: string): Promise<void> {
  const { projects, setProjects } = chatStore.getState();
  const project = projects.find((p) => p.id === id);
  if (!project || (project.provider === provider && project.model === model)) return;
  const updated = { ...project, provider, model };
  setProjects(projects.map((p) => (p.id === id ? updated : p)));
  await UpdateProject(updated);
}
