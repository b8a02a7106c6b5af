// The facts of the running turn's stream besides its text: the reasoning so far, when the
// answer began after it, the token counts and the finish reason. Started afresh with each turn.
import { createStore, useStore } from "zustand";
import type { StreamFact } from "../api/events";
import type { MessageDetails } from "../api/records";
import { chatStore } from "./chatStore";

export interface StreamFactsState {
  /** The answer the facts belong to (the running turn's). */
  answerId: string | null;
  reasoning: string;
  /** When the turn started (ms, page clock). */
  startedAt: number;
  /**
   * How long the model thought: from the start of the turn to the first answer piece after
   * reasoning, as the backend counts the time to an answer's first piece.
   */
  thoughtMs: number | null;
  inputTokens: number | null;
  outputTokens: number | null;
  cachedTokens: number | null;
  finishReason: string | null;
}

const fresh = {
  reasoning: "",
  thoughtMs: null,
  inputTokens: null,
  outputTokens: null,
  cachedTokens: null,
  finishReason: null,
} as const;

export const streamFactsStore = createStore<StreamFactsState>()(() => ({ answerId: null, startedAt: 0, ...fresh }));

// A new turn (a new answer identifier) starts with no facts.
chatStore.subscribe((state, before) => {
  if (state.answerId !== null && state.answerId !== before.answerId) {
    streamFactsStore.setState({ answerId: state.answerId, startedAt: performance.now(), ...fresh });
  }
});

/** Counts arrive as numbers; anything else is left out rather than shown. */
function count(value: unknown): number | null {
  return typeof value === "number" && Number.isInteger(value) && value >= 0 ? value : null;
}

export function applyStreamFact(fact: StreamFact): void {
  const state = streamFactsStore.getState();
  switch (fact?.kind) {
    case "reasoning":
      if (typeof fact.text !== "string" || fact.text === "") return;
      streamFactsStore.setState({ reasoning: state.reasoning + fact.text });
      return;
    case "usage":
      // Later counts replace earlier ones, each on its own.
      streamFactsStore.setState({
        inputTokens: count(fact.input_tokens) ?? state.inputTokens,
        outputTokens: count(fact.output_tokens) ?? state.outputTokens,
        cachedTokens: count(fact.cached_tokens) ?? state.cachedTokens,
      });
      return;
    case "finish":
      if (typeof fact.reason === "string") streamFactsStore.setState({ finishReason: fact.reason });
      return;
  }
}

/** An answer piece arrived: reasoning before it is over. Cheap when there is nothing to do. */
export function noteAnswerPiece(): void {
  const { reasoning, thoughtMs, startedAt } = streamFactsStore.getState();
  if (reasoning !== "" && thoughtMs === null) streamFactsStore.setState({ thoughtMs: performance.now() - startedAt });
}

export function useStreamFacts<T>(selector: (state: StreamFactsState) => T): T {
  return useStore(streamFactsStore, selector);
}

/**
 * The details of the answer that just ended, as far as its stream told them, while the stored
 * ones are being read: its thinking block stays drawn rather than vanishing for a moment. Only
 * for an answer that reasoned (else null: nothing would vanish).
 */
export function provisionalDetails(answerId: string, provider: string, model: string): MessageDetails | null {
  const facts = streamFactsStore.getState();
  if (facts.answerId !== answerId || facts.reasoning === "") return null;
  return {
    message_id: answerId,
    status: "complete",
    provider,
    model,
    first_piece_ms: facts.thoughtMs,
    duration_ms: null,
    error: null,
    finish_reason: facts.finishReason,
    input_tokens: facts.inputTokens,
    output_tokens: facts.outputTokens,
    cached_tokens: facts.cachedTokens,
    reasoning: facts.reasoning,
  };
}
