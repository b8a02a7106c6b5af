// Page benchmark of the search palette in Chromium against calyra-dev (not a test: it reports
// figures and asserts nothing). A history of 50,000 messages (about 25 MB) in 100 projects is
// written into the dev host's database; then, for each of a list of words, the time from the
// field's input (a keystroke) to the frame after the palette shows that word's hits — the
// pause before the query is sent, the bridge, the search and the drawing together. Each word
// is typed twice: into an emptied palette, and as its last letter onto the hits of the rest of
// it, as typing goes on (the palette then holds a list already).
//
//   tests/support/session.sh env CALYRA_DEV=build/dev/calyra-dev \
//     CALYRA_FAKE_PROVIDER=build/dev/tests/fakeprovider/calyra-fake-provider node bench/search_palette.mjs
//
// With CALYRA_BARE_WEBVIEW and CALYRA_DRAWN_MARK (build/…/bench/bare_webview and
// libdrawn_mark.so) and a display (session.sh --display), the same words are then typed in a
// WebKitGTK window on the same history, and its figures follow, marked "WebKitGTK:".
import { spawn } from "node:child_process";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { launchCalyra } from "../tests/e2e/support/harness.mjs";

const PROJECTS = 100;
const MESSAGES = 50_000;
const MESSAGE_BYTES = 500;
const QUERIES = 40;

// A seeded generator, so every run searches the same history.
let state = 12345;
const random = () => ((state = (state * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
const vocabulary = Array.from({ length: 20_000 }, () =>
  Array.from({ length: 2 + Math.floor(random() * 9) }, () => String.fromCharCode(97 + Math.floor(random() * 26))).join(""),
);
// Word ranks drawn with a probability falling as 1/rank (Zipf-like, as real text).
const draw = () => vocabulary[Math.floor(Math.exp(random() * Math.log(vocabulary.length))) - 1];

function historySql() {
  const lines = ["BEGIN;"];
  for (let p = 0; p < PROJECTS; p++) lines.push(`INSERT INTO projects (id, name) VALUES ('project-${p}', 'Project ${vocabulary[p * 37]}');`);
  for (let n = 0; n < MESSAGES; n++) {
    let text = "";
    while (text.length < MESSAGE_BYTES) text += (text ? " " : "") + draw();
    lines.push(
      `INSERT INTO conversations (id, project_id, phase, role, content) VALUES ('message-${n}', 'project-${n % PROJECTS}', '', '${n % 2 ? "assistant" : "user"}', '${text}');`,
    );
  }
  // Taken into the index at once, as a history grown over time would be.
  lines.push("INSERT INTO message_search (rowid, content) SELECT rowid, content FROM conversations WHERE rowid > (SELECT indexed_upto FROM search_state);");
  lines.push("UPDATE search_state SET indexed_upto = (SELECT max(rowid) FROM conversations);");
  lines.push("COMMIT;");
  return lines.join("\n");
}

function sqlite(db, input) {
  return new Promise((resolve, reject) => {
    const child = spawn("sqlite3", [db], { stdio: ["pipe", "inherit", "inherit"] });
    child.once("exit", (code) => (code === 0 ? resolve() : reject(new Error(`sqlite3 exited ${code}`))));
    child.stdin.end(input);
  });
}

// In the page: the field's input of `word` to its hits in the page and to the frame after,
// typed into an emptied palette, or (`onto`) as the last letter after the rest of the word,
// whose hits are shown. (Also sent whole into the WebKitGTK window, so it uses nothing else.)
function timeWordInPage({ word, onto }) {
  return new Promise((resolve) => {
    const input = document.querySelector('[data-slot="search-input"]');
    const list = document.getElementById("search-results");
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    // The word's hits, or the word's "No results".
    const shownFor = (word) => () =>
      (list.querySelector("mark")?.textContent.toLowerCase().startsWith(word) ?? false) ||
      document.querySelector('[data-slot="search-status"]')?.textContent === "No results";
    // Typed onto shown hits, which may match the longer word too: its answer is in once the
    // field's spinner has come and gone.
    const answeredFor = (word) => {
      const shown = shownFor(word);
      let asked = false;
      return () => {
        if (document.querySelector('[data-slot="search-palette"] .animate-spin')) asked = true;
        else if (asked) return shown();
        return false;
      };
    };
    const empty = () => input.value === "" && list.children.length === 0;
    const type = (value, done) => {
      const t0 = performance.now();
      const observer = new MutationObserver(() => {
        if (!done()) return;
        observer.disconnect();
        const inDom = performance.now() - t0;
        requestAnimationFrame(() => setTimeout(() => resolveTime({ inDom, drawn: performance.now() - t0 }), 0));
      });
      let resolveTime;
      const result = new Promise((r) => (resolveTime = r));
      observer.observe(document.body, { childList: true, subtree: true, characterData: true });
      setValue.call(input, value);
      input.dispatchEvent(new Event("input", { bubbles: true }));
      if (done()) {
        observer.disconnect();
        resolveTime({ inDom: 0, drawn: 0 });
      }
      return result;
    };
    const pause = (ms) => new Promise((r) => setTimeout(r, ms));
    if (!onto) {
      type("", empty).then(() => type(word, shownFor(word)).then(resolve));
    } else {
      // The pause is one between two keys: the whole list is drawn in it.
      type("", empty)
        .then(() => type(word.slice(0, -1), answeredFor(word.slice(0, -1))))
        .then(() => pause(150))
        .then(() => type(word, answeredFor(word)).then(resolve));
    }
  });
}

// In the page: the bound call alone.
async function callInPage(word) {
  const t0 = performance.now();
  await window.calyra.call("SearchMessages", word, 50);
  return performance.now() - t0;
}

// The same typing in the window's engine: bare_webview (a window like the application's) opens
// the dev host's page, and the drawn-mark library runs a driver script in it that reports the
// figures through its message handler.
async function inWebKit(url, home, words) {
  const driver = join(home, "palette_driver.js");
  await writeFile(
    driver,
    `(() => {
const timeWordInPage = ${timeWordInPage};
const callInPage = ${callInPage};
const words = ${JSON.stringify(words)};
const until = (test) => new Promise((r) => { const step = () => (test() ? r() : setTimeout(step, 50)); step(); });
(async () => {
  await until(() => window.calyra && document.body && document.body.textContent.includes("Calyra"));
  // Ctrl+K until the palette opens (the page may not listen for it yet).
  const ctrlK = () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "k", ctrlKey: true, bubbles: true }));
  for (ctrlK(); !document.querySelector('[data-slot="search-input"]'); ctrlK()) await new Promise((r) => setTimeout(r, 200));
  const times = [], typedOn = [], calls = [];
  for (const word of words) times.push(await timeWordInPage({ word, onto: false }));
  for (const word of words) typedOn.push(await timeWordInPage({ word, onto: true }));
  for (const word of words) calls.push(await callInPage(word));
  window.webkit.messageHandlers.calyraBench.postMessage("palette " + JSON.stringify({ times, typedOn, calls }));
})();
})();`,
  );
  const env = { ...process.env, HOME: home, XDG_CACHE_HOME: join(home, ".cache"), XDG_CONFIG_HOME: join(home, ".config") };
  Object.assign(env, { XDG_DATA_HOME: join(home, ".local/share"), LD_PRELOAD: process.env.CALYRA_DRAWN_MARK, CALYRA_BENCH_SCRIPT: driver });
  const child = spawn(process.env.CALYRA_BARE_WEBVIEW, [url], { env, stdio: ["ignore", "ignore", "pipe"] });
  try {
    return await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("bare_webview: no figures after 300 s")), 300_000);
      let said = "";
      createInterface({ input: child.stderr }).on("line", (line) => {
        said = `${said}${line}\n`.slice(-2000);
        const m = line.match(/^calyra-bench: palette (\{.*\}) \d+$/);
        if (!m) return;
        clearTimeout(timer);
        resolve(JSON.parse(m[1]));
      });
      child.once("exit", (code, signal) => reject(new Error(`bare_webview ended (${code ?? signal}) before its figures\n${said}`)));
    });
  } finally {
    child.kill();
  }
}

