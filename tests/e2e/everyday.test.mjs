// Everyday use through the real page and backend, with the providers on the fake model service:
// the model sent is the model shown and each project keeps its own, a key saved in the settings
// unlocks the composer at once, the last project opens again, failed turns explained with a way
// out, a project opened at its latest message, GitHub tables in answers, and the project menu.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchCalyra, PROVIDERS, until } from "./support/harness.mjs";

// Screenshots go here when set (for looking at the page), else nowhere.
const SHOTS = process.env.CALYRA_E2E_SHOTS;

const composer = (page) => page.getByRole("textbox", { name: "Message" });
const bubbles = (page, role) => page.locator(`[data-slot="message-bubble"][data-role="${role}"]`);
const projectList = (page) => page.getByRole("navigation", { name: "Projects" });
const projectButtons = (page) => projectList(page).locator("button:not([aria-label])");
/** With two projects listed, the one that is not open. */
const otherProject = (page) => projectList(page).locator("button:not([aria-label]):not([aria-current])");
/** The open project's identifier, as the page keeps it for the next start. */
const openId = (page) => page.evaluate(() => localStorage.getItem("calyra-last-project"));
const providerSelect = (page) => page.getByRole("combobox", { name: "Provider" });
const modelSelect = (page) => page.getByRole("combobox", { name: "Model" });
const conversation = (page) => page.locator('[data-slot="conversation"]');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls `read` until `done` holds for its value (up to 20 s); answers the last value read. */
async function eventually(read, done) {
  const end = Date.now() + 20_000;
  for (;;) {
    const value = await read();
    if (done(value) || Date.now() > end) return value;
    await sleep(50);
  }
}

/** Waits until every provider has cached models (the backend lists them at start), then reopens. */
async function withCachedModels(s) {
  for (const provider of PROVIDERS) {
    const models = await eventually(
      () => s.call("GetCachedModels", provider),
      (list) => (list ?? []).length >= 2,
    );
    assert.ok((models ?? []).length >= 2, `${provider} has cached models`);
  }
  await s.reopen();
}

const cachedIds = async (s, provider) => ((await s.call("GetCachedModels", provider)) ?? []).map((m) => m.model_id);

/** The models of the chat requests that the fake provider received, in order. */
async function sentModels(s) {
  const requests = await s.fake.requests();
  return requests
    .filter((r) => r.method === "POST" && /\/(chat\/completions|messages)$/.test(r.path))
    .map((r) => [r.path.split("/")[1], JSON.parse(r.body).model]);
}

const turnOver = (page, answers) =>
  page.waitForFunction(
    (answers) =>
      !document.querySelector('textarea[aria-label="Message"]').disabled &&
      document.querySelectorAll('[data-slot="message-bubble"][data-role="assistant"]').length > answers,
    answers,
  );

async function send(page, text) {
  const answers = await bubbles(page, "assistant").count();
  await composer(page).fill(text);
  await composer(page).press("Enter");
  await turnOver(page, answers);
}

async function newProject(page) {
  const before = await projectButtons(page).count();
  await page.getByRole("button", { name: "New Project" }).click();
  await page.waitForFunction(
    (before) => document.querySelectorAll('nav[aria-label="Projects"] button[aria-current]').length === 1 &&
      document.querySelectorAll('nav[aria-label="Projects"] button:not([aria-label])').length > before,
    before,
  );
  return (await projectButtons(page).count()) - 1;
}

async function saveKeyInSettings(page, key) {
  await page.getByRole("button", { name: "Settings", exact: true }).click();
  const dialog = page.getByRole("dialog");
  await dialog.waitFor();
  await dialog.getByLabel("API Key").fill(key);
  await dialog.getByRole("button", { name: "Save" }).click();
  await dialog.waitFor({ state: "hidden" });
}

const today = (page) =>
  page.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  });

