// Opening a search hit: its project, scrolled to its message.
import { GetProject } from "../api/backend";
import { chatStore } from "../stores/chatStore";
import { revealStore } from "../stores/revealStore";
import { openProject } from "./projects";

/** What became of a request to show a hit: shown, or why not. */
export type RevealOutcome = "shown" | "project-gone" | "message-gone";

/**
 * Opens `projectId` (unless it is open already) and asks the conversation to bring
 * `messageId` into view; an empty `messageId` only opens the project. Never rejects: a project
 * or message removed since the hit was found is reported as such.
 */
export async function revealMessage(projectId: string, messageId: string): Promise<RevealOutcome> {
  try {
    await GetProject(projectId);
  } catch {
    return "project-gone";
  }
  const { activeProjectId, messages } = chatStore.getState();
  const alreadyShown = activeProjectId === projectId && (messageId === "" || messages.some((m) => m.id === messageId));
  if (!alreadyShown) await openProject(projectId);
  if (messageId === "") return "shown";
  const state = chatStore.getState();
  if (state.activeProjectId !== projectId) return "project-gone";
  if (!state.messages.some((m) => m.id === messageId)) return "message-gone";
  revealStore.getState().reveal(messageId);
  return "shown";
}
