// Working a conversation through the real page and backend: editing a question and resending
// it, regenerating an answer, stepping between versions (also after a restart); a project's
// instructions and pinned paths in the provider's requests; new projects from Ctrl+N that name
// themselves after their first message; the keyboard shortcuts panel.
import assert from "node:assert/strict";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchCalyra } from "./support/harness.mjs";

const SHOTS = process.env.CALYRA_E2E_SHOTS;
const INTRO =
  "The following path context was automatically resolved from the user's message. Use this information to inform your response:\n\n";

const composer = (page) => page.getByRole("textbox", { name: "Message" });
// Text shown in the conversation (a screen reader's announcements of an answer repeat it).
const shownText = (page, text) => page.getByRole("log", { name: "Conversation" }).getByText(text);
const bubbles = (page, role) => page.locator(`[data-slot="message-bubble"][data-role="${role}"]`);
const rows = (page, role) =>
  page.locator('[data-slot="message-row"]').filter({ has: page.locator(`[data-slot="message-bubble"][data-role="${role}"]`) });
// The texts of the shown messages of `role`, without avatars and details lines.
const texts = async (page, role) =>
  (
    await page
      .locator(`[data-slot="message-bubble"][data-role="${role}"] [data-slot="bubble"] ${role === "user" ? "" : '[data-slot="markdown"]'}`)
      .allTextContents()
  ).map((t) => t.trim());

async function chatRequests(s) {
  const requests = await s.fake.requests();
  return requests.filter((r) => r.method === "POST" && r.path.endsWith("/chat/completions")).map((r) => JSON.parse(r.body));
}

// The turn is over: the field is usable again and `answers` answers show.
const turnOver = (page, answers) =>
  page.waitForFunction(
    (answers) =>
      !document.querySelector('textarea[aria-label="Message"]').disabled &&
      document.querySelectorAll('[data-slot="message-bubble"][data-role="assistant"]').length === answers &&
      !document.querySelector("[data-streaming]"),
    answers,
  );

async function send(s, text, answer) {
  await s.fake.script({ pieces: [answer] });
  const answers = await bubbles(s.page, "assistant").count();
  await composer(s.page).fill(text);
  await composer(s.page).press("Enter");
  await turnOver(s.page, answers + 1);
}

async function startWithKey(s) {
  await s.call("SetAPIKey", "opencode-go", "test-key");
  await s.reopen();
  await s.page.getByRole("img", { name: "Connected" }).waitFor();
}

async function newProject(s) {
  const before = (await s.call("ListProjects"))?.length ?? 0;
  await s.page.getByRole("button", { name: "New Project" }).click();
  await s.page.getByText("Start a conversation to provision your project.").waitFor();
  const projects = await s.call("ListProjects");
  assert.equal(projects.length, before + 1);
  return projects[0].id;
}

const projectButton = (page, name) => page.getByRole("navigation", { name: "Projects" }).getByRole("button", { name });

