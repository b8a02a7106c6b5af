// The development host's carrier (calyra-dev): calls are POSTed to /__call; their results and
// the backend's events come back, in order, over one server-sent event stream from /__events.
// The stream's first message names the channel that the calls must quote, so each result comes
// back on the stream of the page that made the call; every later message of the stream is a
// JSON array of results and events, in order. Page and API share one origin, and the
// host's cookie authorises both.
import type { BridgeHost } from "./index";
import { PendingCalls, type EventSink, type PageMessage } from "./protocol";

type StreamMessage = PageMessage[] | { type: "hello"; channel: string };

export function createDevHost(sink: EventSink): BridgeHost {
  const pending = new PendingCalls();
  let channel = "";
  let connected: Promise<string>;
  let settleConnected: { resolve: (c: string) => void; reject: (e: string) => void };
  const expectConnection = () => {
    connected = new Promise((resolve, reject) => (settleConnected = { resolve, reject }));
    connected.catch(() => {}); // a failure is reported to the calls that wait for it
  };
  expectConnection();

  const events = new EventSource("/__events");
  events.onmessage = (e: MessageEvent<string>) => {
    const message = JSON.parse(e.data) as StreamMessage;
    if (Array.isArray(message)) {
      pending.receive(message, sink);
      return;
    }
    if (message.type === "hello") {
      // A new stream after a lost one: results for the old channel will never arrive.
      if (channel) pending.failAll("bridge: the connection to the backend was lost");
      channel = message.channel;
      settleConnected.resolve(channel);
    }
  };
  events.onerror = () => {
    if (events.readyState === EventSource.CLOSED) {
      const error = "bridge: no connection to the backend";
      pending.failAll(error);
      settleConnected.reject(error);
    } else if (channel) {
      expectConnection(); // the browser reconnects; calls wait for the new channel
    }
  };

  return {
    async invoke(name, args) {
      const on = await connected;
      const { id, promise } = pending.open();
      // The result can come over the event stream before the POST is answered, that is before
      // the caller holds the promise: a failure settled then is handled, not reported as an
      // unhandled rejection. The caller still sees it.
      promise.catch(() => {});
      const response = await fetch("/__call", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ channel: on, id, name, args }),
      }).catch((error: unknown) => ({ ok: false, text: async () => String(error) }) as const);
      if (!response.ok) pending.fail(id, `bridge: ${await response.text()}`);
      return promise;
    },
  };
}