describe("the model sent is the model shown", () => {
  let s;
  before(async () => {
    s = await launchCalyra();
    await withCachedModels(s);
  });
  after(async () => s?.close());

  it("a key saved in the settings unlocks the composer and turns the mark green at once", async () => {
    const { page } = s;
    await newProject(page);
    await page.getByRole("img", { name: "Disconnected" }).waitFor();
    assert.equal(await composer(page).getAttribute("placeholder"), "Add an API key in Settings to start");
    await saveKeyInSettings(page, "sk-fake-e2e-go");
    await page.getByRole("img", { name: "Connected" }).waitFor();
    await page.waitForFunction(() => !document.querySelector('textarea[aria-label="Message"]').disabled);
    assert.equal(await providerSelect(page).inputValue(), "opencode-go");
    s.assertClean();
  });

  it("after every change of provider and model, and each project keeps its own", async () => {
    const { page } = s;
    for (const provider of PROVIDERS.filter((p) => p !== "opencode-go")) await s.call("SetAPIKey", provider, `sk-fake-e2e-${provider}`);
    const steps = [];
    const sendShown = async (text) => {
      const shown = [await providerSelect(page).inputValue(), await modelSelect(page).inputValue()];
      steps.push(shown);
      await send(page, text);
      return shown;
    };
    /** Chooses a provider and waits until the model drop-down shows one of its models. */
    const chooseProvider = async (provider) => {
      const ids = await cachedIds(s, provider);
      await providerSelect(page).selectOption(provider);
      await eventually(() => modelSelect(page).inputValue(), (value) => ids.includes(value));
      await page.getByRole("img", { name: "Connected" }).waitFor();
      return ids;
    };

    const goModels = await cachedIds(s, "opencode-go");
    assert.equal(await modelSelect(page).inputValue(), goModels[0]);
    await sendShown("first");
    const claudeModels = await chooseProvider("claude");
    await sendShown("after the provider changed");
    await modelSelect(page).selectOption(claudeModels[1]);
    await sendShown("after the model changed");
    await chooseProvider("deepseek");
    await sendShown("on another provider");
    await chooseProvider("claude");
    await modelSelect(page).selectOption(claudeModels[1]);
    const kept = await sendShown("back again");

    const endpoints = { "opencode-go": "opencode-go", claude: "claude", deepseek: "deepseek" };
    assert.deepEqual(await sentModels(s), steps.map(([provider, model]) => [endpoints[provider], model]));
    assert.deepEqual(kept, ["claude", claudeModels[1]]);

    // The choice is stored with the project and comes back when it opens.
    const first = (await s.call("ListProjects")).find((p) => p.provider === "claude");
    assert.equal(first?.model, claudeModels[1]);
    await newProject(page);
    await chooseProvider("deepseek");
    const secondId = await openId(page);
    await otherProject(page).click();
    // The provider is shown first, its model once the provider's models are in.
    const shown = async () => [await providerSelect(page).inputValue(), await modelSelect(page).inputValue()];
    await eventually(shown, ([provider, model]) => provider === "claude" && model !== "");
    assert.deepEqual(await shown(), kept);
    assert.equal(await openId(page), first.id);
    await otherProject(page).click();
    await eventually(() => providerSelect(page).inputValue(), (value) => value === "deepseek");
    assert.equal(await providerSelect(page).inputValue(), "deepseek");
    assert.equal((await s.call("ListProjects")).find((p) => p.id === secondId)?.provider, "deepseek");
    s.assertClean();
  });
});

describe("first run and coming back", () => {
  let s;
  before(async () => (s = await launchCalyra()));
  after(async () => s?.close());

  it("Open Settings in the empty state; the welcome text fits whether projects exist; the last project reopens", async () => {
    const { page } = s;
    await page.getByText(/Click “New Project” at the bottom left/).waitFor();
    assert.equal(await composer(page).getAttribute("placeholder"), "Open or create a project to start");
    await page.getByRole("button", { name: "Open Settings" }).click();
    await page.getByRole("dialog").waitFor();
    await page.getByRole("dialog").getByRole("button", { name: "Cancel" }).click();
    await page.getByRole("dialog").waitFor({ state: "hidden" });

    await newProject(page);
    const firstId = await openId(page);
    await newProject(page);
    await otherProject(page).click();
    await page.getByRole("button", { name: "Open Settings" }).waitFor();
    assert.equal(await openId(page), firstId);
    const [named] = (await s.call("ListProjects")).filter((p) => p.id === firstId);
    await s.call("UpdateProject", { ...named, name: "Reopened" });

    await s.reopen();
    await projectList(s.page).locator('button[aria-current="true"]', { hasText: "Reopened" }).waitFor();
    await s.page.getByText("Start a conversation to provision your project.").waitFor();

    // With projects and none open: no more "create a new project" as the only way.
    await s.page.evaluate(() => localStorage.removeItem("calyra-last-project"));
    await s.reopen();
    await s.page.getByText(/Pick a project on the left/).waitFor();
    s.assertClean();
  });
});

