import { afterEach, describe, expect, it } from "vitest";
import { createDevHost } from "./devhost";
import { SLICE_MS } from "./protocol";
import { createWebKitHost } from "./webkit";

// The desktop host's side of the page: what the script message handler receives, and how the
// shell's batches settle calls and reach listeners.
describe("WebKit host", () => {
  afterEach(() => {
    delete window.__calyraReceive;
  });

  function host() {
    const posted: { id: number; name: string; args: unknown[] }[] = [];
    const chunks: unknown[][] = [];
    // One listener, for "stream-chunk".
    const sink = (name: string, args: unknown[]) => (name === "stream-chunk" ? chunks.push(args) && 1 : 0);
    const bridge = createWebKitHost({ postMessage: (m) => posted.push(JSON.parse(m as string)) }, sink);
    const receive = (...messages: unknown[]) => window.__calyraReceive!(JSON.stringify(messages), true);
    return { bridge, posted, chunks, receive };
  }

  it("posts each call with an id of its own and settles it from the batch", async () => {
    const { bridge, posted, receive } = host();
    const first = bridge.invoke("GetProject", ["p1"]);
    const second = bridge.invoke("ListProjects", []);
    expect(posted).toEqual([
      { id: 1, name: "GetProject", args: ["p1"] },
      { id: 2, name: "ListProjects", args: [] },
    ]);
    receive(
      { type: "result", id: 2, ok: true, value: null },
      { type: "result", id: 1, ok: false, error: "sql: no rows in result set" },
      { type: "result", id: 99, ok: true, value: "nobody waits for this" },
    );
    await expect(second).resolves.toBeNull();
    await expect(first).rejects.toBe("sql: no rows in result set");
  });

  it("hands events sent before a result to listeners before the call settles", async () => {
    const { bridge, chunks, receive } = host();
    const call = bridge.invoke("SendMessageStream", ["claude", "m", []]).then(() => chunks.length);
    const report = receive(
      { type: "event", name: "stream-chunk", args: ["a"] },
      { type: "event", name: "stream-chunk", args: ["b"] },
      { type: "result", id: 1, ok: true },
    );
    expect(JSON.parse(report!)).toEqual([
      ["stream-chunk", 1],
      ["stream-chunk", 1],
    ]);
    expect(chunks).toEqual([["a"], ["b"]]);
    await expect(call).resolves.toBe(2);
  });

  it("hands a long burst over in slices, in order, and settles the call after its last event", async () => {
    const posted: unknown[] = [];
    const seen: string[] = [];
    // Each event takes a millisecond: the burst needs many slices.
    const sink = (_name: string, args: unknown[]) => {
      const until = performance.now() + 1;
      while (performance.now() < until);
      seen.push(args[0] as string);
      return 1;
    };
    const bridge = createWebKitHost({ postMessage: (m) => posted.push(m) }, sink);
    const events = (from: number, count: number) =>
      Array.from({ length: count }, (_, i) => ({ type: "event", name: "stream-chunk", args: [String(from + i)] }));
    const stream = bridge.invoke("SendMessageStream", ["claude", "m", []]).then(() => seen.length);
    const other = bridge.invoke("ListProjects", []).then(() => seen.length);

    const report = window.__calyraReceive!(JSON.stringify(events(0, 60)), true);
    // A second batch while the first is still being handled waits its turn.
    window.__calyraReceive!(JSON.stringify([...events(60, 40), { type: "result", id: 1, ok: true }]), true);
    window.__calyraReceive!(JSON.stringify([{ type: "result", id: 2, ok: true, value: [] }]), true);

    const handledAtOnce = JSON.parse(report!).length;
    expect(handledAtOnce).toBeGreaterThan(0);
    expect(handledAtOnce).toBeLessThanOrEqual(SLICE_MS + 1);
    await expect(stream).resolves.toBe(100);
    await expect(other).resolves.toBe(100);
    expect(seen).toEqual(Array.from({ length: 100 }, (_, i) => String(i)));
  });
});

// The development host's side: calls POSTed, results and events over one event stream.
describe("development host", () => {
  const real = { EventSource: globalThis.EventSource, fetch: globalThis.fetch };
  afterEach(() => {
    globalThis.EventSource = real.EventSource;
    globalThis.fetch = real.fetch;
  });

  it("takes a failure that arrives on the stream before the call's own request is answered", async () => {
    let stream!: { onmessage: ((e: { data: string }) => void) | null };
    globalThis.EventSource = class {
      static CLOSED = 2;
      readyState = 1;
      onmessage = null;
      onerror = null;
      constructor() {
        stream = this;
      }
    } as unknown as typeof EventSource;
    // The backend's answer overtakes the POST's own: the call fails on the stream first.
    globalThis.fetch = (async (_url: string, init: { body: string }) => {
      const { id } = JSON.parse(init.body) as { id: number };
      stream.onmessage!({ data: JSON.stringify([{ type: "result", id, ok: false, error: "too long" }]) });
      await new Promise((resolve) => setTimeout(resolve, SLICE_MS * 4));
      return { ok: true, status: 204, text: async () => "" };
    }) as unknown as typeof fetch;
    // Node's own report of a rejection that had no handler when it settled (the page's tests
    // run on Node).
    type Listen = (event: string, listener: (reason: unknown) => void) => void;
    const node = (globalThis as unknown as { process: { on: Listen; off: Listen } }).process;
    const unhandled: unknown[] = [];
    const onUnhandled = (reason: unknown) => unhandled.push(reason);
    node.on("unhandledRejection", onUnhandled);
    try {
      const bridge = createDevHost(() => 0);
      stream.onmessage!({ data: JSON.stringify({ type: "hello", channel: "c1" }) });
      await expect(bridge.invoke("SetProjectInstructions", ["p1", "x"])).rejects.toBe("too long");
      await new Promise((resolve) => setTimeout(resolve, 0));
    } finally {
      node.off("unhandledRejection", onUnhandled);
    }
    expect(unhandled).toEqual([]);
  });
});