function report(engine, { times, typedOn, calls }) {
  const line = (label, values) => {
    values.sort((a, b) => a - b);
    console.log(`${engine}${label}   median ${values[Math.floor(values.length / 2)].toFixed(1)} ms, min ${values[0].toFixed(1)} ms, max ${values.at(-1).toFixed(1)} ms`);
  };
  calls.sort((a, b) => a - b);
  console.log(`${engine}SearchMessages call from the page   median ${calls[Math.floor(calls.length / 2)].toFixed(1)} ms, max ${calls.at(-1).toFixed(1)} ms`);
  line("keystroke to hits in the page", times.map((t) => t.inDom));
  line("keystroke to hits drawn", times.map((t) => t.drawn));
  line("typed onto shown hits: keystroke to hits in the page", typedOn.map((t) => t.inDom));
  line("typed onto shown hits: keystroke to hits drawn", typedOn.map((t) => t.drawn));
}

const s = await launchCalyra();
try {
  const started = Date.now();
  await sqlite(join(s.home, ".calyra", "history.db"), historySql());
  console.log(`history written   ${((Date.now() - started) / 1000).toFixed(1)} s`);
  await s.reopen();
  await s.page.keyboard.press("Control+k");
  await s.page.locator('[data-slot="search-input"]').waitFor();

  const timeWord = (word, onto) => s.page.evaluate(timeWordInPage, { word, onto });
  // Words of every frequency: the commonest, the middle and the rare.
  const words = Array.from({ length: QUERIES }, (_, i) => vocabulary[Math.floor(Math.exp((i / QUERIES) * Math.log(vocabulary.length / 4)))]);
  const times = [];
  for (const word of words) times.push(await timeWord(word, false));
  const typedOn = [];
  for (const word of words) typedOn.push(await timeWord(word, true));
  // The call alone, from the page, for the same words.
  const calls = [];
  for (const word of words) {
    calls.push(await s.page.evaluate(callInPage, word));
  }
  report("", { times, typedOn, calls });
  if (process.env.CALYRA_BARE_WEBVIEW) report("WebKitGTK: ", await inWebKit(s.app.url, s.home, words));
} finally {
  await s.close();
}
