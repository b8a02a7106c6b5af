// A whole session with the keyboard alone, through the real page and backend with the providers on
// the fake model service: a new project, send, stop, copy, rename, moving through the project
// list, settings with its tabs and a select, export and delete, with focus checked at each step;
// focus kept inside a dialog and given back when it closes; a visible focus ring on every control
// in both modes.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { after, before, describe, it } from "node:test";
import { launchCalyra } from "./support/harness.mjs";

// Screenshots go here when set (for looking at the page), else nowhere.
const SHOTS = process.env.CALYRA_E2E_SHOTS;

/** What has focus: enough to tell the controls apart in a failure message. */
const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return { tag: "body", name: "" };
    const labelled = el.getAttribute("aria-labelledby");
    const name =
      el.getAttribute("aria-label") ??
      (labelled ? document.getElementById(labelled)?.textContent : null) ??
      (el.id ? document.querySelector(`label[for="${el.id}"]`)?.textContent : null) ??
      el.textContent ??
      "";
    return {
      tag: el.tagName.toLowerCase(),
      role: el.getAttribute("role") ?? "",
      name: name.trim(),
      projectId: el.dataset.projectId ?? null,
      inDialog: el.closest('[role="dialog"], [role="alertdialog"]') !== null,
      inMenu: el.closest('[role="menu"]') !== null,
    };
  });

/** Two frames: a dialog's focus guards pass focus on a moment after they take it. */
const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

const describeFocus = (f) => `${f.tag}${f.role ? `[role=${f.role}]` : ""} "${f.name}"`;

/**
 * Presses Tab (Shift+Tab with `back`) until the focused control matches `wanted`; fails after
 * `limit` presses with the controls passed on the way.
 */
async function tabTo(page, wanted, { back = false, limit = 60 } = {}) {
  const passed = [];
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press(back ? "Shift+Tab" : "Tab");
    await frames(page);
    const f = await focused(page);
    if (wanted(f)) return f;
    passed.push(describeFocus(f));
  }
  assert.fail(`no such control within ${limit} presses of ${back ? "Shift+Tab" : "Tab"}; passed: ${passed.join(", ")}`);
}

const named = (name) => (f) => f.name === name;
const project = (f) => f.projectId !== null;

async function assertFocus(page, wanted, what) {
  const f = await focused(page);
  assert.ok(wanted(f), `${what}: focus is on ${describeFocus(f)}`);
  return f;
}

