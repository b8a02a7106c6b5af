import { describe, expect, it } from "vitest";
import type { HistoryMessage, ProviderMessage } from "../api/records";
import { chatStore } from "../stores/chatStore";
import { fakeBackend } from "../test/fakeBackend";
import { message } from "../test/fixtures";
import { extractPaths, sendMessage, subscribeToStream } from "./useChat";

describe("extractPaths", () => {
  it.each([
    { text: "see ~/a and ~/a again", paths: ["~/a"] },
    { text: "~/a, and ~/a too", paths: ["~/a,", "~/a"] },
    { text: "bare ~/ and /Users/ and /opt/x and ./rel and C:\\x", paths: [] },
    { text: "word/home/me/x and /tmp/y", paths: ["/home/me/x", "/tmp/y"] },
    { text: "look (~/proj/README.md).", paths: ["~/proj/README.md)."] },
    { text: "/Users/ann/a\u00a0/home/b", paths: ["/Users/ann/a", "/home/b"] },
  ])("$text", ({ text, paths }) => expect(extractPaths(text)).toEqual(paths));
});

describe("sendMessage", () => {
  const INTRO =
    "The following path context was automatically resolved from the user's message. Use this information to inform your response:\n\n";

  function backend(analyses: Record<string, string | Error>, stream: (emit: (piece: string) => void) => unknown) {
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

  it("puts the joined non-empty analyses in a system message just before the new user message", async () => {
    chatStore.getState().setActiveProject("p1");
    chatStore.getState().setMessages([message("m1", "p1", "user", "earlier"), message("m2", "p1", "assistant", "reply")]);
    const { sent } = backend({ "~/a": "A", "~/b": new Error("nope"), "~/c": "", "~/d": "D" }, () => null);
    const remove = subscribeToStream();
    await sendMessage("claude", "m", "read ~/a ~/b ~/c ~/d");
    remove();
    expect(sent()).toEqual([
      { role: "user", content: "earlier" },
      { role: "assistant", content: "reply" },
      { role: "system", content: `${INTRO}A\n\n---\n\nD` },
      { role: "user", content: "read ~/a ~/b ~/c ~/d" },
    ]);
  });

  it("sends no system message when every analysis is empty or fails", async () => {
    const { sent } = backend({ "~/a": "", "/tmp/b": new Error("x") }, () => null);
    await sendMessage("claude", "m", "~/a /tmp/b");
    expect(sent()).toEqual([{ role: "user", content: "~/a /tmp/b" }]);
  });

  it("shows and stores the streamed answer; an empty one is stored as [empty response]", async () => {
    chatStore.getState().setActiveProject("p1");
    const remove = subscribeToStream();
    const { stored } = backend({}, (emit) => {
      emit("Hel");
      emit("lo");
    });
    await sendMessage("deepseek", "m", "hi");
    const second = backend({}, () => null);
    await sendMessage("deepseek", "m", "again");
    remove();

    expect(chatStore.getState().messages.map((m) => [m.role, m.content])).toEqual([
      ["user", "hi"],
      ["assistant", "Hello"],
      ["user", "again"],
      ["assistant", ""],
    ]);
    expect(stored.map((m) => [m.role, m.content, m.project_id])).toEqual([
      ["user", "hi", "p1"],
      ["assistant", "Hello", "p1"],
    ]);
    expect(second.stored.map((m) => m.content)).toEqual(["again", "[empty response]"]);
    expect(chatStore.getState().isStreaming).toBe(false);
  });

  it("a rejected send keeps the user message, adds no answer and ends the stream", async () => {
    chatStore.getState().setActiveProject("p1");
    const remove = subscribeToStream();
    const { stored } = backend({}, (emit) => {
      emit("partial");
      return Promise.reject("no API key for claude: keychain: no key for claude");
    });
    await sendMessage("claude", "m", "hi");
    remove();
    expect(chatStore.getState()).toMatchObject({ isStreaming: false, streamingContent: "partial" });
    expect(chatStore.getState().messages.map((m) => m.role)).toEqual(["user"]);
    expect(stored.map((m) => m.role)).toEqual(["user"]);
  });
});
