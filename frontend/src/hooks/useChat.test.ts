import { describe, expect, it } from "vitest";
import type { HistoryMessage, ProviderMessage } from "../api/records";
import { chatStore } from "../stores/chatStore";
import { deferred, fakeBackend, settle } from "../test/fakeBackend";
import { message } from "../test/fixtures";
import { openProject } from "../actions/projects";
import { sendMessage, STREAM_GATHER_MS, stopAnswer, subscribeToStream } from "./useChat";

const INTRO =
  "The following path context was automatically resolved from the user's message. Use this information to inform your response:\n\n";
const state = () => chatStore.getState();
const shown = () => state().messages.map((m) => [m.role, m.content]);
/** Lets the pieces gathered so far reach the store. */
const gathered = () => new Promise<void>((resolve) => setTimeout(resolve, STREAM_GATHER_MS + 1));

/**
 * A backend whose AnalyzePath answers from `analyses` (an Error rejects, a promise answers when
 * it settles) and whose SendMessageStream runs `stream`, which may emit pieces first.
 */
function backend(
  analyses: Record<string, string | Error | Promise<string>>,
  stream: (emit: (piece: string) => void) => unknown = () => null,
) {
  const stored: HistoryMessage[] = [];
  const fake = fakeBackend({
    AddMessage: (m: HistoryMessage) => void stored.push(m),
    AnalyzePath: (path: string) => {
      const answer = analyses[path];
      return answer instanceof Error ? Promise.reject(answer.message) : answer;
    },
    SendMessageStream: () => stream((piece) => fake.emit("stream-chunk", piece)),
  });
  return { fake, stored, sent: () => fake.argsOf("SendTurnStream")[0]?.[4] as ProviderMessage[] };
}

describe("sendMessage: what the provider gets", () => {
  it("the conversation, then the system message with the non-empty analyses in path order, then the text", async () => {
    state().setActiveProject("p1");
    state().setMessages([message("m1", "p1", "user", "earlier"), message("m2", "p1", "assistant", "reply")]);
    const slowFirst = deferred<string>();
    const { fake, sent } = backend({ "~/a": slowFirst.promise, "~/b": new Error("nope"), "~/c": "", "/tmp/d": "D" });
    const turn = sendMessage("claude", "sonnet", "read ~/a ~/b ~/c /tmp/d ~/a");
    await settle();
    // Every analysis was asked for at once, each path once; the slow first one answers last.
    expect(fake.argsOf("AnalyzePath")).toEqual([["~/a"], ["~/b"], ["~/c"], ["/tmp/d"]]);
    slowFirst.resolve("A");
    await turn;

    expect(fake.argsOf("SendTurnStream")[0]!.slice(2, 4)).toEqual(["claude", "sonnet"]);
    expect(sent()).toEqual([
      { role: "user", content: "earlier" },
      { role: "assistant", content: "reply" },
      { role: "system", content: `${INTRO}A\n\n---\n\nD` },
      { role: "user", content: "read ~/a ~/b ~/c /tmp/d ~/a" },
    ]);
  });

  it.each([
    { name: "one of two analyses non-empty: no joiner", analyses: { "~/a": "", "~/b": "B" }, system: `${INTRO}B` },
    { name: "every analysis empty or failed: no system message", analyses: { "~/a": "", "~/b": new Error("x") }, system: null },
  ])("$name", async ({ analyses, system }) => {
    const { sent } = backend(analyses);
    await sendMessage("deepseek", "m", "~/a ~/b");
    const user = { role: "user", content: "~/a ~/b" };
    expect(sent()).toEqual(system === null ? [user] : [{ role: "system", content: system }, user]);
  });

  it("sends no analysis request for a text without paths", async () => {
    const { fake, sent } = backend({});
    await sendMessage("deepseek", "m", "hello /opt/x");
    expect(fake.argsOf("AnalyzePath")).toEqual([]);
    expect(sent()).toEqual([{ role: "user", content: "hello /opt/x" }]);
  });
});

