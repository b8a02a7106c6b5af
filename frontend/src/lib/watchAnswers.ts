import type { StoreApi } from "zustand";
import type { ChatState } from "../stores/chatStore";
import { ANSWER_COMPLETE, ANSWER_STOPPED, answerFailed, createAnswerReader } from "./answerAnnouncements";

export interface AnswerListener {
  /** A turn began: what was said of the last one may go. */
  turnStarted: () => void;
  /** One thing to say: a finished block of the answer, or how the turn ended. */
  say: (text: string) => void;
}

/**
 * Follows every turn of `store` and tells `listener` its answer block by block, then how the
 * turn ended: "Stopped" when `wasStopped` says so of the turn's answer, "Failed: …" with the
 * turn's error, "Answer complete" otherwise. Every piece is seen, not one per frame, so no block
 * boundary is missed. Returns the function that stops following.
 */
export function watchAnswers(
  store: StoreApi<ChatState>,
  wasStopped: (answerId: string) => boolean,
  listener: AnswerListener,
): () => void {
  let turn: { answerId: string | null; reader: ReturnType<typeof createAnswerReader> } | null = null;
  let ending = false;

  const unsubscribe = store.subscribe((state, previous) => {
    if (state.isStreaming && (!previous.isStreaming || state.answerId !== previous.answerId)) {
      turn = { answerId: state.answerId, reader: createAnswerReader() };
      listener.turnStarted();
    }
    if (!turn) return;
    if (state.isStreaming) {
      if (state.streamingAnswer !== previous.streamingAnswer) turn.reader.grow(state.streamingAnswer).forEach(listener.say);
      return;
    }
    const ended = turn;
    turn = null;
    ended.reader.end(state.streamingAnswer).forEach(listener.say);
    // A turn that fails after some text ends first and has its error set just after, in the
    // same task: how it ended is known once that task is done.
    ending = true;
    queueMicrotask(() => {
      if (!ending) return;
      ending = false;
      const { turnError } = store.getState();
      if (ended.answerId !== null && wasStopped(ended.answerId)) listener.say(ANSWER_STOPPED);
      else if (turnError) listener.say(answerFailed(turnError.text));
      else listener.say(ANSWER_COMPLETE);
    });
  });
  return () => {
    ending = false;
    unsubscribe();
  };
}