/** Waits (up to 20 s) until focus satisfies `wanted`: focus that follows a render or a dialog. */
async function focusSettles(page, wanted, what) {
  const end = Date.now() + 20_000;
  let f;
  while (Date.now() < end) {
    f = await focused(page);
    if (wanted(f)) return f;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.fail(`${what}: focus is on ${describeFocus(f)}`);
}

const turnOver = (page) =>
  page.waitForFunction(() => {
    const field = document.querySelector('textarea[aria-label="Message"]');
    return field && !field.disabled && !document.querySelector("[data-streaming]");
  });

/** The projects as the list shows them, top to bottom: [id, name]. */
const listed = (page) =>
  page.$$eval('nav[aria-label="Projects"] [data-project-id]', (buttons) =>
    buttons.map((b) => [b.dataset.projectId, b.textContent.trim()]),
  );

describe("a session with the keyboard alone", () => {
  let s;
  before(async () => {
    s = await launchCalyra();
    await s.call("SetAPIKey", "opencode-go", "test-key");
    await s.reopen();
    await s.page.getByRole("img", { name: "Connected" }).waitFor();
    await s.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: s.app.origin });
  });
  after(async () => s?.close());

  it("creates, sends, stops, copies, renames, moves, sets, exports and deletes", async () => {
    const { page } = s;

    // New project: Enter on the button makes it, opens it and puts focus in the message field.
    await tabTo(page, named("New Project"));
    await page.keyboard.press("Enter");
    await focusSettles(page, named("Message"), "after New Project");
    const [first] = await s.call("ListProjects");
    assert.deepEqual((await listed(page)).map(([id]) => id), [first.id]);

    // Send with Enter; focus is back in the field when the answer is in.
    await s.fake.script({ pieces: ["First ", "answer."], delay_ms: 0 });
    await page.keyboard.type("Hello from the keyboard");
    await page.keyboard.press("Enter");
    await page.locator('[data-slot="message-bubble"][data-role="assistant"]').getByText("First answer.").waitFor();
    await turnOver(page);
    await focusSettles(page, named("Message"), "after an answer");

    // Stop: while the answer streams the field is disabled and focus waits on the stop button,
    // which Enter presses; then focus is back in the field.
    await s.fake.script({ pieces: ["Partial piece. ", "Never sent."], delay_ms: 4000 });
    await page.keyboard.type("Tell me slowly");
    await page.keyboard.press("Enter");
    await page.locator("[data-streaming]").getByText("Partial piece.").waitFor();
    await focusSettles(page, named("Stop"), "while the answer streams");
    await page.keyboard.press("Enter");
    await turnOver(page);
    await focusSettles(page, named("Message"), "after Stop");
    const stopped = await s.storedAfterTurn(first.id);
    assert.equal(stopped.at(-1).content, "Partial piece. ");

    // Copy: back from the field to the last answer's copy button.
    await tabTo(page, named("Copy message"), { back: true });
    await page.keyboard.press("Enter");
    await focusSettles(page, named("Copied"), "after copying");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "Partial piece. ");

    // Rename: back to the project list, F2 edits in place, Enter stores; focus returns to the project.
    await tabTo(page, project, { back: true });
    await page.keyboard.press("F2");
    await focusSettles(page, named("Project name"), "after F2");
    await page.keyboard.press("Control+A");
    await page.keyboard.type("Keyboard walk");
    await page.keyboard.press("Enter");
    await focusSettles(page, (f) => f.projectId === first.id, "after renaming");
    await page.waitForFunction(
      (id) => document.querySelector(`[data-project-id="${id}"]`)?.textContent.includes("Keyboard walk"),
      first.id,
    );
    assert.equal((await s.call("GetProject", first.id)).name, "Keyboard walk");

    // A second project, then Up, Down, Home and End move through the list, which is one tab stop.
    await tabTo(page, named("New Project"));
    await page.keyboard.press("Enter");
    await focusSettles(page, named("Message"), "after the second New Project");
    await page.waitForFunction(() => document.querySelectorAll('nav[aria-label="Projects"] [data-project-id]').length === 2);
    const order = (await listed(page)).map(([id]) => id);
    const second = order.find((id) => id !== first.id);
    await tabTo(page, project, { back: true });
    const tabStops = await page.$$eval('nav[aria-label="Projects"] [data-project-id]', (bs) => bs.filter((b) => b.tabIndex === 0).length);
    assert.equal(tabStops, 1, "the list is one tab stop");
    await page.keyboard.press("Home");
    await assertFocus(page, (f) => f.projectId === order[0], "Home");
    await page.keyboard.press("ArrowDown");
    await assertFocus(page, (f) => f.projectId === order[1], "Down");
    await page.keyboard.press("ArrowDown");
    await assertFocus(page, (f) => f.projectId === order[1], "Down at the end stays");
    await page.keyboard.press("ArrowUp");
    await assertFocus(page, (f) => f.projectId === order[0], "Up");
    await page.keyboard.press("End");
    await assertFocus(page, (f) => f.projectId === order[1], "End");
    // Enter opens the focused project and leaves focus on it.
    const toOpen = (await focused(page)).projectId;
    await page.keyboard.press("Enter");
    await page.waitForFunction((id) => document.querySelector(`[data-project-id="${id}"]`)?.getAttribute("aria-current") === "true", toOpen);
    await assertFocus(page, (f) => f.projectId === toOpen, "after opening");
    // Open the renamed project with its conversation for the export.
    if (toOpen !== first.id) {
      await page.keyboard.press(order[0] === first.id ? "Home" : "End");
      await page.keyboard.press("Enter");
      await page.waitForFunction((id) => document.querySelector(`[data-project-id="${id}"]`)?.getAttribute("aria-current") === "true", first.id);
    }

    // Settings: opened from the status bar; Right moves to the next tab; a select is opened,
    // changed and closed with the keys; focus stays in the dialog; Save closes it and focus
    // returns to the settings button.
    await tabTo(page, named("Settings"));
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: "Settings" });
    await dialog.waitFor();
    await focusSettles(page, (f) => f.inDialog, "after opening the settings");
    if ((await focused(page)).role !== "tab") await tabTo(page, (f) => f.role === "tab", { limit: 20 });
    const firstTab = (await focused(page)).name;
    await page.keyboard.press("ArrowRight");
    const secondTab = await assertFocus(page, (f) => f.role === "tab" && f.name !== firstTab, "Right in the tabs");
    assert.equal(await dialog.getByRole("tab", { name: secondTab.name }).getAttribute("aria-selected"), "true");
    await page.keyboard.press("ArrowLeft");
    await assertFocus(page, (f) => f.role === "tab" && f.name === firstTab, "Left in the tabs");
    await page.keyboard.press("ArrowRight");
    const fontBefore = (await s.call("GetSettings")).font;
    await tabTo(page, (f) => f.role === "combobox" && f.name === "Font", { limit: 20 });
    await page.keyboard.press("ArrowDown");
    const listbox = page.getByRole("listbox");
    await listbox.waitFor();
    await focusSettles(page, (f) => f.role === "option", "in the open select");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await listbox.waitFor({ state: "detached" });
    const afterSelect = await focusSettles(page, (f) => f.role === "combobox" && f.name === "Font", "after choosing");
    assert.ok(afterSelect.inDialog);
    const fontShown = (await dialog.getByRole("combobox", { name: "Font" }).textContent()).trim();
    assert.notEqual(fontShown, fontBefore, "the select changed");
    // Tab and Shift+Tab cycle inside the open dialog.
    for (const key of ["Tab", "Shift+Tab"]) {
      for (let i = 0; i < 25; i++) {
        await page.keyboard.press(key);
        await frames(page);
        const f = await focused(page);
        assert.ok(f.inDialog, `${key} left the dialog for ${describeFocus(f)}`);
      }
    }
    await tabTo(page, named("Save"), { limit: 40 });
    await page.keyboard.press("Enter");
    await dialog.waitFor({ state: "detached" });
    await focusSettles(page, named("Settings"), "after the settings closed");
    assert.equal((await s.call("GetSettings")).font, fontShown);

    // Export: the status bar's button downloads the open conversation.
    await tabTo(page, named("Export chat"));
    const [download] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Enter")]);
    assert.equal(await readFile(await download.path(), "utf8"), await s.call("ExportChat", await s.call("GetMessages", first.id)));
    assert.match(download.suggestedFilename(), /^Keyboard walk-.*\.md$/);
    await assertFocus(page, named("Export chat"), "after exporting");

    // Delete: Delete on a project asks; Escape cancels and gives focus back to the project.
    await tabTo(page, project, { back: true });
    await page.keyboard.press("Home");
    const top = (await focused(page)).projectId;
    await page.keyboard.press("Delete");
    const confirm = page.getByRole("alertdialog", { name: "Delete project" });
    await confirm.waitFor();
    await focusSettles(page, (f) => f.inDialog, "in the delete confirmation");
    await page.keyboard.press("Escape");
    await confirm.waitFor({ state: "detached" });
    await focusSettles(page, (f) => f.projectId === top, "after cancelling the deletion");
    assert.equal((await s.call("ListProjects")).length, 2);

    // Confirmed, focus goes to the project that takes its place.
    await page.keyboard.press("Delete");
    await confirm.waitFor();
    await tabTo(page, named("Delete"), { limit: 10 });
    await page.keyboard.press("Enter");
    await confirm.waitFor({ state: "detached" });
    const left = order.find((id) => id !== top);
    await focusSettles(page, (f) => f.projectId === left, "after deleting");
    assert.deepEqual((await s.call("ListProjects")).map((p) => p.id), [left]);

    // The last one through its menu (Shift+F10): Up from the first item reaches Delete…; with
    // no project left, focus goes to New Project.
    await page.keyboard.press("Shift+F10");
    await focusSettles(page, (f) => f.inMenu, "in the project menu");
    await page.keyboard.press("End");
    await assertFocus(page, named("Delete…"), "End in the project menu");
    await page.keyboard.press("Enter");
    await confirm.waitFor();
    await tabTo(page, named("Delete"), { limit: 10 });
    await page.keyboard.press("Enter");
    await confirm.waitFor({ state: "detached" });
    await focusSettles(page, named("New Project"), "after deleting the last project");
    assert.equal(await s.call("ListProjects"), null);
    assert.equal(second !== undefined, true);
    s.assertClean();
  });
});

