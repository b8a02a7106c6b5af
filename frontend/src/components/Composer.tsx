import { Send, Square } from "lucide-react";
import { useEffect, useRef, useState, type ChangeEvent, type KeyboardEvent, type RefObject } from "react";
import { useEscapeKey } from "../hooks/useEscapeKey";
import { markdownChunk } from "../lazy/chunks";
import { Button } from "./ui/Button";

const MAX_HEIGHT_PX = 200;

export interface ComposerProps {
  onSend: (text: string) => void;
  disabled: boolean;
  /** Says why the field is disabled; the usual hint otherwise. */
  placeholder?: string;
  /** An answer is streaming: the send button becomes a stop button and Escape stops too. */
  streaming?: boolean;
  onStop?: () => void;
  /** Up in the empty field: edit the last message sent. */
  onEditLast?: () => void;
}

/**
 * Puts the focus in the message field once the page has drawn what it is waiting for (a project
 * just opened): where a new project's first message is typed.
 */
export function focusComposer(): void {
  requestAnimationFrame(() => document.querySelector<HTMLElement>('[data-slot="composer"] textarea')?.focus());
}

/** The text field for the next message and its send button. */
export const COMPOSER_PLACEHOLDER = "Type your response... (Shift+Enter for newline)";

export function Composer({ onSend, disabled, placeholder, streaming = false, onStop = noStop, onEditLast }: ComposerProps) {
  const [text, setText] = useState("");
  const fieldRef = useRef<HTMLTextAreaElement>(null);
  const stopRef = useRef<HTMLButtonElement>(null);
  useEscapeKey(streaming, onStop);
  useKeyboardFocusThroughTurn(streaming, disabled, fieldRef, stopRef);

  const send = () => {
    const trimmed = text.trim();
    if (trimmed === "" || disabled) return;
    onSend(trimmed);
    setText("");
    if (fieldRef.current) fieldRef.current.style.height = "auto";
  };

  // The answer to what is typed here will need the Markdown renderer: its chunk loads while the
  // user writes, not while the answer streams in.
  const loadRenderer = () => void markdownChunk.load().catch(() => {});

  // Grows with its content up to 200 px, then scrolls.
  const onChange = (event: ChangeEvent<HTMLTextAreaElement>) => {
    const field = event.currentTarget;
    setText(field.value);
    field.style.height = "auto";
    const borders = field.offsetHeight - field.clientHeight;
    field.style.height = `${Math.min(field.scrollHeight + borders, MAX_HEIGHT_PX)}px`;
  };

  // Enter sends, also with Ctrl or Cmd (Shift or not); Shift+Enter alone breaks the line.
  // Enter that confirms an input method's composition is left to it.
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "ArrowUp" && text === "" && onEditLast && !event.nativeEvent.isComposing) {
      event.preventDefault();
      onEditLast();
      return;
    }
    if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
    if (event.ctrlKey || event.metaKey || !event.shiftKey) {
      event.preventDefault();
      send();
    }
  };

  return (
    <div data-slot="composer" className="flex items-end gap-2 border-t bg-surface px-4 py-3">
      <textarea
        ref={fieldRef}
        rows={1}
        aria-label="Message"
        value={text}
        disabled={disabled}
        onChange={onChange}
        onKeyDown={onKeyDown}
        onFocus={loadRenderer}
        placeholder={placeholder ?? COMPOSER_PLACEHOLDER}
        className="flex-1 resize-none rounded-lg border bg-background px-3 py-2 font-mono text-sm text-text-primary outline-none placeholder:truncate placeholder:text-text-secondary/50 focus:border-accent disabled:opacity-50"
      />
      {streaming ? (
        <Button ref={stopRef} size="icon" className="size-9" aria-label="Stop" title="Stop" onClick={onStop}>
          <Square className="size-3.5 fill-current" aria-hidden />
        </Button>
      ) : (
        <Button size="icon" className="size-9" aria-label="Send" disabled={disabled || text.trim() === ""} onClick={send}>
          <Send className="size-4" aria-hidden />
        </Button>
      )}
    </div>
  );
}

function noStop() {}

/**
 * The field is disabled while an answer streams, which drops the focus of a user who sent with
 * Enter. Focus that would be lost goes to the stop button while the answer streams and back to
 * the field once it can be typed in again; focus the user moved elsewhere stays there.
 */
function useKeyboardFocusThroughTurn(
  streaming: boolean,
  disabled: boolean,
  field: RefObject<HTMLTextAreaElement | null>,
  stop: RefObject<HTMLButtonElement | null>,
) {
  const hadFocus = useRef(false);
  useEffect(() => {
    const active = document.activeElement;
    // A focused control that is disabled keeps focus until the browser next lays out (the field
    // as the turn starts; the send button, the stop button's element, as it ends).
    const lost = active === null || active === document.body || (active as HTMLButtonElement).disabled === true;
    if (streaming) {
      if (lost && hadFocus.current) stop.current?.focus();
    } else if (!disabled && lost && hadFocus.current) {
      field.current?.focus();
    }
  }, [streaming, disabled, field, stop]);
  // Whether the composer (field or button) held focus last: only then does it take focus back.
  useEffect(() => {
    const onFocusIn = (event: FocusEvent) => {
      const composer = field.current?.closest('[data-slot="composer"]');
      hadFocus.current = composer?.contains(event.target as Node) ?? false;
    };
    document.addEventListener("focusin", onFocusIn);
    return () => document.removeEventListener("focusin", onFocusIn);
  }, [field]);
}
