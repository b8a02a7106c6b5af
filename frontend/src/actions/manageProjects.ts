// Renaming and removing projects. Both reload the list afterwards, as the backend orders it.
import { DeleteProject, UpdateProject } from "../api/backend";
import type { Project } from "../api/records";
import { chatStore } from "../stores/chatStore";
import { forgetLastProject, loadProjects } from "./projects";

/** Stores `name` with the project's other fields unchanged; the renamed project lists first. */
export async function renameProject(project: Project, name: string): Promise<void> {
  await UpdateProject({ ...project, name });
  await loadProjects();
  // The backend stamps the change to the second; keep the renamed one first on a tie.
  const { projects, setProjects } = chatStore.getState();
  const renamed = projects.find((p) => p.id === project.id);
  if (renamed) setProjects([renamed, ...projects.filter((p) => p.id !== project.id)]);
}

/** Removes the project and its messages; the open project's removal leaves no project open. */
export async function deleteProject(id: string): Promise<void> {
  await DeleteProject(id);
  forgetLastProject(id);
  if (chatStore.getState().activeProjectId === id) chatStore.getState().closeProject();
  await loadProjects();
}
