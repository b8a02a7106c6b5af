import { ArrowDown } from "lucide-react";
import { memo, useEffect, useMemo, type ReactNode } from "react";
import type { HistoryMessage, MessageDetails } from "../api/records";
import { useConversationScroll } from "../hooks/useConversationScroll";
import { useFrameThrottledStore } from "../hooks/useFrameThrottledStore";
import { stopAnswer } from "../hooks/useChat";
import { useRevealedMessages } from "../hooks/useRevealedMessages";
import { markdownChunk } from "../lazy/chunks";
import { chatStore, useChatStore, type TurnError } from "../stores/chatStore";
import { Composer } from "./Composer";
import { MessageBubble } from "./MessageBubble";
import { TurnErrorNotice } from "./TurnErrorNotice";

export interface ChatPanelProps {
  onSend: (text: string) => void;
  providerReady?: boolean;
  onOpenSettings?: () => void;
}

/** The conversation of the active project, the answer streaming in, the welcome texts and the composer. */
const NOTHING = () => {};

export function ChatPanel({ onSend, providerReady = false, onOpenSettings = NOTHING }: ChatPanelProps) {
  const messages = useChatStore((s) => s.messages);
  const isStreaming = useChatStore((s) => s.isStreaming);
  const activeProjectId = useChatStore((s) => s.activeProjectId);
  const streamingProjectId = useChatStore((s) => s.streamingProjectId);
  const answerId = useChatStore((s) => s.answerId);
  const turnError = useChatStore((s) => s.turnError);
  const dismissTurnError = useChatStore((s) => s.dismissTurnError);
  const details = useChatStore((s) => s.details);
  // Pieces reach the view at most once per frame, however fast they arrive.
  const answer = useFrameThrottledStore(chatStore, (s) => s.streamingAnswer);

  // A running turn shows only in the project it began in.
  const turnShownHere = isStreaming && streamingProjectId === activeProjectId;
  const streamed = useStreamedMessage(turnShownHere ? answer : "", activeProjectId);
  // An open project's conversation will show answers: the renderer's chunk loads now, before
  // an answer streams in and keeps the page busy.
  useEffect(() => {
    if (activeProjectId !== null) markdownChunk.load().catch(() => {});
  }, [activeProjectId]);
  const { first, opened, revealOlder } = useRevealedMessages(messages);
  const { scrollRef, showJumpButton, onScroll, scrollToBottom } = useConversationScroll({
    shown: [messages, streamed],
    first,
    revealOlder,
  });

  // Rows in groups of fixed places, so that a redraw (a scroll event, older rows drawn above)
  // compares a few groups rather than every row of a long conversation. The answer in progress
  // is drawn in the group where it will stay once finished, keyed by the identifier it will
  // take, so its finished row keeps the drawn blocks.
  const answerGroup = Math.floor(messages.length / ROW_GROUP);
  const lastGroup = streamed ? answerGroup : Math.floor((messages.length - 1) / ROW_GROUP);
  const errorAt = turnError ? messages.findIndex((m) => m.id === turnError.messageId) : -1;
  const rows: ReactNode[] = [];
  for (let group = Math.floor(first / ROW_GROUP); group <= lastGroup; group++) {
    const start = Math.max(first, group * ROW_GROUP);
    const end = Math.min(messages.length, (group + 1) * ROW_GROUP);
    const error = errorAt >= start && errorAt < end ? turnError : null;
    rows.push(
      <RowGroup
        key={group}
        messages={messages}
        start={start}
        end={end}
        opened={opened}
        turnError={error}
        details={details}
        onOpenSettings={onOpenSettings}
        onDismissError={dismissTurnError}
        answer={
          streamed && group === answerGroup ? (
            <MessageBubble key={answerId ?? streamed.id} message={streamed} isStreaming />
          ) : null
        }
      />,
    );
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

const ROW_GROUP = 16;

interface RowGroupProps {
  messages: HistoryMessage[];
  start: number;
  end: number;
  /** Rows before this index were drawn above the reader: they do not slide in. */
  opened: number;
  turnError: TurnError | null;
  details: Record<string, MessageDetails>;
  onOpenSettings: () => void;
  onDismissError: () => void;
  /** The answer in progress, after the group's rows. */
  answer: ReactNode;
}

const RowGroup = memo(
  function RowGroup({ messages, start, end, opened, turnError, details, onOpenSettings, onDismissError, answer }: RowGroupProps) {
    const rows = messages.slice(start, end).flatMap((message, i) => {
      const row = (
        <MessageBubble key={message.id} message={message} entrance={start + i >= opened} details={details[message.id]} />
      );
      if (turnError?.messageId !== message.id) return [row];
      return [
        row,
        <TurnErrorNotice key="turn-error" text={turnError.text} onOpenSettings={onOpenSettings} onDismiss={onDismissError} />,
      ];
    });
    return answer ? [...rows, answer] : rows;
  },
  (before, after) =>
    before.start === after.start &&
    before.end === after.end &&
    before.opened === after.opened &&
    before.turnError === after.turnError &&
    before.messages.slice(before.start, before.end).every((m) => before.details[m.id] === after.details[m.id]) &&
    before.onOpenSettings === after.onOpenSettings &&
    before.onDismissError === after.onDismissError &&
    before.answer === after.answer &&
    after.messages.slice(after.start, after.end).every((m, i) => m === before.messages[before.start + i]),
);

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