/** The controls Tab reaches that show no focus indicator (outline, ring, or a border of their own). */
async function controlsWithoutRing(page) {
  const missing = [];
  const seen = new Set();
  for (let i = 0; i < 80; i++) {
    await page.keyboard.press("Tab");
    const probe = await page.evaluate(() => {
      const el = document.activeElement;
      if (!el || el === document.body) return null;
      const style = getComputedStyle(el);
      const outline = style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0;
      const ring = style.boxShadow !== "none";
      // Text fields and selects mark focus with the accent border instead.
      const sample = document.createElement("div");
      sample.style.borderColor = "var(--accent)";
      document.body.append(sample);
      const accent = getComputedStyle(sample).borderColor;
      sample.remove();
      const border = style.borderTopColor === accent && parseFloat(style.borderTopWidth) > 0;
      const key = el.getAttribute("aria-label") ?? el.dataset.projectId ?? el.textContent.trim().slice(0, 30);
      return { key: `${el.tagName.toLowerCase()} "${key}"`, visible: outline || ring || border };
    });
    if (probe === null) continue;
    if (seen.has(probe.key)) break;
    seen.add(probe.key);
    if (!probe.visible) missing.push(probe.key);
  }
  return { missing, reached: seen.size };
}

describe("focus ring", () => {
  let s;
  before(async () => {
    s = await launchCalyra();
    await s.call("SetAPIKey", "opencode-go", "test-key");
    await s.reopen();
    await s.page.getByRole("img", { name: "Connected" }).waitFor();
    await s.page.getByRole("button", { name: "New Project" }).click();
    await s.fake.script({ pieces: ["An answer with `code`."], delay_ms: 0 });
    await s.page.getByRole("textbox", { name: "Message" }).fill("Hello");
    await s.page.keyboard.press("Enter");
    await turnOver(s.page);
  });
  after(async () => s?.close());

  for (const mode of ["dark", "light"]) {
    it(`every control Tab reaches shows it in the ${mode} mode`, async () => {
      await s.page.evaluate((mode) => localStorage.setItem("calyra-mode", mode), mode);
      await s.page.reload();
      await s.page.getByText("Calyra", { exact: true }).waitFor();
      await s.page.locator('[data-slot="message-bubble"][data-role="assistant"]').waitFor();
      assert.equal(await s.page.evaluate(() => document.documentElement.dataset.mode), mode);
      const { missing, reached } = await controlsWithoutRing(s.page);
      assert.ok(reached >= 8, `Tab reached only ${reached} controls`);
      assert.deepEqual(missing, [], `no focus indicator on: ${missing.join(", ")}`);
      await s.page.keyboard.press("Shift+Tab");
      if (SHOTS) await s.screenshot(`${SHOTS}/focus-ring-${mode}.png`);
      s.assertClean();
    });
  }
});
