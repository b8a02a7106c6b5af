// Stopping an answer, a failed turn's notice, renaming and deleting projects, and copying, through
// the real page and backend with the providers on the fake model service.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { join } from "node:path";
import { promisify } from "node:util";
import { after, before, describe, it } from "node:test";
import { launchCalyra, until } from "./support/harness.mjs";

const run = promisify(execFile);
const composer = (page) => page.getByRole("textbox", { name: "Message" });
const bubbles = (page, role) => page.locator(`[data-slot="message-bubble"][data-role="${role}"]`);
const projectList = (page) => page.getByRole("navigation", { name: "Projects" });

/** A key for the initial provider, the page opened again to see it, and a new project open. */
async function startWithProject(s) {
  await s.call("SetAPIKey", "opencode-go", "test-key");
  await s.reopen();
  await s.page.getByRole("img", { name: "Connected" }).waitFor();
  await s.page.getByRole("button", { name: "New Project" }).click();
  await s.page.getByText("Start a conversation to provision your project.").waitFor();
  return (await s.call("ListProjects"))[0].id;
}

/** One value from the test's history database, read with the sqlite3 tool. */
async function sql(s, query) {
  const { stdout } = await run("sqlite3", [join(s.home, ".calyra", "history.db"), query]);
  return stdout.trim();
}

const turnOver = (page) =>
  page.waitForFunction(() => !document.querySelector('textarea[aria-label="Message"]').disabled);

describe("stopping an answer", () => {
  let s;
  let projectId;
  before(async () => {
    s = await launchCalyra();
    projectId = await startWithProject(s);
  });
  after(async () => s?.close());

  it("the stop button ends the answer mid-stream; the partial answer is shown and stored", async () => {
    await s.fake.script({ pieces: ["Partial piece. ", "Never sent."], delay_ms: 4000 });
    await composer(s.page).fill("Tell me slowly");
    await composer(s.page).press("Enter");
    await s.page.locator("[data-streaming]").getByText("Partial piece.").waitFor();
    await s.page.getByRole("button", { name: "Stop" }).click();
    await turnOver(s.page);

    await s.page.getByRole("button", { name: "Send" }).waitFor();
    assert.equal(await bubbles(s.page, "assistant").last().locator("[data-slot=markdown]").innerText(), "Partial piece.");
    const stored = await s.storedAfterTurn(projectId);
    assert.deepEqual(stored.map((m) => [m.role, m.content]), [["user", "Tell me slowly"], ["assistant", "Partial piece. "]]);
    s.assertClean();
  });

  it("Escape stops an answer before any piece; it is stored as [empty response]", async () => {
    await s.fake.reset();
    await s.fake.hold();
    try {
      await composer(s.page).fill("Say nothing");
      await composer(s.page).press("Enter");
      await s.page.getByRole("button", { name: "Stop" }).waitFor();
      // The request is at the provider: a stop before it is sent ends the turn with no answer.
      await until(async () => (await s.fake.requests()).some((r) => r.body.includes("Say nothing")));
      await s.page.keyboard.press("Escape");
      await turnOver(s.page);
    } finally {
      await s.fake.release();
    }
    const stored = await s.storedAfterTurn(projectId);
    assert.deepEqual(stored.slice(-2).map((m) => [m.role, m.content]), [["user", "Say nothing"], ["assistant", "[empty response]"]]);
    assert.equal(await bubbles(s.page, "assistant").count(), 2);
    // Not an empty bubble with a copy button: the row says the answer was stopped.
    const stopped = bubbles(s.page, "assistant").last();
    assert.equal(await stopped.locator('[data-slot="no-answer"]').innerText(), "Stopped");
    assert.equal(await stopped.getByRole("button", { name: "Copy message" }).count(), 0);
    s.assertClean();
  });
});