describe("a failed turn", () => {
  let s;
  let projectId;
  before(async () => {
    s = await launchCalyra();
    await s.call("SetAPIKey", "opencode-go", "sk-fake-e2e-refused");
    await s.reopen();
    await s.page.getByRole("img", { name: "Connected" }).waitFor();
    await newProject(s.page);
    projectId = (await s.call("ListProjects"))[0].id;
  });
  after(async () => s?.close());

  it("speaks human first, scrolls into view, and Update key then Retry sends the same turn again", async () => {
    const { page } = s;
    // A conversation longer than the view, read from its top while the refused turn runs.
    for (let i = 0; i < 12; i++) {
      for (const role of ["user", "assistant"]) {
        const content = `${role} message ${i}\n\n${"Some words to fill the row. ".repeat(12)}`;
        await s.call("AddMessage", { id: randomUUID(), project_id: projectId, phase: "", role, content, created_at: new Date().toISOString() });
      }
    }
    await projectButtons(page).first().click();
    await bubbles(page, "assistant").getByText("assistant message 11").waitFor();
    await s.fake.script({ reject_keys: ["sk-fake-e2e-refused"] });
    // Read from the top: the turn's rows land out of view, the notice is brought into it.
    // Rows that take their drawn sizes just after opening may still pull a reader at the end
    // along: scrolled up again until the view stays there.
    await until(async () => {
      await conversation(page).evaluate((area) => area.scrollTo(0, 0));
      return page.getByRole("button", { name: "Scroll to bottom" }).isVisible();
    });
    await composer(page).fill("Answer me");
    await composer(page).press("Enter");
    const notice = page.getByRole("alert");
    await notice.waitFor();
    assert.equal(await notice.locator('[data-slot="turn-error-summary"]').innerText(), "OpenCode Go rejected your API key (401).");
    const raw = notice.locator('[data-slot="turn-error-text"]');
    assert.equal(await raw.isVisible(), false);
    await notice.getByText("Details").click();
    assert.match(await raw.innerText(), /^opencode: status 401/);
    await eventually(() => notice.evaluate((n) => {
      const box = n.getBoundingClientRect();
      const view = n.closest('[data-slot="conversation"]').getBoundingClientRect();
      return box.top >= view.top && box.bottom <= view.bottom;
    }), (inView) => inView);
    assert.equal(await notice.evaluate((n) => {
      const box = n.getBoundingClientRect();
      const view = n.closest('[data-slot="conversation"]').getBoundingClientRect();
      return box.top >= view.top && box.bottom <= view.bottom;
    }), true);

    await notice.getByRole("button", { name: "Update key" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.waitFor();
    assert.equal(await dialog.getByRole("combobox", { name: "Provider" }).textContent(), "OpenCode Go");
    await dialog.getByLabel("API Key").fill("sk-fake-e2e-accepted");
    await dialog.getByRole("button", { name: "Save" }).click();
    await dialog.waitFor({ state: "hidden" });

    const answers = await bubbles(page, "assistant").count();
    await notice.getByRole("button", { name: "Retry" }).click();
    await turnOver(page, answers);
    await bubbles(page, "assistant").last().getByText("Hello from the fake provider.").waitFor();
    assert.equal(await page.getByRole("alert").count(), 0);
    assert.equal(await bubbles(page, "user").filter({ hasText: "Answer me" }).count(), 1);
    const stored = await s.storedAfterTurn(projectId);
    assert.deepEqual(stored.slice(-2).map((m) => [m.role, m.content]), [["user", "Answer me"], ["assistant", "Hello from the fake provider."]]);
    assert.equal(stored.filter((m) => m.content === "Answer me").length, 1);
    s.assertClean();
  });
});

describe("opening a project", () => {
  let s;
  before(async () => {
    s = await launchCalyra();
    await s.call("SetAPIKey", "opencode-go", "test-key");
    await s.reopen();
  });
  after(async () => s?.close());

  it("shows its latest message, also when long answers are laid out after being drawn; the jump button follows the position", async () => {
    const { page } = s;
    await newProject(page);
    const olderId = await openId(page);
    await newProject(page);
    const code = Array.from({ length: 60 }, (_, i) => `    let value_${i} = compute(${i});`).join("\n");
    for (let i = 0; i < 30; i++) {
      const content = i % 2 ? `Answer ${i}\n\n\`\`\`rust\nfn main() {\n${code}\n}\n\`\`\`\n\n| a | b |\n|---|---|\n| ${i} | x |` : `Question ${i}`;
      await s.call("AddMessage", { id: randomUUID(), project_id: olderId, phase: "", role: i % 2 ? "assistant" : "user", content, created_at: new Date().toISOString() });
    }
    await otherProject(page).click();
    const last = bubbles(page, "assistant").last();
    await last.getByText("Answer 29").waitFor();
    const distance = () => conversation(page).evaluate((area) => area.scrollHeight - area.scrollTop - area.clientHeight);
    assert.ok((await eventually(distance, (d) => d < 2)) < 2, "the view rests at the bottom");
    await sleep(500);
    assert.ok((await distance()) < 2, "and stays there once everything is laid out");
    assert.equal(await page.getByRole("button", { name: "Scroll to bottom" }).count(), 0);

    await conversation(page).evaluate((area) => area.scrollBy(0, -600));
    await page.getByRole("button", { name: "Scroll to bottom" }).waitFor();
    await page.getByRole("button", { name: "Scroll to bottom" }).click();
    await page.getByRole("button", { name: "Scroll to bottom" }).waitFor({ state: "detached" });
    assert.ok((await eventually(distance, (d) => d < 2)) < 2);
    s.assertClean();
  });
});

describe("tables in answers", () => {
  let s;
  before(async () => {
    s = await launchCalyra();
    await s.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: s.app.origin });
    await s.call("SetAPIKey", "opencode-go", "test-key");
    await s.reopen();
    await s.page.getByRole("img", { name: "Connected" }).waitFor();
    await newProject(s.page);
  });
  after(async () => s?.close());

  it("draws a table with a header row and borders, scrolling sideways in its box, with a copy button", async () => {
    const { page } = s;
    const wide = Array.from({ length: 14 }, (_, i) => `column number ${i}`);
    const table = [`| ${wide.join(" | ")} |`, `|${wide.map(() => "---").join("|")}|`, `| ${wide.map((_, i) => `~~old ${i}~~ new`).join(" | ")} |`].join("\n");
    await s.fake.script({ pieces: ["Compare:\n\n", table, "\n\n- [x] done\n- [ ] open <b>not bold</b>\n"] });
    await send(page, "Make a table");
    const answer = bubbles(page, "assistant").last();
    const frame = answer.locator('[data-slot="table-frame"]');
    await frame.waitFor();
    assert.equal(await frame.locator("thead th").count(), 14);
    assert.equal(await frame.locator("tbody td del").count(), 14);
    assert.deepEqual(await answer.locator('input[type="checkbox"]').evaluateAll((boxes) => boxes.map((b) => [b.checked, b.disabled])), [
      [true, true],
      [false, true],
    ]);
    assert.equal(await answer.locator("b").count(), 0);
    const box = await frame.locator(".overflow-x-auto").evaluate((b) => ({
      scrolls: b.scrollWidth > b.clientWidth,
      frameWidth: b.getBoundingClientRect().width,
      bubbleWidth: b.closest('[data-slot="bubble"]').getBoundingClientRect().width,
      border: getComputedStyle(b.querySelector("td")).borderTopWidth,
    }));
    assert.equal(box.scrolls, true);
    assert.ok(box.frameWidth <= box.bubbleWidth, "the table scrolls inside the bubble, not the page");
    assert.equal(box.border, "1px");

    await frame.hover();
    await frame.getByRole("button", { name: "Copy table" }).click();
    await frame.getByRole("button", { name: "Copied" }).waitFor();
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(copied.split("\n")[0], wide.join("\t"));
    assert.equal(copied.split("\n")[1].split("\t")[0], "old 0 new");
    s.assertClean();
  });
});

