// The settings dialog against the real backend: keys stored in the Secret Service and never
// shown again, key checks answered by the fake provider, theme and font applied at once, and
// closing without saving.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchCalyra } from "./support/harness.mjs";

// Screenshots go here when set (for looking at the dialog), else nowhere.
const SHOTS = process.env.CALYRA_E2E_SHOTS;

/** The key stored for `provider` in the Secret Service, or null. */
function storedKey(provider) {
  return new Promise((resolve) =>
    execFile("secret-tool", ["lookup", "service", "com.calyra.app", "account", provider], (error, stdout) =>
      resolve(error ? null : stdout),
    ),
  );
}

/** The settings file as the backend wrote it, or null before the first save. */
async function storedSettings(s) {
  try {
    return JSON.parse(await readFile(join(s.home, ".calyra", "config.json"), "utf8"));
  } catch (error) {
    if (error.code === "ENOENT") return null;
    throw error;
  }
}

async function openSettings(page) {
  await page.getByRole("button", { name: "Settings", exact: true }).click();
  const dialog = page.getByRole("dialog");
  await dialog.waitFor();
  return dialog;
}

/**
 * A field's value once the dialog's settings have arrived: until `GetSettings` answers, an
 * opening shows what the previous one left. Waits up to 5 s, then answers what the field holds.
 */
async function settledValue(field, expected) {
  const end = Date.now() + 5_000;
  for (;;) {
    const value = await field.inputValue();
    if (value === expected || Date.now() > end) return value;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function choose(page, dialog, name, entry) {
  await dialog.getByRole("combobox", { name }).click();
  await page.getByRole("option", { name: entry, exact: true }).click();
  await page.getByRole("listbox").waitFor({ state: "detached" });
}

const keyStatus = (page, name) => page.getByRole("img", { name }).waitFor();

describe("keys", () => {
  let s;
  before(async () => (s = await launchCalyra()));
  after(async () => s?.close());

  it("a key typed and saved is stored, never shown again, and survives a restart", async () => {
    const { page } = s;
    await keyStatus(page, "Disconnected");
    let dialog = await openSettings(page);
    const key = dialog.getByLabel("API Key");
    assert.equal(await key.getAttribute("placeholder"), "Enter API key");
    await key.fill("sk-fake-e2e-opencode-go");
    assert.equal(await key.getAttribute("type"), "password");
    await choose(page, dialog, "Provider", "Claude");
    // A built-in provider's endpoint is shown, fixed; what is stored is kept as it was.
    assert.equal(await dialog.getByLabel("Endpoint").inputValue(), "https://api.anthropic.com/v1/messages");
    assert.equal(await dialog.getByLabel("Endpoint").isEditable(), false);
    await dialog.getByText("Fixed for this provider").waitFor();
    await dialog.getByRole("button", { name: "Save" }).click();
    await dialog.waitFor({ state: "hidden" });

    assert.equal(await storedKey("opencode-go"), "sk-fake-e2e-opencode-go");
    assert.equal(await storedKey("claude"), null);
    const settings = await storedSettings(s);
    assert.equal(settings.default_provider, "claude");
    assert.deepEqual(Object.keys(settings.providers), ["claude", "deepseek", "opencode-go", "opencode-zen"]);
    assert.equal(settings.providers.claude.endpoint, "https://api.anthropic.com/v1/messages");
    assert.equal(settings.providers["opencode-go"].endpoint, "https://opencode.ai/zen/go/v1");
    // The key lives only in the Secret Service.
    assert.doesNotMatch(await readFile(join(s.home, ".calyra", "config.json"), "utf8"), /sk-fake-e2e/);

    // Storing a key shows in the status bar at once, and still after choosing the provider again.
    await keyStatus(page, "Connected");
    const provider = page.getByRole("combobox", { name: "Provider" });
    await provider.selectOption("claude");
    await provider.selectOption("opencode-go");
    await keyStatus(page, "Connected");

    dialog = await openSettings(page);
    await choose(page, dialog, "Provider", "OpenCode Go");
    assert.equal(await dialog.getByLabel("API Key").inputValue(), "");
    assert.equal(await dialog.getByLabel("API Key").getAttribute("placeholder"), "••••••••");
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "hidden" });

    await s.restart();
    await keyStatus(s.page, "Connected");
    dialog = await openSettings(s.page);
    assert.equal(await dialog.getByRole("combobox", { name: "Provider" }).textContent(), "Claude");
    assert.equal(await dialog.getByLabel("Endpoint").inputValue(), "https://api.anthropic.com/v1/messages");
    s.assertClean();
  });

  it("Validate key shows the check mark for an accepted key and the cross for a rejected one", async () => {
    const { page } = s;
    await s.fake.script({ reject_keys: ["sk-fake-e2e-rejected"] });
    const dialog = page.getByRole("dialog");
    await choose(page, dialog, "Provider", "DeepSeek");
    const key = dialog.getByLabel("API Key");
    const validate = dialog.getByRole("button", { name: "Validate key" });
    assert.equal(await validate.isDisabled(), true);

    await key.fill("sk-fake-e2e-accepted");
    await validate.click();
    await page.locator('[aria-label="Validate key"][data-state="valid"] svg.lucide-check.text-success').waitFor();
    await key.fill("sk-fake-e2e-rejected");
    await validate.click();
    await page.locator('[aria-label="Validate key"][data-state="invalid"] svg.lucide-circle-x.text-error').waitFor();

    // Both checks asked the service with the typed key; nothing was stored.
    const sent = (await s.fake.requests()).map((r) => r.headers.Authorization ?? r.headers.authorization);
    assert.deepEqual(sent.slice(-2), ["Bearer sk-fake-e2e-accepted", "Bearer sk-fake-e2e-rejected"]);
    await dialog.getByRole("button", { name: "Cancel" }).click();
    assert.equal(await storedKey("deepseek"), null);
    s.assertClean();
  });
});

