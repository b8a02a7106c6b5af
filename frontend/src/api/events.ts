// The event layer: named events that the backend emits ("stream-chunk", "menu-new-project",
// "menu-export", "menu-settings"). Callbacks receive the event's data items as arguments.
import { offAll, on, type Listener } from "../bridge";

export type BackendEvent = "stream-chunk" | "menu-new-project" | "menu-export" | "menu-settings" | "menu-shortcuts";

/** Registers `callback` for every emission of `name`; returns the remover of this registration. */
export function onBackendEvent(name: BackendEvent, callback: Listener): () => void {
  return on(name, callback);
}

/** Removes every callback registered for `name`. */
export function offBackendEvent(name: BackendEvent): void {
  offAll(name);
}
