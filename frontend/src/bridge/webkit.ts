// The desktop window's host: calls go out through the web view's script message handler; the
// shell hands results and events back in order, in batches, through window.__calyraReceive.
import type { BridgeHost } from "./index";
import { PendingCalls, type EventSink, type PageMessage } from "./protocol";

export interface ScriptMessageHandler {
  postMessage(message: unknown): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, ScriptMessageHandler | undefined> };
    /** Called by the desktop shell with a JSON array of messages; `trace` asks for a report. */
    __calyraReceive?: (batch: string, trace?: boolean) => string | undefined;
  }
}

/** The handler the desktop shell registers, when the page runs inside it. */
export function findScriptMessageHandler(): ScriptMessageHandler | undefined {
  return typeof window === "undefined" ? undefined : window.webkit?.messageHandlers?.calyra;
}

export function createWebKitHost(handler: ScriptMessageHandler, sink: EventSink): BridgeHost {
  const pending = new PendingCalls();
  window.__calyraReceive = (batch, trace) => {
    const delivered = pending.receive(JSON.parse(batch) as PageMessage[], sink);
    return trace ? JSON.stringify(delivered) : undefined;
  };
  return {
    invoke(name, args) {
      const { id, promise } = pending.open();
      try {
        handler.postMessage(JSON.stringify({ id, name, args }));
      } catch (error) {
        pending.fail(id, `bridge: ${String(error)}`);
      }
      return promise;
    },
  };
}
