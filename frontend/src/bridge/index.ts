// The page side of the bridge to the backend. The call and event layers of the page sit on top
// of these functions and do not know which host carries them (the desktop window's message
// handler, or the development host over HTTP). The host is detected when this module loads.
import { createDevHost } from "./devhost";
import { createWebKitHost, findScriptMessageHandler } from "./webkit";

export type Listener = (...args: any[]) => void;

/** A carrier of calls: resolves with the operation's result, rejects with its error text. */
export interface BridgeHost {
  invoke(name: string, args: unknown[]): Promise<unknown>;
}

const listeners = new Map<string, Set<Listener>>();
let host: BridgeHost | null = null;

// Calls every listener of `name`; answers how many there were.
function deliver(name: string, args: unknown[]): number {
  const current = [...(listeners.get(name) ?? [])];
  for (const listener of current) listener(...args);
  return current.length;
}

/** Hands an event from the backend to every listener registered for its name. */
export function dispatchEvent(name: string, args: unknown[]): void {
  deliver(name, args);
}

/** Calls a bound operation of the backend by name. */
export function call<T = unknown>(name: string, ...args: unknown[]): Promise<T> {
  if (!host) return Promise.reject("bridge: no backend host");
  return host.invoke(name, args) as Promise<T>;
}

/** Registers a listener for every emission of the named event; returns its remover. */
export function on(name: string, listener: Listener): () => void {
  let set = listeners.get(name);
  if (!set) listeners.set(name, (set = new Set()));
  // A wrapper so that the same function registered twice is two registrations.
  const entry: Listener = (...args) => listener(...args);
  set.add(entry);
  return () => {
    listeners.get(name)?.delete(entry);
  };
}

/** Removes every listener registered for the named event. */
export function offAll(name: string): void {
  listeners.delete(name);
}

/**
 * Replaces the host, for tests of the page without a backend. Returns a function that emits an
 * event as the backend would.
 */
export function setTestHost(testHost: BridgeHost): (name: string, ...args: unknown[]) => void {
  host = testHost;
  return (name, ...args) => dispatchEvent(name, args);
}

/** Installs the real host; called once by the host detection at start. */
export function installHost(realHost: BridgeHost): void {
  host = realHost;
}

/** The host this page runs under: the desktop window, calyra-dev, or none (tests, tools). */
function detectHost(): BridgeHost | null {
  if (typeof window === "undefined") return null;
  const handler = findScriptMessageHandler();
  if (handler) return createWebKitHost(handler, deliver);
  const served = window.location.protocol === "http:" || window.location.protocol === "https:";
  if (served && typeof EventSource !== "undefined") return createDevHost(deliver);
  return null;
}

declare global {
  interface Window {
    /** The bridge for scripts and tests: every operation and event, as the page reaches them. */
    calyra?: {
      call: (name: string, ...args: unknown[]) => Promise<unknown>;
      on: (name: string, callback: Listener) => () => void;
    };
  }
}

const detected = detectHost();
if (detected) installHost(detected);
if (typeof window !== "undefined") window.calyra = { call, on };
