// Driver of the desktop stream benchmark, run inside a WebKitGTK window by the drawn-mark
// library (CALYRA_BENCH_SCRIPT). It measures the frames while one answer streams, and reports
// through the library's message handler:
//   "stream-start"                          the first piece is on screen (CPU counting starts)
//   "stream-end frames=N p50=… p95=… max=… over50=N pieces=N"   the answer has ended
//
// Two kinds of page:
//   - the floor (a page with <pre id="floor">): it appends the pieces of <script id="pieces">
//     to the <pre> at the rate it names, scrolled to the end, painting either at every piece or
//     at data-hz times a second;
//   - the application's page from calyra-dev: it opens the first project (a long stored
//     conversation), waits for it to settle, sends a message and follows the streamed answer.
//     With "#burst" after its address, the answer comes as one burst instead, timed against the
//     same call with nothing drawn:
//     "burst-end bare=… turn=… drawn=… max=…" (ms: the bare call, the turn until the composer
//     is enabled again, until the answer stopped growing, the longest frame meanwhile).
(() => {
  const post = (message) => window.webkit.messageHandlers.calyraBench.postMessage(message);
  const frames = [];
  let running = false;
  let last = 0;
  const tick = (now) => {
    if (!running) return;
    frames.push(now - last);
    last = now;
    requestAnimationFrame(tick);
  };
  const start = () => {
    running = true;
    last = performance.now();
    requestAnimationFrame(tick);
    post("stream-start");
  };
  const stop = (pieces) => {
    running = false;
    const sorted = [...frames].sort((a, b) => a - b);
    const at = (p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] ?? 0;
    post(
      `stream-end frames=${sorted.length} p50=${at(50).toFixed(1)} p95=${at(95).toFixed(1)} ` +
        `max=${(sorted.at(-1) ?? 0).toFixed(1)} over50=${sorted.filter((f) => f > 50).length} pieces=${pieces}`,
    );
  };
  const until = (test, then, every = 50) => {
    const step = () => (test() ? then() : setTimeout(step, every));
    step();
  };

  function floor(pre) {
    const pieces = JSON.parse(document.getElementById("pieces").textContent);
    const rate = Number(pre.dataset.rate);
    const hz = Number(pre.dataset.hz);
    const scroller = document.scrollingElement;
    let sent = 0;
    let held = "";
    const started = performance.now();
    start();
    const due = () => Math.min(pieces.length, Math.floor(((performance.now() - started) / 1000) * rate) + 1);
    const flush = () => {
      if (held === "") return;
      pre.append(held);
      held = "";
      scroller.scrollTop = scroller.scrollHeight;
    };
    const feed = () => {
      while (sent < due()) held += pieces[sent++];
      if (!hz) flush();
      if (sent < pieces.length) setTimeout(feed, 1000 / rate);
      else {
        flush();
        setTimeout(() => stop(sent), 100);
      }
    };
    if (hz) {
      const timer = setInterval(() => {
        flush();
        if (sent >= pieces.length) clearInterval(timer);
      }, 1000 / hz);
    }
    feed();
  }

  function application() {
    const projectButton = () =>
      [...document.querySelectorAll('nav[aria-label="Projects"] button')].find((b) => b.textContent.trim() !== "");
    const rows = () => document.querySelectorAll('[data-slot="message-bubble"]');
    const composer = () => document.querySelector('textarea[aria-label="Message"]');
    until(projectButton, () => {
      post("step open-project");
      projectButton().click();
      until(
        () => rows().length > 0 && rows()[rows().length - 1].textContent.includes("ends here."),
        () =>
          setTimeout(() => {
            post("step type");
            const field = composer();
            const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
            setValue.call(field, "Write the whole plan");
            field.dispatchEvent(new Event("input", { bubbles: true }));
            if (location.hash === "#burst") return burst();
            until(
              () => document.querySelector('button[aria-label="Send"]:not([disabled])'),
              () => {
                post("step send");
                let pieces = 0;
                const off = window.calyra.on("stream-chunk", () => pieces++);
                document.querySelector('button[aria-label="Send"]').click();
                until(
                  () => document.querySelector("[data-streaming]"),
                  () => {
                    start();
                    until(
                      () => !composer().disabled && !document.querySelector("[data-streaming]"),
                      () => {
                        off();
                        stop(pieces);
                      },
                      20,
                    );
                  },
                  5,
                );
              },
            );
          }, 2000),
      );
    });
  }

  // The bare call first (no turn runs, so nothing is drawn), then the same pieces as a turn.
  async function burst() {
    const composer = () => document.querySelector('textarea[aria-label="Message"]');
    const started = performance.now();
    await window.calyra.call("SendMessageStream", "opencode-go", "fake-model-a", [{ role: "user", content: "bare" }]);
    const bare = performance.now() - started;
    await new Promise((resolve) => until(() => document.querySelector('button[aria-label="Send"]:not([disabled])'), resolve));
    const answer = () => [...document.querySelectorAll('[data-slot="message-bubble"][data-role="assistant"]')].at(-1);
    const before = answer();
    let longest = 0;
    let last = performance.now();
    let length = -1;
    let grewAt = 0;
    let turn = null;
    const sent = performance.now();
    document.querySelector('button[aria-label="Send"]').click();
    const watch = (now) => {
      longest = Math.max(longest, now - last);
      last = now;
      if (turn === null && !composer().disabled) turn = now - sent;
      const current = answer() === before ? 0 : answer().textContent.length;
      if (current !== length) [length, grewAt] = [current, now];
      if (turn !== null && length > 0 && now - grewAt > 500)
        post(`burst-end bare=${bare.toFixed(1)} turn=${turn.toFixed(1)} drawn=${(grewAt - sent).toFixed(1)} max=${longest.toFixed(1)}`);
      else requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
  }

  const pre = document.getElementById("floor");
  if (pre) floor(pre);
  else if (document.getElementById("root")) application();
})();
