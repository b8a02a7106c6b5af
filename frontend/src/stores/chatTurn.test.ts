import { describe, expect, it } from "vitest";
import { message } from "../test/fixtures";
import { chatStore } from "./chatStore";

const state = () => chatStore.getState();

describe("chatStore turns", () => {
  it("the answer takes the identifier reserved at the start of the turn, once", () => {
    state().setActiveProject("p1");
    state().startTurn("p1");
    const reserved = state().answerId;
    state().appendStreamChunk("Hi");
    state().finishTurn(state().streamingAnswer);
    expect(state().messages.map((m) => [m.id, m.content, m.project_id])).toEqual([[reserved, "Hi", "p1"]]);
    expect(state()).toMatchObject({ answerId: null, streamingProjectId: null, isStreaming: false });
    state().finishStreaming("again");
    expect(state().messages[1]!.id).not.toBe(reserved);
  });

  it("a project switch empties streamingContent but keeps the turn's whole answer", () => {
    state().setActiveProject("a");
    state().startTurn("a");
    state().appendStreamChunk("one ");
    state().setActiveProject("b");
    state().appendStreamChunk("two");
    expect(state()).toMatchObject({ streamingContent: "two", streamingAnswer: "one two", streamingProjectId: "a" });
  });

  it("finishTurn leaves another project's conversation alone", () => {
    state().setActiveProject("a");
    state().startTurn("a");
    state().setActiveProject("b");
    state().setMessages([message("b1", "b", "user", "mine")]);
    state().finishTurn("answer for a");
    expect(state().messages.map((m) => m.id)).toEqual(["b1"]);
    expect(state()).toMatchObject({ isStreaming: false, streamingContent: "" });
  });

  it("abandonTurn ends the turn and keeps what arrived until the next turn starts", () => {
    state().startTurn(null);
    state().appendStreamChunk("partial");
    state().abandonTurn();
    expect(state()).toMatchObject({ isStreaming: false, streamingContent: "partial", streamingAnswer: "partial", answerId: null });
    state().startTurn(null);
    expect(state()).toMatchObject({ isStreaming: true, streamingContent: "", streamingAnswer: "" });
  });
});
