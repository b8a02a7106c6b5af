// The page's frame against the real backend: first start, projects across restarts, the
// export, the File-menu events, and the stored light mode at first paint.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchCalyra } from "./support/harness.mjs";

// Screenshots go here when set (for looking at the page), else nowhere.
const SHOTS = process.env.CALYRA_E2E_SHOTS;

// The projects themselves, not their "⋯" menu buttons.
const projectButtons = (page) => page.getByRole("navigation", { name: "Projects" }).locator("button:not([aria-label])");

async function downloadOf(page, trigger) {
  const [download] = await Promise.all([page.waitForEvent("download"), trigger()]);
  return { name: download.suggestedFilename(), text: await readFile(await download.path(), "utf8") };
}

describe("first start", () => {
  let s;
  before(async () => (s = await launchCalyra()));
  after(async () => s?.close());

  it("shows the welcome texts, Open Settings, Disconnected, a disabled composer and the dark mode", async () => {
    const { page } = s;
    await page.getByText("Welcome to Calyra").waitFor();
    await page.getByRole("button", { name: "Open Settings" }).waitFor();
    await page.getByRole("img", { name: "Disconnected" }).waitFor();
    await page.getByText("No projects yet").waitFor();
    assert.equal(await page.getByRole("textbox", { name: "Message" }).isDisabled(), true);
    assert.equal(await page.getByRole("combobox", { name: "Provider" }).inputValue(), "opencode-go");
    assert.deepEqual(
      await page.evaluate(() => [document.documentElement.dataset.mode, getComputedStyle(document.body).backgroundColor]),
      ["dark", "rgb(12, 12, 20)"],
    );
    // The default monospace face is the shipped one, not a stand-in.
    assert.equal(await page.evaluate(() => document.fonts.ready.then(() => document.fonts.check("16px 'JetBrains Mono'"))), true);
    if (SHOTS) await s.screenshot(join(SHOTS, "first-start-dark.png"));
    s.assertClean();
  });

  it("New Project adds an Untitled project, opens it, and it is listed after a restart", async () => {
    await s.page.getByRole("button", { name: "New Project" }).click();
    await s.page.getByText("Start a conversation to provision your project.").waitFor();
    assert.deepEqual(await projectButtons(s.page).allTextContents(), ["Untitled"]);
    assert.equal(await projectButtons(s.page).first().getAttribute("aria-current"), "true");
    // Still no key: the composer stays disabled with a project open.
    assert.equal(await s.page.getByRole("textbox", { name: "Message" }).isDisabled(), true);

    await s.restart();
    await s.page.getByRole("button", { name: "Untitled" }).waitFor();
    assert.deepEqual(await projectButtons(s.page).allTextContents(), ["Untitled"]);
    await s.page.getByText("Welcome to Calyra").waitFor(); // listed, not opened
    s.assertClean();
  });
});

