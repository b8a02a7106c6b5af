import { CircleAlert, X } from "lucide-react";
import { useEffect, useRef } from "react";
import { providerName } from "../lib/providers";
import { describeTurnError } from "../lib/turnErrors";
import { useCustomProviders } from "../stores/customProvidersStore";
import { Button } from "./ui/Button";

export interface TurnErrorNoticeProps {
  text: string;
  /** The provider the failed turn went to. */
  provider?: string;
  /** Opens the settings on the given provider. */
  onOpenSettings: (provider?: string) => void;
  onRetry: () => void;
  onDismiss: () => void;
}

/**
 * Why a turn failed, under its user message: a sentence first, the backend's text in a
 * disclosure. Offers to update the key when it is missing or refused, and to send the turn again.
 */
export function TurnErrorNotice({ text, provider, onOpenSettings, onRetry, onDismiss }: TurnErrorNoticeProps) {
  const added = useCustomProviders((state) => state.providers);
  const nameOf = (id: string) => added.find((entry) => entry.id === id)?.label || providerName(id);
  const { summary, keyProblem, provider: about } = describeTurnError(text, provider, nameOf);
  const notice = useRef<HTMLDivElement>(null);
  // A new notice is brought into view, however far up the reader is.
  // (A block body: scrollIntoView may answer a promise, which an effect must not return.)
  useEffect(() => {
    notice.current?.scrollIntoView?.({ block: "nearest" });
  }, [text]);
  return (
    <div
      ref={notice}
      role="alert"
      data-slot="turn-error"
      className="mx-4 mb-2 ml-auto flex max-w-[75%] items-start gap-2 rounded-lg border border-error/40 bg-error/10 px-3 py-2 text-sm text-text-primary"
    >
      <CircleAlert className="mt-0.5 size-4 shrink-0 text-error" aria-hidden />
      <div className="flex min-w-0 flex-1 flex-col gap-2">
        <p data-slot="turn-error-summary" className="break-words">
          {summary}
        </p>
        <details className="text-xs text-text-secondary">
          <summary className="cursor-pointer select-none">Details</summary>
          <p data-slot="turn-error-text" className="mt-1 font-mono break-words whitespace-pre-wrap">
            {text}
          </p>
        </details>
        <div className="flex gap-2">
          {keyProblem && (
            <Button variant="outline" size="sm" onClick={() => onOpenSettings(about)}>
              Update key
            </Button>
          )}
          <Button variant="outline" size="sm" onClick={onRetry}>
            Retry
          </Button>
        </div>
      </div>
      <Button variant="ghost" size="icon-sm" aria-label="Dismiss" onClick={onDismiss}>
        <X className="size-3.5" aria-hidden />
      </Button>
    </div>
  );
}
