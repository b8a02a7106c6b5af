// One chat turn: show and store the user's message, resolve the paths it names into a system
// message, stream the provider's answer into the store, then show and store the answer.
import { AddMessage, AnalyzePath, SendMessageStream } from "../api/backend";
import { offBackendEvent, onBackendEvent } from "../api/events";
import type { HistoryMessage, ProviderMessage } from "../api/records";
import { newId, nowIso } from "../lib/ids";
import { chatStore } from "../stores/chatStore";

export const PATH_PATTERN = /(~\/\S+|(?:\/Users\/|\/home\/|\/tmp\/)\S+)/g;

const PATH_CONTEXT_INTRO =
  "The following path context was automatically resolved from the user's message. Use this information to inform your response:";
const ANALYSIS_JOINER = "\n\n---\n\n";
const EMPTY_ANSWER = "[empty response]";

/** The distinct paths named in `text`, in order of first appearance. */
export function extractPaths(text: string): string[] {
  return [...new Set(text.match(PATH_PATTERN) ?? [])];
}

async function pathContext(paths: string[]): Promise<string> {
  const results = await Promise.allSettled(paths.map((path) => AnalyzePath(path)));
  return results
    .map((result) => (result.status === "fulfilled" && typeof result.value === "string" ? result.value : ""))
    .filter((analysis) => analysis !== "")
    .join(ANALYSIS_JOINER);
}

function storeQuietly(message: HistoryMessage): void {
  AddMessage(message).catch(() => {});
}

/** Runs one turn; never rejects. */
export async function sendMessage(provider: string, model: string, text: string): Promise<void> {
  const store = chatStore.getState();
  const projectId = store.activeProjectId;
  const earlier = store.messages;

  const userMessage: HistoryMessage = {
    id: newId(),
    project_id: projectId ?? "",
    phase: "",
    role: "user",
    content: text,
    created_at: nowIso(),
  };
  store.addMessage(userMessage);
  if (projectId) storeQuietly(userMessage);
  store.startStreaming();

  const toProvider: ProviderMessage[] = [
    ...earlier.map(({ role, content }) => ({ role, content })),
    { role: "user", content: text },
  ];
  const paths = extractPaths(text);
  if (paths.length > 0) {
    const context = await pathContext(paths);
    if (context !== "") {
      toProvider.splice(toProvider.length - 1, 0, { role: "system", content: `${PATH_CONTEXT_INTRO}\n\n${context}` });
    }
  }

  try {
    await SendMessageStream(provider, model, toProvider);
  } catch {
    chatStore.setState({ isStreaming: false });
    return;
  }
  const answer = chatStore.getState().streamingContent;
  chatStore.getState().finishStreaming(answer);
  if (projectId) {
    storeQuietly({
      id: newId(),
      project_id: projectId,
      phase: "",
      role: "assistant",
      content: answer === "" ? EMPTY_ANSWER : answer,
      created_at: nowIso(),
    });
  }
}

/** Feeds every "stream-chunk" piece into the store; the remover drops every such listener. */
export function subscribeToStream(): () => void {
  onBackendEvent("stream-chunk", (piece: string) => chatStore.getState().appendStreamChunk(piece));
  return () => offBackendEvent("stream-chunk");
}

export function useChat() {
  return { sendMessage, subscribeToStream };
}
