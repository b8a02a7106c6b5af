import { memo, useState } from "react";
import type { HistoryMessage } from "../api/records";
import { cn } from "../lib/cn";
import { CopyButton } from "./CopyButton";
import { LazyMarkdown } from "./LazyMarkdown";

export interface MessageBubbleProps {
  message: HistoryMessage;
  /** The answer in progress: drawn with the streaming cursor and without the entrance. */
  isStreaming?: boolean;
}

/**
 * One row of the conversation. Memoised: a row redraws only when its message or streaming
 * flag changes, never because a piece of another answer arrived.
 */
export const MessageBubble = memo(function MessageBubble({ message, isStreaming = false }: MessageBubbleProps) {
  // Decided once: a row that was the answer in progress does not slide in when it finishes.
  const [enters] = useState(!isStreaming);
  const fromUser = message.role === "user";
  return (
    <div
      data-slot="message-bubble"
      data-role={message.role}
      className={cn("flex w-full gap-3 px-4 py-3", fromUser && "justify-end", enters && "animate-slide-up")}
    >
      {!fromUser && <Avatar fromUser={false} />}
      <div
        data-slot="bubble"
        className={cn(
          "max-w-[75%] min-w-0 rounded-xl px-4 py-3 text-sm leading-relaxed",
          fromUser ? "bg-user-bubble break-words whitespace-pre-wrap text-white" : "border bg-surface text-text-primary",
        )}
      >
        {fromUser ? message.content : <LazyMarkdown text={message.content} streaming={isStreaming} />}
        {!fromUser && !isStreaming && (
          <div className="mt-1 -mb-1 flex justify-end">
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
        fromUser ? "bg-accent text-white" : "bg-accent/20 text-accent",
      )}
    >
      {fromUser ? "U" : "CA"}
    </div>
  );
}