describe("the project menu", () => {
  let s;
  before(async () => {
    s = await launchCalyra();
    await s.call("SetAPIKey", "opencode-go", "test-key");
    await s.reopen();
    await s.page.getByRole("img", { name: "Connected" }).waitFor();
    await newProject(s.page);
    // The project takes its name from this first message.
    await send(s.page, "hello there");
  });
  after(async () => s?.close());

  it("shows on hover and keyboard focus; a rename is kept when the field loses focus", async () => {
    const { page } = s;
    const menuButton = projectList(page).getByRole("button", { name: "Project actions" }).first();
    await projectList(page).getByRole("button", { name: "hello there", exact: true }).hover();
    await eventually(() => menuButton.evaluate((b) => getComputedStyle(b).opacity), (o) => o === "1");
    await page.mouse.move(900, 300);
    await eventually(() => menuButton.evaluate((b) => getComputedStyle(b).opacity), (o) => o === "0");
    await projectList(page).getByRole("button", { name: "hello there", exact: true }).focus();
    await page.keyboard.press("Tab");
    assert.equal(await menuButton.evaluate((b) => b === document.activeElement), true);
    await eventually(() => menuButton.evaluate((b) => getComputedStyle(b).opacity), (o) => o === "1");
    await page.keyboard.press("Enter");
    await page.getByRole("menuitem", { name: "Rename" }).click();
    const field = page.getByRole("textbox", { name: "Project name" });
    await field.fill("Trip / planning: 2026");
    await composer(page).click(); // leaves the field
    await projectList(page).getByRole("button", { name: "Trip / planning: 2026", exact: true }).waitFor();
    assert.equal((await s.call("ListProjects"))[0].name, "Trip / planning: 2026");
    s.assertClean();
  });

  it("Export downloads ExportChat's text unchanged as <name>-<date>.md", async () => {
    const { page } = s;
    const project = (await s.call("ListProjects"))[0];
    const expected = await s.call("ExportChat", await s.call("GetMessages", project.id));
    await projectList(page).getByRole("button", { name: "Project actions" }).first().click();
    const [download] = await Promise.all([page.waitForEvent("download"), page.getByRole("menuitem", { name: "Export…" }).click()]);
    assert.equal(download.suggestedFilename(), `Trip - planning- 2026-${await today(page)}.md`);
    assert.equal(await readFile(await download.path(), "utf8"), expected);
    assert.match(expected, /hello there/);
    s.assertClean();
  });

  it("Delete asks first", async () => {
    const { page } = s;
    await projectList(page).getByRole("button", { name: "Project actions" }).first().click();
    await page.getByRole("menuitem", { name: "Delete…" }).click();
    const dialog = page.getByRole("alertdialog");
    await dialog.getByText("“Trip / planning: 2026”", { exact: false }).waitFor();
    await dialog.getByRole("button", { name: "Delete" }).click();
    await projectList(page).getByText("No projects yet").waitFor();
    s.assertClean();
  });
});

