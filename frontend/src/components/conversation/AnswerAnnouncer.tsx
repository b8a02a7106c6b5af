import { useEffect, useState } from "react";
import { wasStopped } from "../../hooks/useChat";
import { watchAnswers } from "../../lib/watchAnswers";
import { chatStore } from "../../stores/chatStore";

/**
 * A polite live region, seen by screen readers only, that reads the streaming answer block by
 * block and then says how the turn ended. The answer's own row stays quiet (see
 * ConversationRow): a piece at a time would be read out word by word.
 */
export function AnswerAnnouncer() {
  const [said, setSaid] = useState<{ key: number; text: string }[]>([]);
  useEffect(() => {
    let key = 0;
    return watchAnswers(chatStore, wasStopped, {
      turnStarted: () => setSaid([]),
      // Each as an element of its own: an addition to the region is read once, in order.
      say: (text) => setSaid((earlier) => [...earlier, { key: key++, text }]),
    });
  }, []);
  return (
    <div data-slot="answer-announcer" aria-live="polite" aria-relevant="additions" className="sr-only">
      {said.map(({ key, text }) => (
        <p key={key}>{text}</p>
      ))}
    </div>
  );
}
