// Versions of messages on the page: loading them, showing another version, editing a user
// message in place and regenerating the last answer. Editing and regenerating add a version
// beside the old one and continue from it; nothing is removed.
import { GetMessageDetails, GetMessages } from "../api/backend";
import type { HistoryMessage } from "../api/records";
import { ChooseVersion, EditMessage, GetVersions, RegenerateAnswer } from "../api/versions";
import { runTurn, stopAnswer } from "../hooks/useChat";
import { newId, nowIso } from "../lib/ids";
import { orEmpty } from "../lib/lists";
import { chatStore } from "../stores/chatStore";
import { versionsStore } from "../stores/versionsStore";

const isOpen = (projectId: string) => chatStore.getState().activeProjectId === projectId;

/** Loads the versions of the open project's shown messages. */
export async function loadVersions(projectId: string): Promise<void> {
  const sets = orEmpty(await GetVersions(projectId));
  if (isOpen(projectId))
    versionsStore.setState({ versions: Object.fromEntries(sets.map((set) => [set.message_id, set.versions])) });
}

/** Reads the open project's shown path again, with its details and versions. */
export async function reloadConversation(projectId: string): Promise<void> {
  const messages = orEmpty(await GetMessages(projectId));
  if (!isOpen(projectId)) return;
  chatStore.getState().setMessages(messages);
  chatStore.setState({ turnError: null });
  GetMessageDetails(projectId)
    .then((list) => {
      if (isOpen(projectId)) chatStore.getState().setDetails(orEmpty(list));
    })
    .catch(() => {});
  await loadVersions(projectId);
}

/** Whether a turn of the open project is running (its path must not change meanwhile). */
function streamingHere(): boolean {
  const { isStreaming, streamingProjectId, activeProjectId } = chatStore.getState();
  return isStreaming && streamingProjectId === activeProjectId;
}

/** Shows `messageId` among its versions, and what followed it when it was shown last. */
export async function showVersion(messageId: string): Promise<void> {
  const projectId = chatStore.getState().activeProjectId;
  if (!projectId || streamingHere()) return;
  await ChooseVersion(projectId, messageId);
  await reloadConversation(projectId);
}

// Settles once no turn runs.
function untilIdle(): Promise<void> {
  return new Promise((resolve) => {
    if (!chatStore.getState().isStreaming) return resolve();
    const stop = chatStore.subscribe((state) => {
      if (state.isStreaming) return;
      stop();
      resolve();
    });
  });
}

/** Opens a user message for editing; a running answer is stopped first, in the same step. */
export async function startEditing(messageId: string): Promise<void> {
  if (chatStore.getState().isStreaming) {
    stopAnswer();
    await untilIdle();
  }
  if (chatStore.getState().messages.some((m) => m.id === messageId && m.role === "user"))
    versionsStore.setState({ editingId: messageId });
}

/** Edits the last user message shown, if there is one. */
export function editLastUserMessage(): void {
  const last = [...chatStore.getState().messages].reverse().find((m) => m.role === "user");
  if (last) void startEditing(last.id);
}

export function cancelEditing(): void {
  versionsStore.setState({ editingId: null });
}

/** Stores `text` as a new version of the user message `originalId` and answers it. */
export async function resendEdited(originalId: string, text: string, provider: string, model: string): Promise<void> {
  versionsStore.setState({ editingId: null });
  const { messages, activeProjectId, isStreaming } = chatStore.getState();
  const at = messages.findIndex((m) => m.id === originalId);
  if (!activeProjectId || isStreaming || at < 0) return;
  const edited: HistoryMessage = {
    id: newId(),
    project_id: activeProjectId,
    phase: "",
    role: "user",
    content: text,
    created_at: nowIso(),
  };
  try {
    await EditMessage(originalId, edited);
  } catch {
    await reloadConversation(activeProjectId).catch(() => {});
    return;
  }
  const earlier = messages.slice(0, at);
  chatStore.getState().setMessages([...earlier, edited]);
  chatStore.setState({ turnError: null });
  await loadVersions(activeProjectId).catch(() => {});
  await runTurn(provider, model, activeProjectId, earlier, edited);
  await loadVersions(activeProjectId).catch(() => {});
}

/** Asks again for the last answer shown; the new answer becomes a version beside it. */
export async function regenerateLastAnswer(provider: string, model: string): Promise<void> {
  const { messages, activeProjectId, isStreaming } = chatStore.getState();
  const answer = messages.at(-1);
  const question = messages.at(-2);
  if (!activeProjectId || isStreaming || answer?.role !== "assistant" || question?.role !== "user") return;
  const earlier = messages.slice(0, -2);
  chatStore.getState().setMessages(messages.slice(0, -1));
  chatStore.setState({ turnError: null });
  await runTurn(provider, model, activeProjectId, earlier, question, (answerId) =>
    RegenerateAnswer(activeProjectId, answer.id, answerId),
  );
  await loadVersions(activeProjectId).catch(() => {});
}
