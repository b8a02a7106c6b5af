import { Scissors } from "lucide-react";
import type { HistoryMessage, MessageDetails } from "../api/records";
import { isTokenLimit } from "../lib/answerFacts";
import { Button } from "./ui/Button";

export interface TokenLimitNoticeProps {
  /** The conversation's last message. */
  last: HistoryMessage | undefined;
  details: Record<string, MessageDetails>;
  /** Sends "Continue" as the next user message. */
  onContinue: () => void;
}

/** Under the last answer when the service cut it at the token limit: says so, and offers to go on. */
export function TokenLimitNotice({ last, details, onContinue }: TokenLimitNoticeProps) {
  if (!last || last.role !== "assistant" || !isTokenLimit(details[last.id]?.finish_reason)) return null;
  return (
    <div
      role="status"
      data-slot="token-limit"
      className="mx-4 mb-3 ml-15 flex items-center gap-3 rounded-lg border border-accent/30 bg-accent/5 px-3 py-2 text-sm text-text-primary"
    >
      <Scissors className="size-4 shrink-0 text-accent" aria-hidden />
      <p className="flex-1">Stopped at the token limit</p>
      <Button variant="outline" size="sm" onClick={onContinue}>
        Continue
      </Button>
    </div>
  );
}
