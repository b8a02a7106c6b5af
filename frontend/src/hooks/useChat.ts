// One chat turn: show and store the user's message, resolve the paths it names into a system
// message, stream the provider's answer into the store, then show the answer, which the
// backend stores.
//
// A turn belongs to the project it began in. Its pieces show only in that project's view, and
// its answer joins that project's conversation: when another project is open as the turn
// ends, the shown conversation is left alone and the answer is only stored, to show when its
// project is opened again.
import { AnalyzePath, CancelStream, CancelTurn, GetMessageDetails, SendTurnStream } from "../api/backend";
import { conversationLoading, loadProjects } from "../actions/projects";
import { instructionsMessage, NO_TURN_SETTINGS, turnPaths, turnSettings } from "../actions/turnContext";
import { offBackendEvent, onBackendEvent, type StreamFact } from "../api/events";
import { AddMessageAfter, PlaceAnswer } from "../api/versions";
import type { HistoryMessage, ProviderMessage } from "../api/records";
import { markdownChunk } from "../lazy/chunks";
import { releaseEngineMemorySoon } from "../lib/engineMemory";
import { extractPaths } from "../lib/extractPaths";
import { newId, nowIso } from "../lib/ids";
import { orEmpty } from "../lib/lists";
import { chatStore } from "../stores/chatStore";
import { storageNoticeStore } from "../stores/storageNoticeStore";
import { applyStreamFact, noteAnswerPiece, provisionalDetails } from "../stores/streamFactsStore";

export const PATH_CONTEXT_INTRO =
  "The following path context was automatically resolved from the user's message. Use this information to inform your response:";
export const ANALYSIS_JOINER = "\n\n---\n\n";
export const EMPTY_ANSWER = "[empty response]";

/** The analyses of `paths` in their order, failed and empty ones left out, joined. */
async function pathContext(paths: string[]): Promise<string> {
  const results = await Promise.allSettled(paths.map((path) => AnalyzePath(path)));
  return results
    .map((result) => (result.status === "fulfilled" && typeof result.value === "string" ? result.value : ""))
    .filter((analysis) => analysis !== "")
    .join(ANALYSIS_JOINER);
}

function message(projectId: string, role: HistoryMessage["role"], content: string): HistoryMessage {
  return { id: newId(), project_id: projectId, phase: "", role, content, created_at: nowIso() };
}

// Stored without waiting; a failure (a full disk) is reported, since the message would be
// missing after a reload. A project without a name takes one from its first message: the list
// shows it once stored. A write of the whole project row that was still running could put the
// empty name back, so the message waits for it.
function storeQuietly(record: HistoryMessage, parentId: string): void {
  AddMessageAfter(record, parentId)
    .then(() => {
      const project = chatStore.getState().projects.find((p) => p.id === record.project_id);
      if (project && project.name === "") return loadProjects();
    })
    .catch((error) => storageNoticeStore.getState().report("Your message could not be saved to history", error));
}

/** The running turn, as far as a stop needs to know it. */
interface RunningTurn {
  answerId: string;
  /** Whether its request has gone to the backend. */
  sent: boolean;
  stopped: boolean;
  /** Settles the turn's wait for its path analyses at once. */
  wake: () => void;
}

let running: RunningTurn | null = null;

/**
 * Runs one turn in the active project; settles when the turn is over and never rejects. The
 * backend stores the answer (under the identifier the page shows it with) with its details,
 * also when the stream fails after some text or is stopped. A stop while the paths are still
 * being analysed ends the turn with no request and no answer.
 */
export async function sendMessage(
  provider: string,
  model: string,
  text: string,
  /** A write of the project's row still on its way: the message is stored after it (see storeQuietly). */
  projectWritten: Promise<unknown> = Promise.resolve(),
): Promise<void> {
  // A message sent while its project opens follows the conversation being read, not the empty
  // one shown meanwhile; otherwise it shows at once.
  for (let read = conversationLoading(); read; read = conversationLoading()) await read;
  const store = chatStore.getState();
  const projectId = store.activeProjectId;
  const earlier = store.messages;

  const userMessage = message(projectId ?? "", "user", text);
  store.addMessage(userMessage);
  if (projectId) {
    const parentId = earlier.at(-1)?.id ?? "";
    void projectWritten.catch(() => {}).then(() => storeQuietly(userMessage, parentId));
  }
  await runTurn(provider, model, projectId, earlier, userMessage);
}

