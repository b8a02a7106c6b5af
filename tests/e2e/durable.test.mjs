// Answers that are kept whatever happens to their turn: a stream that fails after some text,
// and a backend killed in the middle of an answer.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchCalyra } from "./support/harness.mjs";

const SHOTS = process.env.CALYRA_E2E_SHOTS;
const call = (page, name, ...args) => page.evaluate(({ name, args }) => window.calyra.call(name, ...args), { name, args });
const composer = (page) => page.getByRole("textbox", { name: "Message" });
const answers = (page) => page.locator('[data-slot="message-bubble"][data-role="assistant"]');
const detailsLines = (page) => page.locator('[data-slot="answer-details"]');

async function startWithProject(s, provider) {
  await call(s.page, "SetAPIKey", provider, "test-key");
  await s.reopen();
  await s.page.getByRole("img", { name: "Connected" }).waitFor();
  await s.page.getByRole("button", { name: "New Project" }).click();
  await s.page.getByText("Start a conversation to provision your project.").waitFor();
  return (await call(s.page, "ListProjects"))[0].id;
}

const claudeEvent = (type, payload) => `event: ${type}\ndata: ${JSON.stringify(payload)}\n\n`;
const claudePiece = (text) =>
  claudeEvent("content_block_delta", { type: "content_block_delta", index: 0, delta: { type: "text_delta", text } });

describe("answers that are kept", () => {
  let s;
  before(async () => {
    s = await launchCalyra();
  });
  after(async () => {
    await s?.close();
  });

  it("a Claude error after three pieces leaves them shown and stored as failed, the notice under them", async () => {
    await s.fake.reset();
    await call(s.page, "SetAPIKey", "claude", "test-key");
    const projectId = await startWithProject(s, "opencode-go");
    await s.page.getByRole("combobox", { name: "Provider" }).selectOption("claude");
    await s.page.getByRole("img", { name: "Connected" }).waitFor();
    await s.fake.script({
      body:
        claudePiece("One, ") +
        claudePiece("two, ") +
        claudePiece("three.") +
        claudeEvent("error", { type: "error", error: { type: "overloaded_error", message: "Overloaded" } }),
    });
    await composer(s.page).fill("count for me");
    await composer(s.page).press("Enter");
    const notice = s.page.getByRole("alert");
    await notice.waitFor();

    assert.equal(await answers(s.page).count(), 1);
    assert.equal((await answers(s.page).first().textContent()).includes("One, two, three."), true);
    assert.match(await notice.textContent(), /overloaded_error: Overloaded/);
    // The notice stands under the partial answer.
    assert.equal(
      await answers(s.page).first().evaluate((bubble) => bubble.closest('[data-slot="message-row"]').nextElementSibling?.getAttribute("role")),
      "alert",
    );
    await detailsLines(s.page).first().waitFor();
    assert.match(await detailsLines(s.page).first().textContent(), /failed: claude: stream error: overloaded_error: Overloaded$/);

    const stored = await call(s.page, "GetMessages", projectId);
    assert.deepEqual(stored.map((m) => [m.role, m.content]), [["user", "count for me"], ["assistant", "One, two, three."]]);
    const details = await call(s.page, "GetMessageDetails", projectId);
    assert.equal(details.length, 1);
    assert.equal(details[0].message_id, stored[1].id);
    assert.equal(details[0].status, "failed");
    assert.equal(details[0].error, "claude: stream error: overloaded_error: Overloaded");
    if (SHOTS) await s.screenshot(`${SHOTS}/failed-answer.png`);
    s.assertClean();
  });

  it("an answer cut short by SIGKILL shows as interrupted after a restart", async () => {
    await s.fake.reset();
    const projectId = await startWithProject(s, "opencode-go");
    await s.fake.script({ pieces: ["streaming "], delay_ms: 20, endless: true });
    await composer(s.page).fill("talk to me");
    await composer(s.page).press("Enter");
    // Well past a draft write (at most every 500 ms).
    await s.page.waitForFunction(() => (document.querySelector("[data-streaming]")?.textContent ?? "").length > 400);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await s.app.kill();
    await s.fake.reset();

    await s.restart();
    const stored = await call(s.page, "GetMessages", projectId);
    assert.deepEqual(stored.map((m) => m.role), ["user", "assistant"]);
    assert.match(stored[1].content, /^(streaming )+/);
    const details = await call(s.page, "GetMessageDetails", projectId);
    assert.deepEqual(details.map((d) => [d.message_id, d.status]), [[stored[1].id, "interrupted"]]);

    // Named after its first message.
    await s.page.getByRole("navigation", { name: "Projects" }).getByRole("button", { name: "talk to me" }).first().click();
    await detailsLines(s.page).first().waitFor();
    assert.match(await detailsLines(s.page).first().textContent(), /interrupted$/);
    if (SHOTS) await s.screenshot(`${SHOTS}/interrupted-answer.png`);
  });
});

describe("stopping a turn before its request", () => {
  let s;
  before(async () => {
    s = await launchCalyra();
  });
  after(async () => {
    await s?.close();
  });

  it("Stop while a path is still being analysed ends the turn and no chat request is sent", async () => {
    const projectId = await startWithProject(s, "opencode-go");
    await s.fake.reset();
    // The analysis of the path never comes back until the test lets it: a path that makes its
    // reader wait (a pipe that never delivers, a huge directory) as the page sees it.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await s.page.route("**/__call", async (route) => {
      if (JSON.parse(route.request().postData() ?? "{}").name === "AnalyzePath") await held;
      await route.continue();
    });
    await composer(s.page).fill("read /tmp/calyra-never-delivers/pipe please");
    await composer(s.page).press("Enter");
    await s.page.getByRole("button", { name: "Stop" }).waitFor();
    await s.page.keyboard.press("Escape");
    await s.page.getByRole("button", { name: "Send" }).waitFor();
    assert.equal(await composer(s.page).isDisabled(), false);
    release();
    await new Promise((resolve) => setTimeout(resolve, 500));

    const chats = (await s.fake.requests()).filter((r) => r.method === "POST" && r.path.endsWith("/chat/completions"));
    assert.deepEqual(chats, []);
    assert.equal(await answers(s.page).count(), 0);
    const stored = await call(s.page, "GetMessages", projectId);
    assert.deepEqual(stored.map((m) => m.role), ["user"]);
    await s.page.unroute("**/__call");
    s.assertClean();
  });
});
