import { ExportChat } from "../api/backend";
import type { HistoryMessage } from "../api/records";
import { downloadText } from "../lib/download";

/** Downloads the conversation as the backend renders it, as "conversation.md". */
export async function exportConversation(messages: HistoryMessage[]): Promise<void> {
  let markdown: string;
  try {
    markdown = await ExportChat(messages);
  } catch {
    return;
  }
  downloadText(markdown, "conversation.md", "text/markdown");
}
