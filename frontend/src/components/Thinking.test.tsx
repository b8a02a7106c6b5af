// What a stream says besides its text, through the main window: the reasoning while the model
// thinks, the token counts and the finish reason once the answer is stored.
import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import type { HistoryMessage, MessageDetails } from "../api/records";
import { deferred, fakeBackend, settle } from "../test/fakeBackend";
import { message, project } from "../test/fixtures";
import { loadLazyChunksFirst } from "../test/chunks";
import { MainWindow } from "./MainWindow";
import { ThinkingBlock } from "./ThinkingBlock";

loadLazyChunksFirst();

const composer = () => screen.getByRole("textbox", { name: "Message" });
const nextFrame = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
const thinking = () => document.querySelector<HTMLElement>('[data-slot="thinking"]');

function details(id: string, change: Partial<MessageDetails>): MessageDetails {
  return {
    message_id: id,
    status: "complete",
    provider: "deepseek",
    model: "deepseek-reasoner",
    first_piece_ms: 2400,
    duration_ms: 3000,
    error: null,
    finish_reason: "stop",
    input_tokens: null,
    output_tokens: null,
    cached_tokens: null,
    reasoning: null,
    ...change,
  };
}

async function openWindow(handlers: Record<string, (...args: any[]) => unknown>) {
  const backend = fakeBackend({
    ListProjects: () => [project("p1")],
    HasAPIKey: () => true,
    GetCachedModels: () => null,
    GetProject: (id: string) => project(id),
    AddMessage: () => null,
    ...handlers,
  });
  const user = userEvent.setup();
  render(<MainWindow />);
  await act(settle);
  await user.click(within(screen.getByRole("navigation", { name: "Projects" })).getByRole("button", { name: "Untitled" }));
  await act(settle);
  return { backend, user };
}

describe("reasoning, tokens and the finish reason", { timeout: 20_000 }, () => {
  it("streams the reasoning under Thinking…, folds it when the answer begins, and keeps it apart from the text", async () => {
    const done = deferred<null>();
    let stored: MessageDetails[] | null = null;
    const { backend, user } = await openWindow({
      GetMessages: () => null,
      SendMessageStream: () => done.promise,
      GetMessageDetails: () => stored,
    });
    await user.type(composer(), "hi{Enter}");
    await act(async () => {
      backend.emit("stream-facts", { kind: "reasoning", text: "The user " });
      backend.emit("stream-facts", { kind: "reasoning", text: "greets me." });
    });
    await nextFrame();
    expect(thinking()!.dataset.state).toBe("thinking");
    expect(within(thinking()!).getByText("Thinking…")).toBeTruthy();
    expect(thinking()!.querySelector('[data-slot="thinking-text"]')!.textContent).toBe("The user greets me.");
    expect(document.querySelector('[data-slot="waiting-bubble"]')).toBeNull();

    await act(async () => backend.emit("stream-chunk", "Hello!"));
    await nextFrame();
    expect(thinking()!.dataset.state).toBe("thought");
    expect(thinking()!.querySelector('[data-slot="thinking-text"]')).toBeNull();
    expect(thinking()!.textContent).toMatch(/^Thought for \d+ s$/);

    const answerId = backend.argsOf("SendTurnStream")[0]![1] as string;
    stored = [details(answerId, { reasoning: "The user greets me.", input_tokens: 12, output_tokens: 48 })];
    await act(async () => {
      backend.emit("stream-facts", { kind: "usage", input_tokens: 12, output_tokens: 48 });
      backend.emit("stream-facts", { kind: "finish", reason: "stop" });
      done.resolve(null);
    });
    await act(settle);
    await nextFrame();
    const row = within(screen.getByRole("log", { name: "Conversation" })).getByText("Hello!").closest<HTMLElement>('[data-slot="message-bubble"]')!;
    expect(within(row).getByText("Thought for 2 s")).toBeTruthy();
    expect(row.querySelector('[data-slot="answer-details"]')!.textContent).toContain("12 in · 48 out tokens");
    expect(backend.answers.map((a) => a.content)).toEqual(["Hello!"]);
    await user.click(within(row).getByRole("button", { name: /Thought for/ }));
    expect(row.querySelector('[data-slot="thinking-text"]')!.textContent).toBe("The user greets me.");
    expect(document.querySelector('[data-slot="project-tokens"]')!.textContent).toBe("Project: 12 in · 48 out");
  });

  it("says an answer was cut at the token limit and sends Continue as the next message", async () => {
    const earlier: HistoryMessage[] = [message("u1", "p1", "user", "Plan it"), message("a1", "p1", "assistant", "Step one")];
    const { backend, user } = await openWindow({
      GetMessages: () => earlier,
      GetMessageDetails: () => [
        details("a1", { finish_reason: "max_tokens", input_tokens: 2458, output_tokens: 64, cached_tokens: 2048 }),
      ],
      SendMessageStream: () => null,
    });
    const limit = (await screen.findByText("Stopped at the token limit")).closest<HTMLElement>('[data-slot="token-limit"]')!;
    expect(document.querySelector('[data-slot="project-tokens"]')!.textContent).toBe("Project: 2,458 in · 64 out");
    await user.click(within(limit).getByRole("button", { name: "Continue" }));
    await act(settle);
    const sent = backend.argsOf("SendTurnStream")[0]![4] as { role: string; content: string }[];
    expect(sent.at(-1)).toEqual({ role: "user", content: "Continue" });
    expect(sent.map((m) => m.content)).toEqual(["Plan it", "Step one", "Continue"]);
  });

  it("draws only the end of a long reasoning while it streams, and all of it when opened afterwards", async () => {
    // The cut falls inside the emoji: it is left out whole.
    const long = "a😀" + "x".repeat(3992) + "the end";
    const { rerender } = render(<ThinkingBlock text={long} thoughtMs={null} />);
    const shown = () => thinking()!.querySelector('[data-slot="thinking-text"]')?.textContent;
    expect(shown()).toBe(`…${"x".repeat(3992)}the end`);
    rerender(<ThinkingBlock text={long} thoughtMs={61_400} />);
    expect(shown()).toBeUndefined();
    await userEvent.setup().click(screen.getByRole("button", { name: "Thought for 61 s" }));
    expect(shown()).toBe(long);
  });
});
