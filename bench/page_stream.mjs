// Page benchmark in Chromium against calyra-dev and the fake provider (not a test: it reports
// figures and asserts nothing).
//
//   1. A 100 KB Markdown answer streamed as 20,000 pieces: the longest main-thread task while
//      it streams (PerformanceObserver "longtask"), frame intervals, and the whole turn's time
//      against the bare stream (the same SendMessageStream call with nothing drawn).
//   2. 20,000 reasoning pieces followed by the same 20,000 answer pieces: the cost per piece
//      drawn against the answer alone, and the time from the first answer piece to its paint.
//   3. A project of 2,000 stored messages with code blocks: time from the click that opens it
//      to the conversation drawn, and frame intervals while scrolling up through it.
//
// Goals: no main-thread task over 50 ms while streaming; the 2,000-message project drawn within
// 300 ms. Run inside a test session with the two executables named:
//   tests/support/session.sh env CALYRA_DEV=build/dev/calyra-dev \
//     CALYRA_FAKE_PROVIDER=build/dev/calyra-fake-provider node bench/page_stream.mjs
import { randomUUID } from "node:crypto";
import { launchCalyra } from "../tests/e2e/support/harness.mjs";

const PIECES = 20_000;
const ANSWER_BYTES = 100_000;
const STORED_MESSAGES = 2_000;

const call = (page, name, ...args) => page.evaluate(({ name, args }) => window.calyra.call(name, ...args), { name, args });
const ms = (value) => `${value.toFixed(1)} ms`;

