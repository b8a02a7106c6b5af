import { ArrowDown, Loader2, Settings } from "lucide-react";
import { memo, useCallback, useEffect, useMemo, useRef, useState, type ReactElement, type ReactNode, type RefObject } from "react";
import type { HistoryMessage, MessageDetails } from "../api/records";
import { useConversationScroll } from "../hooks/useConversationScroll";
import { stopAnswer } from "../hooks/useChat";
import { useRevealedMessages } from "../hooks/useRevealedMessages";
import { useRevealTarget } from "../hooks/useRevealTarget";
import { useRowWindow } from "../hooks/useRowWindow";
import { markdownChunk } from "../lazy/chunks";
import { useChatStore, type TurnError } from "../stores/chatStore";
import { editLastUserMessage } from "../actions/versions";
import { useVersions } from "../hooks/useVersions";
import { Composer } from "./Composer";
import { ThinkingBubble } from "./ThinkingBlock";
import { TokenLimitNotice } from "./TokenLimitNotice";
import { AnswerAnnouncer } from "./conversation/AnswerAnnouncer";
import { ConversationRow } from "./conversation/ConversationRow";
import { ConversationScrollBox, HighlightWhenSeen } from "./markdown/highlightWhenSeen";
import { ProjectHeader } from "./conversation/ProjectHeader";
import { TurnErrorNotice } from "./TurnErrorNotice";
import { Button } from "./ui/Button";

export interface ChatPanelProps {
  onSend: (text: string) => void;
  providerReady?: boolean;
  /** Opens the settings, on the given provider when one is named. */
  onOpenSettings?: (provider?: string) => void;
  /** Sends the failed turn again. */
  onRetry?: () => void;
  /** The model answers come from, as the status bar names it. */
  modelLabel?: string;
}

/** The conversation of the active project, the answer streaming in, the welcome texts and the composer. */
const NOTHING = () => {};

