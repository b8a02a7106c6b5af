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
import { spawn } from "node:child_process";
import { join } from "node:path";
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

const s = await launchCalyra();
try {
  const started = Date.now();
  await sqlite(join(s.home, ".calyra", "history.db"), historySql());
  console.log(`history written   ${((Date.now() - started) / 1000).toFixed(1)} s`);
  await s.reopen();
  await s.page.keyboard.press("Control+k");
  await s.page.locator('[data-slot="search-input"]').waitFor();

  // The field's input of `word` to its hits in the page and to the frame after: typed into an
  // emptied palette, or (`onto`) as the last letter after the rest of the word, whose hits are
  // shown.
  const timeWord = (word, onto) =>
    s.page.evaluate(
      ({ word, onto }) =>
        new Promise((resolve) => {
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
        }),
      { word, onto },
    );
  // Words of every frequency: the commonest, the middle and the rare.
  const words = Array.from({ length: QUERIES }, (_, i) => vocabulary[Math.floor(Math.exp((i / QUERIES) * Math.log(vocabulary.length / 4)))]);
  const times = [];
  for (const word of words) times.push(await timeWord(word, false));
  const typedOn = [];
  for (const word of words) typedOn.push(await timeWord(word, true));
  // The call alone, from the page, for the same words.
  const calls = [];
  for (const word of words) {
    calls.push(
      await s.page.evaluate(async (word) => {
        const t0 = performance.now();
        await window.calyra.call("SearchMessages", word, 50);
        return performance.now() - t0;
      }, word),
    );
  }
  calls.sort((a, b) => a - b);
  console.log(`SearchMessages call from the page   median ${calls[Math.floor(calls.length / 2)].toFixed(1)} ms, max ${calls.at(-1).toFixed(1)} ms`);
  const report = (label, values) => {
    values.sort((a, b) => a - b);
    console.log(`${label}   median ${values[Math.floor(values.length / 2)].toFixed(1)} ms, min ${values[0].toFixed(1)} ms, max ${values.at(-1).toFixed(1)} ms`);
  };
  report("keystroke to hits in the page", times.map((t) => t.inDom));
  report("keystroke to hits drawn", times.map((t) => t.drawn));
  report("typed onto shown hits: keystroke to hits in the page", typedOn.map((t) => t.inDom));
  report("typed onto shown hits: keystroke to hits drawn", typedOn.map((t) => t.drawn));
} finally {
  await s.close();
}