function percentile(values, p) {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

/** Markdown as a model writes it: headings, paragraphs, lists, inline code and code blocks. */
function markdownAnswer(bytes) {
  const sections = [];
  for (let i = 0; sections.join("").length < bytes; i++) {
    sections.push(
      `## Step ${i + 1}: module ${i}\n\n` +
        `The **module ${i}** reads its settings with \`load_config()\` and keeps *one* connection open. ` +
        `It answers each request in order and reports failures to the caller, see [the notes](https://example.com/${i}).\n\n` +
        `- parse the arguments of step ${i}\n- validate the input\n- write the result to \`out/${i}.json\`\n\n` +
        "```ts\n" +
        `export async function step${i}(input: string): Promise<number> {\n` +
        `  const parts = input.split(",").map((part) => part.trim());\n` +
        `  if (parts.length === 0) throw new Error("empty input for step ${i}");\n` +
        `  return parts.reduce((sum, part) => sum + Number(part), ${i});\n}\n` +
        "```\n\n",
    );
  }
  return sections.join("").slice(0, bytes);
}

/** Splits `text` into `count` pieces of nearly equal length. */
function piecesOf(text, count) {
  const pieces = [];
  for (let i = 0; i < count; i++) pieces.push(text.slice(Math.floor((i * text.length) / count), Math.floor(((i + 1) * text.length) / count)));
  return pieces;
}

// Runs in the page: watches long tasks, long animation frames (with what ran in them) and frame
// intervals until `stop()`. A frame's drawing is its animation-frame callbacks (where React
// draws) plus its style and layout; the rest of a long task is other work, such as delivering
// a burst of backend events.
function installProbe() {
  const longTasks = [];
  const drawing = [];
  const frames = [];
  const tasks = new PerformanceObserver((list) => list.getEntries().forEach((e) => longTasks.push(e.duration)));
  tasks.observe({ type: "longtask", buffered: false });
  const loaf = new PerformanceObserver((list) =>
    list.getEntries().forEach((frame) => {
      const callbacks = frame.scripts
        .filter((script) => script.invokerType === "user-callback")
        .reduce((sum, script) => sum + script.duration, 0);
      const styleAndLayout = frame.styleAndLayoutStart ? frame.startTime + frame.duration - frame.styleAndLayoutStart : 0;
      drawing.push(callbacks + styleAndLayout);
    }),
  );
  loaf.observe({ type: "long-animation-frame", buffered: false });
  let last = performance.now();
  let running = true;
  const tick = (now) => {
    frames.push(now - last);
    last = now;
    if (running) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  window.__probe = {
    stop: () => {
      running = false;
      tasks.disconnect();
      loaf.disconnect();
      return { longTasks, drawing, frames };
    },
  };
}

// Runs in the page: how long after the answer's first piece reaches the page its row is first
// painted (the frame after the row appears), until `result()`.
function installFirstPaintProbe() {
  let arrived = null;
  let painted = null;
  const off = window.calyra.on("stream-chunk", () => {
    arrived ??= performance.now();
  });
  const watch = () => {
    if (document.querySelector("[data-streaming]")) requestAnimationFrame(() => (painted = performance.now()));
    else requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
  window.__firstPaint = {
    result: () => {
      off();
      return painted === null || arrived === null ? null : painted - arrived;
    },
  };
}

async function benchStream(s) {
  const { page } = s;
  const answer = markdownAnswer(ANSWER_BYTES);
  await s.fake.script({ pieces: piecesOf(answer, PIECES), delay_ms: 0 });

  // The bare stream: the same call and events, nothing drawn (no turn is running).
  const bare = await page.evaluate(async () => {
    const started = performance.now();
    await window.calyra.call("SendMessageStream", "opencode-go", "gpt-4o", [{ role: "user", content: "bare" }]);
    return performance.now() - started;
  });

  await page.getByRole("textbox", { name: "Message" }).fill("Write the whole plan");
  await page.evaluate(installProbe);
  await page.evaluate(installFirstPaintProbe);
  // The turn is over when the composer is enabled again; the answer is drawn whole when its
  // text has not grown for half a second (the time of its last growth counts). Its end is drawn
  // from the frame on which the end of its text, as finally drawn, is on screen below the
  // finished turn and stays so: what the reader, whom the view follows to the end, sees.
  const { turn, drawn, end, inView, shown } = await page.evaluate(async () => {
    const started = performance.now();
    document.querySelector('button[aria-label="Send"]').click();
    await new Promise((resolve) => {
      const wait = () => (!document.querySelector('textarea[aria-label="Message"]').disabled ? resolve() : setTimeout(wait, 5));
      setTimeout(wait, 5);
    });
    const turn = performance.now() - started;
    const answer = () => [...document.querySelectorAll('[data-slot="message-bubble"][data-role="assistant"]')].at(-1);
    // Where the page's own size observers have placed the view (after it followed the end), as
    // it is painted: read in an observer of the conversation and the row made after the page's
    // (the view moves only as they change size here; a reading at a scroll event can come before
    // the page has followed rows grown since).
    const area = document.querySelector('[data-slot="conversation"]');
    let inViewNow = false;
    const read = () => {
      const bottom = answer().getBoundingClientRect().bottom;
      const { top, bottom: areaBottom } = area.getBoundingClientRect();
      inViewNow = bottom > top && bottom <= areaBottom + 1;
    };
    const observer = new ResizeObserver(read);
    observer.observe(area);
    observer.observe(answer());
    read();
    const seen = [];
    let length = -1;
    let grewAt = performance.now();
    await new Promise((resolve) => {
      const watch = (now) => {
        const row = answer();
        const current = row.textContent.length;
        if (current !== length) [length, grewAt] = [current, now];
        const text = row.querySelector('[data-slot="markdown"]')?.textContent ?? "";
        seen.push({ at: now, end: text.slice(-400), inView: inViewNow });
        if (now - grewAt > 500) resolve();
        else requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);
    });
    observer.disconnect();
    const last = seen.at(-1).end;
    let from = seen.length;
    while (from > 0 && seen[from - 1].end === last && seen[from - 1].inView) from--;
    const endAt = from < seen.length ? seen[from].at : grewAt;
    return { turn, drawn: grewAt - started, end: Math.max(turn, endAt - started), inView: seen.at(-1).inView, shown: length };
  });
  const { longTasks, drawing, frames } = await page.evaluate(() => window.__probe.stop());
  const firstPaint = await page.evaluate(() => window.__firstPaint.result());

  console.log(`stream: ${PIECES} pieces, ${answer.length} bytes of Markdown (${shown} characters drawn)`);
  console.log(`  bare stream (no drawing)       ${ms(bare)}`);
  console.log(`  whole turn (composer enabled)  ${ms(turn)}  (${(turn / bare).toFixed(2)}x the bare stream)`);
  console.log(`  answer's end drawn             ${ms(end)}  (${(end / bare).toFixed(2)}x the bare stream)`);
  console.log(`  the end in view at last        ${inView ? "yes" : "no (its end mark is the last growth)"}`);
  console.log(`  answer drawn to its end        ${ms(drawn)}  (${(drawn / bare).toFixed(2)}x the bare stream)`);
  console.log(`  long tasks (>50 ms)            ${longTasks.length}, longest ${ms(Math.max(0, ...longTasks))}`);
  console.log(`  drawing in one frame, longest  ${ms(Math.max(0, ...drawing))}  (animation-frame callbacks + style and layout)`);
  console.log(`  frame interval p50/p95/max     ${ms(percentile(frames, 50))} / ${ms(percentile(frames, 95))} / ${ms(Math.max(...frames))}`);
  console.log(`  first piece to painted         ${firstPaint === null ? "never" : ms(firstPaint)}`);
  return { drawn, firstPaint };
}

/** Plain prose as a model reasons: sentences, no Markdown. */
function reasoningText(bytes) {
  const sentences = [];
  for (let i = 0; sentences.join("").length < bytes; i++) {
    sentences.push(`The user wants step ${i}; module ${i} reads its settings once, so I should check the keys first and then write the result. `);
  }
  return sentences.join("").slice(0, bytes);
}

// 20,000 reasoning pieces, then the 20,000 answer pieces of benchStream, in a project of its
// own: the cost per piece drawn against answers alone, and how soon the answer's first piece is
// painted after it arrives (the reasoning before it must not hold it back).
async function benchReasoning(s, answersAlone) {
  const { page } = s;
  await page.getByRole("button", { name: "New Project" }).click();
  await page.getByText("Start a conversation to provision your project.").waitFor();
  const reasoning = reasoningText(ANSWER_BYTES);
  const answer = markdownAnswer(ANSWER_BYTES);
  await s.fake.script({ reasoning: piecesOf(reasoning, PIECES), pieces: piecesOf(answer, PIECES), delay_ms: 0 });
  await page.getByRole("textbox", { name: "Message" }).fill("Think, then write the whole plan");
  await page.evaluate(installProbe);
  await page.evaluate(installFirstPaintProbe);
  const result = await page.evaluate(async () => {
    const started = performance.now();
    let thinkingSeen = null;
    const watchThinking = () => {
      if (document.querySelector('[data-slot="thinking"]')) thinkingSeen = performance.now();
      else requestAnimationFrame(watchThinking);
    };
    requestAnimationFrame(watchThinking);
    document.querySelector('button[aria-label="Send"]').click();
    await new Promise((resolve) => {
      const wait = () => (!document.querySelector('textarea[aria-label="Message"]').disabled ? resolve() : setTimeout(wait, 5));
      setTimeout(wait, 5);
    });
    const answerRow = () => [...document.querySelectorAll('[data-slot="message-bubble"][data-role="assistant"]')].at(-1);
    let length = -1;
    let grewAt = performance.now();
    await new Promise((resolve) => {
      const watch = (now) => {
        const current = answerRow().querySelector('[data-slot="bubble"]').textContent.length;
        if (current !== length) [length, grewAt] = [current, now];
        if (now - grewAt > 500) resolve();
        else requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);
    });
    return {
      drawn: grewAt - started,
      thinkingSeen: thinkingSeen === null ? null : thinkingSeen - started,
      firstPaint: window.__firstPaint.result(),
    };
  });
  const { longTasks } = await page.evaluate(() => window.__probe.stop());
  const perPiece = (result.drawn / (2 * PIECES)) * 1000;
  console.log(`reasoning: ${PIECES} reasoning pieces (${reasoning.length} bytes), then ${PIECES} answer pieces`);
  console.log(`  answer drawn to its end        ${ms(result.drawn)}`);
  console.log(`  per piece, reasoning + answer  ${perPiece.toFixed(1)} us`);
  if (answersAlone) console.log(`  per piece, answers alone       ${((answersAlone.drawn / PIECES) * 1000).toFixed(1)} us`);
  console.log(`  thinking block first drawn     ${result.thinkingSeen === null ? "never" : ms(result.thinkingSeen)}`);
  console.log(`  first answer piece to painted  ${result.firstPaint === null ? "never" : ms(result.firstPaint)}`);
  if (answersAlone?.firstPaint != null) console.log(`  same, answers alone            ${ms(answersAlone.firstPaint)}`);
  console.log(`  long tasks (>50 ms)            ${longTasks.length}, longest ${ms(Math.max(0, ...longTasks))}`);
}

async function benchLongConversation(s) {
  const { page } = s;
  await page.getByRole("button", { name: "New Project" }).click();
  await page.getByText("Start a conversation to provision your project.").waitFor();
  const projectId = (await call(page, "ListProjects"))[0].id;
  await page.evaluate(
    async ({ projectId, count, ids }) => {
      for (let i = 0; i < count; i += 50) {
        await Promise.all(
          ids.slice(i, i + 50).map((id, j) => {
            const n = i + j;
            const user = n % 2 === 0;
            const content = user
              ? `Question ${n}: how should module ${n} handle its configuration?`
              : `Module ${n} reads \`config.toml\` once and **validates** it:\n\n- check the keys\n- fall back to defaults\n\n` +
                "```python\n" +
                `def load_${n}(path):\n    with open(path) as f:\n        data = toml.load(f)\n    return Config(**data)\n` +
                "```\n\nAnswer " + n + " ends here.";
            return window.calyra.call("AddMessage", { id, project_id: projectId, phase: "", role: user ? "user" : "assistant", content, created_at: "" });
          }),
        );
      }
    },
    { projectId, count: STORED_MESSAGES, ids: Array.from({ length: STORED_MESSAGES }, () => randomUUID()) },
  );
  // Another project is open while the timing starts.
  await page.getByRole("button", { name: "New Project" }).click();
  await page.getByText("Start a conversation to provision your project.").waitFor();

  const { fetchOnly, lastWords, oldestWords } = await page.evaluate(async (id) => {
    const started = performance.now();
    const stored = await window.calyra.call("GetMessages", id);
    const fetchOnly = performance.now() - started;
    const words = (message) => message.content.split("\n").at(-1);
    return { fetchOnly, lastWords: words(stored.at(-1)), oldestWords: words(stored[0]) };
  }, projectId);
  const position = (await call(page, "ListProjects")).findIndex((p) => p.id === projectId);

  await page.evaluate(installProbe);
  const open = await page.evaluate(
    async ({ position, lastWords }) => {
      // The projects' own buttons, by their names (each row also has an icon button for its menu).
      const projectButtons = [...document.querySelectorAll('nav[aria-label="Projects"] button')].filter((b) => b.textContent.trim() !== "");
      const target = projectButtons[position];
      const started = performance.now();
      target.click();
      await new Promise((resolve) => {
        const wait = () => {
          const rows = document.querySelectorAll('[data-slot="message-bubble"]');
          if (rows.length > 0 && rows[rows.length - 1].textContent.includes(lastWords)) resolve();
          else requestAnimationFrame(wait);
        };
        wait();
      });
      const drawnAt = await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(performance.now()))));
      return { drawn: drawnAt - started, rows: document.querySelectorAll('[data-slot="message-bubble"]').length };
    },
    { position, lastWords },
  );
  const opening = await page.evaluate(() => window.__probe.stop());

  // Scroll up by a screen's worth of wheel steps per frame until the first message is drawn.
  await page.evaluate(installProbe);
  const scrolled = await page.evaluate(async (oldestWords) => {
    const area = document.querySelector('[data-slot="conversation"]');
    const started = performance.now();
    let frames = 0;
    await new Promise((resolve) => {
      const step = () => {
        frames++;
        area.scrollTop -= 400;
        const first = document.querySelector('[data-slot="message-bubble"]');
        const done = area.scrollTop === 0 && first.textContent.includes(oldestWords);
        if (done || frames > 20_000) resolve();
        else requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    });
    return { ms: performance.now() - started, frames, rows: document.querySelectorAll('[data-slot="message-bubble"]').length };
  }, oldestWords);
  const scrolling = await page.evaluate(() => window.__probe.stop());

  console.log(`long conversation: ${STORED_MESSAGES} stored messages with code blocks`);
  console.log(`  GetMessages alone              ${ms(fetchOnly)}`);
  console.log(`  click to drawn                 ${ms(open.drawn)}  (${open.rows} rows drawn at first)`);
  console.log(`  long tasks while opening       ${opening.longTasks.length}, longest ${ms(Math.max(0, ...opening.longTasks))}`);
  console.log(`  scroll to the top              ${ms(scrolled.ms)} over ${scrolled.frames} frames, ${scrolled.rows} rows drawn`);
  console.log(
    `  scrolling frame p50/p95/max    ${ms(percentile(scrolling.frames, 50))} / ${ms(percentile(scrolling.frames, 95))} / ${ms(Math.max(...scrolling.frames))}`,
  );
  console.log(`  long tasks while scrolling     ${scrolling.longTasks.length}, longest ${ms(Math.max(0, ...scrolling.longTasks))}`);
  console.log(`  drawing in one frame, longest  ${ms(Math.max(0, ...scrolling.drawing))}`);
}

const s = await launchCalyra({ viewport: { width: 1280, height: 800 } });
try {
  await call(s.page, "SetAPIKey", "opencode-go", "bench-key");
  await s.page.reload();
  await s.page.getByRole("img", { name: "Connected" }).waitFor();
  await s.page.getByRole("button", { name: "New Project" }).click();
  await s.page.getByText("Start a conversation to provision your project.").waitFor();
  // CALYRA_PAGE_PARTS picks parts: "stream", "reasoning" (needs "stream" for its peer), "long".
  const parts = (process.env.CALYRA_PAGE_PARTS ?? "stream,reasoning,long").split(",");
  const answersAlone = parts.includes("stream") ? await benchStream(s) : null;
  if (parts.includes("reasoning")) await benchReasoning(s, answersAlone);
  if (parts.includes("long")) await benchLongConversation(s);
} finally {
  await s.close();
}
