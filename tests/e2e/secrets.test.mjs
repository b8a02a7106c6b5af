// A recognisable key goes through everything that handles keys — typed and saved in the settings
// dialog, checked against the service (accepted and refused), used for a chat turn (answered
// and refused) — and is then looked for everywhere it must not be: every file under the app's
// HOME and under the session's HOME (the keyring's files among them), calyra-dev's standard
// output and error, and every error text that came back for it.
import assert from "node:assert/strict";
import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchCalyra } from "./support/harness.mjs";

const KEY = "sk-FAKE-calyra-secret-probe-7f3a9c";

/** Every regular file under `dir`, at any depth (links are not followed). */
async function filesUnder(dir) {
  const out = [];
  for (const entry of await readdir(dir, { withFileTypes: true }).catch(() => [])) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) out.push(...(await filesUnder(path)));
    else if (entry.isFile()) out.push(path);
  }
  return out;
}

describe("an API key", () => {
  let s;
  before(async () => (s = await launchCalyra()));
  after(async () => s?.close());

  it("is found in no file, no output and no error text after a save, key checks and chat turns", async () => {
    const { page } = s;
    // Typed and saved in the settings dialog, together with the settings.
    await page.getByRole("button", { name: "Settings", exact: true }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByLabel("API Key").fill(KEY);
    await dialog.getByRole("button", { name: "Validate key" }).click();
    await page.locator('[aria-label="Validate key"][data-state="valid"]').waitFor();
    await dialog.getByRole("button", { name: "Save" }).click();
    await dialog.waitFor({ state: "hidden" });

    // A whole chat turn with the stored key, in the page opened again.
    await s.reopen();
    await s.page.getByRole("img", { name: "Connected" }).waitFor();
    await s.page.getByRole("button", { name: "New Project" }).click();
    const composer = s.page.getByRole("textbox", { name: "Message" });
    await composer.fill("Hello with the stored key");
    await composer.press("Enter");
    // In the conversation (a screen reader's announcement of the answer repeats it).
    await s.page.getByRole("log", { name: "Conversation" }).getByText("Hello from the fake provider.").waitFor();

    // The same key refused by the service: the errors that come back for it.
    await s.fake.script({ reject_keys: [KEY] });
    const errors = [];
    const failing = [
      ["ValidateProviderKey", "opencode-go", KEY],
      ["ValidateProviderKey", "claude", KEY],
      ["ValidateProviderKey", "deepseek", KEY],
      ["SendMessageStream", "opencode-go", "m", [{ role: "user", content: "hi" }]],
      ["SendMessage", "opencode-go", "m", [{ role: "user", content: "hi" }]],
      ["ListProviderModels", "opencode-go"],
    ];
    for (const [name, ...args] of failing) {
      const outcome = await s.call(name, ...args).then(
        () => null,
        (error) => String(error?.message ?? error),
      );
      if (outcome !== null) errors.push(`${name}: ${outcome}`);
    }
    await s.fake.script({});
    assert.ok(errors.length >= 4, `refusals came back: ${errors.join("\n")}`);
    for (const text of errors) assert.ok(!text.includes(KEY), `an error text holds the key: ${text}`);

    // The key really went out: to the service, and only there.
    const sent = (await s.fake.requests()).map((r) => r.headers.Authorization ?? r.headers["x-api-key"] ?? "");
    assert.ok(sent.some((h) => h.includes(KEY)), "the key was sent to the service");

    // Let the keyring and the database write what they will, then look everywhere.
    await s.app.stop();
    const homes = [s.home, process.env.HOME];
    const files = (await Promise.all(homes.map(filesUnder))).flat();
    assert.ok(files.some((f) => f.endsWith(join(".calyra", "config.json"))), "the settings were saved");
    assert.ok(files.some((f) => f.includes("keyrings")), "the keyring's files were searched");
    const holding = [];
    for (const file of files) {
      const bytes = await readFile(file).catch(() => Buffer.alloc(0));
      if (bytes.includes(KEY) || bytes.includes(Buffer.from(KEY, "utf16le"))) holding.push(file);
    }
    assert.deepEqual(holding, [], "files holding the key in plain text");
    assert.ok(!s.app.output().includes(KEY), "calyra-dev's output holds the key");
  });
});
