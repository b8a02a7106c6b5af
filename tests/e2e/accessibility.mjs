// Accessibility of every view through the real page and backend: axe-core's WCAG 2.2 AA rules
// (contrast included, every impact level) report nothing in the dark or the light mode; a
// streamed answer reaches screen readers one finished block at a time and then says how it
// ended; under reduced motion nothing slides, fades or blinks while the loader still turns.
//
// One session walks the views in order. Each audit prints "axe: <view> <mode>: N violations".
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { join } from "node:path";
import { after, before, beforeEach, describe, it } from "node:test";
import { launchCalyra } from "./support/harness.mjs";

const AXE_SOURCE = await readFile(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const WCAG_22_AA = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"];
const SHOTS = process.env.CALYRA_E2E_SHOTS;

const composer = (page) => page.getByRole("textbox", { name: "Message" });
const projectList = (page) => page.getByRole("navigation", { name: "Projects" });
const answers = (page) => page.locator('[data-slot="message-bubble"][data-role="assistant"]');
const announcer = (page) => page.locator('[data-slot="answer-announcer"]');

const frames = (page) =>
  page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

/** The mode as the mode store applies it to the document (the stylesheet reads nothing else). */
async function setMode(page, mode) {
  await page.evaluate((mode) => {
    const root = document.documentElement;
    root.setAttribute("data-mode", mode);
    root.classList.toggle("dark", mode === "dark");
  }, mode);
  await frames(page);
}

/** Waits until every running animation that ends has ended, so colours are read at rest. */
const animationsDone = (page) =>
  page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((a) => a.effect?.getComputedTiming().iterations !== Infinity)
        .map((a) => a.finished.catch(() => {})),
    ),
  );

/** The violations of the WCAG 2.2 AA rules on the page as it is now, in a readable form. */
async function violations(page) {
  // Evaluated as a script of its own (not eval'd by the page): the page's policy allows no eval.
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(AXE_SOURCE);
  return page.evaluate(async (tags) => {
    const result = await window.axe.run(document, { runOnly: { type: "tag", values: tags }, resultTypes: ["violations"] });
    return result.violations.map((v) => ({
      rule: v.id,
      impact: v.impact,
      help: v.help,
      nodes: v.nodes.map((n) => `${n.target.join(" ")}: ${n.failureSummary?.replace(/\s+/g, " ")}`),
    }));
  }, WCAG_22_AA);
}

// The violations found by the running test's audits: it goes on to its end (a stream on hold
// is released) and then reports them all.
let found = [];
const assertNoViolations = () => assert.deepEqual(found, [], found.join("\n"));

/** Audits the view shown in both modes, ending in dark, where the page starts. */
async function audit(s, view) {
  for (const mode of ["light", "dark"]) {
    await setMode(s.page, mode);
    await animationsDone(s.page);
    const list = await violations(s.page);
    console.log(`axe: ${view} ${mode}: ${list.length} violations`);
    if (SHOTS) await s.screenshot(join(SHOTS, `a11y-${view.replace(/\W+/g, "-")}-${mode}.png`));
    for (const v of list) found.push(`${view} (${mode}): ${v.rule} [${v.impact}] ${v.help}\n    ${v.nodes.join("\n    ")}`);
  }
}

/** Sends `text` and waits until the turn is over (the composer takes text again). */
async function send(page, text) {
  const before = await answers(page).count();
  await composer(page).fill(text);
  await composer(page).press("Enter");
  await page.waitForFunction(
    (before) =>
      !document.querySelector('textarea[aria-label="Message"]').disabled &&
      document.querySelectorAll('[data-slot="message-bubble"][data-role="assistant"]').length > before,
    before,
  );
}

async function openSettings(page) {
  await page.getByRole("button", { name: "Settings", exact: true }).click();
  const dialog = page.getByRole("dialog", { name: "Settings" });
  await dialog.waitFor();
  return dialog;
}

async function closeDialog(page) {
  await page.keyboard.press("Escape");
  await page.getByRole("dialog").waitFor({ state: "detached" });
}

