import { afterEach, describe, expect, it } from "vitest";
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
});
