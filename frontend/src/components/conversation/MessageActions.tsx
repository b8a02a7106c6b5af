import { Pencil, RefreshCw } from "lucide-react";
import { startEditing } from "../../actions/versions";
import type { HistoryMessage } from "../../api/records";
import { cn } from "../../lib/cn";
import { useVersionsStore } from "../../stores/versionsStore";
import { useTurnActions } from "./TurnActions";
import { VersionSwitcher } from "./VersionSwitcher";

export interface MessageActionsProps {
  message: HistoryMessage;
  /** The message is the conversation's last. */
  isLast: boolean;
  /** An answer is streaming into this conversation. */
  streamingHere: boolean;
}

const actionButton =
  "flex h-6 items-center gap-1 rounded px-1.5 font-mono text-[11px] text-text-secondary hover:bg-surface-hover hover:text-text-primary disabled:opacity-30";

/**
 * The line under a message: its versions switcher, Edit on a user message (a running answer is
 * stopped first), Regenerate on the last answer.
 */
export function MessageActions({ message, isLast, streamingHere }: MessageActionsProps) {
  const versions = useVersionsStore((s) => s.versions[message.id]);
  const { regenerate } = useTurnActions();
  const fromUser = message.role === "user";
  const canRegenerate = !fromUser && isLast && !streamingHere;
  if (!versions && !fromUser && !canRegenerate) return null;
  return (
    <div
      data-slot="message-actions"
      className={cn("flex items-center gap-1 px-4 pb-1", fromUser ? "justify-end pr-15" : "pl-15")}
    >
      {versions && <VersionSwitcher messageId={message.id} versions={versions} disabled={streamingHere} />}
      {fromUser && (
        <button type="button" className={actionButton} aria-label="Edit message" onClick={() => void startEditing(message.id)}>
          <Pencil className="size-3" aria-hidden />
          Edit
        </button>
      )}
      {canRegenerate && (
        <button type="button" className={actionButton} aria-label="Regenerate" onClick={regenerate}>
          <RefreshCw className="size-3" aria-hidden />
          Regenerate
        </button>
      )}
    </div>
  );
}
