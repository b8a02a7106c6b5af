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
//     "burst-end bare=… turn=… end=… drawn=… max=…" (ms: the bare call, the turn until the
//     composer is enabled again, until the answer's end was on screen finished, until the
//     answer stopped growing, the longest frame meanwhile; whether the answer's end was in view
//     at last: if not, its end mark is the last growth).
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
  // How much of an answer's end is compared, and whether its bottom is inside the conversation's view.
  const END_CHARS = 400;
  // Read where the page's own size observers have placed the view (after it followed the end),
  // as it is painted: in an observer of the conversation and the row made after the page's (the
  // view moves only as they change size here; a reading at a scroll event can come before the
  // page has followed rows grown since). Gives whether the row's bottom was in view at the last
  // such reading.
  const watchView = () => {
    const area = document.querySelector('[data-slot="conversation"]');
    let row = null;
    let shown = false;
    const read = () => {
      if (!row) return;
      const { top, bottom } = area.getBoundingClientRect();
      const end = row.getBoundingClientRect().bottom;
      shown = end > top && end <= bottom + 1;
    };
    const observer = new ResizeObserver(read);
    observer.observe(area);
    return (current) => {
      if (current !== row) {
        row = current;
        observer.observe(row);
        read();
      }
      return shown;
    };
  };
  // The answer's own text (not the details line that comes under it later).
  const answerEnd = (row) => (row.querySelector('[data-slot="markdown"]')?.textContent ?? "").slice(-END_CHARS);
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
  // Two marks of the answer drawn: its end (the frame from which the end of the text, as it is
  // finally drawn, is on screen and stays so, below the finished turn: what the reader, whom
  // the view follows to the end, sees finished) and whole (its last growth anywhere).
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
    const seen = [];
    const view = watchView();
    const sent = performance.now();
    document.querySelector('button[aria-label="Send"]').click();
    const watch = (now) => {
      longest = Math.max(longest, now - last);
      last = now;
      if (turn === null && !composer().disabled) turn = now - sent;
      const row = answer() === before ? null : answer();
      const text = row ? row.textContent : "";
      if (text.length !== length) [length, grewAt] = [text.length, now];
      if (row && turn !== null) seen.push({ at: now, end: answerEnd(row), inView: view(row) });
      if (turn !== null && length > 0 && now - grewAt > 500) {
        const end = seen.at(-1).end;
        let from = seen.length;
        while (from > 0 && seen[from - 1].end === end && seen[from - 1].inView) from--;
        const endAt = from < seen.length ? seen[from].at : grewAt;

        post(
          `burst-end bare=${bare.toFixed(1)} turn=${turn.toFixed(1)} end=${(endAt - sent).toFixed(1)} ` +
            `drawn=${(grewAt - sent).toFixed(1)} max=${longest.toFixed(1)} inview=${seen.at(-1).inView ? 1 : 0}`,
        );
      } else requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
  }

  const pre = document.getElementById("floor");
  if (pre) floor(pre);
  else if (document.getElementById("root")) application();
})();
