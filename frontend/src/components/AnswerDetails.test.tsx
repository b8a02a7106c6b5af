import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { MessageDetails } from "../api/records";
import { message } from "../test/fixtures";
import { detailsText } from "./AnswerDetails";
import { MessageBubble } from "./MessageBubble";

const base: MessageDetails = {
  message_id: "a1",
  status: "complete",
  provider: "claude",
  model: "claude-sonnet-4",
  first_piece_ms: 300,
  duration_ms: 3420,
  error: null,
  finish_reason: null,
  input_tokens: null,
  output_tokens: null,
  cached_tokens: null,
  reasoning: null,
};

describe("the details line of an answer", () => {
  it.each([
    [{}, "claude-sonnet-4 · 3.4 s"],
    [{ duration_ms: 850 }, "claude-sonnet-4 · 850 ms"],
    [{ duration_ms: 125_000 }, "claude-sonnet-4 · 2 min 5 s"],
    [{ status: "stopped" }, "claude-sonnet-4 · 3.4 s · stopped"],
    [{ status: "failed", error: "stream: connection reset" }, "claude-sonnet-4 · 3.4 s · failed: stream: connection reset"],
    [{ status: "interrupted", duration_ms: null }, "claude-sonnet-4 · interrupted"],
    [{ input_tokens: 1024, output_tokens: 356 }, "claude-sonnet-4 · 3.4 s · 1,024 in · 356 out tokens"],
    [{ output_tokens: 5, finish_reason: "end_turn" }, "claude-sonnet-4 · 3.4 s · 5 out tokens"],
    [{ input_tokens: 9000, output_tokens: 12, cached_tokens: 4000 }, "claude-sonnet-4 · 3.4 s · 9,000 in (4,000 cached) · 12 out tokens"],
    [{ input_tokens: 9000, output_tokens: 12, cached_tokens: 0 }, "claude-sonnet-4 · 3.4 s · 9,000 in · 12 out tokens"],
    [{ output_tokens: 12, cached_tokens: 4000 }, "claude-sonnet-4 · 3.4 s · 12 out tokens"],
    [{ finish_reason: "max_tokens" }, "claude-sonnet-4 · 3.4 s · stopped at the token limit"],
    [{ finish_reason: "content_filter" }, "claude-sonnet-4 · 3.4 s · ended: content_filter"],
  ] as [Partial<MessageDetails>, string][])("%j reads %j", (change, text) => {
    expect(detailsText({ ...base, ...change })).toBe(text);
  });

  it("shows under an assistant answer that has details, and nowhere else", () => {
    render(
      <>
        <MessageBubble message={message("a1", "p1", "assistant", "Answer")} details={{ ...base, status: "interrupted" }} />
        <MessageBubble message={message("a2", "p1", "assistant", "Other")} />
      </>,
    );
    const lines = document.querySelectorAll('[data-slot="answer-details"]');
    expect(lines).toHaveLength(1);
    expect(lines[0]!.textContent).toBe("claude-sonnet-4 · 3.4 s · interrupted");
    expect(screen.getByText("Answer").closest('[data-slot="message-bubble"]')!.contains(lines[0]!)).toBe(true);
  });
});