/** Takes the database's write lock with the sqlite3 tool, as another program might, until released. */
async function holdWriteLock(path) {
  const child = spawn("sqlite3", [path], { stdio: ["pipe", "pipe", "inherit"] });
  child.stdout.setEncoding("utf8");
  const locked = new Promise((resolve) => child.stdout.on("data", (data) => data.includes("locked") && resolve()));
  child.stdin.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
  await locked;
  return {
    release: () =>
      new Promise((resolve) => {
        child.once("exit", resolve);
        child.stdin.end("ROLLBACK;\n.quit\n");
      }),
  };
}

const MARKDOWN_ANSWER = [
  "## Setting up\n\nFirst install the **toolchain**, then run `make`:\n\n",
  "1. Fetch the sources\n2. Build them\n\n",
  "- Read [the docs](https://example.com/docs)\n- Or the [guide](https://example.com/guide)\n\n",
  "| Tool | Version |\n|------|---------|\n| cmake | 3.25 |\n| ninja | 1.11 |\n\n",
  // A line longer than the bubble is wide: the block scrolls sideways.
  `\`\`\`python\ndef main():\n    print("${"a line too long for the bubble, ".repeat(8)}")\n\`\`\`\n\n`,
  "```\nplain block\n```\n\nThat is all.",
];

