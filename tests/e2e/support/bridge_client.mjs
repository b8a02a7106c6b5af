// A page-less client of calyra-dev's bridge, speaking what the page speaks: one event stream
// (GET /__events) whose first message names the channel, calls POSTed to /__call quoting it,
// and their results coming back on the stream, in arrays of one or more messages. For tests that need to send or receive more
// than a browser page comfortably holds.
//
//   const bridge = await openBridge(app, { onEvent: (name, items) => ... });
//   await bridge.call("ListProjects");     // resolves with the result, rejects with the text
//   bridge.close();
import { request } from "node:http";

// A POST on a connection of its own: a kept-alive one may be closed by the host just as a
// call goes out on it, and a POST is not sent again.
function post(url, headers, body) {
  return new Promise((resolve, reject) => {
    const req = request(url, { method: "POST", agent: false, headers: { ...headers, "Content-Type": "application/json" } }, (res) => {
      let text = "";
      res.setEncoding("utf8").on("data", (d) => (text += d));
      res.on("end", () => resolve({ status: res.statusCode, text }));
    });
    req.on("error", reject);
    req.end(body);
  });
}

/** Opens a channel on `app` (from startDevHost); resolves once the stream has said hello. */
export async function openBridge(app, { onEvent = () => {} } = {}) {
  const headers = { "X-Calyra-Token": app.token };
  const abort = new AbortController();
  const response = await fetch(`${app.origin}/__events`, { headers, signal: abort.signal });
  if (!response.ok) throw new Error(`calyra-dev /__events: HTTP ${response.status}`);

  const pending = new Map();
  let nextId = 0;
  let hello;
  const channel = new Promise((resolve) => (hello = resolve));
  const handleOne = (message) => {
    if (message.type === "event") return onEvent(message.name, message.args);
    const call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    if (message.ok) call.resolve(message.value);
    else call.reject(new Error(message.error));
  };
  // After the hello, each message of the stream is an array of results and events in order.
  const handle = (data) => {
    const message = JSON.parse(data);
    if (Array.isArray(message)) return message.forEach(handleOne);
    if (message.type === "hello") return hello(message.channel);
  };

  // A reader that stops reading for a while, as a busy page does (see pauseReading).
  let resumed = Promise.resolve();
  // Server-sent events: messages end at a blank line; only "data: " lines matter here.
  const reading = (async () => {
    const decoder = new TextDecoder();
    // Pieces of the message in progress; a long message is joined once, when it ends.
    let parts = [];
    try {
      for await (const bytes of response.body) {
        await resumed;
        let text = decoder.decode(bytes, { stream: true });
        // A blank line may straddle two reads.
        if (parts.length && parts.at(-1).endsWith("\n") && text.startsWith("\n")) {
          parts[parts.length - 1] = parts.at(-1).slice(0, -1);
          text = "\n" + text;
        }
        let end;
        while ((end = text.indexOf("\n\n")) !== -1) {
          parts.push(text.slice(0, end));
          const block = parts.join("");
          parts = [];
          text = text.slice(end + 2);
          const data = block
            .split("\n")
            .filter((line) => line.startsWith("data: "))
            .map((line) => line.slice(6))
            .join("\n");
          if (data) handle(data);
        }
        if (text) parts.push(text);
      }
    } catch {
      // Closed by us, or the host went away: either way the calls still waiting fail below.
    } finally {
      for (const call of pending.values()) call.reject(new Error("bridge client: the event stream ended"));
      pending.clear();
    }
  })();
  const on = await channel;

  return {
    channel: on,
    /** Calls operation `name`; resolves with its result, rejects with its error text. */
    call: async (name, ...args) => {
      const id = ++nextId;
      const settled = new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
      const posted = await post(`${app.origin}/__call`, headers, JSON.stringify({ channel: on, id, name, args }));
      if (posted.status !== 204) {
        pending.delete(id);
        throw new Error(`bridge: HTTP ${posted.status}: ${posted.text.trim()}`);
      }
      return settled;
    },
    /** Reads nothing more from the stream for `ms` (from the next read on); resolves after. */
    pauseReading: (ms) => (resumed = new Promise((resolve) => setTimeout(resolve, ms))),
    close: async () => {
      abort.abort();
      await reading.catch(() => {});
    },
  };
}