describe("a failed turn", () => {
  let s;
  before(async () => {
    s = await launchCalyra();
    await startWithProject(s);
  });
  after(async () => s?.close());

  it("a send whose key has gone shows the notice, and its button opens the settings", async () => {
    await run("secret-tool", ["clear", "service", "com.calyra.app", "account", "opencode-go"]);
    await composer(s.page).fill("hello");
    await composer(s.page).press("Enter");
    const notice = s.page.getByRole("alert");
    await notice.waitFor();
    assert.equal(await notice.locator('[data-slot="turn-error-summary"]').innerText(), "No API key is stored for OpenCode Go.");
    assert.match(await notice.locator('[data-slot="turn-error-text"]').textContent(), /^no API key for opencode-go/);
    await notice.getByRole("button", { name: "Update key" }).click();
    await s.page.getByRole("dialog").waitFor();
    assert.equal(await bubbles(s.page, "assistant").count(), 0);
    s.assertClean();
  });
});

describe("renaming and deleting projects", () => {
  let s;
  let projectId;
  before(async () => {
    s = await launchCalyra();
    projectId = await startWithProject(s);
  });
  after(async () => s?.close());

  it("a name given in place survives a restart", async () => {
    await projectList(s.page).getByRole("button", { name: "Untitled" }).dblclick();
    await s.page.getByRole("textbox", { name: "Project name" }).fill("Renamed project");
    await s.page.getByRole("textbox", { name: "Project name" }).press("Enter");
    await projectList(s.page).getByRole("button", { name: "Renamed project" }).waitFor();

    await s.restart();
    await projectList(s.page).getByRole("button", { name: "Renamed project" }).waitFor();
    assert.equal(await sql(s, `SELECT name FROM projects WHERE id = '${projectId}'`), "Renamed project");
    s.assertClean();
  });

  it("cancelling the confirmation deletes nothing; confirming leaves no row behind", async () => {
    await projectList(s.page).getByRole("button", { name: "Renamed project" }).click();
    await composer(s.page).fill("remember me");
    await composer(s.page).press("Enter");
    await turnOver(s.page);
    await bubbles(s.page, "assistant").last().waitFor();
    const rows = () => sql(s, `SELECT (SELECT count(*) FROM projects), (SELECT count(*) FROM conversations)`);
    assert.equal(await rows(), "1|2");

    const askToDelete = async () => {
      await projectList(s.page).getByRole("button", { name: "Renamed project", exact: true }).click({ button: "right" });
      await s.page.getByRole("menuitem", { name: "Delete…" }).click();
      const dialog = s.page.getByRole("alertdialog");
      await dialog.getByText("“Renamed project”", { exact: false }).waitFor();
      return dialog;
    };
    let dialog = await askToDelete();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "hidden" });
    assert.equal(await rows(), "1|2");

    dialog = await askToDelete();
    await dialog.getByRole("button", { name: "Delete" }).click();
    await projectList(s.page).getByText("No projects yet").waitFor();
    await s.page.getByText("Welcome to Calyra").waitFor();
    assert.equal(await rows(), "0|0");
    s.assertClean();
  });
});

describe("copying", () => {
  let s;
  before(async () => {
    s = await launchCalyra();
    await s.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: s.app.origin });
    await startWithProject(s);
  });
  after(async () => s?.close());

  it("a code block's copy button puts its code on the clipboard exactly", async () => {
    const code = "fn main() {\n    let s = \"<tab>\\t</tab>\";\n\n    println!(\"{s}\");\n}";
    await s.fake.script({ pieces: ["Here:\n\n```rust\n", code, "\n```\n"] });
    await composer(s.page).fill("Show me code");
    await composer(s.page).press("Enter");
    await turnOver(s.page);
    const answer = bubbles(s.page, "assistant").last();
    await answer.locator('[data-slot="code-block"]').hover();
    await answer.getByRole("button", { name: "Copy code" }).click();
    await answer.getByRole("button", { name: "Copied" }).waitFor();
    assert.equal(await s.page.evaluate(() => navigator.clipboard.readText()), code);
    s.assertClean();
  });
});
