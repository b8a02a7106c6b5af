import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import type { HistoryMessage } from "../../api/records";
import { Button } from "../ui/Button";

export interface MessageEditorProps {
  message: HistoryMessage;
  onSubmit: (text: string) => void;
  onCancel: () => void;
}

/** A user message made editable in place: Enter resends it, Shift+Enter breaks the line, Escape cancels. */
export function MessageEditor({ message, onSubmit, onCancel }: MessageEditorProps) {
  const [text, setText] = useState(message.content);
  const field = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    const el = field.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, []);

  const submit = () => {
    const trimmed = text.trim();
    if (trimmed !== "") onSubmit(trimmed);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.nativeEvent.isComposing) return;
    if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      submit();
    } else if (event.key === "Escape") {
      // Handled here, so that Escape does not also reach the page's other listeners.
      event.preventDefault();
      onCancel();
    }
  };

  return (
    <div data-slot="message-editor" className="flex w-full justify-end px-4 py-3">
      <div className="flex w-[75%] flex-col gap-2">
        <textarea
          ref={field}
          aria-label="Edit message"
          value={text}
          rows={Math.min(10, Math.max(2, text.split("\n").length))}
          onChange={(event) => setText(event.currentTarget.value)}
          onKeyDown={onKeyDown}
          className="w-full resize-y rounded-lg border border-accent bg-background px-3 py-2 font-mono text-sm text-text-primary outline-none"
        />
        <div className="flex justify-end gap-2">
          <Button variant="outline" size="sm" onClick={onCancel}>
            Cancel
          </Button>
          <Button size="sm" disabled={text.trim() === ""} onClick={submit}>
            Send
          </Button>
        </div>
      </div>
    </div>
  );
}
