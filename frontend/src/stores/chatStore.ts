import { createStore, useStore } from "zustand";
import type { HistoryMessage, Project } from "../api/records";
import { newId, nowIso } from "../lib/ids";

export interface ChatState {
  projects: Project[];
  activeProjectId: string | null;
  messages: HistoryMessage[];
  streamingContent: string;
  isStreaming: boolean;

  setProjects: (projects: Project[]) => void;
  /** Empties the shown conversation; a running stream goes on. */
  setActiveProject: (id: string) => void;
  addMessage: (message: HistoryMessage) => void;
  setMessages: (messages: HistoryMessage[]) => void;
  appendStreamChunk: (text: string) => void;
  startStreaming: () => void;
  /** Shows the finished answer as an assistant message and ends the stream in one step. */
  finishStreaming: (answer: string) => void;
}

export const chatStore = createStore<ChatState>()((set) => ({
  projects: [],
  activeProjectId: null,
  messages: [],
  streamingContent: "",
  isStreaming: false,

  setProjects: (projects) => set({ projects }),
  setActiveProject: (id) => set({ activeProjectId: id, messages: [], streamingContent: "" }),
  addMessage: (message) => set((state) => ({ messages: [...state.messages, message] })),
  setMessages: (messages) => set({ messages }),
  appendStreamChunk: (text) => set((state) => ({ streamingContent: state.streamingContent + text })),
  startStreaming: () => set({ streamingContent: "", isStreaming: true }),
  finishStreaming: (answer) =>
    set((state) => ({
      messages: [
        ...state.messages,
        {
          id: newId(),
          project_id: state.activeProjectId ?? "",
          phase: "",
          role: "assistant",
          content: answer,
          created_at: nowIso(),
        },
      ],
      streamingContent: "",
      isStreaming: false,
    })),
}));

export function useChatStore<T>(selector: (state: ChatState) => T): T {
  return useStore(chatStore, selector);
}