describe("appearance", () => {
  let s;
  before(async () => (s = await launchCalyra()));
  after(async () => s?.close());

  const pageLook = (page) =>
    page.evaluate(() => [document.documentElement.dataset.mode, getComputedStyle(document.body).backgroundColor]);

  it("Light then Cancel leaves the page light after a reload; the stored appearance is unchanged", async () => {
    const { page } = s;
    let dialog = await openSettings(page);
    await dialog.getByRole("tab", { name: "Appearance" }).click();
    await choose(page, dialog, "Theme", "Light");
    assert.deepEqual(await pageLook(page), ["light", "rgb(245, 245, 250)"]);
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "hidden" });

    await s.reopen();
    assert.deepEqual(await pageLook(s.page), ["light", "rgb(245, 245, 250)"]);
    assert.equal(await storedSettings(s), null);
    dialog = await openSettings(s.page);
    await dialog.getByRole("tab", { name: "Appearance" }).click();
    assert.equal(await dialog.getByRole("combobox", { name: "Theme" }).textContent(), "Dark");
    await dialog.getByRole("button", { name: "Cancel" }).click();
    s.assertClean();
  });

  it("choosing Fira Code draws monospace text in the shipped face", async () => {
    const { page } = s;
    const dialog = await openSettings(page);
    await dialog.getByRole("tab", { name: "Appearance" }).click();
    await choose(page, dialog, "Font", "Fira Code");
    const brand = page.getByText("Calyra", { exact: true });
    assert.match(await brand.evaluate((e) => getComputedStyle(e).fontFamily), /^"Fira Code", monospace$/);
    // The face comes from the page's own font files, whatever the machine has installed.
    await page.waitForFunction(() =>
      [...document.fonts].some((face) => face.family.replace(/"/g, "") === "Fira Code" && face.status === "loaded"),
    );
    await dialog.getByRole("button", { name: "Cancel" }).click();
    s.assertClean();
  });
});

describe("closing", () => {
  let s;
  before(async () => (s = await launchCalyra()));
  after(async () => s?.close());

  for (const [how, close] of [
    ["Escape", (page) => page.keyboard.press("Escape")],
    ["a click outside", (page) => page.mouse.click(8, 8)],
  ]) {
    it(`${how} closes without saving`, async () => {
      const { page } = s;
      let dialog = await openSettings(page);
      await dialog.getByLabel("API Key").fill("sk-fake-e2e-unsaved");
      await close(page);
      await dialog.waitFor({ state: "hidden" });

      assert.equal(await storedSettings(s), null);
      assert.equal(await storedKey("opencode-go"), null);
      dialog = await openSettings(page);
      const endpoint = "https://opencode.ai/zen/go/v1";
      assert.equal(await settledValue(dialog.getByLabel("Endpoint"), endpoint), endpoint);
      assert.equal(await dialog.getByLabel("API Key").inputValue(), "");
      await dialog.getByRole("button", { name: "Cancel" }).click();
      await dialog.waitFor({ state: "hidden" });
      s.assertClean();
    });
  }
});

describe("look", () => {
  let s;
  before(async () => (s = await launchCalyra()));
  after(async () => s?.close());

  it("a drop-down opens over its trigger with the chosen entry placed over the trigger's text", async () => {
    const { page } = s;
    const dialog = await openSettings(page);
    await dialog.getByRole("tab", { name: "Appearance" }).click();
    const font = dialog.getByRole("combobox", { name: "Font" });
    await font.click();
    const chosen = page.getByRole("option", { name: "JetBrains Mono", exact: true });
    await chosen.waitFor();
    assert.equal(await page.locator("[data-slot=select-content]").getAttribute("data-side"), "none");
    const [triggerBox, chosenBox] = [await font.boundingBox(), await chosen.boundingBox()];
    const middle = (box) => box.y + box.height / 2;
    assert.ok(Math.abs(middle(triggerBox) - middle(chosenBox)) < 4, `${JSON.stringify({ triggerBox, chosenBox })}`);
    if (SHOTS) await s.screenshot(join(SHOTS, "settings-font-list.png"));
    await page.keyboard.press("Escape");
    s.assertClean();
  });

  it("both tabs in both modes (screenshots)", async () => {
    const { page } = s;
    const dialog = page.getByRole("dialog");
    for (const mode of ["dark", "light"]) {
      await dialog.getByRole("tab", { name: "Appearance" }).click();
      await choose(page, dialog, "Theme", mode === "dark" ? "Dark" : "Light");
      for (const tab of ["Providers", "Appearance", "Projects"]) {
        await dialog.getByRole("tab", { name: tab }).click();
        assert.equal(await dialog.getByRole("tab", { name: tab }).getAttribute("aria-selected"), "true");
        if (SHOTS) await s.screenshot(join(SHOTS, `settings-${tab.toLowerCase()}-${mode}.png`));
      }
    }
    s.assertClean();
  });
});
