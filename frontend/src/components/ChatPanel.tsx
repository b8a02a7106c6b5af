import { ArrowDown } from "lucide-react";
import { useMemo } from "react";
import type { HistoryMessage } from "../api/records";
import { useConversationScroll } from "../hooks/useConversationScroll";
import { useFrameThrottledStore } from "../hooks/useFrameThrottledStore";
import { stopAnswer } from "../hooks/useChat";
import { useRevealedMessages } from "../hooks/useRevealedMessages";
import { chatStore, useChatStore } from "../stores/chatStore";
import { Composer } from "./Composer";
import { MessageBubble } from "./MessageBubble";
import { TurnErrorNotice } from "./TurnErrorNotice";

export interface ChatPanelProps {
  onSend: (text: string) => void;
  providerReady?: boolean;
  onOpenSettings?: () => void;
}

/** The conversation of the active project, the answer streaming in, the welcome texts and the composer. */
export function ChatPanel({ onSend, providerReady = false, onOpenSettings = () => {} }: ChatPanelProps) {
  const messages = useChatStore((s) => s.messages);
  const isStreaming = useChatStore((s) => s.isStreaming);
  const activeProjectId = useChatStore((s) => s.activeProjectId);
  const streamingProjectId = useChatStore((s) => s.streamingProjectId);
  const answerId = useChatStore((s) => s.answerId);
  const turnError = useChatStore((s) => s.turnError);
  const dismissTurnError = useChatStore((s) => s.dismissTurnError);
  // Pieces reach the view at most once per frame, however fast they arrive.
  const answer = useFrameThrottledStore(chatStore, (s) => s.streamingAnswer);

  // A running turn shows only in the project it began in.
  const turnShownHere = isStreaming && streamingProjectId === activeProjectId;
  const streamed = useStreamedMessage(turnShownHere ? answer : "", activeProjectId);
  const { first, revealOlder } = useRevealedMessages(messages);
  const { scrollRef, showJumpButton, onScroll, scrollToBottom } = useConversationScroll({
    shown: [messages, streamed],
    first,
    revealOlder,
  });

  const rows = messages.slice(first).flatMap((message) => {
    const row = <MessageBubble key={message.id} message={message} />;
    if (turnError?.messageId !== message.id) return [row];
    return [
      row,
      <TurnErrorNotice
        key="turn-error"
        text={turnError.text}
        onOpenSettings={onOpenSettings}
        onDismiss={dismissTurnError}
      />,
    ];
  });
  if (streamed) {
    // Keyed by the identifier the answer will take, so its finished row keeps the drawn blocks.
    rows.push(<MessageBubble key={answerId ?? streamed.id} message={streamed} isStreaming />);
  }

  return (
    <section data-slot="chat-panel" className="relative flex min-w-0 flex-1 flex-col bg-background">
      <div
        ref={scrollRef}
        onScroll={onScroll}
        data-slot="conversation"
        className="flex-1 overflow-y-auto [overflow-anchor:none]"
      >
        {messages.length === 0 && !turnShownHere ? (
          <EmptyState hasProject={activeProjectId !== null} providerReady={providerReady} />
        ) : (
          rows
        )}
      </div>
      {showJumpButton && (
        <button
          type="button"
          aria-label="Scroll to bottom"
          onClick={scrollToBottom}
          className="absolute right-6 bottom-20 z-10 flex size-8 items-center justify-center rounded-full border bg-surface shadow-lg transition-colors hover:bg-surface-hover"
        >
          <ArrowDown className="size-4 text-text-secondary" aria-hidden />
        </button>
      )}
      <Composer
        onSend={onSend}
        disabled={isStreaming || activeProjectId === null || !providerReady}
        streaming={isStreaming}
        onStop={stopAnswer}
      />
    </section>
  );
}

// The answer in progress as an assistant message with the identifier "stream"; none while empty.
function useStreamedMessage(content: string, projectId: string | null): HistoryMessage | null {
  return useMemo(
    () =>
      content === ""
        ? null
        : { id: "stream", project_id: projectId ?? "", phase: "", role: "assistant", content, created_at: "" },
    [content, projectId],
  );
}

function EmptyState({ hasProject, providerReady }: { hasProject: boolean; providerReady: boolean }) {
  return (
    <div className="flex h-full items-center justify-center p-4">
      {hasProject ? (
        <p className="font-mono text-sm text-text-secondary">Start a conversation to provision your project.</p>
      ) : (
        <div className="flex max-w-sm flex-col gap-3 text-center">
          <h2 className="font-mono text-lg text-text-primary">Welcome to Calyra</h2>
          <p className="font-mono text-sm leading-relaxed text-text-secondary">
            Provisioning with a heartbeat. Create a new project to begin a guided AI conversation that will produce a
            full spec, agent guide, implementation plan, and README.
          </p>
          {!providerReady && (
            <p className="font-mono text-xs text-text-secondary/70">Configure an AI provider in Settings to get started.</p>
          )}
        </div>
      )}
    </div>
  );
}
