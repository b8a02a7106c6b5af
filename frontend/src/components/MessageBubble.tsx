import { memo, useEffect, useRef, useState } from "react";
import type { HistoryMessage, MessageDetails } from "../api/records";
import { cn } from "../lib/cn";
import { AnswerDetails } from "./AnswerDetails";
import { CopyButton } from "./CopyButton";
import { markdownChunk } from "../lazy/chunks";
import { wasStopped } from "../hooks/useChat";
import { LazyMarkdown } from "./LazyMarkdown";
import { LiveThinking, StoredThinking } from "./ThinkingBlock";
import { STREAM_REDRAW_MS, useFrameThrottledStore } from "../hooks/useFrameThrottledStore";
import { chatStore, type ChatState } from "../stores/chatStore";

const streamingAnswer = (s: ChatState) => s.streamingAnswer;

export interface MessageBubbleProps {
  message: HistoryMessage;
  /** The answer in progress: drawn with the streaming cursor and without the entrance. */
  isStreaming?: boolean;
  /** Whether the row slides in when first shown (not for older rows drawn above the reader). */
  entrance?: boolean;
  /** What the backend keeps about this answer, shown as a line under it. */
  details?: MessageDetails;
}

/**
 * One row of the conversation. Memoised: a row redraws only when its message or streaming
 * flag changes, never because a piece of another answer arrived.
 */
export const MessageBubble = memo(function MessageBubble({
  message,
  isStreaming = false,
  entrance = true,
  details,
}: MessageBubbleProps) {
  // Decided once: a row that was the answer in progress does not slide in when it finishes.
  const [enters] = useState(!isStreaming && entrance);
  const row = useSettledRow(isStreaming);
  const fromUser = message.role === "user";
  const content = useFrameThrottledStore(chatStore, streamingAnswer, STREAM_REDRAW_MS, {
    enabled: isStreaming,
    fallback: message.content,
  });
  // An answer that came to nothing says so, rather than showing an empty bubble.
  const noAnswer = !fromUser && !isStreaming && message.content === "";
  // The answer to a message shown now will need the renderer: its chunk loads meanwhile.
  useEffect(() => {
    if (fromUser) markdownChunk.load().catch(() => {});
  }, [fromUser]);
  return (
    <div
      ref={row}
      data-slot="message-bubble"
      data-message-id={message.id}
      data-role={message.role}
      className={cn(
        "flex w-full gap-3 px-4 py-3",
        fromUser && "justify-end",
        enters && "animate-slide-up",
        // A row brought into view by a search is marked for a moment (see useRevealTarget).
        "transition-colors duration-700 data-[flash]:bg-accent/15",
        // Once drawn, a finished row off screen is neither laid out nor painted again, and keeps
        // the size it was drawn at (see useSettledRow).
        "[contain-intrinsic-size:auto_8rem] data-[settled]:[content-visibility:auto]",
      )}
    >
      {!fromUser && <Avatar fromUser={false} />}
      <div
        data-slot="bubble"
        className={cn(
          "min-w-0 rounded-xl px-4 py-3 text-sm leading-relaxed",
          // Answers take the conversation's full width: tables and code need the room.
          fromUser ? "max-w-[75%] bg-user-bubble break-words whitespace-pre-wrap text-white" : "flex-1 border bg-surface text-text-primary",
        )}
      >
        {!fromUser && (isStreaming ? <LiveThinking /> : details && <StoredThinking details={details} />)}
        {fromUser ? (
          message.content
        ) : noAnswer ? (
          <p data-slot="no-answer" className="text-text-secondary italic">
            {wasStopped(message.id) || details?.status === "stopped" ? "Stopped" : "No answer"}
          </p>
        ) : (
          <LazyMarkdown text={content} streaming={isStreaming} />
        )}
        {!fromUser && !isStreaming && noAnswer && details && (
          <div className="mt-1 -mb-1 flex items-center justify-end gap-2">
            <AnswerDetails details={details} />
          </div>
        )}
        {!fromUser && !isStreaming && !noAnswer && (
          <div className="mt-1 -mb-1 flex items-center justify-end gap-2">
            {details && <AnswerDetails details={details} />}
            <CopyButton text={message.content} label="Copy message" />
          </div>
        )}
      </div>
      {fromUser && <Avatar fromUser />}
    </div>
  );
});

function Avatar({ fromUser }: { fromUser: boolean }) {
  return (
    <div
      aria-hidden
      className={cn(
        "flex size-8 shrink-0 items-center justify-center rounded-full font-mono text-xs",
        fromUser ? "bg-user-bubble text-white" : "bg-accent/20 text-avatar",
      )}
    >
      {fromUser ? "U" : "CA"}
    </div>
  );
}

/**
 * Marks a finished row as settled two frames after it was drawn, when its size has been taken
 * (contain-intrinsic-size: auto remembers it). Only then may it skip drawing off screen: a row
 * skipped before it was ever drawn would take a guessed height and jump when first drawn.
 * Set on the element directly, so marking it redraws nothing.
 */
function useSettledRow(isStreaming: boolean) {
  const row = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (isStreaming) return;
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => row.current?.setAttribute("data-settled", ""));
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [isStreaming]);
  return row;
}
