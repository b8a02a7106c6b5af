// A model server of the user's own, added in the settings dialog against the real backend: the
// connection test, a chat through it, its key in the Secret Service and never in providers.json,
// and the provider still there after calyra-dev restarts.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchCalyra } from "./support/harness.mjs";

// Screenshots go here when set (for looking at the dialog), else nowhere.
const SHOTS = process.env.CALYRA_E2E_SHOTS;

function storedKey(account) {
  return new Promise((resolve) =>
    execFile("secret-tool", ["lookup", "service", "com.calyra.app", "account", account], (error, stdout) =>
      resolve(error ? null : stdout),
    ),
  );
}

async function openSettings(page) {
  await page.getByRole("button", { name: "Settings", exact: true }).click();
  const dialog = page.getByRole("dialog");
  await dialog.waitFor();
  return dialog;
}

const composer = (page) => page.getByRole("textbox", { name: "Message" });
const answers = (page) => page.locator('[data-slot="message-bubble"][data-role="assistant"]');

async function chatOnce(page, text) {
  const before = await answers(page).count();
  await composer(page).fill(text);
  await composer(page).press("Enter");
  await page.waitForFunction(
    (before) =>
      !document.querySelector('textarea[aria-label="Message"]').disabled &&
      document.querySelectorAll('[data-slot="message-bubble"][data-role="assistant"]').length > before,
    before,
  );
  // The answer's own text, without the details line under it.
  return answers(page).last().locator('[data-slot="markdown"]').innerText();
}

describe("a model server of the user's own", () => {
  let s;
  before(async () => (s = await launchCalyra()));
  after(async () => s?.close());

  it("is added after a connection test, chats without a key, then with one, and survives a restart", async () => {
    const { page } = s;
    const baseUrl = `${s.fake.url}/local/v1`;

    let dialog = await openSettings(page);
    await dialog.getByRole("button", { name: "Add provider…" }).click();
    await dialog.getByLabel("Label").fill("Local box");
    await dialog.getByLabel("Base URL").fill(`${baseUrl}/`);
    await dialog.getByRole("button", { name: "Test connection" }).click();
    await dialog.getByText("Connected: 2 models").waitFor();
    if (SHOTS) await s.screenshot(join(SHOTS, "custom-provider-form.png"));
    await dialog.getByRole("button", { name: "Add provider", exact: true }).click();
    await dialog.getByRole("listitem").filter({ hasText: "Local box" }).waitFor();
    if (SHOTS) await s.screenshot(join(SHOTS, "custom-provider-list.png"));
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });

    const [added] = await s.call("ListCustomProviders");
    assert.equal(added.label, "Local box");
    assert.equal(added.base_url, baseUrl);
    assert.match(added.id, /^custom:[0-9a-f]{16}$/);

    // The status bar lists it after the built-in four and needs no key for it.
    const provider = page.getByRole("combobox", { name: "Provider" });
    assert.deepEqual(await provider.locator("option").allInnerTexts(), ["OpenCode Go", "OpenCode Zen", "Claude", "DeepSeek", "Local box"]);
    await provider.selectOption({ label: "Local box" });
    const model = page.getByRole("combobox", { name: "Model" });
    await page.waitForFunction(() => document.querySelector('[data-slot="custom-model"]')?.value === "fake-model-a");
    if (SHOTS) await s.screenshot(join(SHOTS, "custom-provider-status-bar.png"));

    await page.getByRole("button", { name: "New Project" }).click();
    await page.getByText("Start a conversation to provision your project.").waitFor();
    await s.fake.reset();
    assert.match(await chatOnce(page, "hello local"), /Hello from the fake provider\.$/);
    let chats = (await s.fake.requests()).filter((r) => r.method === "POST");
    assert.equal(chats.length, 1);
    assert.equal(chats[0].path, "/local/v1/chat/completions");
    assert.equal(JSON.parse(chats[0].body).model, "fake-model-a");
    assert.equal(chats[0].headers.Authorization ?? chats[0].headers.authorization, undefined);

    // A model the server does not list can be typed.
    await model.fill("my-own-model");
    await s.fake.reset();
    await chatOnce(page, "typed model");
    chats = (await s.fake.requests()).filter((r) => r.method === "POST");
    assert.equal(JSON.parse(chats[0].body).model, "my-own-model");

    // A key added later goes to the Secret Service and into the requests, never into the file.
    dialog = await openSettings(page);
    await dialog.getByRole("button", { name: "Edit Local box" }).click();
    await dialog.getByLabel("API Key (optional)").fill("e2e-router-key");
    await dialog.getByRole("button", { name: "Save provider" }).click();
    await dialog.getByRole("button", { name: "Edit Local box" }).waitFor();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.equal(await storedKey(added.id), "e2e-router-key");
    const file = await readFile(join(s.home, ".calyra", "providers.json"), "utf8");
    assert.ok(!file.includes("e2e-router-key"));
    await s.fake.reset();
    await chatOnce(page, "with a key");
    chats = (await s.fake.requests()).filter((r) => r.method === "POST");
    assert.equal(chats[0].headers.Authorization ?? chats[0].headers.authorization, "Bearer e2e-router-key");

    await s.restart();
    const options = s.page.getByRole("combobox", { name: "Provider" }).locator("option");
    await s.page.waitForFunction(() => document.querySelectorAll('select[aria-label="Provider"] option').length === 5);
    assert.deepEqual(await options.allInnerTexts(), ["OpenCode Go", "OpenCode Zen", "Claude", "DeepSeek", "Local box"]);
    dialog = await openSettings(s.page);
    await dialog.getByRole("listitem").filter({ hasText: "Local box" }).waitFor();
    await dialog.getByRole("button", { name: "Remove Local box" }).click();
    await dialog.getByRole("button", { name: "Remove", exact: true }).click();
    await dialog.getByRole("listitem").filter({ hasText: "Local box" }).waitFor({ state: "detached" });
    assert.equal(await storedKey(added.id), null);
    assert.deepEqual((await s.call("ListCustomProviders")) ?? [], []);
    s.assertClean();
  });
});
