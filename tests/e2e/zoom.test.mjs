// Zooming the page with Ctrl+=, Ctrl+- and Ctrl+0 through the real page and backend: the steps
// from 50 % to 200 %, the level kept for the next opening, and a layout that holds at 200 % in a
// window of 800 by 600 in both modes (sidebar, conversation, composer, status bar and dialogs on
// the screen, nothing cut off or on top of another).
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchCalyra } from "./support/harness.mjs";

// Screenshots go here when set (for looking at the page), else nowhere.
const SHOTS = process.env.CALYRA_E2E_SHOTS;

const zoom = (page) => page.evaluate(() => Number(document.documentElement.dataset.zoom ?? 100));
const shownZoom = (page) => page.evaluate(() => getComputedStyle(document.documentElement).zoom);

describe("zoom keys", () => {
  let s;
  before(async () => {
    s = await launchCalyra();
  });
  after(async () => s?.close());

  it("Ctrl+= and Ctrl++ zoom in, Ctrl+- out, Ctrl+0 back to 100 %, within 50 % to 200 %", async () => {
    const { page } = s;
    assert.equal(await zoom(page), 100);
    const steps = [];
    for (const key of ["Control+Equal", "Control+Shift+Equal", "Control+NumpadAdd", "Control+Minus", "Control+0"]) {
      await page.keyboard.press(key);
      steps.push(await zoom(page));
    }
    assert.deepEqual(steps, [110, 125, 150, 125, 100]);

    const up = [];
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press("Control+Equal");
      up.push(await zoom(page));
    }
    assert.deepEqual(up, [110, 125, 150, 175, 200, 200]);
    assert.equal(await shownZoom(page), "2");

    await page.keyboard.press("Control+0");
    const down = [];
    for (let i = 0; i < 7; i++) {
      await page.keyboard.press("Control+Minus");
      down.push(await zoom(page));
    }
    assert.deepEqual(down, [90, 80, 75, 67, 50, 50, 50]);
    assert.equal(await shownZoom(page), "0.5");
    s.assertClean();
  });

  it("the level is kept: the page opens at it again; Ctrl+0 forgets it", async () => {
    await s.page.keyboard.press("Control+0");
    for (let i = 0; i < 3; i++) await s.page.keyboard.press("Control+Equal");
    await s.reopen();
    assert.equal(await zoom(s.page), 150);
    assert.equal(await shownZoom(s.page), "1.5");
    await s.page.keyboard.press("Control+0");
    await s.reopen();
    assert.equal(await zoom(s.page), 100);
    assert.equal(await s.page.evaluate(() => localStorage.getItem("calyra-zoom")), null);
    s.assertClean();
  });
});

/** Boxes of the main parts, in the page's CSS pixels as the zoomed page draws them. */
function boxes(page, selectors) {
  return page.evaluate((selectors) => {
    const out = {};
    for (const [name, selector] of Object.entries(selectors)) {
      const el = document.querySelector(selector);
      const r = el?.getBoundingClientRect();
      out[name] = r ? { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height } : null;
    }
    return { out, width: innerWidth, height: innerHeight, scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight };
  }, selectors);
}

/** Fails unless every box is drawn and lies inside the window (one pixel of rounding allowed). */
function assertOnScreen({ out, width, height }, what) {
  for (const [name, r] of Object.entries(out)) {
    assert.ok(r, `${what}: ${name} is not drawn`);
    assert.ok(r.width > 0 && r.height > 0, `${what}: ${name} has no size`);
    assert.ok(r.left >= -1 && r.top >= -1 && r.right <= width + 1 && r.bottom <= height + 1, `${what}: ${name} at ${JSON.stringify(r)} is cut off by the ${width}x${height} window`);
  }
}

const overlaps = (a, b) => a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1;

