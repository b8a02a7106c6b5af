import { memo } from "react";
import { cancelEditing } from "../../actions/versions";
import type { HistoryMessage, MessageDetails } from "../../api/records";
import { useVersionsStore } from "../../stores/versionsStore";
import { MessageBubble } from "../MessageBubble";
import { MessageActions } from "./MessageActions";
import { MessageEditor } from "./MessageEditor";
import { useTurnActions } from "./TurnActions";

export interface ConversationRowProps {
  message: HistoryMessage;
  entrance?: boolean;
  details?: MessageDetails;
  /** The answer in progress: drawn by the same row that shows it once finished, without actions. */
  isStreaming?: boolean;
  /** The message is the conversation's last (it may be regenerated). */
  isLast?: boolean;
  /** An answer is streaming into this conversation: the actions wait. */
  streamingHere?: boolean;
}

/** One stored message of the conversation with its actions, or its editor while it is edited. */
export const ConversationRow = memo(function ConversationRow({
  message,
  entrance = true,
  details,
  isStreaming = false,
  isLast = false,
  streamingHere = false,
}: ConversationRowProps) {
  const editing = useVersionsStore((s) => s.editingId === message.id);
  const { resendEdited } = useTurnActions();
  if (editing && !isStreaming)
    return <MessageEditor message={message} onSubmit={(text) => resendEdited(message.id, text)} onCancel={cancelEditing} />;
  return (
    // An answer's row is quiet inside the conversation's log: the announcer reads it block by
    // block while it streams, and its growing text must not be read a piece at a time.
    <div data-slot="message-row" aria-live={message.role === "user" ? undefined : "off"}>
      <MessageBubble message={message} entrance={entrance} details={details} isStreaming={isStreaming} />
      {!isStreaming && <MessageActions message={message} isLast={isLast} streamingHere={streamingHere} />}
    </div>
  );
});
