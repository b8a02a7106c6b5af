import { describe, expect, it } from "vitest";
import type { HistoryMessage, ProviderMessage } from "../api/records";
import { chatStore } from "../stores/chatStore";
import { deferred, fakeBackend, settle } from "../test/fakeBackend";
import { message } from "../test/fixtures";
import { sendMessage, subscribeToStream } from "./useChat";

const INTRO =
  "The following path context was automatically resolved from the user's message. Use this information to inform your response:\n\n";
const state = () => chatStore.getState();
const shown = () => state().messages.map((m) => [m.role, m.content]);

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
  return { fake, stored, sent: () => fake.argsOf("SendMessageStream")[0]?.[2] as ProviderMessage[] };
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

    expect(fake.argsOf("SendMessageStream")[0]!.slice(0, 2)).toEqual(["claude", "sonnet"]);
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
    await settle();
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
    // The stored answer has an identifier of its own, not the one shown.
    expect(stored[1]!.id).not.toBe(state().messages[1]!.id);
    expect(stored[0]!.id).toBe(state().messages[0]!.id);
  });

  it("an empty stream shows an empty answer and stores [empty response]", async () => {
    state().setActiveProject("p1");
    const { stored } = backend({});
    await sendMessage("deepseek", "m", "hi");
    expect(shown()).toEqual([["user", "hi"], ["assistant", ""]]);
    expect(stored.map((m) => m.content)).toEqual(["hi", "[empty response]"]);
  });

  it("a rejected send keeps the user message, adds no answer, ends the turn and keeps the pieces", async () => {
    state().setActiveProject("p1");
    const remove = subscribeToStream();
    const { stored } = backend({}, (emit) => {
      emit("partial");
      return Promise.reject("no API key for claude: keychain: no key for claude");
    });
    await expect(sendMessage("claude", "m", "hi")).resolves.toBeUndefined();
    remove();
    expect(state()).toMatchObject({ isStreaming: false, streamingContent: "partial" });
    expect(shown()).toEqual([["user", "hi"]]);
    expect(stored.map((m) => m.role)).toEqual(["user"]);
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
});
