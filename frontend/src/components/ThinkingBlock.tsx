import { Brain, ChevronRight } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import type { MessageDetails } from "../api/records";
import { STREAM_REDRAW_MS, useFrameThrottledStore } from "../hooks/useFrameThrottledStore";
import { storedThoughtMs, thoughtSeconds } from "../lib/answerFacts";
import { cn } from "../lib/cn";
import { streamFactsStore } from "../stores/streamFactsStore";

export interface ThinkingBlockProps {
  /** The model's reasoning. */
  text: string;
  /** How long it thought; null while it still does (the block then stays open and live). */
  thoughtMs: number | null;
}

/**
 * The model's reasoning above its answer: open, with "Thinking…", while it streams; once the
 * answer begins, a "Thought for N s" line that opens the reasoning on demand.
 */
export function ThinkingBlock({ text, thoughtMs }: ThinkingBlockProps) {
  const thinking = thoughtMs === null;
  const [open, setOpen] = useState(false);
  const shown = thinking || open;
  const body = useRef<HTMLDivElement>(null);
  // While it streams, the newest reasoning stays in view inside the block.
  useEffect(() => {
    if (thinking && body.current) body.current.scrollTop = body.current.scrollHeight;
  }, [thinking, text]);
  return (
    <div data-slot="thinking" data-state={thinking ? "thinking" : "thought"} className="mb-2 text-xs">
      <button
        type="button"
        data-slot="thinking-toggle"
        aria-expanded={shown}
        disabled={thinking}
        onClick={() => setOpen((was) => !was)}
        className="flex items-center gap-1.5 rounded-sm py-0.5 font-mono text-text-secondary transition-colors hover:text-text-primary disabled:hover:text-text-secondary"
      >
        <Brain className={cn("size-3.5", thinking && "animate-pulse text-accent")} aria-hidden />
        <span data-slot="thinking-label">{thinking ? "Thinking…" : `Thought for ${thoughtSeconds(thoughtMs)} s`}</span>
        {!thinking && <ChevronRight className={cn("size-3.5 transition-transform", open && "rotate-90")} aria-hidden />}
      </button>
      {shown && (
        <div
          ref={body}
          data-slot="thinking-text"
          className="mt-1 max-h-60 overflow-y-auto border-l-2 border-accent/30 pl-3 leading-relaxed break-words whitespace-pre-wrap text-text-secondary"
        >
          {thinking ? liveTail(text) : text}
        </div>
      )}
    </div>
  );
}

/** Characters of the reasoning drawn while it streams. */
const LIVE_TAIL = 4000;

/**
 * The end of a reasoning that still streams: its box shows only its last lines anyway, and
 * laying out the whole of a long one again in every frame would cost more with each piece.
 * The whole text is there once the block is opened after the answer began.
 */
function liveTail(text: string): string {
  if (text.length <= LIVE_TAIL) return text;
  let start = text.length - LIVE_TAIL;
  // Not in the middle of a character outside the Basic Multilingual Plane.
  const unit = text.charCodeAt(start);
  if (unit >= 0xdc00 && unit <= 0xdfff) start += 1;
  return `…${text.slice(start)}`;
}

/** The running turn's reasoning, drawn a few times a second; nothing without any. */
export function LiveThinking() {
  const text = useFrameThrottledStore(streamFactsStore, (s) => s.reasoning, STREAM_REDRAW_MS);
  const thoughtMs = useFrameThrottledStore(streamFactsStore, (s) => s.thoughtMs, STREAM_REDRAW_MS);
  if (text === "") return null;
  return <ThinkingBlock text={text} thoughtMs={thoughtMs} />;
}

/** A stored answer's reasoning, collapsed. */
export function StoredThinking({ details }: { details: MessageDetails }) {
  if (!details.reasoning) return null;
  return <ThinkingBlock text={details.reasoning} thoughtMs={storedThoughtMs(details) ?? 0} />;
}

/**
 * Stands in for the answer while the model reasons before its first word: the live reasoning
 * in an answer's bubble, or `fallback` (the waiting bubble) while there is none.
 */
export function ThinkingBubble({ fallback }: { fallback: ReactNode }) {
  const reasoning = useFrameThrottledStore(streamFactsStore, (s) => s.reasoning !== "");
  if (!reasoning) return <>{fallback}</>;
  return (
    // Quiet inside the conversation's log: the reasoning grows a piece at a time.
    <div data-slot="thinking-bubble" aria-live="off" className="flex w-full gap-3 px-4 py-3">
      <div aria-hidden className="flex size-8 shrink-0 items-center justify-center rounded-full bg-accent/20 font-mono text-xs text-avatar">
        CA
      </div>
      <div className="min-w-0 flex-1 rounded-xl border bg-surface px-4 py-3 text-sm">
        <LiveThinking />
      </div>
    </div>
  );
}