describe("accessibility of every view", () => {
  let s;
  before(async () => {
    s = await launchCalyra({ viewport: { width: 1280, height: 800 } });
  });
  after(async () => s?.close());

  // A test that stopped half way may leave a stream on hold, a dialog open or reduced motion
  // on: the next one starts from the page opened again.
  let interrupted = false;
  beforeEach(async () => {
    found = [];
    if (interrupted) {
      await s.fake.reset();
      await s.page.emulateMedia({ reducedMotion: null });
      await s.reopen();
    }
    interrupted = true;
  });
  /** The end of a test that ran through: what its audits found, and any fault of the page. */
  const finish = () => {
    interrupted = false;
    assertNoViolations();
    s.assertClean();
  };

  it("the welcome screen", async () => {
    await s.page.getByText("Welcome to Calyra").waitFor();
    await audit(s, "welcome");
    finish();
  });

  it("a conversation with headings, lists, links, a table and code", async () => {
    await s.call("SetAPIKey", "opencode-go", "test-key");
    await s.reopen();
    await s.page.getByRole("img", { name: "Connected" }).waitFor();
    await s.page.getByRole("button", { name: "New Project" }).click();
    await s.page.getByText("Start a conversation to provision your project.").waitFor();
    await audit(s, "empty project");
    await s.fake.script({ pieces: MARKDOWN_ANSWER });
    await send(s.page, "How do I set it up?");
    await answers(s.page).last().locator("table").waitFor();
    await audit(s, "conversation");
    finish();
  });

  it("an answer while it streams reaches the live region block by block, then 'Answer complete'", async () => {
    // Pieces that cut words and blocks, slow enough to put the stream on hold once the third shows.
    const pieces = ["Para one ", "continues.\n\nPara ", "two here.\n\n", "```js\nlet x", " = 1;\n```\n", "Last bit."];
    await s.fake.script({ pieces, delay_ms: 500 });
    // Every addition to the live region, as it is made.
    await s.page.evaluate(() => {
      window.__announced = [];
      new MutationObserver((records) => {
        for (const r of records) for (const node of r.addedNodes) window.__announced.push(node.textContent);
      }).observe(document.querySelector('[data-slot="answer-announcer"]'), { childList: true });
    });
    await composer(s.page).fill("Say it in blocks");
    await composer(s.page).press("Enter");
    await s.page.locator("[data-streaming]").getByText("Para two here.").waitFor();
    await s.fake.hold();
    await audit(s, "streaming answer");
    // The answer's row stays out of the conversation's log; the log takes the user's messages.
    const log = s.page.getByRole("log", { name: "Conversation" });
    assert.equal(await log.getAttribute("aria-live"), "polite");
    assert.equal(await log.getAttribute("aria-relevant"), "additions");
    assert.equal(await answers(s.page).last().locator("xpath=..").getAttribute("aria-live"), "off");
    await s.fake.release();
    await s.page.waitForFunction(() => window.__announced.at(-1) === "Answer complete");
    assert.deepEqual(await s.page.evaluate(() => window.__announced), [
      "Para one continues.",
      "Para two here.",
      "Code, js: let x = 1;",
      "Last bit.",
      "Answer complete",
    ]);
    assert.deepEqual(await announcer(s.page).locator("p").allTextContents(), await s.page.evaluate(() => window.__announced));
    finish();
  });

  it("under reduced motion nothing slides, fades or blinks; the loader turns", async () => {
    const animationOf = (locator) => locator.evaluate((el) => getComputedStyle(el).animationName);
    const caretOf = (locator) => locator.evaluate((el) => getComputedStyle(el.lastElementChild, "::after").animationName);
    // Slow pieces: the stream is still running when it is put on hold below.
    await s.fake.script({ pieces: ["Growing ", "answer ", "text ", "that ", "goes ", "on."], delay_ms: 500 });
    await s.fake.hold();
    await composer(s.page).fill("Wait for it");
    await composer(s.page).press("Enter");
    const loader = s.page.locator('[data-slot="waiting-bubble"] .animate-spin');
    await loader.waitFor();
    const row = s.page.locator('[data-slot="message-bubble"][data-role="user"]').last();
    assert.equal(await animationOf(row), "slide-up");
    await s.page.emulateMedia({ reducedMotion: "reduce" });
    assert.equal(await animationOf(row), "none");
    assert.equal(await animationOf(loader), "spin");
    await s.page.emulateMedia({ reducedMotion: "no-preference" });

    await s.fake.release();
    const live = s.page.locator("[data-streaming]");
    await live.getByText("Growing").waitFor();
    await s.fake.hold();
    assert.equal(await caretOf(live), "blink");
    await s.page.emulateMedia({ reducedMotion: "reduce" });
    assert.equal(await caretOf(live), "none");
    await s.fake.release();
    await s.page.getByText("Answer complete").waitFor({ state: "attached" });

    await s.page.keyboard.press("Control+/");
    const panel = s.page.getByRole("dialog", { name: "Keyboard Shortcuts" });
    await panel.waitFor();
    assert.equal(await animationOf(panel), "none");
    await s.page.emulateMedia({ reducedMotion: "no-preference" });
    assert.equal(await animationOf(panel), "enter");
    await closeDialog(s.page);
    finish();
  });

  it("the settings tabs, each with a drop-down open, and the form for an added provider", async () => {
    const dialog = await openSettings(s.page);
    await audit(s, "settings providers");
    const tabs = [
      ["Providers", "Provider"],
      ["Appearance", "Theme"],
      ["Projects", "Default License"],
    ];
    for (const [tab, select] of tabs) {
      await dialog.getByRole("tab", { name: tab }).click();
      await dialog.getByRole("combobox", { name: select }).click();
      await s.page.getByRole("listbox").waitFor();
      await audit(s, `settings ${tab.toLowerCase()} with a select open`);
      await s.page.keyboard.press("Escape");
      await s.page.getByRole("listbox").waitFor({ state: "detached" });
    }
    await dialog.getByRole("tab", { name: "Providers" }).click();
    await dialog.getByRole("button", { name: "Add provider…" }).click();
    await dialog.getByRole("textbox", { name: "Base URL" }).fill("http://192.168.1.20:11434/v1");
    await audit(s, "custom provider form");
    await closeDialog(s.page);
    finish();
  });

  it("rename, the project menu and the delete confirmation", async () => {
    const item = projectList(s.page).getByRole("button", { name: "How do I set it up?", exact: true });
    await item.focus();
    await s.page.keyboard.press("F2");
    const field = s.page.getByRole("textbox", { name: "Project name" });
    await field.waitFor();
    await audit(s, "rename");
    await field.press("Escape");
    await projectList(s.page).getByRole("button", { name: "Project actions" }).first().click();
    // Delete… under the pointer: red on the highlight.
    await s.page.getByRole("menuitem", { name: "Delete…" }).hover();
    await audit(s, "project menu");
    await s.page.getByRole("menuitem", { name: "Delete…" }).click();
    await s.page.getByRole("alertdialog").waitFor();
    await audit(s, "delete confirmation");
    await s.page.getByRole("alertdialog").getByRole("button", { name: "Cancel" }).click();
    await s.page.getByRole("alertdialog").waitFor({ state: "detached" });
    finish();
  });

  it("the failed-turn notice, and a failure said as 'Failed: …'", async () => {
    await s.fake.script({ status: 500, body: '{"error":{"message":"the service fell over"}}' });
    await composer(s.page).fill("This one fails");
    await composer(s.page).press("Enter");
    const notice = s.page.locator('[data-slot="turn-error"]');
    await notice.waitFor();
    await notice.getByText("Details").click();
    const error = await notice.locator('[data-slot="turn-error-text"]').textContent();
    await announcer(s.page).locator("p").last().filter({ hasText: `Failed: ${error}` }).waitFor({ state: "attached" });
    assert.deepEqual(await announcer(s.page).locator("p").allTextContents(), [`Failed: ${error}`]);
    await audit(s, "failed turn");
    await s.fake.reset();
    finish();
  });

  it("the message editor and the version switcher", async () => {
    await s.fake.script({ pieces: ["An answer to the edit."] });
    await composer(s.page).press("ArrowUp");
    const editor = s.page.getByRole("textbox", { name: "Edit message" });
    await editor.waitFor();
    await audit(s, "message editor");
    await editor.fill("This one works");
    await editor.press("Enter");
    await s.page.getByRole("log", { name: "Conversation" }).getByText("An answer to the edit.").waitFor();
    await s.page.locator('[data-slot="version-switcher"]').first().waitFor();
    await animationsDone(s.page);
    await s.page.waitForFunction(() => !document.querySelector('textarea[aria-label="Message"]').disabled);
    await audit(s, "version switcher");
    finish();
  });

  it("the search palette with results, and the shortcuts panel", async () => {
    await s.page.keyboard.press("Control+k");
    await s.page.locator('[data-slot="search-input"]').fill("toolchain");
    await s.page.locator('[data-slot="search-hit"]').first().waitFor();
    await audit(s, "search palette");
    await closeDialog(s.page);
    await s.page.keyboard.press("Control+/");
    await s.page.getByRole("dialog", { name: "Keyboard Shortcuts" }).waitFor();
    await audit(s, "shortcuts panel");
    await closeDialog(s.page);
    finish();
  });

  it("a reasoner's thinking block, live and folded, and the token-limit notice", async () => {
    await s.call("SetAPIKey", "deepseek", "test-key");
    await s.call("SetAPIKey", "claude", "test-key");
    await s.page.getByRole("combobox", { name: "Provider" }).selectOption("deepseek");
    await s.page.getByRole("img", { name: "Connected" }).waitFor();
    await s.fake.script({
      reasoning: ["Weighing ", "the options", " carefully."],
      hold_after_reasoning: true,
      pieces: ["Use ", "Rust."],
    });
    await composer(s.page).fill("pick a language");
    await composer(s.page).press("Enter");
    await s.page.locator('[data-slot="thinking"][data-state="thinking"]').getByText("carefully.").waitFor();
    await audit(s, "thinking live");
    await s.fake.release();
    await answers(s.page).filter({ hasText: "Use Rust." }).locator('[data-slot="thinking"][data-state="thought"]').waitFor();
    await s.page.getByRole("button", { name: /Thought for/ }).last().click();
    await audit(s, "thinking folded and opened");

    await s.page.getByRole("combobox", { name: "Provider" }).selectOption("claude");
    await s.page.getByRole("img", { name: "Connected" }).waitFor();
    await s.fake.script({ recorded: "claude-max-tokens" });
    await composer(s.page).fill("plan the project");
    await composer(s.page).press("Enter");
    await s.page.locator('[data-slot="token-limit"]').getByText("Stopped at the token limit").waitFor();
    await audit(s, "token limit");
    finish();
  });

  it("the storage notice, when a message cannot be stored", async () => {
    await s.fake.reset();
    // Another program holds the history's write lock: storing the next message fails once the
    // store has waited its while.
    const lock = await holdWriteLock(join(s.home, ".calyra", "history.db"));
    try {
      await composer(s.page).fill("Nowhere to keep this");
      await composer(s.page).press("Enter");
      await s.page.locator('[data-slot="storage-notice"]').waitFor();
    } finally {
      await lock.release();
    }
    await audit(s, "storage notice");
    finish();
  });
});
