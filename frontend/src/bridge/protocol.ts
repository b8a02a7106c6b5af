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

/** Longest run of message handling in one task before the page gets a turn (to draw, to read input). */
export const SLICE_MS = 8;

/** Runs `task` in a later task of its own, after what the page has waiting (drawing included). */
function later(task: () => void): void {
  if (typeof MessageChannel === "undefined") {
    setTimeout(task, 0);
    return;
  }
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    task();
  };
  channel.port2.postMessage(null);
}

/**
 * Calls waiting for their results, by id, and the backend's messages waiting to be handled.
 * Messages are handled strictly in the order received, in slices of at most about `SLICE_MS`
 * each: a burst of thousands of events never holds the page's thread for long, and a result
 * settles its call only after every message received before it has been handled.
 */
export class PendingCalls {
  private next = 1;
  private readonly waiting = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
  private queue: (PageMessage | { type: "lost"; error: string })[] = [];
  private head = 0;
  private resuming = false;
  private sink: EventSink = () => 0;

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

  /**
   * Rejects every call still waiting once the messages already received are handled: their
   * results can no longer arrive.
   */
  failAll(error: string): void {
    this.queue.push({ type: "lost", error });
    if (!this.resuming) this.handle();
  }

  /**
   * Takes the backend's messages, in order after any still waiting: results settle their calls
   * (a rejection carries the error text as a string), events go to `sink`. Handles as many as
   * one slice allows now and the rest in later tasks. Answers the listener count of each event
   * handled now.
   */
  receive(messages: PageMessage[], sink: EventSink): [string, number][] {
    this.sink = sink;
    for (const m of messages) this.queue.push(m);
    // Already resuming: these wait their turn behind the earlier ones.
    return this.resuming ? [] : this.handle();
  }

  private handle(): [string, number][] {
    const sink = this.sink;
    const delivered: [string, number][] = [];
    const started = performance.now();
    while (this.head < this.queue.length) {
      const m = this.queue[this.head++]!;
      if (m.type === "event") {
        delivered.push([m.name, sink(m.name, Array.isArray(m.args) ? m.args : [])]);
      } else if (m.type === "lost") {
        for (const id of [...this.waiting.keys()]) this.fail(id, m.error);
      } else if (m.type === "result") {
        const call = this.waiting.get(m.id);
        if (call) {
          this.waiting.delete(m.id);
          if (m.ok) call.resolve(m.value ?? null);
          else call.reject(m.error);
          // What waits for the call runs before anything that came after its result.
          break;
        }
      }
      if (performance.now() - started >= SLICE_MS) break;
    }
    if (this.head < this.queue.length) {
      // A long burst keeps arriving while it is handled: let go of what is done.
      if (this.head >= 4096) {
        this.queue = this.queue.slice(this.head);
        this.head = 0;
      }
      this.resuming = true;
      later(() => {
        this.resuming = false;
        this.handle();
      });
    } else {
      this.queue = [];
      this.head = 0;
    }
    return delivered;
  }
}
