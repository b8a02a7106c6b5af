import { useEffect, useRef } from "react";
import { wasStopped } from "../../hooks/useChat";
import { watchAnswers } from "../../lib/watchAnswers";
import { chatStore } from "../../stores/chatStore";

/**
 * A polite live region, seen by screen readers only, that reads the streaming answer block by
 * block and then says how the turn ended. The answer's own row stays quiet (see
 * ConversationRow): a piece at a time would be read out word by word.
 */
export function AnswerAnnouncer() {
  const region = useRef<HTMLDivElement>(null);
  useEffect(
    () =>
      watchAnswers(chatStore, wasStopped, {
        turnStarted: () => region.current?.replaceChildren(),
        // Each as an element of its own: an addition to the region is read once, in order.
        // Appended here rather than drawn from a list, so that an answer of many blocks (a
        // burst of pieces) costs one element per block, not the whole list again.
        say: (text) => {
          const line = document.createElement("p");
          line.textContent = text;
          region.current?.append(line);
        },
      }),
    [],
  );
  return <div ref={region} data-slot="answer-announcer" aria-live="polite" aria-relevant="additions" className="sr-only" />;
}