/**
 * Asks again for the answer to the user message whose turn failed, with `provider` and `model`:
 * the message is neither shown nor stored a second time. Nothing happens when the failed turn's
 * message is no longer the last one shown or another turn is running.
 */
export async function retryTurn(provider: string, model: string): Promise<void> {
  const { turnError, messages, activeProjectId, isStreaming } = chatStore.getState();
  const userMessage = messages.at(-1);
  if (isStreaming || !turnError || !userMessage || userMessage.id !== turnError.messageId) return;
  await runTurn(provider, model, activeProjectId, messages.slice(0, -1), userMessage);
}

/**
 * The turn from the streaming on: `earlier` is the conversation before `userMessage`, which is
 * shown and stored already. `place` says where the answer goes among the stored versions; by
 * default it follows `userMessage`.
 */
export async function runTurn(
  provider: string,
  model: string,
  projectId: string | null,
  earlier: HistoryMessage[],
  userMessage: HistoryMessage,
  place: (answerId: string) => Promise<unknown> = (answerId) =>
    PlaceAnswer(projectId ?? "", userMessage.id, answerId),
): Promise<void> {
  const text = userMessage.content;
  // Late pieces of an earlier stream go where they went before the new turn starts afresh.
  takeGathered();
  chatStore.getState().startTurn(projectId);
  const answerId = chatStore.getState().answerId ?? newId();
  const turn: RunningTurn = { answerId, sent: false, stopped: false, wake: () => {} };
  const stopped = new Promise<string>((resolve) => (turn.wake = () => resolve("")));
  running = turn;

  const placed = projectId ? place(answerId).catch(() => {}) : Promise.resolve();
  try {
    const settings = await Promise.race([turnSettings(projectId), stopped.then(() => NO_TURN_SETTINGS)]);
    const toProvider: ProviderMessage[] = [
      ...instructionsMessage(settings.instructions),
      ...earlier.map(({ role, content }) => ({ role, content })),
      { role: "user", content: text },
    ];
    const paths = turnPaths(settings.pinned, extractPaths(text));
    if (paths.length > 0) {
      // A stop does not wait for analyses that may never end (a path that blocks its reader).
      const context = await Promise.race([pathContext(paths), stopped]);
      if (context !== "") {
        toProvider.splice(-1, 0, { role: "system", content: `${PATH_CONTEXT_INTRO}\n\n${context}` });
      }
    }
    if (turn.stopped) {
      chatStore.getState().abandonTurn();
      return;
    }

    await placed;
    // A stop during the wait above has no request to cancel yet: none is sent.
    if (turn.stopped) {
      chatStore.getState().abandonTurn();
      return;
    }
    turn.sent = true;
    try {
      await SendTurnStream(projectId ?? "", answerId, provider, model, toProvider);
    } catch (error) {
      takeGathered();
      const partial = chatStore.getState().streamingAnswer;
      if (partial === "") {
        chatStore.getState().abandonTurn({ messageId: userMessage.id, text: errorText(error), provider });
      } else {
        // What arrived stays, as stored, with the reason under it.
        chatStore.getState().finishTurn(partial);
        chatStore.setState({ turnError: { messageId: answerId, text: errorText(error), provider } });
      }
      refreshDetails(projectId);
      return;
    }
    // Every piece of the turn, also those that arrived while another project was open; a turn
    // stopped before any piece ends with the empty answer, as the backend keeps it.
    takeGathered();
    const answer = chatStore.getState().streamingAnswer;
    chatStore.getState().finishTurn(answer);
    showProvisionalDetails(projectId, answerId, provider, model);
    refreshDetails(projectId);
  } finally {
    if (running === turn) running = null;
    releaseEngineMemorySoon();
  }
}

