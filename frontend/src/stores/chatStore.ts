import { createStore, useStore } from "zustand";
import type { HistoryMessage, MessageDetails, Project } from "../api/records";
import { newId, nowIso } from "../lib/ids";

export interface ChatState {
  projects: Project[];
  activeProjectId: string | null;
  messages: HistoryMessage[];
  streamingContent: string;
  isStreaming: boolean;

  /** The project the running turn began in; its pieces and answer belong there only. */
  streamingProjectId: string | null;
  /** Every piece of the running turn. Unlike `streamingContent`, a project switch keeps it. */
  streamingAnswer: string;
  /** The identifier the running turn's answer will take, so the view can keep its drawn rows. */
  answerId: string | null;
  /** Why the last turn failed, shown under its user message until the next turn; never stored. */
  turnError: TurnError | null;
  /** What the backend keeps about the shown conversation's answers, by message id. */
  details: Record<string, MessageDetails>;

  setProjects: (projects: Project[]) => void;
  /** Empties the shown conversation; a running stream goes on. */
  setActiveProject: (id: string) => void;
  addMessage: (message: HistoryMessage) => void;
  setMessages: (messages: HistoryMessage[]) => void;
  /** Replaces the details of the shown conversation's answers. */
  setDetails: (list: MessageDetails[]) => void;
  appendStreamChunk: (text: string) => void;
  startStreaming: () => void;
  /** Shows the finished answer as an assistant message and ends the stream in one step. */
  finishStreaming: (answer: string) => void;

  /** Starts streaming for a turn that began in `projectId`. */
  startTurn: (projectId: string | null) => void;
  /**
   * Ends the turn with its answer: shown as `finishStreaming` does while the turn's project is
   * open; otherwise the shown conversation, which belongs to another project, is left alone.
   */
  finishTurn: (answer: string) => void;
  /** Ends a failed turn; the pieces that arrived stay until the next turn starts. */
  abandonTurn: (error?: TurnError) => void;
  dismissTurnError: () => void;
  /** Back to the state with no project open (the open one was removed). */
  closeProject: () => void;
}

export interface TurnError {
  /** The user message whose turn failed. */
  messageId: string;
  /** The operation's error text, as it came. */
  text: string;
  /** The provider the turn was sent to. */
  provider?: string;
}

const noTurn = { streamingProjectId: null, answerId: null } as const;

export const chatStore = createStore<ChatState>()((set) => ({
  projects: [],
  activeProjectId: null,
  messages: [],
  streamingContent: "",
  isStreaming: false,
  streamingProjectId: null,
  streamingAnswer: "",
  answerId: null,
  turnError: null,
  details: {},

  setProjects: (projects) => set({ projects }),
  setActiveProject: (id) => set({ activeProjectId: id, messages: [], streamingContent: "", details: {} }),
  addMessage: (message) => set((state) => ({ messages: [...state.messages, message] })),
  setMessages: (messages) => set({ messages }),
  setDetails: (list) => set({ details: Object.fromEntries(list.map((d) => [d.message_id, d])) }),
  appendStreamChunk: (text) =>
    set((state) => ({
      streamingContent: state.streamingContent + text,
      streamingAnswer: state.streamingAnswer + text,
    })),
  startStreaming: () => set({ streamingContent: "", isStreaming: true, streamingAnswer: "" }),
  finishStreaming: (answer) => set((state) => ({ ...appendAnswer(state, answer), ...noTurn })),

  startTurn: (projectId) =>
    set({
      streamingContent: "",
      isStreaming: true,
      streamingAnswer: "",
      streamingProjectId: projectId,
      answerId: newId(),
      turnError: null,
    }),
  finishTurn: (answer) =>
    set((state) =>
      state.activeProjectId === state.streamingProjectId
        ? { ...appendAnswer(state, answer), ...noTurn }
        : { streamingContent: "", isStreaming: false, ...noTurn },
    ),
  abandonTurn: (error) => set({ isStreaming: false, ...noTurn, turnError: error ?? null }),
  dismissTurnError: () => set({ turnError: null }),
  closeProject: () =>
    set({ activeProjectId: null, messages: [], streamingContent: "", turnError: null, details: {} }),
}));

// The answer as a new assistant message of the shown conversation, and the stream ended. It
// takes the identifier reserved when the turn started, else a fresh one.
function appendAnswer(state: ChatState, answer: string): Partial<ChatState> {
  return {
    messages: [
      ...state.messages,
      {
        id: state.answerId ?? newId(),
        project_id: state.activeProjectId ?? "",
        phase: "",
        role: "assistant",
        content: answer,
        created_at: nowIso(),
      },
    ],
    streamingContent: "",
    isStreaming: false,
  };
}

export function useChatStore<T>(selector: (state: ChatState) => T): T {
  return useStore(chatStore, selector);
}
