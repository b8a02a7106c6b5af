// A fake backend for page tests, behind the bridge's test host: each operation answers through
// a handler given by the test; every call is recorded in order.
import { setTestHost } from "../bridge";

type Handler = (...args: any[]) => unknown;

export interface Call {
  name: string;
  args: unknown[];
}

export function fakeBackend(handlers: Record<string, Handler>) {
  const calls: Call[] = [];
  const emit = setTestHost({
    invoke: async (name, args) => {
      calls.push({ name, args });
      const handler = handlers[name];
      if (!handler) throw `fake backend: no handler for ${name}`;
      return handler(...args);
    },
  });
  return {
    calls,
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
