import { CircleAlert, X } from "lucide-react";
import { Button } from "./ui/Button";

const NO_KEY_PREFIX = "no API key for";

export interface TurnErrorNoticeProps {
  text: string;
  onOpenSettings: () => void;
  onDismiss: () => void;
}

/** Why a turn failed, under its user message; offers the settings when no key is stored. */
export function TurnErrorNotice({ text, onOpenSettings, onDismiss }: TurnErrorNoticeProps) {
  return (
    <div
      role="alert"
      data-slot="turn-error"
      className="mx-4 mb-2 ml-auto flex max-w-[75%] items-start gap-2 rounded-lg border border-error/40 bg-error/10 px-3 py-2 font-mono text-xs text-text-primary"
    >
      <CircleAlert className="mt-0.5 size-4 shrink-0 text-error" aria-hidden />
      <p className="min-w-0 flex-1 break-words">{text}</p>
      {text.startsWith(NO_KEY_PREFIX) && (
        <Button variant="outline" size="sm" onClick={onOpenSettings}>
          Open Settings
        </Button>
      )}
      <Button variant="ghost" size="icon-sm" aria-label="Dismiss" onClick={onDismiss}>
        <X className="size-3.5" aria-hidden />
      </Button>
    </div>
  );
}
