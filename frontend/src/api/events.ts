// The event layer: named events that the backend emits ("stream-chunk", "stream-facts",
// "menu-new-project", "menu-export", "menu-settings", "menu-search", "history-write-failed",
// "export-failed", "history-indexing"). Callbacks receive the event's data items as arguments.
import { offAll, on, type Listener } from "../bridge";

export type BackendEvent =
  | "stream-chunk"
  | "stream-facts"
  | "menu-new-project"
  | "menu-export"
  | "menu-settings"
  | "menu-search"
  | "menu-shortcuts"
  | "history-write-failed"
  | "export-failed"
  /** Filling the search index of an existing history at start-up: rows done, rows in all. */
  | "history-indexing";

/**
 * What a streamed answer says besides its text, one "stream-facts" event each (the text pieces
 * themselves are the "stream-chunk" events): a piece of the model's reasoning, the token counts
 * it reported (only those given), and why it ended ("stop", "length", "end_turn",
 * "max_tokens", or any other word a service uses).
 */
export type StreamFact =
  | { kind: "reasoning"; text: string }
  | { kind: "usage"; input_tokens?: number; output_tokens?: number; cached_tokens?: number }
  | { kind: "finish"; reason: string };

/** Registers `callback` for every emission of `name`; returns the remover of this registration. */
export function onBackendEvent(name: BackendEvent, callback: Listener): () => void {
  return on(name, callback);
}

/** Removes every callback registered for `name`. */
export function offBackendEvent(name: BackendEvent): void {
  offAll(name);
}
