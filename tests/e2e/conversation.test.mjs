// A chat turn through the real page and backend: path context sent to the provider, the answer
// streaming in piece by piece, stored and shown again, Markdown drawn safely with highlighted
// code, the view following the conversation, and the composer's keys.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchCalyra } from "./support/harness.mjs";

// Screenshots go here when set (for looking at the conversation), else nowhere.
const SHOTS = process.env.CALYRA_E2E_SHOTS;
const INTRO =
  "The following path context was automatically resolved from the user's message. Use this information to inform your response:\n\n";

const call = (page, name, ...args) => page.evaluate(({ name, args }) => window.calyra.call(name, ...args), { name, args });
const composer = (page) => page.getByRole("textbox", { name: "Message" });
const bubbles = (page, role) => page.locator(`[data-slot="message-bubble"][data-role="${role}"]`);
const conversation = (page) => page.locator('[data-slot="conversation"]');
const jumpButton = (page) => page.getByRole("button", { name: "Scroll to bottom" });

/** The project's button in the list, under the name it took from its first message. */
const projectButton = (page, id) => ({
  click: async () => {
    const { name } = await call(page, "GetProject", id);
    await page.getByRole("navigation", { name: "Projects" }).getByRole("button", { name, exact: true }).click();
  },
});

/** The chat requests the fake provider received, their bodies parsed. */
async function chatRequests(s) {
  const requests = await s.fake.requests();
  return requests.filter((r) => r.method === "POST" && r.path.endsWith("/chat/completions")).map((r) => JSON.parse(r.body));
}

/** A key for the initial provider, the page opened again to see it, and a new project open. */
async function startWithProject(s) {
  await call(s.page, "SetAPIKey", "opencode-go", "test-key");
  await s.reopen();
  await s.page.getByRole("img", { name: "Connected" }).waitFor();
  await s.page.getByRole("button", { name: "New Project" }).click();
  await s.page.getByText("Start a conversation to provision your project.").waitFor();
  return (await call(s.page, "ListProjects"))[0].id;
}

const turnOver = (page, answers) =>
  page.waitForFunction(
    (answers) =>
      !document.querySelector('textarea[aria-label="Message"]').disabled &&
      document.querySelectorAll('[data-slot="message-bubble"][data-role="assistant"]').length > answers,
    answers,
  );

/** Sends `text` with Enter and waits until the turn is over, its answer shown. */
async function send(page, text) {
  const answers = await bubbles(page, "assistant").count();
  await composer(page).fill(text);
  await composer(page).press("Enter");
  await turnOver(page, answers);
}

/** Distance between the view and the bottom of the conversation, in pixels. */
const distanceFromBottom = (page) =>
  conversation(page).evaluate((area) => area.scrollHeight - area.scrollTop - area.clientHeight);

// Rows slide in when they are first shown, which changes the scroll height while it runs.
const entrancesDone = (page) =>
  page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((a) => a.effect.getComputedTiming().iterations !== Infinity)
        .map((a) => a.finished),
    ),
  );

// In the page: the drawn colour of the first token with each of `texts`, and how many tokens
// carry an inline style.
const tokenLook = (root, texts) => {
  const tokens = [...root.querySelectorAll(".token")];
  const colour = (text) => getComputedStyle(tokens.find((t) => t.textContent === text)).color;
  return { ...Object.fromEntries(texts.map((text) => [text, colour(text)])), styled: tokens.filter((t) => t.hasAttribute("style")).length };
};
const frames = (page, count = 2) =>
  page.evaluate(
    (count) => new Promise((resolve) => {
      const step = (left) => (left === 0 ? resolve() : requestAnimationFrame(() => step(left - 1)));
      step(count);
    }),
    count,
  );

