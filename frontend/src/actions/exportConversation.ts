import { ExportChat, GetMessages } from "../api/backend";
import type { HistoryMessage, Project } from "../api/records";
import { downloadText } from "../lib/download";
import { orEmpty } from "../lib/lists";
import { storageNoticeStore } from "../stores/storageNoticeStore";

/** The file name a conversation is saved under when no project is open. */
export const PLAIN_EXPORT_NAME = "conversation.md";

// Characters that no file system takes in a name, or that would make it a path.
const UNSAFE_IN_FILE_NAME = /[\u0000-\u001f\u007f/\\:*?"<>|]+/g;

/** "<project name>-<YYYY-MM-DD>.md" for the local date of `day`; an unnamed project is "Untitled". */
export function exportFileName(projectName: string, day: Date = new Date()): string {
  const name = projectName.replace(UNSAFE_IN_FILE_NAME, "-").trim().replace(/^\.+/, "") || "Untitled";
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${name}-${day.getFullYear()}-${pad(day.getMonth() + 1)}-${pad(day.getDate())}.md`;
}

/** Downloads the conversation as the backend renders it, under `fileName`. */
export async function exportConversation(messages: HistoryMessage[], fileName = PLAIN_EXPORT_NAME): Promise<void> {
  let markdown: string;
  try {
    markdown = await ExportChat(messages);
  } catch (error) {
    storageNoticeStore.getState().report("The conversation could not be exported", error);
    return;
  }
  downloadText(markdown, fileName, "text/markdown");
}

/** Downloads a project's stored conversation, named after the project and today's date. */
export async function exportProject(project: Project): Promise<void> {
  let messages: HistoryMessage[];
  try {
    messages = orEmpty(await GetMessages(project.id));
  } catch {
    return;
  }
  await exportConversation(messages, exportFileName(project.name));
}