export function ChatPanel({ onSend, providerReady = false, onOpenSettings = NOTHING, onRetry = NOTHING, modelLabel = "" }: ChatPanelProps) {
  const messages = useChatStore((s) => s.messages);
  const hasProjects = useChatStore((s) => s.projects.length > 0);
  const isStreaming = useChatStore((s) => s.isStreaming);
  const activeProjectId = useChatStore((s) => s.activeProjectId);
  const streamingProjectId = useChatStore((s) => s.streamingProjectId);
  const answerId = useChatStore((s) => s.answerId);
  const turnError = useChatStore((s) => s.turnError);
  const dismissTurnError = useChatStore((s) => s.dismissTurnError);
  const details = useChatStore((s) => s.details);
  // The answer's own row follows its text (see MessageBubble): the panel redraws only when the
  // first piece arrives.
  const answerBegun = useChatStore((s) => s.streamingAnswer !== "");
  useVersions();

  // A running turn shows only in the project it began in.
  const turnShownHere = isStreaming && streamingProjectId === activeProjectId;
  const streamed = useStreamedMessage(turnShownHere && answerBegun, activeProjectId);
  // An open project's conversation will show answers: the renderer's chunk loads now, before
  // an answer streams in and keeps the page busy.
  useEffect(() => {
    if (activeProjectId !== null) markdownChunk.load().catch(() => {});
  }, [activeProjectId]);
  const { first, opened, generation, revealOlder, revealFrom } = useRevealedMessages(messages);
  const waiting = turnShownHere && streamed === null;
  const { scrollRef, contentRef, showJumpButton, onScroll, scrollToBottom, holdPosition } = useConversationScroll({
    shown: [messages, streamed, waiting],
    first,
    revealOlder,
    openedId: activeProjectId,
  });
  // The groups of a long conversation far from the view are spacers; the last stored one, where
  // rows are added, is always drawn.
  const storedGroup = Math.floor(Math.max(0, messages.length - 1) / ROW_GROUP);
  const { spacers, quiet, groupRef, spaceOut, draw } = useRowWindow({ scrollRef, generation, keptFrom: storedGroup });
  // A message asked for far above the drawn rows: the rows between stay spacers until scrolled to.
  const revealFar = useCallback(
    (index: number) => {
      spaceOut(Math.floor(index / ROW_GROUP) + 2, Math.floor(first / ROW_GROUP) - 1, Math.floor(first / ROW_GROUP));
      revealFrom(index);
    },
    [first, revealFrom, spaceOut],
  );
  const drawRow = useCallback((index: number) => draw(Math.floor(index / ROW_GROUP)), [draw]);
  useRevealTarget({ messages, first, revealFrom: revealFar, drawRow, drawn: spacers, scrollRef, holdPosition });

  // Rows in groups of fixed places, so that a redraw (a scroll event, older rows drawn above)
  // compares a few groups rather than every row of a long conversation. The answer in progress
  // is drawn in the group where it will stay once finished, keyed by the identifier it will
  // take, so its finished row keeps the drawn blocks.
  const answerGroup = Math.floor(messages.length / ROW_GROUP);
  const lastGroup = streamed ? answerGroup : Math.floor((messages.length - 1) / ROW_GROUP);
  const errorAt = turnError ? messages.findIndex((m) => m.id === turnError.messageId) : -1;
  // A spacer is drawn as the same element while it keeps its height: a redraw passes over the
  // hundreds of them in a long conversation without comparing them.
  const spacerElements = useRef(new Map<number, { height: number; quiet: boolean; element: ReactElement }>());
  const spacerElement = (group: number, height: number, isQuiet: boolean) => {
    const known = spacerElements.current.get(group);
    if (known && known.height === height && known.quiet === isQuiet) return known.element;
    const element = (
      <div
        key={group}
        ref={groupRef(group)}
        data-group={group}
        data-slot="row-group"
        aria-live={isQuiet ? "off" : undefined}
        style={{ height }}
      />
    );
    spacerElements.current.set(group, { height, quiet: isQuiet, element });
    return element;
  };
  const rows: ReactNode[] = [];
  for (let group = Math.floor(first / ROW_GROUP); group <= lastGroup; group++) {
    const start = Math.max(first, group * ROW_GROUP);
    const end = Math.min(messages.length, (group + 1) * ROW_GROUP);
    const error = errorAt >= start && errorAt < end ? turnError : null;
    const spacer = spacers.get(group);
    if (spacer) {
      rows.push(spacerElement(group, spacer.height, quiet.has(group)));
      continue;
    }
    rows.push(
      <div
        key={group}
        ref={groupRef(group)}
        data-group={group}
        data-slot="row-group"
        // Shown again, not added: not read out.
        aria-live={quiet.has(group) ? "off" : undefined}
      >
        <RowGroup
          messages={messages}
          start={start}
          end={end}
          opened={opened}
          lastIndex={group === storedGroup ? messages.length - 1 : -1}
          streamingHere={turnShownHere}
          scrollRoot={scrollRef}
          turnError={error}
          details={details}
          onOpenSettings={onOpenSettings}
          onRetry={onRetry}
          onDismissError={dismissTurnError}
          answer={
            streamed && group === answerGroup ? (
              // Wrapped as the stored rows are, so that the finished row keeps its drawn blocks.
              <HighlightWhenSeen.Provider key={answerId ?? streamed.id} value={null}>
                <ConversationRow message={streamed} isStreaming />
              </HighlightWhenSeen.Provider>
            ) : null
          }
        />
      </div>,
    );
  }

  return (
    <section data-slot="chat-panel" className="relative flex min-w-0 flex-1 flex-col bg-background">
      {activeProjectId !== null && <ProjectHeader projectId={activeProjectId} />}
      <AnswerAnnouncer />
      <div
        ref={scrollRef}
        onScroll={onScroll}
        data-slot="conversation"
        className="flex-1 overflow-y-auto [overflow-anchor:none]"
      >
        {messages.length === 0 && !turnShownHere ? (
          <EmptyState
            hasProject={activeProjectId !== null}
            hasProjects={hasProjects}
            providerReady={providerReady}
            onOpenSettings={onOpenSettings}
          />
        ) : (
          // A log: rows added are read out politely. Answers stay out of it (their rows are quiet)
          // and are read by the announcer, block by block.
          <div
            ref={contentRef}
            data-slot="conversation-rows"
            role="log"
            aria-live="polite"
            aria-relevant="additions"
            aria-label="Conversation"
          >
            <ConversationScrollBox.Provider value={scrollRef}>{rows}</ConversationScrollBox.Provider>
            {waiting && <ThinkingBubble fallback={<WaitingBubble model={modelLabel} />} />}
            {!isStreaming && providerReady && (
              <TokenLimitNotice last={messages.at(-1)} details={details} onContinue={() => onSend("Continue")} />
            )}
          </div>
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
        placeholder={
          isStreaming
            ? undefined
            : activeProjectId === null
              ? "Open or create a project to start"
              : !providerReady
                ? "Add an API key in Settings to start"
                : undefined
        }
        streaming={isStreaming}
        onStop={stopAnswer}
        onEditLast={editLastUserMessage}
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
  /** The index of the conversation's last message, when it is in this group (else -1). */
  lastIndex: number;
  /** An answer is streaming into this conversation. */
  streamingHere: boolean;
  /** The conversation's scroll box: the code of rows drawn above the reader is highlighted once seen. */
  scrollRoot: RefObject<HTMLDivElement | null>;
  turnError: TurnError | null;
  details: Record<string, MessageDetails>;
  onOpenSettings: (provider?: string) => void;
  onRetry: () => void;
  onDismissError: () => void;
  /** The answer in progress, after the group's rows. */
  answer: ReactNode;
}

const RowGroup = memo(
  function RowGroup({
    messages,
    start,
    end,
    opened,
    lastIndex,
    streamingHere,
    scrollRoot,
    turnError,
    details,
    onOpenSettings,
    onRetry,
    onDismissError,
    answer,
  }: RowGroupProps) {
    const rows = messages.slice(start, end).flatMap((message, i) => {
      const entrance = start + i >= opened;
      const drawn = (
        <ConversationRow
          message={message}
          entrance={entrance}
          details={details[message.id]}
          isLast={start + i === lastIndex}
          streamingHere={streamingHere}
        />
      );
      // Drawn above the reader, usually scrolled past at once: code is highlighted where they stop.
      const row = (
        <HighlightWhenSeen.Provider key={message.id} value={entrance ? null : scrollRoot}>
          {drawn}
        </HighlightWhenSeen.Provider>
      );
      if (turnError?.messageId !== message.id) return [row];
      return [
        row,
        <TurnErrorNotice
          key="turn-error"
          text={turnError.text}
          provider={turnError.provider}
          onOpenSettings={onOpenSettings}
          onRetry={onRetry}
          onDismiss={onDismissError}
        />,
      ];
    });
    return answer ? [...rows, answer] : rows;
  },
  (before, after) =>
    before.start === after.start &&
    before.end === after.end &&
    before.opened === after.opened &&
    before.lastIndex === after.lastIndex &&
    before.streamingHere === after.streamingHere &&
    before.scrollRoot === after.scrollRoot &&
    before.turnError === after.turnError &&
    before.messages.slice(before.start, before.end).every((m) => before.details[m.id] === after.details[m.id]) &&
    before.onOpenSettings === after.onOpenSettings &&
    before.onRetry === after.onRetry &&
    before.onDismissError === after.onDismissError &&
    before.answer === after.answer &&
    after.messages.slice(after.start, after.end).every((m, i) => m === before.messages[before.start + i]),
);

// The answer in progress as an assistant message with the identifier "stream", once it has
// begun; its row draws the text itself.
function useStreamedMessage(begun: boolean, projectId: string | null): HistoryMessage | null {
  return useMemo(
    () =>
      begun ? { id: "stream", project_id: projectId ?? "", phase: "", role: "assistant", content: "", created_at: "" } : null,
    [begun, projectId],
  );
}

interface EmptyStateProps {
  hasProject: boolean;
  hasProjects: boolean;
  providerReady: boolean;
  onOpenSettings: () => void;
}

function EmptyState({ hasProject, hasProjects, providerReady, onOpenSettings }: EmptyStateProps) {
  const settingsButton = !providerReady && (
    <div className="flex flex-col items-center gap-2">
      <p className="font-mono text-xs text-text-secondary">Add an API key to start.</p>
      <Button size="sm" onClick={() => onOpenSettings()}>
        <Settings aria-hidden />
        Open Settings
      </Button>
    </div>
  );
  return (
    <div className="flex h-full items-center justify-center p-4">
      {hasProject ? (
        <div className="flex flex-col items-center gap-4 text-center">
          <p className="font-mono text-sm text-text-secondary">Start a conversation to provision your project.</p>
          {settingsButton}
        </div>
      ) : (
        <div className="flex max-w-sm flex-col gap-3 text-center">
          <h2 className="font-mono text-lg text-text-primary">Welcome to Calyra</h2>
          <p className="font-mono text-sm leading-relaxed text-text-secondary">
            {hasProjects
              ? "Provisioning with a heartbeat. Pick a project on the left to go on with it, or start another with “New Project” below the list."
              : "Provisioning with a heartbeat. Click “New Project” at the bottom left to begin a guided AI conversation that will produce a full project design, agent guide, implementation plan, and README."}
          </p>
          {settingsButton}
        </div>
      )}
    </div>
  );
}

/** Stands in for the answer until its first piece arrives, counting the seconds. */
function WaitingBubble({ model }: { model: string }) {
  const [seconds, setSeconds] = useState(0);
  useEffect(() => {
    const started = Date.now();
    const timer = setInterval(() => setSeconds(Math.floor((Date.now() - started) / 1000)), 1000);
    return () => clearInterval(timer);
  }, []);
  return (
    <div data-slot="waiting-bubble" role="status" className="flex w-full gap-3 px-4 py-3">
      <div aria-hidden className="flex size-8 shrink-0 items-center justify-center rounded-full bg-accent/20 font-mono text-xs text-avatar">
        CA
      </div>
      <div className="flex items-center gap-2 rounded-xl border bg-surface px-4 py-3 text-sm text-text-secondary">
        <Loader2 className="size-3.5 animate-spin" aria-hidden />
        <span>Waiting for {model || "the model"}…</span>
        {/* Not read out: the bubble is a status, and would be read again every second. */}
        <span aria-hidden className="font-mono text-xs tabular-nums">
          {seconds} s
        </span>
      </div>
    </div>
  );
}