describe("sendMessage: what is shown and stored", () => {
  it("shows the user message at once, streams, then shows and stores the answer", async () => {
    state().setActiveProject("p1");
    const remove = subscribeToStream();
    const release = deferred<null>();
    const { stored } = backend({}, (emit) => {
      emit("Hel");
      emit("lo");
      return release.promise;
    });
    const turn = sendMessage("deepseek", "m", "hi");
    expect(shown()).toEqual([["user", "hi"]]);
    expect(state().isStreaming).toBe(true);
    await gathered();
    expect(state()).toMatchObject({ streamingContent: "Hello", isStreaming: true });
    release.resolve(null);
    await turn;
    remove();

    expect(shown()).toEqual([["user", "hi"], ["assistant", "Hello"]]);
    expect(state()).toMatchObject({ isStreaming: false, streamingContent: "" });
    expect(stored.map((m) => [m.role, m.content, m.project_id])).toEqual([
      ["user", "hi", "p1"],
      ["assistant", "Hello", "p1"],
    ]);
    // The backend stores the answer under the identifier it is shown with, so that its details
    // find it.
    expect(stored[1]!.id).toBe(state().messages[1]!.id);
    expect(stored[0]!.id).toBe(state().messages[0]!.id);
  });

  it("an empty stream shows an empty answer and stores [empty response]", async () => {
    state().setActiveProject("p1");
    const { stored } = backend({});
    await sendMessage("deepseek", "m", "hi");
    expect(shown()).toEqual([["user", "hi"], ["assistant", ""]]);
    expect(stored.map((m) => m.content)).toEqual(["hi", "[empty response]"]);
  });

  it("a send rejected before any text keeps the user message, adds no answer and ends the turn", async () => {
    state().setActiveProject("p1");
    const { stored } = backend({}, () => Promise.reject("no API key for claude: keychain: no key for claude"));
    await expect(sendMessage("claude", "m", "hi")).resolves.toBeUndefined();
    expect(state()).toMatchObject({ isStreaming: false });
    expect(shown()).toEqual([["user", "hi"]]);
    expect(stored.map((m) => m.role)).toEqual(["user"]);
    expect(state().turnError).toEqual({ messageId: state().messages[0]!.id, text: "no API key for claude: keychain: no key for claude", provider: "claude" });
  });

  it("a stream that fails after some text keeps that text as the answer, with the failure under it", async () => {
    state().setActiveProject("p1");
    const remove = subscribeToStream();
    const { stored } = backend({}, (emit) => {
      emit("partial");
      return Promise.reject("claude: overloaded_error: Overloaded");
    });
    await sendMessage("claude", "m", "hi");
    remove();
    expect(state()).toMatchObject({ isStreaming: false });
    expect(shown()).toEqual([["user", "hi"], ["assistant", "partial"]]);
    expect(stored.map((m) => [m.role, m.content])).toEqual([["user", "hi"], ["assistant", "partial"]]);
    expect(state().turnError).toEqual({ messageId: state().messages[1]!.id, text: "claude: overloaded_error: Overloaded", provider: "claude" });
  });

  it("without an active project nothing is stored, and failing stores change nothing shown", async () => {
    const fake = fakeBackend({ AddMessage: () => Promise.reject("history: closed"), SendMessageStream: () => null });
    await sendMessage("deepseek", "m", "hi");
    expect(fake.argsOf("AddMessage")).toEqual([]);
    state().setActiveProject("p1");
    await sendMessage("deepseek", "m", "again");
    await settle();
    expect(shown()).toEqual([["user", "again"], ["assistant", ""]]);
  });
});

describe("a turn belongs to the project it began in", () => {
  it("keeps its answer out of another open project and stores all of it to its own", async () => {
    state().setActiveProject("a");
    const remove = subscribeToStream();
    const release = deferred<null>();
    const { fake, stored } = backend({}, () => release.promise);
    const turn = sendMessage("deepseek", "m", "question");
    await settle();
    fake.emit("stream-chunk", "Before ");

    state().setActiveProject("b");
    state().setMessages([message("b1", "b", "user", "other")]);
    fake.emit("stream-chunk", "after.");
    await gathered();
    expect(state()).toMatchObject({ isStreaming: true, streamingProjectId: "a", streamingAnswer: "Before after." });
    release.resolve(null);
    await turn;
    remove();

    expect(shown()).toEqual([["user", "other"]]);
    expect(state()).toMatchObject({ isStreaming: false, streamingContent: "", streamingProjectId: null });
    expect(stored.map((m) => [m.project_id, m.role, m.content])).toEqual([
      ["a", "user", "question"],
      ["a", "assistant", "Before after."],
    ]);
  });

  it("shows the whole answer in its project when that project is open again as the turn ends", async () => {
    state().setActiveProject("a");
    const remove = subscribeToStream();
    const release = deferred<null>();
    const { fake, stored } = backend({}, () => release.promise);
    const turn = sendMessage("deepseek", "m", "question");
    await settle();
    fake.emit("stream-chunk", "One, ");
    state().setActiveProject("b");
    fake.emit("stream-chunk", "two, ");
    state().setActiveProject("a");
    state().setMessages([message("q", "a", "user", "question")]); // as reloaded from the history
    fake.emit("stream-chunk", "three.");
    release.resolve(null);
    await turn;
    remove();

    expect(shown()).toEqual([["user", "question"], ["assistant", "One, two, three."]]);
    expect(state().messages[1]!.project_id).toBe("a");
    expect(stored.at(-1)!.content).toBe("One, two, three.");
  });

  it("takes a burst of pieces into the store together, before the call's end, in order", async () => {
    state().setActiveProject("a");
    const remove = subscribeToStream();
    const pieces = Array.from({ length: 2000 }, (_, i) => `${i} `);
    // Every piece and then the result, in one task, as a burst reaches the page.
    const { stored } = backend({}, (emit) => {
      pieces.forEach(emit);
      return null;
    });
    const updates: string[] = [];
    const unsubscribe = chatStore.subscribe((now, before) => {
      if (now.streamingAnswer !== before.streamingAnswer && now.streamingAnswer !== "") updates.push(now.streamingAnswer);
    });
    await sendMessage("deepseek", "m", "question");
    unsubscribe();
    remove();

    // The first pieces go in one by one, until they are seen to come as a burst.
    expect(updates.length).toBeLessThan(300);
    expect(updates.at(-1)).toBe(pieces.join(""));
    expect(stored.at(-1)!.content).toBe(pieces.join(""));
    expect(shown().at(-1)).toEqual(["assistant", pieces.join("")]);
  });
});