describe("a chat turn", () => {
  let s;
  let projectId;
  let dir;
  before(async () => {
    s = await launchCalyra();
    projectId = await startWithProject(s);
    dir = await mkdtemp("/tmp/calyra-e2e-paths-");
  });
  after(async () => {
    await s?.close();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  it("sends the analysis of a named directory as a system message just before the user message", async () => {
    await writeFile(join(dir, "package.json"), JSON.stringify({ name: "probe-app", dependencies: { leftpad: "1.0.0" } }));
    const text = `Please review ${dir} and tell me more`;
    await send(s.page, text);

    const [request] = await chatRequests(s);
    // The model shown is the one sent (gpt-4o while the provider has no models to show).
    assert.equal(request.model, (await s.page.getByRole("combobox", { name: "Model" }).inputValue()) || "gpt-4o");
    assert.deepEqual(request.messages.map((m) => m.role), ["system", "user"]);
    assert.equal(request.messages[1].content, text);
    const system = request.messages[0].content;
    assert.ok(system.startsWith(INTRO), "the system message opens with the path-context introduction");
    assert.equal(system.slice(INTRO.length), await call(s.page, "AnalyzePath", dir));
    assert.match(system, /probe-app/);
    await bubbles(s.page, "assistant").getByText("Hello from the fake provider.").waitFor();
    s.assertClean();
  });

  it("shows the pieces one by one while the answer streams, stores it and shows it after reopening", async () => {
    const pieces = ["First piece. ", "Second piece. ", "Third piece. ", "Last piece."];
    await s.fake.script({ pieces, delay_ms: 400 });
    await composer(s.page).fill("Stream slowly, please");
    // Watch the answer in progress from inside the page, every frame: each text it shows, in order.
    await s.page.evaluate(() => {
      window.__seen = new Promise((resolve) => {
        const texts = [];
        let started = false;
        const watch = () => {
          const live = document.querySelector('[data-slot="markdown"][data-streaming]');
          if (live && live.textContent.trim() !== texts.at(-1)) texts.push(live.textContent.trim());
          const disabled = document.querySelector('textarea[aria-label="Message"]').disabled;
          started ||= disabled;
          if (started && !disabled) resolve(texts);
          else requestAnimationFrame(watch);
        };
        watch();
      });
    });
    await composer(s.page).press("Enter");
    const seen = await s.page.evaluate(() => window.__seen);
    // Each drawn state is one more piece; the last may arrive with the end of the turn.
    const answer = pieces.join("");
    const growing = pieces.map((_, i) => pieces.slice(0, i + 1).join("").trim());
    assert.ok(seen.length >= pieces.length - 1, `drawn while streaming: ${JSON.stringify(seen)}`);
    assert.deepEqual(seen, growing.slice(0, seen.length));
    const shown = bubbles(s.page, "assistant").last().locator('[data-slot="bubble"] [data-slot="markdown"]');
    assert.equal(await shown.innerText(), answer);
    // Under the answer, once its details are in: the model shown (and so sent) and how long the
    // answer took.
    const details = bubbles(s.page, "assistant").last().locator('[data-slot="answer-details"]');
    await details.waitFor();
    const model = await s.page.getByRole("combobox", { name: "Model" }).inputValue();
    assert.ok(model !== "", "a model is shown");
    const [shownModel, took] = (await details.innerText()).split(" · ");
    assert.equal(shownModel, model);
    assert.match(took, /^\d+(\.\d)? m?s$/);
    assert.equal(await s.page.locator("[data-streaming]").count(), 0);

    const stored = await s.storedAfterTurn(projectId);
    assert.deepEqual(stored.slice(-2).map((m) => [m.role, m.content]), [["user", "Stream slowly, please"], ["assistant", answer]]);

    await s.reopen();
    await projectButton(s.page, projectId).click();
    await bubbles(s.page, "assistant").last().getByText(answer).waitFor();
    assert.equal(await bubbles(s.page, "user").count(), 2);
    s.assertClean();
  });

  it("takes a burst of 20,000 pieces whole and in order before the turn ends", async () => {
    // One long line of numbered words: any piece lost, repeated or out of order shows.
    const pieces = Array.from({ length: 20_000 }, (_, i) => `w${i} `);
    const answer = pieces.join("");
    await s.fake.script({ pieces, delay_ms: 0 });
    await send(s.page, "All at once, please");
    const stored = await s.storedAfterTurn(projectId);
    assert.equal(stored.at(-1).content, answer);
    // Drawn as one paragraph (its last space is not part of it).
    await s.page.waitForFunction(
      (text) => [...document.querySelectorAll('[data-slot="markdown"]')].at(-1)?.textContent === text,
      answer.trimEnd(),
    );
    s.assertClean();
  });
});

describe("answers drawn as Markdown", () => {
  let s;
  let projectId;
  before(async () => {
    s = await launchCalyra();
    projectId = await startWithProject(s);
  });
  after(async () => s?.close());

  it("shows HTML as text, empties a javascript: link and highlights a c++ block as c", async () => {
    await s.fake.script({
      pieces: [
        "## Result\n\nSome <b>bold?</b> text and <img src=x onerror=\"document.title='owned'\"> and ",
        "[a trap](javascript:document.title='owned') and [docs](https://example.com/docs).\n\n",
        "```c++\n#include <stdio.h>\nint main() { return 0; }\n```\n",
      ],
    });
    await send(s.page, "Show me code");
    const answer = bubbles(s.page, "assistant").last();
    await answer.locator('[data-slot="code-block"]').waitFor();

    assert.equal(await answer.locator("b, img, script").count(), 0);
    assert.match(await answer.innerText(), /Some <b>bold\?<\/b> text and <img src=x onerror="document.title='owned'"> and/);
    assert.deepEqual(
      await answer.locator("a").evaluateAll((links) => links.map((a) => [a.textContent, a.getAttribute("href"), a.target, a.rel])),
      [
        ["a trap", "", "_blank", "noreferrer noopener"],
        ["docs", "https://example.com/docs", "_blank", "noreferrer noopener"],
      ],
    );
    assert.notEqual(await s.page.title(), "owned");

    const block = answer.locator('[data-slot="code-block"]');
    assert.equal(await block.evaluate((b) => [b.tagName, b.closest("pre")]).then(([tag, pre]) => tag + (pre ? "+pre" : "")), "DIV");
    assert.equal(await block.locator("code").getAttribute("class"), "language-c");
    assert.ok((await block.locator(".token").count()) > 5, "the code is highlighted");
    assert.deepEqual(
      await block.evaluate((b) => {
        const style = getComputedStyle(b);
        // The header above the block gives the top corners.
        return [style.marginTop, style.borderBottomLeftRadius, style.fontSize, style.backgroundColor, style.whiteSpace];
      }),
      ["0px", "6px", "13px", "rgb(40, 44, 52)", "pre"],
    );
    // The tokens' colours come from the bundled stylesheet made from the code theme, by class.
    assert.deepEqual(await block.evaluate(tokenLook, ["return", "0"]), { return: "rgb(198, 120, 221)", 0: "rgb(209, 154, 102)", styled: 0 });
    s.assertClean();
  });

  it("draws the streaming cursor at the end of an open code block's last line, not below its box", async () => {
    await s.fake.script({ pieces: ["Here:\n\n```js\n", "const a = 1;\n", "const b = 2;", " // two", "\n```\n"], delay_ms: 500 });
    const answers = await bubbles(s.page, "assistant").count();
    await composer(s.page).fill("Stream some code");
    await composer(s.page).press("Enter");
    await s.page.locator('[data-streaming] [data-slot="streaming-tail"]').getByText("const b = 2;").waitFor();
    const cursor = await s.page.evaluate(() => {
      const frame = document.querySelector('[data-streaming] [data-slot="code-block-frame"]');
      const tail = frame.querySelector('[data-slot="streaming-tail"]');
      const lastLine = tail.querySelector("code").lastElementChild.getBoundingClientRect();
      const drawn = frame.querySelectorAll('[data-slot="streaming-cursor"]');
      const at = drawn[0]?.getBoundingClientRect();
      return {
        onFrame: getComputedStyle(frame, "::after").content,
        cursors: drawn.length,
        // On the last line, after its text.
        onLastLine: Math.abs(at.bottom - lastLine.bottom) < 4 && at.left > lastLine.left + 40 && at.width > 0,
        // A cursor of its own line below the code would leave a line box under the tail.
        belowTail: frame.getBoundingClientRect().bottom - tail.getBoundingClientRect().bottom,
      };
    });
    assert.deepEqual(cursor, { onFrame: "none", cursors: 1, onLastLine: true, belowTail: 0 });
    const tail = s.page.locator('[data-streaming] [data-slot="streaming-tail"]');
    assert.deepEqual(await tail.evaluate(tokenLook, ["const", "1"]), { const: "rgb(198, 120, 221)", 1: "rgb(209, 154, 102)", styled: 0 });
    await turnOver(s.page, answers);
    assert.equal(await s.page.locator('[data-slot="code-block-frame"][data-growing]').count(), 0);
    s.assertClean();
  });

  it("looks right in dark and light mode", { skip: !SHOTS && "screenshots only when CALYRA_E2E_SHOTS is set" }, async () => {
    await s.fake.script({
      pieces: [
        "Here is a **plan** for the *CLI*:\n\n1. Parse the arguments\n2. Read `config.toml`\n   - fall back to defaults\n\n",
        "> Keep the first version small.\n\nSee [the docs](https://example.com) and `cargo run`.\n\n",
        "```rust\nfn main() {\n    let args: Vec<String> = std::env::args().collect();\n    println!(\"{:?}\", args);\n}\n```\n",
      ],
    });
    await send(s.page, "Plan a CLI in Rust, with a config file in ~/proj/config.toml");
    await entrancesDone(s.page);
    await s.screenshot(join(SHOTS, "conversation-dark.png"));
    await s.page.evaluate(() => localStorage.setItem("calyra-mode", "light"));
    await s.reopen();
    await projectButton(s.page, projectId).click();
    await s.page.locator('[data-slot="code-block"]').nth(1).waitFor();
    await entrancesDone(s.page);
    await s.screenshot(join(SHOTS, "conversation-light.png"));
    s.assertClean();
  });
});

describe("following the conversation", () => {
  let s;
  before(async () => {
    s = await launchCalyra({ viewport: { width: 1024, height: 600 } });
    const projectId = await startWithProject(s);
    for (let i = 0; i < 24; i++) {
      const role = i % 2 ? "assistant" : "user";
      const content = role === "user" ? `Question ${i}` : `Answer ${i}\n\n- one point\n- another point\n\nA closing line.`;
      await call(s.page, "AddMessage", { id: randomUUID(), project_id: projectId, phase: "", role, content, created_at: "" });
    }
    await s.page.getByRole("navigation", { name: "Projects" }).getByRole("button", { name: "Untitled" }).click();
    await s.page.getByText("Answer 23").waitFor();
    await s.fake.script({ pieces: ["Growing ", "answer\n\n", "with more\n\n", "lines\n\nand more."] });
  });
  after(async () => s?.close());

  /** Sends with the provider on hold, puts the view `distance` px above the bottom, then lets the answer stream. */
  async function streamFrom(distance) {
    await s.fake.hold();
    await composer(s.page).fill(`From ${distance} px`);
    await composer(s.page).press("Enter");
    await s.page.getByText(`From ${distance} px`).waitFor();
    await entrancesDone(s.page);
    await frames(s.page);
    await conversation(s.page).evaluate((area, d) => (area.scrollTop = area.scrollHeight - area.clientHeight - d), distance);
    await frames(s.page);
    assert.equal(await distanceFromBottom(s.page), distance);
    const answers = await bubbles(s.page, "assistant").count();
    await s.fake.release();
    await turnOver(s.page, answers);
    await frames(s.page);
  }

  it("follows a growing answer from 79 px above the bottom", async () => {
    assert.equal(await distanceFromBottom(s.page), 0);
    await streamFrom(79);
    assert.ok((await distanceFromBottom(s.page)) < 1, "the view is at the bottom again");
    assert.equal(await jumpButton(s.page).count(), 0);
    s.assertClean();
  });

  it("stays put from 80 px with the jump button, which brings the view to the bottom", async () => {
    await streamFrom(80);
    assert.ok((await distanceFromBottom(s.page)) > 80, "the answer grew below the view");
    await jumpButton(s.page).waitFor();
    const box = await jumpButton(s.page).boundingBox();
    const panel = await s.page.locator('[data-slot="chat-panel"]').boundingBox();
    assert.deepEqual(
      [Math.round(panel.x + panel.width - box.x - box.width), Math.round(panel.y + panel.height - box.y - box.height), box.width],
      [24, 80, 32],
    );
    await jumpButton(s.page).click();
    await jumpButton(s.page).waitFor({ state: "detached" });
    assert.ok((await distanceFromBottom(s.page)) < 1);
    s.assertClean();
  });
});

describe("the composer", () => {
  let s;
  before(async () => {
    s = await launchCalyra();
    await startWithProject(s);
  });
  after(async () => s?.close());

  it("inserts a line on Shift+Enter, grows to 200 px, and sends on Ctrl+Shift+Enter", async () => {
    const field = composer(s.page);
    const height = () => field.evaluate((f) => f.getBoundingClientRect().height);
    const oneRow = await height();
    await field.fill("line one");
    await field.press("Shift+Enter");
    await field.pressSequentially("line two");
    assert.equal(await field.inputValue(), "line one\nline two");
    assert.ok((await height()) > oneRow, "two lines are taller than one");
    for (let i = 0; i < 12; i++) await field.press("Shift+Enter");
    assert.equal(await height(), 200);

    await field.press("Control+Shift+Enter");
    await turnOver(s.page, 0);
    assert.equal(await bubbles(s.page, "user").last().locator('[data-slot="bubble"]').innerText(), "line one\nline two");
    assert.equal(await field.inputValue(), "");
    assert.equal(await height(), oneRow);
    const [request] = await chatRequests(s);
    assert.equal(request.messages.at(-1).content, "line one\nline two");
    s.assertClean();
  });
});