describe("versions of messages", () => {
  let s;
  before(async () => {
    s = await launchCalyra();
    await startWithKey(s);
  });
  after(async () => {
    await s?.close();
  });

  it("edit and resend, regenerate, and back to the first version with what followed it, after a restart", async () => {
    const projectId = await newProject(s);
    await send(s, "question one", "answer one");
    await send(s, "question two", "answer two");
    // The project took its name from its first message.
    await projectButton(s.page, "question one").waitFor();

    // Up in the empty field edits the last question in place; Enter resends it.
    await s.fake.script({ pieces: ["answer to the edit"] });
    await composer(s.page).press("ArrowUp");
    const editor = s.page.getByRole("textbox", { name: "Edit message" });
    await editor.fill("question two, edited");
    await editor.press("Enter");
    await shownText(s.page, "answer to the edit").waitFor();
    await turnOver(s.page, 2);
    assert.deepEqual(await texts(s.page, "user"), ["question one", "question two, edited"]);
    assert.equal(await rows(s.page, "user").nth(1).locator('[data-slot="version-position"]').textContent(), "2/2");
    const edited = (await chatRequests(s)).at(-1).messages;
    assert.deepEqual(
      edited.map((m) => [m.role, m.content]),
      [["user", "question one"], ["assistant", "answer one"], ["user", "question two, edited"]],
    );

    // Regenerate the last answer: a second version beside it.
    await s.fake.script({ pieces: ["regenerated answer"] });
    await s.page.getByRole("button", { name: "Regenerate" }).click();
    await shownText(s.page, "regenerated answer").waitFor();
    await turnOver(s.page, 2);
    assert.deepEqual(await texts(s.page, "assistant"), ["answer one", "regenerated answer"]);
    assert.equal(await rows(s.page, "assistant").nth(1).locator('[data-slot="version-position"]').textContent(), "2/2");
    assert.deepEqual(
      (await chatRequests(s)).at(-1).messages.map((m) => m.content),
      ["question one", "answer one", "question two, edited"],
    );

    // Back to the first question: its own answer follows it.
    await rows(s.page, "user").nth(1).getByRole("button", { name: "Previous version" }).click();
    await shownText(s.page, "answer two").waitFor();
    assert.deepEqual(await texts(s.page, "user"), ["question one", "question two"]);
    assert.deepEqual(await texts(s.page, "assistant"), ["answer one", "answer two"]);
    if (SHOTS) await s.screenshot(`${SHOTS}/versions-switched.png`);

    // After a restart the choice holds, and nothing was removed.
    await s.restart();
    await projectButton(s.page, "question one").click();
    await shownText(s.page, "answer two").waitFor();
    assert.deepEqual(await texts(s.page, "user"), ["question one", "question two"]);
    assert.equal(await rows(s.page, "user").nth(1).locator('[data-slot="version-position"]').textContent(), "1/2");
    const stored = await s.call("GetMessages", projectId);
    assert.deepEqual(stored.map((m) => m.content), ["question one", "answer one", "question two", "answer two"]);
    const versions = await s.call("GetVersions", projectId);
    assert.equal(versions.length, 1);
    assert.equal(versions[0].versions.length, 2);

    // The other way again: the edited question with the answer regenerated last.
    await rows(s.page, "user").nth(1).getByRole("button", { name: "Next version" }).click();
    await shownText(s.page, "regenerated answer").waitFor();
    assert.deepEqual(await texts(s.page, "assistant"), ["answer one", "regenerated answer"]);
    s.assertClean();
  });

  it("Edit while an answer streams stops it first, then edits", async () => {
    await newProject(s);
    await send(s, "first", "first answer");
    await s.fake.script({ pieces: ["going on "], delay_ms: 20, endless: true });
    await composer(s.page).fill("tell me a long story");
    await composer(s.page).press("Enter");
    await s.page.waitForFunction(() => (document.querySelector("[data-streaming]")?.textContent ?? "").length > 40);
    await rows(s.page, "user").nth(1).getByRole("button", { name: "Edit message" }).click();
    const editor = s.page.getByRole("textbox", { name: "Edit message" });
    await editor.waitFor();
    await turnOver(s.page, 2);
    // Escape cancels the edit and leaves the stopped answer as it was kept.
    await editor.press("Escape");
    await editor.waitFor({ state: "detached" });
    assert.deepEqual(await texts(s.page, "user"), ["first", "tell me a long story"]);
    await s.fake.reset();
    s.assertClean();
  });
});

