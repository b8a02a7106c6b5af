// A fake backend for page tests, behind the bridge's test host: each operation answers through
// a handler given by the test; every call is recorded in order.
import type { HistoryMessage } from "../api/records";
import { setTestHost } from "../bridge";

type Handler = (...args: any[]) => unknown;

export interface Call {
  name: string;
  args: unknown[];
}

export function fakeBackend(handlers: Record<string, Handler>) {
  const calls: Call[] = [];
  /** Answers the emulated SendTurnStream stored, in order. */
  const answers: HistoryMessage[] = [];
  let turnText: string | null = null;
  // A test that gives only how the answer streams (its SendMessageStream handler) gets the
  // backend's turn around it: the pieces it emits are the answer, stored as the backend
  // stores it ("[empty response]" for none; a failure keeps the text that came).
  const stream = handlers.SendMessageStream;
  if (stream && !handlers.SendTurnStream) {
    handlers.SendTurnStream = async (projectId: string, answerId: string, provider: string, model: string, messages: unknown) => {
      turnText = "";
      const keep = (content: string) => {
        if (!projectId) return;
        const record = { id: answerId, project_id: projectId, phase: "", role: "assistant" as const, content, created_at: "" };
        answers.push(record);
        // A store that fails only loses the record, as the backend's failing write would.
        Promise.resolve()
          .then(() => handlers.AddMessage?.(record))
          .catch(() => {});
      };
      let failure: { error: unknown } | null = null;
      try {
        await stream(provider, model, messages);
      } catch (error) {
        failure = { error };
      }
      const text = turnText ?? "";
      turnText = null;
      if (failure) {
        if (text) keep(text);
        throw failure.error;
      }
      keep(text || "[empty response]");
      return null;
    };
  }
  handlers.CancelTurn ??= () => null;
  handlers.GetMessageDetails ??= () => null;
  // A message stored after another is stored as AddMessage stores it; versions and project
  // settings start empty.
  // Such a store is also recorded as an AddMessage call, as tests of what is stored read it.
  const storesAsAddMessage = Boolean(handlers.AddMessage && !handlers.AddMessageAfter);
  if (storesAsAddMessage) handlers.AddMessageAfter = (message: HistoryMessage) => handlers.AddMessage(message);
  handlers.PlaceAnswer ??= () => null;
  handlers.GetVersions ??= () => null;
  handlers.GetProjectSettings ??= (projectId: string) => ({ project_id: projectId, instructions: "", pinned_paths: null });
  const hostEmit = setTestHost({
    invoke: async (name, args) => {
      calls.push({ name, args });
      if (name === "AddMessageAfter" && storesAsAddMessage) calls.push({ name: "AddMessage", args: [args[0]] });
      const handler = handlers[name];
      if (!handler) throw `fake backend: no handler for ${name}`;
      return handler(...args);
    },
  });
  const emit: typeof hostEmit = (name, ...args) => {
    if (name === "stream-chunk" && turnText !== null) turnText += String(args[0]);
    return hostEmit(name, ...args);
  };
  return {
    calls,
    answers,
    /** Emits a backend event to the page. */
    emit,
    /** The argument lists of every call of `name`, in order. */
    argsOf: (name: string) => calls.filter((c) => c.name === name).map((c) => c.args),
    handlers,
  };
}

/** A promise that the test settles by hand, to answer calls in a chosen order. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets pending promise callbacks run. */
export const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
