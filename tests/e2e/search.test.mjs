// Search over every conversation through the real page and backend: the palette finds a word in
// another project and opens it at the hit, also at the oldest message of a long conversation
// whose rows are not drawn yet; results show markup as text; a project removed while its hits
// are shown is reported; Ctrl+F searches the open project only.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { join } from "node:path";
import { promisify } from "node:util";
import { after, before, describe, it } from "node:test";
import { launchCalyra } from "./support/harness.mjs";

const run = promisify(execFile);
const projectList = (page) => page.getByRole("navigation", { name: "Projects" });
const palette = (page) => page.locator('[data-slot="search-palette"]');
const searchField = (page) => page.locator('[data-slot="search-input"]');
const LONG = 2000;

/** Runs SQL on the test's history database with the sqlite3 tool, as another program would. */
async function sql(s, script) {
  const { stdout } = await run("sqlite3", [join(s.home, ".calyra", "history.db"), script]);
  return stdout.trim();
}

/** Two projects: "Pantry" with a few messages, "Botany" with 2000, its oldest holding the word. */
async function seed(s) {
  await s.call("CreateProject", { id: "pantry", name: "Pantry" });
  await s.call("CreateProject", { id: "botany", name: "Botany" });
  await s.call("AddMessage", { id: "p-1", project_id: "pantry", role: "user", content: "what goes with a kumquat" });
  await s.call("AddMessage", {
    id: "p-2",
    project_id: "pantry",
    role: "assistant",
    content: "Try <img src=x onerror=window.__injected=1> with kumquat marmalade",
  });
  await sql(
    s,
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${LONG})
     INSERT INTO conversations (id, project_id, phase, role, content, created_at)
     SELECT printf('b-%04d', i), 'botany', '', CASE i % 2 WHEN 1 THEN 'user' ELSE 'assistant' END,
            CASE i WHEN 1 THEN 'The zygomorphic flowers of the orchid, noted first.'
                   ELSE 'Filler note number ' || i || ' about leaves and stems.' END,
            datetime('2024-01-01', '+' || i || ' minutes')
     FROM n;`,
  );
  await s.reopen();
}

/** A screenshot into CALYRA_E2E_SHOTS, when set, to look at the palette. */
async function shot(s, name) {
  if (process.env.CALYRA_E2E_SHOTS) await s.screenshot(join(process.env.CALYRA_E2E_SHOTS, `${name}.png`));
}

async function openPalette(page, keys = "Control+k") {
  await page.keyboard.press(keys);
  await searchField(page).waitFor();
}

describe("search palette", () => {
  let s;
  before(async () => {
    s = await launchCalyra();
    await seed(s);
  });
  after(async () => s?.close());

  it("Ctrl+K finds a word in another project and opens it at its oldest message", async () => {
    await projectList(s.page).getByRole("button", { name: "Pantry" }).click();
    await s.page.locator('[data-message-id="p-2"]').waitFor();
    await openPalette(s.page);
    await searchField(s.page).fill("zygomorph");
    const hit = palette(s.page).locator('[data-slot="search-hit"]');
    await hit.first().waitFor();
    assert.equal(await hit.count(), 1);
    assert.equal(await palette(s.page).getByRole("group").getAttribute("aria-label"), "Botany");
    assert.equal(await hit.locator("mark").innerText(), "zygomorphic");
    // The mark on the revealed row lasts a moment only: note every row that gets it.
    await s.page.evaluate(() => {
      window.__flashed = [];
      new MutationObserver((changes) => {
        for (const c of changes) if (c.target.hasAttribute("data-flash")) window.__flashed.push(c.target.dataset.messageId);
      }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ["data-flash"] });
    });
    await searchField(s.page).press("Enter");

    await palette(s.page).waitFor({ state: "detached" });
    await projectList(s.page).locator('button[aria-current="true"]', { hasText: "Botany" }).waitFor();
    const row = s.page.locator('[data-message-id="b-0001"]');
    await row.waitFor();
    // Marked for a moment, and inside the conversation's visible part.
    await s.page.waitForFunction(() => window.__flashed.includes("b-0001"));
    await s.page.waitForFunction(() => {
      const area = document.querySelector('[data-slot="conversation"]').getBoundingClientRect();
      const box = document.querySelector('[data-message-id="b-0001"]').getBoundingClientRect();
      return box.top >= area.top - 1 && box.bottom <= area.bottom + 1;
    });
    await shot(s, "revealed");
    s.assertClean();
  });

  it("the File menu's Search opens it; markup in a snippet shows as text", async () => {
    await s.app.menu("menu-search");
    await searchField(s.page).waitFor();
    await searchField(s.page).fill("onerror");
    const snippet = palette(s.page).locator('[data-slot="search-snippet"]');
    await snippet.first().waitFor();
    assert.equal(await snippet.first().innerText(), "Try <img src=x onerror=window.__injected=1> with kumquat marmalade");
    assert.equal(await palette(s.page).locator("img").count(), 0);
    assert.equal(await snippet.first().locator("mark").innerText(), "onerror");
    assert.equal(await s.page.evaluate(() => window.__injected), undefined);
    await shot(s, "palette");
    await s.page.keyboard.press("Escape");
    await palette(s.page).waitFor({ state: "detached" });
    s.assertClean();
  });

  it("Ctrl+F searches the open project only", async () => {
    await openPalette(s.page, "Control+f");
    assert.equal(await searchField(s.page).getAttribute("placeholder"), "Search in Botany");
    await searchField(s.page).fill("kumquat");
    await palette(s.page).getByText("No results").waitFor();
    await searchField(s.page).fill("filler note number 1999");
    await palette(s.page).locator('[data-slot="search-hit"]').first().waitFor();
    await s.page.keyboard.press("Escape");
    s.assertClean();
  });

  it("a project removed while its hits are shown is reported when chosen", async () => {
    await openPalette(s.page);
    await searchField(s.page).fill("kumquat");
    const hits = palette(s.page).locator('[data-slot="search-hit"]');
    await hits.first().waitFor();
    await s.call("DeleteProject", "pantry");
    await hits.nth(1).click();
    await palette(s.page).getByRole("alert").getByText("This project no longer exists.").waitFor();
    await s.page.keyboard.press("Escape");
    s.assertClean();
  });

  it("hostile queries through the bridge neither fail nor match wrongly", async () => {
    for (const query of ['"', "NEAR(", "AND OR NOT", "*", "-", ":", "((", "x".repeat(10_000), "🎉", "עולם", "日本"]) {
      assert.equal(await s.call("SearchMessages", query, 20), null, query.slice(0, 20));
    }
    // A lone surrogate is no UTF-8: the call settles either way, and the backend goes on.
    await s.call("SearchMessages", "zygo\ud800", 5).catch(() => {});
    const hits = await s.call("SearchMessages", '"zygomorphic', 5);
    assert.deepEqual(
      hits.map((h) => [h.project_id, h.message_id]),
      [["botany", "b-0001"]],
    );
    s.assertClean();
  });
});
