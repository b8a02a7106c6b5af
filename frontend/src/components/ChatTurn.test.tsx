// A chat turn through the main window: the composer starts it, the conversation view shows it.
import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import type { HistoryMessage } from "../api/records";
import { deferred, fakeBackend, settle } from "../test/fakeBackend";
import { project } from "../test/fixtures";
import { MainWindow } from "./MainWindow";
import { loadLazyChunksFirst } from "../test/chunks";

loadLazyChunksFirst();

const bubbles = () =>
  [...document.querySelectorAll<HTMLElement>('[data-slot="message-bubble"]')].map((row) => [
    row.dataset.role,
    row.querySelector('[data-slot="bubble"]')!.textContent,
  ]);
const composer = () => screen.getByRole("textbox", { name: "Message" });
const nextFrame = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));

async function windowWithProject(stream: () => unknown) {
  const stored: HistoryMessage[] = [];
  const backend = fakeBackend({
    ListProjects: () => [project("p1")],
    HasAPIKey: () => true,
    GetCachedModels: () => null,
    GetMessages: () => null,
    GetProject: (id: string) => project(id),
    AddMessage: (m: HistoryMessage) => void stored.push(m),
    SendMessageStream: stream,
  });
  const user = userEvent.setup();
  render(<MainWindow />);
  await act(settle);
  await user.click(within(screen.getByRole("navigation", { name: "Projects" })).getByRole("button", { name: "Untitled" }));
  await act(settle);
  return { backend, stored, user };
}

// The first render loads the highlighter and the page's modules: slow on a busy machine.
describe("a chat turn in the main window", { timeout: 20_000 }, () => {
  it("shows the user message, then the answer as it streams, and enables the composer again", async () => {
    const done = deferred<null>();
    const { backend, stored, user } = await windowWithProject(() => done.promise);
    await user.type(composer(), "  Plan it  {Enter}");
    expect(bubbles()).toEqual([["user", "Plan it"]]);
    expect(composer()).toHaveProperty("disabled", true);

    await act(async () => backend.emit("stream-chunk", "**Step** one"));
    await nextFrame();
    expect(bubbles()).toEqual([["user", "Plan it"], ["assistant", "Step one"]]);
    expect(document.querySelector("[data-streaming] strong")!.textContent).toBe("Step");

    await act(async () => done.resolve(null));
    expect(bubbles()).toEqual([["user", "Plan it"], ["assistant", "Step one"]]);
    expect(document.querySelector("[data-streaming]")).toBeNull();
    expect(composer()).toHaveProperty("disabled", false);
    expect(stored.map((m) => m.content)).toEqual(["Plan it", "**Step** one"]);
  });

  it("an empty stream shows an answer row that says so, with nothing to copy, and stores [empty response]", async () => {
    const { stored, user } = await windowWithProject(() => null);
    await user.type(composer(), "hi{Enter}");
    await act(settle);
    expect(bubbles()).toEqual([["user", "hi"], ["assistant", "No answer"]]);
    expect(screen.queryByRole("button", { name: "Copy message" })).toBeNull();
    expect(stored.map((m) => m.content)).toEqual(["hi", "[empty response]"]);
  });

  it("a send that fails after some text keeps that text with the failure under it and enables the composer again", async () => {
    const { backend, user } = await windowWithProject(() => {
      backend.emit("stream-chunk", "half an ans");
      return Promise.reject("opencode: stream: connection reset");
    });
    await user.type(composer(), "hi{Enter}");
    await act(settle);
    await nextFrame();
    expect(bubbles()).toEqual([["user", "hi"], ["assistant", "half an ans"]]);
    const answerRow = within(screen.getByRole("log", { name: "Conversation" })).getByText("half an ans").closest('[data-slot="message-row"]');
    expect(answerRow?.nextElementSibling).toBe(screen.getByRole("alert"));
    expect(composer()).toHaveProperty("disabled", false);
  });
});
