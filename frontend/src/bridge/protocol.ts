// The messages between the page and the backend, the same under every host:
//   page → backend   {id, name, args}
//   backend → page   {type: "result", id, ok: true, value} | {type: "result", id, ok: false, error}
//                    {type: "event", name, args}
// Results and events come through one ordered channel, so an event sent before a result is
// handled before that result settles its call.

export interface CallMessage {
  id: number;
  name: string;
  args: unknown[];
}

export type PageMessage =
  | { type: "result"; id: number; ok: true; value?: unknown }
  | { type: "result"; id: number; ok: false; error: string }
  | { type: "event"; name: string; args: unknown[] };

/** Hands an event to the page's listeners; answers how many listeners got it. */
export type EventSink = (name: string, args: unknown[]) => number;

/** Calls waiting for their results, by id. */
export class PendingCalls {
  private next = 1;
  private readonly waiting = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();

  /** A new call id and the promise that its result settles. */
  open(): { id: number; promise: Promise<unknown> } {
    const id = this.next++;
    const promise = new Promise<unknown>((resolve, reject) => this.waiting.set(id, { resolve, reject }));
    return { id, promise };
  }

  /** Rejects one call with an error text. */
  fail(id: number, error: string): void {
    this.waiting.get(id)?.reject(error);
    this.waiting.delete(id);
  }

  /** Rejects every waiting call; their results can no longer arrive. */
  failAll(error: string): void {
    for (const id of [...this.waiting.keys()]) this.fail(id, error);
  }

  /**
   * Handles the backend's messages in order: results settle their calls (a rejection carries the
   * error text as a string), events go to `sink`. Answers the listener count of each event.
   */
  receive(messages: PageMessage[], sink: EventSink): [string, number][] {
    const delivered: [string, number][] = [];
    for (const m of messages) {
      if (m.type === "event") {
        delivered.push([m.name, sink(m.name, Array.isArray(m.args) ? m.args : [])]);
      } else if (m.type === "result") {
        const call = this.waiting.get(m.id);
        if (!call) continue;
        this.waiting.delete(m.id);
        if (m.ok) call.resolve(m.value ?? null);
        else call.reject(m.error);
      }
    }
    return delivered;
  }
}