describe("screenshots", { skip: !SHOTS && "screenshots only when CALYRA_E2E_SHOTS is set" }, () => {
  let s;
  before(async () => {
    s = await launchCalyra({ viewport: { width: 1280, height: 800 } });
    await s.call("SetAPIKey", "opencode-go", "test-key");
    await s.reopen();
    await s.page.getByRole("img", { name: "Connected" }).waitFor();
    await newProject(s.page);
  });
  after(async () => s?.close());

  it("at 1280×800 and 800×600 in both modes", async () => {
    const { page } = s;
    await s.fake.script({
      pieces: [
        "Here is the plan:\n\n| Step | Tool | Notes |\n|---|---|---|\n| 1 | `cargo new` | ~~bin~~ lib crate |\n| 2 | clap | parse the arguments |\n\n",
        "- [x] layout\n- [ ] tests\n\n```rust\n// entry point\nfn main() {\n    println!(\"hello\");\n}\n```\n",
      ],
    });
    await send(page, "Plan a small CLI in Rust");
    await s.fake.script({ pieces: ["Never"], delay_ms: 60_000 });
    for (const [width, height] of [[1280, 800], [800, 600]]) {
      for (const mode of ["dark", "light"]) {
        await s.page.setViewportSize({ width, height });
        await s.page.evaluate((mode) => localStorage.setItem("calyra-mode", mode), mode);
        await s.reopen();
        await s.page.setViewportSize({ width, height });
        await s.page.locator('[data-slot="table-frame"]').waitFor();
        await sleep(400);
        await s.screenshot(join(SHOTS, `everyday-${width}x${height}-${mode}.png`));
      }
    }
    // The waiting bubble, and the settings dialog at the small size.
    await composer(s.page).fill("Another question");
    await composer(s.page).press("Enter");
    await s.page.locator('[data-slot="waiting-bubble"]').waitFor();
    await sleep(1200);
    await s.screenshot(join(SHOTS, "everyday-800x600-light-waiting.png"));
    await s.page.getByRole("button", { name: "Stop" }).click();
    await s.page.getByRole("button", { name: "Settings", exact: true }).click();
    await s.page.getByRole("dialog").waitFor();
    await sleep(300);
    await s.screenshot(join(SHOTS, "everyday-800x600-light-settings.png"));
    await s.page.keyboard.press("Escape");
    await s.page.keyboard.press("Control+b");
    await sleep(200);
    await s.screenshot(join(SHOTS, "everyday-800x600-light-folded.png"));
  });
});