describe("the layout at 200 % in a window of 800 by 600", () => {
  let s;
  before(async () => {
    s = await launchCalyra({ viewport: { width: 800, height: 600 } });
    await s.call("SetAPIKey", "opencode-go", "test-key");
    await s.reopen();
    await s.page.getByRole("img", { name: "Connected" }).waitFor();
    await s.page.getByRole("button", { name: "New Project" }).click();
    const answer = "Here is a plan.\n\n```js\nconst greeting = 'a line long enough to need scrolling sideways in a narrow window';\n```\n\n- one\n- two\n";
    await s.fake.script({ pieces: [answer], delay_ms: 0 });
    await s.page.getByRole("textbox", { name: "Message" }).fill("Plan a shop");
    await s.page.keyboard.press("Enter");
    await s.page.waitForFunction(() => !document.querySelector('textarea[aria-label="Message"]').disabled && !document.querySelector("[data-streaming]"));
    await s.page.keyboard.press("Control+0");
    for (let i = 0; i < 5; i++) await s.page.keyboard.press("Control+Equal");
    assert.equal(await zoom(s.page), 200);
  });
  after(async () => s?.close());

  for (const mode of ["dark", "light"]) {
    it(`holds in the ${mode} mode: main window, settings and the delete confirmation`, async () => {
      const { page } = s;
      await page.evaluate((mode) => localStorage.setItem("calyra-mode", mode), mode);
      await page.reload();
      await page.locator('[data-slot="message-bubble"][data-role="assistant"]').waitFor();
      assert.equal(await zoom(page), 200);

      const main = await boxes(page, {
        sidebar: '[data-slot="sidebar"]',
        newProject: 'aside [data-slot="button"]',
        composer: '[data-slot="composer"]',
        message: 'textarea[aria-label="Message"]',
        send: 'button[aria-label="Send"]',
        statusBar: '[data-slot="status-bar"]',
        settings: 'button[aria-label="Settings"]',
        exportChat: 'button[aria-label="Export chat"]',
      });
      assertOnScreen(main, "main window");
      assert.ok(main.scrollWidth <= main.width + 1 && main.scrollHeight <= main.height + 1, `the page scrolls: ${main.scrollWidth}x${main.scrollHeight}`);
      assert.ok(!overlaps(main.out.composer, main.out.statusBar), "composer and status bar overlap");
      assert.ok(!overlaps(main.out.sidebar, main.out.composer), "sidebar and composer overlap");
      assert.ok(main.out.message.width >= 80, `the message field is ${main.out.message.width} px wide`);
      if (SHOTS) await s.screenshot(`${SHOTS}/zoom200-${mode}-main.png`);

      await page.getByRole("button", { name: "Settings" }).click();
      const dialog = page.getByRole("dialog", { name: "Settings" });
      await dialog.waitFor();
      const settings = await boxes(page, { dialog: '[role="dialog"]' });
      assertOnScreen(settings, "settings dialog");
      // Its last control can be scrolled to and is then on the screen.
      const save = dialog.getByRole("button", { name: "Save" });
      await save.scrollIntoViewIfNeeded();
      assertOnScreen(await boxes(page, { save: '[role="dialog"] [data-slot="dialog-footer"] button:last-child' }), "settings' Save");
      if (SHOTS) await s.screenshot(`${SHOTS}/zoom200-${mode}-settings.png`);
      await dialog.getByRole("combobox", { name: "Provider" }).click();
      const options = page.getByRole("listbox");
      await options.waitFor();
      await page.waitForTimeout(300); // the pop-up's opening animation
      assertOnScreen(await boxes(page, { list: '[role="listbox"]' }), "the provider select's list");
      if (SHOTS) await s.screenshot(`${SHOTS}/zoom200-${mode}-select.png`);
      await page.keyboard.press("Escape");
      await options.waitFor({ state: "detached" });
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });

      await page.locator("[data-project-id]").first().focus();
      await page.keyboard.press("Delete");
      const confirm = page.getByRole("alertdialog", { name: "Delete project" });
      await confirm.waitFor();
      await page.waitForTimeout(300);
      assertOnScreen(await boxes(page, { confirm: '[role="alertdialog"]', cancel: '[role="alertdialog"] button' }), "delete confirmation");
      if (SHOTS) await s.screenshot(`${SHOTS}/zoom200-${mode}-delete.png`);
      await page.keyboard.press("Escape");
      await confirm.waitFor({ state: "detached" });
      s.assertClean();
    });
  }
});
