import { useState, type KeyboardEvent } from "react";
import { SendHorizontal } from "lucide-react";
import { useChatStore } from "../stores/chatStore";
import { Button } from "./ui/Button";

export interface ChatPanelProps {
  onSend: (text: string) => void;
  providerReady?: boolean;
}

/** The conversation of the active project, its welcome texts and the composer. */
export function ChatPanel({ onSend, providerReady = false }: ChatPanelProps) {
  const messages = useChatStore((s) => s.messages);
  const isStreaming = useChatStore((s) => s.isStreaming);
  const streamingContent = useChatStore((s) => s.streamingContent);
  const activeProjectId = useChatStore((s) => s.activeProjectId);
  const empty = messages.length === 0 && !isStreaming;

  return (
    <section data-slot="chat-panel" className="relative flex min-w-0 flex-1 flex-col bg-background">
      <div className="flex-1 overflow-y-auto">
        {empty ? (
          <EmptyState hasProject={activeProjectId !== null} providerReady={providerReady} />
        ) : (
          <ol className="flex flex-col gap-2 p-4 text-sm">
            {messages.map((m) => (
              <li key={m.id} data-role={m.role} className="whitespace-pre-wrap">
                {m.content}
              </li>
            ))}
            {isStreaming && streamingContent !== "" && (
              <li data-role="assistant" className="whitespace-pre-wrap">
                {streamingContent}
              </li>
            )}
          </ol>
        )}
      </div>
      <Composer onSend={onSend} disabled={isStreaming || activeProjectId === null || !providerReady} />
    </section>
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

function Composer({ onSend, disabled }: { onSend: (text: string) => void; disabled: boolean }) {
  const [text, setText] = useState("");
  const send = () => {
    const trimmed = text.trim();
    if (trimmed === "" || disabled) return;
    onSend(trimmed);
    setText("");
  };
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && (e.ctrlKey || e.metaKey || !e.shiftKey)) {
      e.preventDefault();
      send();
    }
  };
  return (
    <div data-slot="composer" className="flex items-end gap-2 border-t bg-surface px-4 py-3">
      <textarea
        rows={1}
        aria-label="Message"
        value={text}
        disabled={disabled}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKeyDown}
        placeholder="Type your response... (Shift+Enter for newline)"
        className="flex-1 resize-none rounded-lg border bg-background px-3 py-2 font-mono text-sm text-text-primary outline-none placeholder:text-text-secondary/50 focus:border-accent disabled:opacity-50"
      />
      <Button size="icon" className="size-9" aria-label="Send" disabled={disabled || text.trim() === ""} onClick={send}>
        <SendHorizontal className="size-4" aria-hidden />
      </Button>
    </div>
  );
}
