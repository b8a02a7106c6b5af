import { describe, expect, it } from "vitest";
import { message, project } from "../test/fixtures";
import { chatStore } from "./chatStore";

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const ISO_UTC_MS = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;
const state = () => chatStore.getState();

describe("chatStore", () => {
  it("keeps a running stream across a project switch, which empties the conversation", () => {
    state().setActiveProject("a");
    state().addMessage(message("m1", "a", "user", "hi"));
    state().startStreaming();
    state().appendStreamChunk("Hel");

    state().setActiveProject("b");
    expect(state()).toMatchObject({ activeProjectId: "b", messages: [], streamingContent: "", isStreaming: true });

    state().appendStreamChunk("lo");
    state().appendStreamChunk(" there");
    expect(state().streamingContent).toBe("lo there");
  });

  it("appends chunks whether or not a stream is running, and startStreaming clears them", () => {
    state().appendStreamChunk("stray");
    expect(state()).toMatchObject({ streamingContent: "stray", isStreaming: false });
    state().startStreaming();
    expect(state()).toMatchObject({ streamingContent: "", isStreaming: true });
  });

  it("finishStreaming appends an assistant message, also for an empty answer, and ends the stream", () => {
    state().startStreaming();
    state().appendStreamChunk("ignored: the answer is given");
    state().finishStreaming("");

    const [answer] = state().messages;
    expect(state()).toMatchObject({ streamingContent: "", isStreaming: false });
    expect(answer).toMatchObject({ project_id: "", phase: "", role: "assistant", content: "" });
    expect(answer!.id).toMatch(UUID_V4);
    expect(answer!.created_at).toMatch(ISO_UTC_MS);

    state().setActiveProject("p1");
    state().finishStreaming("done");
    state().finishStreaming("again");
    const [first, second] = state().messages;
    expect(first).toMatchObject({ project_id: "p1", content: "done" });
    expect(second!.id).not.toBe(first!.id);
  });

  it("never changes a list in place", () => {
    state().setProjects([project("a")]);
    const projects = state().projects;
    state().addMessage(message("m1", "a", "user", "one"));
    const before = state().messages;
    state().addMessage(message("m2", "a", "assistant", "two"));
    state().finishStreaming("three");

    expect(before.map((m) => m.id)).toEqual(["m1"]);
    expect(state().messages.map((m) => m.content)).toEqual(["one", "two", "three"]);
    expect(state().projects).toBe(projects);
  });
});
