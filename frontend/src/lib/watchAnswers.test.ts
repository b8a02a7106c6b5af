import { afterEach, describe, expect, it } from "vitest";
import { sendMessage, STREAM_GATHER_MS, stopAnswer, subscribeToStream, wasStopped } from "../hooks/useChat";
import { chatStore } from "../stores/chatStore";
import { deferred, fakeBackend, settle } from "../test/fakeBackend";
import { watchAnswers } from "./watchAnswers";

const stops: (() => void)[] = [];
afterEach(() => stops.splice(0).forEach((stop) => stop()));

/** Everything said of the turns that run from now on; cleared when a turn starts. */
function listen() {
  const said: string[] = [];
  stops.push(watchAnswers(chatStore, wasStopped, { turnStarted: () => (said.length = 0), say: (t) => said.push(t) }));
  stops.push(subscribeToStream());
  return said;
}

/** A backend whose stream emits the pieces that the test hands to `emit`, and ends with `end`. */
function streamingBackend() {
  const end = deferred<null>();
  const fake = fakeBackend({ AddMessage: () => null, SendMessageStream: () => end.promise });
  const emit = (piece: string) => fake.emit("stream-chunk", piece);
  // A piece that comes on its own: the page has taken it once its gathering time is over.
  const arrive = async (piece: string) => {
    emit(piece);
    await new Promise<void>((resolve) => setTimeout(resolve, STREAM_GATHER_MS + 1));
  };
  return { emit, arrive, end };
}

describe("announcing a turn", () => {
  it("says each finished block once, not the pieces, then that the answer is complete", async () => {
    chatStore.getState().setActiveProject("p1");
    const said = listen();
    const { arrive, end } = streamingBackend();
    const turn = sendMessage("claude", "m", "hi");
    await settle();
    await arrive("Hel");
    await arrive("lo the");
    await arrive("re.\n");
    expect(said).toEqual([]);
    await arrive("\nNe");
    expect(said).toEqual(["Hello there."]);
    await arrive("xt one.");
    end.resolve(null);
    await turn;
    await settle();
    expect(said).toEqual(["Hello there.", "Next one.", "Answer complete"]);
  });

  it.each([
    { name: "before any text", pieces: [], said: ["Failed: no API key for claude"] },
    { name: "after some text", pieces: ["Half an ", "answer"], said: ["Half an answer", "Failed: no API key for claude"] },
  ])("a failed turn $name says so with the error text", async ({ pieces, said: expected }) => {
    chatStore.getState().setActiveProject("p1");
    const said = listen();
    const { emit, end } = streamingBackend();
    const turn = sendMessage("claude", "m", "hi");
    await settle();
    pieces.forEach(emit);
    end.reject("no API key for claude");
    await turn;
    await settle();
    expect(said).toEqual(expected);
  });

  it("a stopped turn says Stopped, and the next turn starts afresh", async () => {
    chatStore.getState().setActiveProject("p1");
    const said = listen();
    const first = streamingBackend();
    const turn = sendMessage("claude", "m", "hi");
    await settle();
    first.emit("Some words");
    stopAnswer();
    first.end.resolve(null);
    await turn;
    await settle();
    expect(said).toEqual(["Some words", "Stopped"]);

    const second = streamingBackend();
    const next = sendMessage("claude", "m", "again");
    await settle();
    expect(said).toEqual([]);
    second.emit("Fine.");
    second.end.resolve(null);
    await next;
    await settle();
    expect(said).toEqual(["Fine.", "Answer complete"]);
  });
});
