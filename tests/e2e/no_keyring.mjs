// calyra-dev in a session with no Secret Service at all (session.sh --no-keyring): the app
// starts and keeps history and settings; the status bar shows the key as missing; saving a key
// in the settings dialog says why it cannot be kept, and nothing of it is stored anywhere else.
// Runs as a CTest entry of its own (e2e-no-keyring), since its session differs.
import assert from "node:assert/strict";
import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchCalyra } from "./support/harness.mjs";

const KEY = "sk-FAKE-no-keyring-4d1e";

async function filesUnder(dir) {
  const out = [];
  for (const entry of await readdir(dir, { withFileTypes: true }).catch(() => [])) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) out.push(...(await filesUnder(path)));
    else if (entry.isFile()) out.push(path);
  }
  return out;
}

describe("without a keyring", () => {
  let s;
  before(async () => (s = await launchCalyra()));
  after(async () => s?.close());

  it("works, shows the key as missing and says why a key cannot be saved", async () => {
    const { page } = s;
    await page.getByRole("img", { name: "Disconnected" }).waitFor();

    // History works.
    await page.getByRole("button", { name: "New Project" }).click();
    let projects = null;
    for (let i = 0; i < 200 && !projects?.length; i++) {
      projects = await s.call("ListProjects");
      if (!projects?.length) await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.equal(projects?.length, 1, "the new project is stored");

    // A key typed and saved: the dialog stays open and says why.
    await page.getByRole("button", { name: "Settings", exact: true }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByLabel("API Key").fill(KEY);
    const started = Date.now();
    await dialog.getByRole("button", { name: "Save" }).click();
    const alert = dialog.locator('[data-slot="save-error"]');
    await alert.waitFor();
    const text = await alert.textContent();
    assert.match(text, /^The API key for [a-z-]+ was not saved: no keyring available: .+/);
    assert.ok(Date.now() - started < 10_000, `answered in ${Date.now() - started} ms`);
    await dialog.getByRole("button", { name: "Cancel" }).click();

    // Every key operation says the same, and promptly.
    for (const [name, ...args] of [
      ["SetAPIKey", "claude", KEY],
      ["SendMessageStream", "claude", "m", [{ role: "user", content: "hi" }]],
    ]) {
      const error = await s.call(name, ...args).then(
        () => "",
        (e) => String(e?.message ?? e),
      );
      assert.match(error, /no keyring available: /, name);
    }
    assert.equal(await s.call("HasAPIKey", "claude"), false);

    // Settings were saved (the key step failed first, so save them on their own).
    const settings = await s.call("GetSettings");
    await s.call("SaveSettings", { ...settings, default_provider: "deepseek" });
    assert.equal((await s.call("GetSettings")).default_provider, "deepseek");

    // The key went nowhere else.
    await s.app.stop();
    for (const file of await filesUnder(s.home)) {
      assert.ok(!(await readFile(file)).includes(KEY), `the key is in ${file}`);
    }
  });
});
