// Driver of the long-conversation benchmark, run inside the application's window by the
// drawn-mark library (CALYRA_BENCH_SCRIPT). It opens the first project (a long stored
// conversation), then scrolls it from its end to its start, and reports through the library's
// message handler:
//   "long-opened ms=…"            click (2 s after the project list is drawn) to the newest
//                                 message drawn (two frames after it shows)
//   "long-settled"                3 s later: the window's memory is read now
//   "long-scroll-start"           scrolling begins (CPU counting starts)
//   "long-scroll-end frames=N p50=… p95=… max=… over50=N longest=… reached=0|1 waits=N seconds=…"
//                                 (waits: frames that found the view at the top, older rows to come)
// Scrolling moves the view up by STEP px every frame until the first message is drawn at the
// top, or CAP_MS have passed. "longest" is the longest main-thread task where the engine
// reports them ('longtask'), otherwise the longest frame.
// A copy with STOP_AT set to a message's text stops scrolling once that message is in view and
// posts "long-stopped" (for a screenshot) instead of reporting.
(() => {
  const STEP = 800;
  const CAP_MS = 60000;
  const floorPage = document.getElementById("long-floor");
  if (!floorPage && !document.getElementById("root")) return;
  const post = (message) => window.webkit.messageHandlers.calyraBench.postMessage(message);
  const until = (test, then, every = 20) => {
    const step = () => (test() ? then() : setTimeout(step, every));
    step();
  };
  const frames2 = (f) => requestAnimationFrame(() => requestAnimationFrame(f));
  const projectButton = () =>
    [...document.querySelectorAll('nav[aria-label="Projects"] button')].find((b) => b.textContent.trim() !== "");
  const rows = () => document.querySelectorAll('[data-slot="message-bubble"]');
  const area = () => document.querySelector('[data-slot="conversation"]');
  const STOP_AT = "";

  const tasks = [];
  const longtask = (PerformanceObserver.supportedEntryTypes || []).includes("longtask");
  if (longtask) new PerformanceObserver((list) => tasks.push(...list.getEntries().map((e) => e.duration))).observe({ type: "longtask" });

  if (floorPage) {
    // The floor: the same messages as plain static markup in a bare page, scrolled the same way.
    document.scrollingElement.scrollTop = document.scrollingElement.scrollHeight;
    post("long-opened ms=0");
    setTimeout(() => {
      post("long-settled");
      setTimeout(() => scroll(document.scrollingElement, () => document.querySelector(".m")), 1500);
    }, 3000);
    return;
  }
  // The click waits for the start-up's own work (the views' chunks) to end, as a reader would.
  until(projectButton, () => setTimeout(open, 2000));

  function open() {
    const started = performance.now();
    projectButton().click();
    until(
      () => rows().length > 0 && rows()[rows().length - 1].textContent.includes("ends here."),
      () =>
        frames2(() => {
          post(`long-opened ms=${(performance.now() - started).toFixed(1)}`);
          setTimeout(() => {
            post("long-settled");
            setTimeout(() => scroll(area(), () => rows()[0]), 1500);
          }, 3000);
        }),
      0,
    );
  }

  function scroll(view, firstRow) {
    const total = view.scrollHeight;
    const frames = [];
    let waits = 0;
    tasks.length = 0;
    post("long-scroll-start");
    const t0 = performance.now();
    let last = t0;
    const reached = () => {
      const first = firstRow();
      return view.scrollTop === 0 && first && first.textContent.includes("Question 0:");
    };
    const tick = (now) => {
      frames.push(now - last);
      last = now;
      if (STOP_AT && [...rows()].some((r) => r.textContent.includes(STOP_AT) && r.getBoundingClientRect().top > 100))
        return post("long-stopped");
      const done = reached();
      if (done || now - t0 > CAP_MS) return finish(done, now);
      // At the top with older rows still to come: the reader waits for them.
      if (view.scrollTop === 0) waits++;
      view.scrollTop -= STEP;
      requestAnimationFrame(tick);
    };
    const finish = (done, now) => {
      const sorted = frames.slice(1).sort((a, b) => a - b);
      const at = (p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] ?? 0;
      const max = sorted.at(-1) ?? 0;
      const longest = longtask ? Math.max(0, ...tasks) : max;
      post(
        `long-scroll-end frames=${sorted.length} p50=${at(50).toFixed(1)} p95=${at(95).toFixed(1)} ` +
          `max=${max.toFixed(1)} over50=${sorted.filter((f) => f > 50).length} longest=${longest.toFixed(1)} ` +
          `reached=${done ? 1 : 0} waits=${waits} seconds=${((now - t0) / 1000).toFixed(1)} height=${total}`,
      );
    };
    requestAnimationFrame((now) => {
      last = now;
      requestAnimationFrame(tick);
    });
  }
})();
