// Listing, creating and opening projects. Bridge answers may arrive in any order, so each
// flow applies an answer only while its call is still the latest of its kind: a slow answer
// never overwrites a newer list or fills the view of a project opened after it.
import { CreateProject, GetMessageDetails, GetMessages, GetProject, ListProjects } from "../api/backend";
import type { Project } from "../api/records";
import { newId, nowIso } from "../lib/ids";
import { orEmpty } from "../lib/lists";
import { chatStore } from "../stores/chatStore";

let latestList = 0;
let latestOpen = 0;

/** Replaces the project list with the backend's; rejects when the backend does. */
export async function loadProjects(): Promise<void> {
  const call = ++latestList;
  const projects = await ListProjects();
  if (call === latestList) chatStore.getState().setProjects(orEmpty(projects));
}

/**
 * Makes the project active and loads its conversation, then its name. Opening the active
 * project again reloads it. Failures leave what was loaded so far.
 */
export async function openProject(id: string): Promise<void> {
  const call = ++latestOpen;
  const stillOpen = () => call === latestOpen;
  chatStore.getState().setActiveProject(id);

  let messages;
  try {
    messages = await GetMessages(id);
  } catch {
    return;
  }
  if (!stillOpen()) return;
  chatStore.getState().setMessages(orEmpty(messages));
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