describe("a message sent while its project opens", () => {
  it("waits for the conversation and follows its last message", async () => {
    const loading = deferred<HistoryMessage[]>();
    const { fake, sent } = backend({});
    fake.handlers.GetMessages = () => loading.promise;
    fake.handlers.GetProject = (id: string) => ({ id, name: "P" });
    const opened = openProject("p1");
    const turn = sendMessage("claude", "m", "and then?");
    await settle();
    expect(fake.argsOf("SendTurnStream")).toEqual([]);
    loading.resolve([message("q", "p1", "user", "first"), message("a", "p1", "assistant", "answer")]);
    await opened;
    await turn;
    expect(fake.argsOf("AddMessageAfter").map((args) => args[1])).toEqual(["a"]);
    expect(sent().map((m) => m.content)).toEqual(["first", "answer", "and then?"]);
    expect(shown().slice(0, 3).map(([, content]) => content)).toEqual(["first", "answer", "and then?"]);
  });
});

describe("stopping a turn at any moment", () => {
  it("a stop while the paths are analysed ends the turn at once and sends no request", async () => {
    state().setActiveProject("p1");
    const never = new Promise<string>(() => {});
    const { fake, stored } = backend({ "/tmp/fifo": never });
    const turn = sendMessage("claude", "m", "look at /tmp/fifo");
    await settle();
    expect(fake.argsOf("AnalyzePath")).toEqual([["/tmp/fifo"]]);
    stopAnswer();
    await turn;
    expect(fake.argsOf("SendTurnStream")).toEqual([]);
    expect(fake.argsOf("CancelTurn")).toEqual([]);
    expect(state()).toMatchObject({ isStreaming: false });
    expect(shown()).toEqual([["user", "look at /tmp/fifo"]]);
    expect(stored.map((m) => m.role)).toEqual(["user"]);
  });

  it("a stop while the answer's place is being stored sends no request", async () => {
    state().setActiveProject("p1");
    const placed = deferred<null>();
    const { fake } = backend({});
    fake.handlers.PlaceAnswer = () => placed.promise;
    const turn = sendMessage("claude", "m", "hi");
    await settle();
    stopAnswer();
    placed.resolve(null);
    await turn;
    expect(fake.argsOf("SendTurnStream")).toEqual([]);
    expect(state()).toMatchObject({ isStreaming: false });
    expect(shown()).toEqual([["user", "hi"]]);
  });

  it("a stop once the request is out names the turn; with no text yet the answer is the empty one", async () => {
    state().setActiveProject("p1");
    const release = deferred<null>();
    const { fake } = backend({}, () => release.promise);
    const turn = sendMessage("claude", "m", "hi");
    await settle();
    stopAnswer();
    expect(fake.argsOf("CancelTurn")).toEqual([[fake.argsOf("SendTurnStream")[0]![1]]]);
    release.resolve(null);
    await turn;
    expect(shown()).toEqual([["user", "hi"], ["assistant", ""]]);
    expect(state()).toMatchObject({ isStreaming: false, turnError: null });
  });

  it("the answers' details are fetched when the turn ends", async () => {
    state().setActiveProject("p1");
    const details = { message_id: "x", status: "stopped", provider: "claude", model: "m", first_piece_ms: 5, duration_ms: 900 };
    const fake = fakeBackend({ AddMessage: () => null, SendMessageStream: () => null, GetMessageDetails: () => [details] });
    await sendMessage("claude", "m", "hi");
    await settle();
    expect(fake.argsOf("GetMessageDetails")).toEqual([["p1"]]);
    expect(state().details).toEqual({ x: details });
  });
});
