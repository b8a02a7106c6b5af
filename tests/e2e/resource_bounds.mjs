// Resource bounds of calyra-dev under inputs far larger than any real one: an answer that
// streams without end, a 50 MB error body, a call with a 50 MB argument and a message naming
// 1,000 paths. The process must stay alive and its memory (RSS and PSS from /proc) bounded:
// a stream costs a constant (its line limit and a few pieces in flight), an error text a capped
// quote of the body, and a call a small multiple of its own size, given back when it is over.
// Each test reports the figures it saw. These take minutes, so they run as a CTest entry of
// their own (e2e-resources), not with the other end-to-end files.
import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { openBridge } from "./support/bridge_client.mjs";
import { launchCalyra, startDevHost, startFakeProvider } from "./support/harness.mjs";
import { MiB, devHostPid, memoryOf, sampleMemory } from "./support/process_memory.mjs";

const USER = [{ role: "user", content: "go" }];

/** Runs `work` while sampling the memory of `pid`; the peak, and the figures once it is over. */
async function measured(pid, work) {
  const before = await memoryOf(pid);
  const sampler = sampleMemory(pid);
  const outcome = await work();
  const peak = await sampler.stop();
  assert.equal(peak.gone, false, "calyra-dev is still running");
  const settled = await memoryOf(pid);
  return { before, peak, settled, outcome };
}

const describeMemory = ({ before, peak, settled }) =>
  `RSS ${before.rss.toFixed(1)} → peak ${peak.rss.toFixed(1)} → ${settled.rss.toFixed(1)} MiB, ` +
  `PSS peak ${peak.pss.toFixed(1)} MiB`;

describe("calyra-dev under oversized input", () => {
  let dir;
  let fake;
  let app;
  let pid;
  let bridge;
  let streamed = 0;
  let onPiece = () => {};
  before(async () => {
    dir = await mkdtemp("/tmp/calyra-e2e-resources-");
    fake = await startFakeProvider();
    app = await startDevHost({ home: join(dir, "home"), fakeProvider: fake });
    pid = await devHostPid(process.env.CALYRA_DEV, app.origin);
    bridge = await openBridge(app, {
      onEvent: (name, [piece]) => {
        if (name !== "stream-chunk") return;
        streamed += piece.length;
        onPiece();
      },
    });
    await bridge.call("SetAPIKey", "opencode-go", "resource-test-key");
  });
  after(async () => {
    await bridge?.close();
    await app?.stop();
    await fake?.stop();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  it("holds a constant amount while an endless answer streams 100 MB", async (t) => {
    // The test ends the stream once 100 MB have arrived; the fake then closes it as usual.
    const limit = 100 * MiB;
    let ended = false;
    onPiece = () => {
      if (streamed >= limit && !ended) {
        ended = true;
        fake.script({});
      }
    };
    await fake.script({ pieces: ["x".repeat(16_000)], endless: true });
    const m = await measured(pid, () => bridge.call("SendMessageStream", "opencode-go", "m", USER));
    onPiece = () => {};
    assert.ok(streamed >= limit, `streamed ${streamed} bytes`);
    // Nothing of the answer is kept: the peak stays within 32 MiB of where it started.
    t.diagnostic(describeMemory(m));
    assert.ok(m.peak.rss - m.before.rss < 32, describeMemory(m));
  });

  it("holds a stream up for a reader that stops reading, rather than queueing it", async (t) => {
    // The reader stops for three seconds early on; the fake could send hundreds of MB in that
    // time, which calyra-dev must not take on while its page is not reading.
    const limit = 64 * MiB;
    const start = streamed;
    let ended = false;
    let pause = null;
    onPiece = () => {
      if (pause === null && streamed - start >= MiB) pause = bridge.pauseReading(3000);
      if (streamed - start >= limit && !ended) {
        ended = true;
        fake.script({});
      }
    };
    await fake.script({ pieces: ["y".repeat(16_000)], endless: true });
    const m = await measured(pid, () => bridge.call("SendMessageStream", "opencode-go", "m", USER));
    onPiece = () => {};
    assert.ok(pause !== null && streamed - start >= limit, `streamed ${streamed - start} bytes`);
    t.diagnostic(describeMemory(m));
    assert.ok(m.peak.rss - m.before.rss < 32, describeMemory(m));
  });

  it("quotes a 50 MB error body in at most 64 KiB and reads no further", async (t) => {
    await fake.script({ status: 500, body: "e".repeat(50 * MiB) });
    const m = await measured(pid, () =>
      bridge.call("SendMessageStream", "opencode-go", "m", USER).then(
        () => assert.fail("the call succeeded"),
        (error) => error.message,
      ),
    );
    assert.equal(m.outcome, `opencode: status 500: ${"e".repeat(65536)}`);
    t.diagnostic(describeMemory(m));
    assert.ok(m.peak.rss - m.before.rss < 32, describeMemory(m));
    await fake.script({});
  });

  it("takes a call with a 50 MB argument and gives the memory back", async (t) => {
    const path = `/tmp/${"a".repeat(50 * MiB)}`;
    const m = await measured(pid, () => bridge.call("AnalyzePath", path));
    assert.equal(m.outcome, `Path not found: ${path}`);
    t.diagnostic(describeMemory(m));
    // The request, its parsed form, the argument, the answer and its encoding: a few copies of
    // 50 MB at most while it runs (about six measured), and fewer than three left cached by
    // the allocator after.
    assert.ok(m.peak.rss - m.before.rss < 8 * 50, describeMemory(m));
    assert.ok(m.settled.rss - m.before.rss < 3 * 50, describeMemory(m));
    // Still serving.
    assert.deepEqual(await bridge.call("ListProjects"), null);
  });
});

describe("a message naming 1,000 paths, through the page", () => {
  let s;
  let dir;
  before(async () => {
    s = await launchCalyra();
    dir = await mkdtemp("/tmp/calyra-e2e-many-");
    // Each file longer than an analysis quotes, so every one of them is cut at 8,000 bytes.
    await Promise.all(Array.from({ length: 1000 }, (_, i) => writeFile(join(dir, `f${i}.txt`), `${i} `.repeat(3000))));
  });
  after(async () => {
    await s?.close();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  it("analyses them all at once and sends them, with bounded memory", async (t) => {
    await s.call("SetAPIKey", "opencode-go", "resource-test-key");
    await s.reopen();
    await s.page.getByRole("img", { name: "Connected" }).waitFor();
    await s.page.getByRole("button", { name: "New Project" }).click();
    const pid = await devHostPid(process.env.CALYRA_DEV, s.app.origin);
    const text = Array.from({ length: 1000 }, (_, i) => join(dir, `f${i}.txt`)).join(" ");
    const composer = s.page.getByRole("textbox", { name: "Message" });
    const m = await measured(pid, async () => {
      await composer.fill(text);
      await composer.press("Enter");
      await s.page
        .locator('[data-slot="message-bubble"][data-role="assistant"]')
        .getByText("Hello from the fake provider.")
        .waitFor({ timeout: 120_000 });
    });
    const [request] = (await s.fake.requests()).filter((r) => r.path.endsWith("/chat/completions"));
    const messages = JSON.parse(request.body).messages;
    assert.deepEqual(messages.map((m) => m.role), ["system", "user"]);
    assert.equal(messages[0].content.split("\n\n---\n\n").length, 1000);
    t.diagnostic(describeMemory(m));
    // A thousand analyses of 8 KB each are 8 MB of text, held a few times over while they run.
    assert.ok(m.peak.rss - m.before.rss < 128, describeMemory(m));
    s.assertClean();
  });
});
