// What a stream says besides its text, on the real page against the real backend: a reasoner's
// thinking streaming live and folding when the answer begins, token counts on the details line
// and the project's total, an answer cut at the token limit with Continue; all of it again
// after a restart, and none of it in the conversation sent back to the provider.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchCalyra } from "./support/harness.mjs";

const SHOTS = process.env.CALYRA_E2E_SHOTS;
const call = (page, name, ...args) => page.evaluate(({ name, args }) => window.calyra.call(name, ...args), { name, args });
const composer = (page) => page.getByRole("textbox", { name: "Message" });
const answers = (page) => page.locator('[data-slot="message-bubble"][data-role="assistant"]');
const thinkingIn = (scope, state) => scope.locator(`[data-slot="thinking"][data-state="${state}"]`);

async function startWithProject(s, provider) {
  await call(s.page, "SetAPIKey", provider, "test-key");
  await s.reopen();
  await s.page.getByRole("combobox", { name: "Provider" }).selectOption(provider);
  await s.page.getByRole("img", { name: "Connected" }).waitFor();
  await s.page.getByRole("button", { name: "New Project" }).click();
  await s.page.getByText("Start a conversation to provision your project.").waitFor();
  return (await call(s.page, "ListProjects"))[0].id;
}

async function send(page, text) {
  await composer(page).fill(text);
  await composer(page).press("Enter");
}

/** The messages of the last chat request the fake service received. */
async function lastSentMessages(s) {
  const requests = (await s.fake.requests()).filter((r) => r.method === "POST");
  return JSON.parse(requests.at(-1).body).messages;
}

describe("reasoning, token counts and the finish reason", () => {
  let s;
  before(async () => {
    s = await launchCalyra();
  });
  after(async () => {
    await s?.close();
  });

  it("a reasoner's thinking streams, folds when the answer begins, and shows again after a restart", async () => {
    await s.fake.reset();
    const projectId = await startWithProject(s, "deepseek");
    await s.fake.script({
      reasoning: ["Weighing ", "the options", " carefully."],
      hold_after_reasoning: true,
      pieces: ["Use ", "Rust."],
      usage: { input: 1200, output: 340, cached: 64 },
    });
    await send(s.page, "pick a language");

    // The stream stalls after the reasoning: the block is open and live, no answer yet.
    const live = thinkingIn(s.page, "thinking");
    await live.getByText("Weighing the options carefully.").waitFor();
    assert.equal(await live.getByText("Thinking…").count(), 1);
    assert.equal(await answers(s.page).count(), 0);
    if (SHOTS) await s.screenshot(`${SHOTS}/thinking-live.png`);

    await s.fake.release();
    const row = answers(s.page).filter({ hasText: "Use Rust." });
    await row.locator('[data-slot="answer-details"]').filter({ hasText: "tokens" }).waitFor();
    assert.match(await thinkingIn(row, "thought").textContent(), /^Thought for \d+ s$/);
    assert.equal(await row.locator('[data-slot="thinking-text"]').count(), 0);
    assert.match(await row.locator('[data-slot="answer-details"]').textContent(), /· 1,200 in \(64 cached\) · 340 out tokens$/);
    assert.equal(await s.page.locator('[data-slot="project-tokens"]').textContent(), "Project: 1,200 in · 340 out");
    if (SHOTS) await s.screenshot(`${SHOTS}/thinking-folded.png`);

    // Stored apart: the answer's text alone, the reasoning and counts in its details.
    const stored = await s.storedAfterTurn(projectId);
    assert.deepEqual(stored.map((m) => [m.role, m.content]), [["user", "pick a language"], ["assistant", "Use Rust."]]);
    const [details] = await call(s.page, "GetMessageDetails", projectId);
    assert.equal(details.reasoning, "Weighing the options carefully.");
    assert.deepEqual([details.input_tokens, details.output_tokens, details.cached_tokens, details.finish_reason], [1200, 340, 64, "stop"]);

    await s.restart();
    await s.page.getByRole("navigation", { name: "Projects" }).getByRole("button", { name: "pick a language" }).first().click();
    const restored = answers(s.page).filter({ hasText: "Use Rust." });
    const folded = thinkingIn(restored, "thought");
    await folded.waitFor();
    assert.match(await folded.textContent(), /^Thought for \d+ s$/);
    await folded.getByRole("button", { name: /Thought for/ }).click();
    assert.equal(await restored.locator('[data-slot="thinking-text"]').textContent(), "Weighing the options carefully.");
    assert.match(await restored.locator('[data-slot="answer-details"]').textContent(), /1,200 in \(64 cached\) · 340 out tokens$/);
    assert.equal(await s.page.locator('[data-slot="project-tokens"]').textContent(), "Project: 1,200 in · 340 out");
    if (SHOTS) await s.screenshot(`${SHOTS}/thinking-restored.png`);
    s.assertClean();
  });

  it("a Claude answer cut at the token limit says so, and Continue sends Continue without the reasoning", async () => {
    await s.fake.reset();
    const projectId = await startWithProject(s, "claude");
    await s.fake.script({ recorded: "claude-max-tokens" });
    await send(s.page, "plan the project");

    const notice = s.page.locator('[data-slot="token-limit"]');
    await notice.getByText("Stopped at the token limit").waitFor();
    const row = answers(s.page).filter({ hasText: "Step one: create the project dir" });
    assert.match(await thinkingIn(row, "thought").textContent(), /^Thought for \d+ s$/);
    assert.match(
      await row.locator('[data-slot="answer-details"]').textContent(),
      /· 2,458 in \(2,048 cached\) · 64 out tokens · stopped at the token limit$/,
    );
    assert.equal(await s.page.locator('[data-slot="project-tokens"]').textContent(), "Project: 2,458 in · 64 out");
    if (SHOTS) await s.screenshot(`${SHOTS}/token-limit.png`);

    await s.fake.script({ pieces: ["and then ", "the rest."] });
    await notice.getByRole("button", { name: "Continue" }).click();
    await answers(s.page).filter({ hasText: "and then the rest." }).waitFor();
    await s.page.locator('[data-slot="token-limit"]').waitFor({ state: "detached" });

    const sent = await lastSentMessages(s);
    assert.deepEqual(sent.at(-1), { role: "user", content: "Continue" });
    assert.ok(sent.some((m) => m.role === "assistant" && m.content === "Step one: create the project dir"));
    assert.ok(!JSON.stringify(sent).includes("Let me list"), "the reasoning went back to the provider");

    const stored = await s.storedAfterTurn(projectId);
    assert.deepEqual(
      stored.map((m) => m.content),
      ["plan the project", "Step one: create the project dir", "Continue", "and then the rest."],
    );
    s.assertClean();
  });
});