describe("project instructions and pinned paths", () => {
  let s;
  let dir;
  before(async () => {
    s = await launchCalyra();
    await startWithKey(s);
    dir = await mkdtemp(join(tmpdir(), "calyra-pinned-"));
    for (const name of ["pinned", "typed"]) {
      await mkdir(join(dir, name));
      await writeFile(join(dir, name, "package.json"), JSON.stringify({ name: `${name}-app` }));
    }
  });
  after(async () => {
    await s?.close();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  it("go with every turn: instructions first, pinned analyses before typed ones, each once", async () => {
    const projectId = await newProject(s);
    const pinned = join(dir, "pinned");
    const gone = join(dir, "gone");
    const typed = join(dir, "typed");

    await s.page.getByRole("button", { name: "Instructions" }).click();
    const field = s.page.getByRole("textbox", { name: "Project instructions" });
    // Far over the limit: refused with a clear message, nothing stored.
    await field.fill("x".repeat(70 * 1024));
    await composer(s.page).click();
    await s.page.getByRole("alert").filter({ hasText: "instructions are too long: 71680 bytes, at most 65536" }).waitFor();
    assert.equal((await s.call("GetProjectSettings", projectId)).instructions, "");
    await field.fill("Answer as a Debian administrator.");
    await composer(s.page).click();
    for (const path of [pinned, gone]) {
      await s.page.getByRole("textbox", { name: "Pin a path" }).fill(path);
      await s.page.getByRole("textbox", { name: "Pin a path" }).press("Enter");
      await s.page.locator('[data-slot="pinned-path"]', { hasText: path }).waitFor();
    }
    await s.page.waitForFunction(
      async ({ projectId }) => (await window.calyra.call("GetProjectSettings", projectId)).pinned_paths?.length === 2,
      { projectId },
    );
    assert.equal((await s.call("GetProjectSettings", projectId)).instructions, "Answer as a Debian administrator.");
    if (SHOTS) await s.screenshot(`${SHOTS}/project-header.png`);

    await s.fake.reset();
    await send(s, `compare ${typed} with ${pinned}`, "compared");
    const request = (await chatRequests(s)).at(-1);
    assert.deepEqual(request.messages.map((m) => m.role), ["system", "system", "user"]);
    assert.equal(request.messages[0].content, "Answer as a Debian administrator.");
    const analyses = [];
    for (const path of [pinned, gone, typed]) {
      const analysis = await s.call("AnalyzePath", path);
      if (analysis !== "") analyses.push(analysis);
    }
    assert.equal(request.messages[1].content, INTRO + analyses.join("\n\n---\n\n"));

    // A second turn, naming no path, sends them again with the conversation between.
    await send(s, "and now?", "still here");
    const second = (await chatRequests(s)).at(-1);
    assert.deepEqual(second.messages.map((m) => m.role), ["system", "user", "assistant", "system", "user"]);
    assert.equal(second.messages[0].content, "Answer as a Debian administrator.");
    assert.equal(second.messages[3].content, INTRO + analyses.slice(0, -1).join("\n\n---\n\n"));

    // The export opens with them.
    const exported = await s.call("ExportChat", await s.call("GetMessages", projectId));
    assert.ok(
      exported.startsWith(`### instructions\n\nAnswer as a Debian administrator.\n\n---\n\n### pinned paths\n\n- ${pinned}\n- ${gone}\n\n---\n\n### user\n\n`),
      exported.slice(0, 300),
    );
    s.assertClean();
  });
});

describe("new projects", () => {
  let s;
  before(async () => {
    s = await launchCalyra();
    await startWithKey(s);
  });
  after(async () => {
    await s?.close();
  });

  it("Ctrl+N and File > New Project create and open one; it takes its first message's name, a typed name sticks", async () => {
    await s.page.keyboard.press("Control+n");
    await s.page.getByText("Start a conversation to provision your project.").waitFor();
    assert.equal((await s.call("ListProjects")).length, 1);
    await s.app.menu("menu-new-project");
    await s.page.waitForFunction(async () => (await window.calyra.call("ListProjects"))?.length === 2);
    const [newest] = await s.call("ListProjects");
    await s.page.locator('[data-slot="project-title"]').filter({ hasText: "Untitled" }).waitFor();

    await send(s, "Set up nginx with TLS on the staging host for the shop frontend please\nmore detail", "ok");
    const auto = "Set up nginx with TLS on the staging host for";
    await projectButton(s.page, auto).waitFor();
    assert.equal((await s.call("GetProject", newest.id)).name, auto);

    // Renamed in the header: later messages leave the name alone, also after a restart.
    await s.page.locator('[data-slot="project-title"]').click();
    const name = s.page.getByRole("textbox", { name: "Project name" });
    await name.fill("Shop staging");
    await name.press("Enter");
    await projectButton(s.page, "Shop staging").waitFor();
    await send(s, "another question", "another answer");
    await s.restart();
    await projectButton(s.page, "Shop staging").waitFor();
    assert.equal((await s.call("GetProject", newest.id)).name, "Shop staging");
    s.assertClean();
  });

  it("Ctrl+/ and Help > Keyboard Shortcuts show the keyboard map", async () => {
    await s.page.keyboard.press("Control+/");
    const panel = s.page.getByRole("dialog", { name: "Keyboard Shortcuts" });
    await panel.waitFor();
    assert.match(await panel.textContent(), /Ctrl\+N.*New project/);
    if (SHOTS) await s.screenshot(`${SHOTS}/shortcuts.png`);
    await s.page.keyboard.press("Escape");
    await panel.waitFor({ state: "detached" });
    await s.app.menu("menu-shortcuts");
    await panel.waitFor();
    s.assertClean();
  });
});