// What the stream told of the answer, until its stored details replace it.
function showProvisionalDetails(projectId: string | null, answerId: string, provider: string, model: string): void {
  const early = provisionalDetails(answerId, provider, model);
  if (!early || chatStore.getState().activeProjectId !== projectId) return;
  chatStore.setState((state) => ({ details: { ...state.details, [answerId]: early } }));
}

// The answers' details of `projectId`, shown when it is still the open project.
function refreshDetails(projectId: string | null): void {
  if (!projectId) return;
  GetMessageDetails(projectId)
    .then((list) => {
      if (chatStore.getState().activeProjectId === projectId) chatStore.getState().setDetails(orEmpty(list));
    })
    .catch(() => {});
}

// Answers that the user stopped, by the identifier they are shown under.
const stoppedAnswers = new Set<string>();

/** Stops the running turn at whatever point it is; it then ends with the pieces so far. */
export function stopAnswer(): void {
  const { answerId, isStreaming } = chatStore.getState();
  if (isStreaming && answerId) stoppedAnswers.add(answerId);
  const turn = running;
  if (!turn) {
    CancelStream().catch(() => {});
    return;
  }
  turn.stopped = true;
  turn.wake();
  if (turn.sent) CancelTurn(turn.answerId).catch(() => {});
}

/** Whether the answer shown under `id` was stopped by the user. */
export function wasStopped(id: string): boolean {
  return stoppedAnswers.has(id);
}

// Rejections carry the operation's error text; anything else is shown as best it can be.
function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/**
 * How long pieces that come in a burst are gathered before they go into the store together:
 * thousands of pieces update the store, and run its listeners, a few times a frame at most
 * rather than at every piece. Its views redraw less often than that anyway.
 */
export const STREAM_GATHER_MS = 16;
/**
 * Pieces come in a burst once more than this many have come within BURST_WINDOW_MS: far more
 * than a model writes (a few hundred a second), so an ordinary stream is never gathered.
 */
const BURST_PIECES = 256;
const BURST_WINDOW_MS = 100;

let gathered: string[] = [];
let gathering: ReturnType<typeof setTimeout> | undefined;
let windowStart = -Infinity;
let windowPieces = 0;

/** Puts the pieces gathered so far into the store; whatever reads the whole answer calls it first. */
function takeGathered(): void {
  clearTimeout(gathering);
  gathering = undefined;
  if (gathered.length === 0) return;
  const text = gathered.join("");
  gathered = [];
  chatStore.getState().appendStreamChunk(text);
}

/**
 * Feeds every "stream-chunk" piece into the store (at once, or gathered while they come in a
 * burst, see STREAM_GATHER_MS) and every "stream-facts" fact into the facts store; the remover
 * drops every such listener.
 */
export function subscribeToStream(): () => void {
  onBackendEvent("stream-chunk", (piece: string) => {
    const now = performance.now();
    if (now - windowStart > BURST_WINDOW_MS) [windowStart, windowPieces] = [now, 0];
    const burst = ++windowPieces > BURST_PIECES;
    if (gathered.length > 0) {
      gathered.push(piece);
    } else if (burst) {
      gathered.push(piece);
      gathering = setTimeout(takeGathered, STREAM_GATHER_MS);
      // A long answer comes at once: its blocks will be parsed ahead, off the page's thread.
      markdownChunk.loaded()?.prepareParseAhead();
    } else {
      chatStore.getState().appendStreamChunk(piece);
      noteAnswerPiece();
    }
  });
  onBackendEvent("stream-facts", (fact: StreamFact) => applyStreamFact(fact));
  return () => {
    offBackendEvent("stream-chunk");
    offBackendEvent("stream-facts");
    takeGathered();
  };
}

export function useChat() {
  return { sendMessage, retryTurn, stopAnswer, subscribeToStream };
}