describe("export and menu events", () => {
  let s;
  before(async () => (s = await launchCalyra()));
  after(async () => s?.close());

  it("the export button and menu-export download exactly what ExportChat returns, named after the project and day", async () => {
    const { page } = s;
    const empty = await downloadOf(page, () => page.getByRole("button", { name: "Export chat" }).click());
    assert.deepEqual(empty, { name: "conversation.md", text: "" });

    await page.getByRole("button", { name: "New Project" }).click();
    await page.getByText("Start a conversation to provision your project.").waitFor();
    const projectId = (await s.call("ListProjects"))[0].id;
    for (const [role, content] of [["user", "Plan a CLI in Rust ünïcode"], ["assistant", "## Plan\n\n- parse args\n```rust\nfn main() {}\n```"]]) {
      await s.call("AddMessage", { id: randomUUID(), project_id: projectId, phase: "", role, content, created_at: new Date().toISOString() });
    }
    await projectButtons(page).first().click(); // opening the active project reloads it
    await page.getByText("Plan a CLI in Rust ünïcode").waitFor();

    const expected = await s.call("ExportChat", await s.call("GetMessages", projectId));
    assert.match(expected, /Plan a CLI in Rust ünïcode/);
    const name = await page.evaluate(() => {
      const d = new Date();
      return `Untitled-${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}.md`;
    });
    const byButton = await downloadOf(page, () => page.getByRole("button", { name: "Export chat" }).click());
    assert.deepEqual(byButton, { name, text: expected });
    const byMenu = await downloadOf(page, () => s.app.menu("menu-export"));
    assert.deepEqual(byMenu, { name, text: expected });
    s.assertClean();
  });

  it("menu-new-project makes a project and opens it, as the list's button does; menu-settings opens the settings dialog", async () => {
    const { page } = s;
    const shown = await projectButtons(page).allTextContents();
    const stored = (await s.call("ListProjects")) ?? [];
    await s.app.menu("menu-new-project");
    await page.getByText("Start a conversation to provision your project.").waitFor();
    const now = await s.call("ListProjects");
    assert.equal(now.length, stored.length + 1);
    await page.waitForFunction(
      (count) => document.querySelectorAll('nav[aria-label="Projects"] button:not([aria-label])').length === count,
      shown.length + 1,
    );
    assert.deepEqual(await projectButtons(page).allTextContents(), ["Untitled", ...shown]);
    assert.equal(await page.getByRole("dialog").count(), 0);

    await s.app.menu("menu-settings");
    await page.getByRole("dialog").waitFor();
    s.assertClean();
  });
});

describe("stored light mode", () => {
  let s;
  before(async () => (s = await launchCalyra()));
  after(async () => s?.close());

  it("is in place at the first paint, before the page's script runs", async () => {
    await s.page.evaluate(() => localStorage.setItem("calyra-mode", "light"));
    // Hold the script back: what shows then is the document, its early script and the stylesheet.
    let releaseScript;
    const scriptHeld = new Promise((resolve) => (releaseScript = resolve));
    await s.page.route("**/assets/*.js", async (route) => {
      await scriptHeld;
      await route.continue();
    });
    await s.page.reload({ waitUntil: "commit" });
    // Rendering waits for the stylesheet; the first frame after it is the first paint.
    await s.page.waitForFunction(() => document.body !== null && document.styleSheets.length > 0);
    const firstPaint = await s.page.evaluate(
      () =>
        new Promise((resolve) =>
          requestAnimationFrame(() =>
            resolve({
              mode: document.documentElement.dataset.mode,
              dark: document.documentElement.classList.contains("dark"),
              background: getComputedStyle(document.body).backgroundColor,
              // The document's own frame shows; the page's views are not drawn yet.
              frame: document.querySelectorAll('#root > [data-slot="page-frame"]').length,
              drawn: document.querySelectorAll('[data-slot="main-window"]').length,
            }),
          ),
        ),
    );
    assert.deepEqual(firstPaint, { mode: "light", dark: false, background: "rgb(245, 245, 250)", frame: 1, drawn: 0 });
    // The views draw where the frame stood: nothing moves when they replace it.
    const boxes = (selectors) =>
      s.page.evaluate(
        (all) =>
          all.map((selector) => {
            const r = document.querySelector(selector).getBoundingClientRect();
            return [r.left, r.top, r.width, r.height].map(Math.round);
          }),
        selectors,
      );
    const parts = ["sidebar", "composer", "status-bar"];
    const framed = await boxes(parts.map((part) => `[data-frame="${part}"]`));

    releaseScript();
    await s.page.getByText("Welcome to Calyra").waitFor();
    assert.deepEqual(await boxes(parts.map((part) => `[data-slot="${part}"]`)), framed);
    assert.equal(await s.page.evaluate(() => document.documentElement.dataset.mode), "light");
    if (SHOTS) await s.screenshot(join(SHOTS, "first-start-light.png"));
    s.assertClean();
  });
});
