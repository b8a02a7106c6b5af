// Stopping an answer, the failed-turn notice, renaming and removing projects, and copying,
// through the main window against the fake backend.
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import type { Project } from "../api/records";
import { chatStore } from "../stores/chatStore";
import { deferred, fakeBackend, settle } from "../test/fakeBackend";
import { message, project } from "../test/fixtures";
import { MainWindow } from "./MainWindow";
import { loadLazyChunksFirst } from "../test/chunks";

loadLazyChunksFirst();

type Handlers = Parameters<typeof fakeBackend>[0];

function backendWith(projects: Project[], extra: Handlers = {}) {
  return fakeBackend({
    ListProjects: () => projects,
    HasAPIKey: () => true,
    GetCachedModels: () => null,
    GetMessages: () => [],
    GetProject: (id: string) => projects.find((p) => p.id === id),
    AddMessage: () => null,
    SendMessageStream: () => null,
    CancelStream: () => null,
    UpdateProject: () => null,
    DeleteProject: () => null,
    GetSettings: () => ({ providers: {}, default_provider: "", appearance: "dark", default_license: "", default_project_dir: "", font: "" }),
    ...extra,
  });
}

async function renderWindow() {
  const user = userEvent.setup();
  render(<MainWindow />);
  await act(settle);
  return user;
}

const projectNames = () =>
  projectList()
    .getAllByRole("button")
    .filter((b) => b.getAttribute("aria-label") !== "Project actions")
    .map((b) => b.textContent);
const projectList = () => within(screen.getByRole("navigation", { name: "Projects" }));
const composer = () => screen.getByRole("textbox", { name: "Message" });

async function openAndSend(user: ReturnType<typeof userEvent.setup>, name: string, text: string) {
  await user.click(projectList().getByRole("button", { name }));
  await act(settle);
  await user.type(composer(), `${text}{Enter}`);
  await act(settle);
}

describe("stopping an answer", () => {
  it("swaps send for stop while streaming; the stop button and Escape stop the turn; the partial answer stays", async () => {
    const answer = deferred<null>();
    const backend = backendWith([project("p1")], { SendMessageStream: () => answer.promise });
    const user = await renderWindow();
    await openAndSend(user, "Untitled", "hello");

    expect(screen.queryByRole("button", { name: "Send" })).toBeNull();
    const stop = screen.getByRole("button", { name: "Stop" });
    expect(stop.getAttribute("title")).toBe("Stop");
    await user.click(stop);
    const answerId = backend.argsOf("SendTurnStream")[0]![1];
    expect(backend.argsOf("CancelTurn")).toEqual([[answerId]]);
    await user.keyboard("{Escape}");
    expect(backend.argsOf("CancelTurn")).toHaveLength(2);

    act(() => backend.emit("stream-chunk", "Partial"));
    answer.resolve(null);
    await act(settle);
    expect(screen.queryByRole("button", { name: "Stop" })).toBeNull();
    expect(screen.getByRole("button", { name: "Send" })).toBeTruthy();
    expect([...backend.argsOf("AddMessage").map(([m]) => m), ...backend.answers].map((m) => [(m as { role: string }).role, (m as { content: string }).content])).toEqual([
      ["user", "hello"],
      ["assistant", "Partial"],
    ]);
    // Escape after the answer stops nothing.
    await user.keyboard("{Escape}");
    expect(backend.argsOf("CancelTurn")).toHaveLength(2);
    expect(backend.argsOf("CancelStream")).toEqual([]);
  });
});

describe("a failed turn", () => {
  it.each([
    ["no API key for claude", true],
    ["provider answered HTTP 500: overloaded", false],
  ])("shows %j in words under the user message, the text itself in the details; Update key: %s", async (error, offersKey) => {
    backendWith([project("p1")], { SendMessageStream: () => Promise.reject(error) });
    const user = await renderWindow();
    await openAndSend(user, "Untitled", "hello");

    const notice = screen.getByRole("alert");
    expect(notice.querySelector('[data-slot="turn-error-text"]')?.textContent).toBe(error);
    expect(notice.querySelector("details")?.open).toBe(false);
    expect(notice.querySelector('[data-slot="turn-error-summary"]')?.textContent).not.toContain(error);
    const userRow = screen.getByText("hello").closest('[data-slot="message-row"]');
    expect(userRow?.nextElementSibling).toBe(notice);
    expect(within(notice).getByRole("button", { name: "Retry" })).toBeTruthy();
    const keyButton = within(notice).queryByRole("button", { name: "Update key" });
    expect(keyButton !== null).toBe(offersKey);
    if (keyButton) {
      await user.click(keyButton);
      const dialog = await screen.findByRole("dialog");
      // Opened on the provider that failed.
      expect(within(dialog).getByRole("combobox", { name: "Provider" }).textContent).toBe("Claude");
    }
  });

  it("goes away when dismissed and with the next turn, and is never stored", async () => {
    let fail = true;
    const backend = backendWith([project("p1")], {
      SendMessageStream: () => (fail ? Promise.reject("network: connection refused") : null),
    });
    const user = await renderWindow();
    await openAndSend(user, "Untitled", "one");
    await user.click(within(screen.getByRole("alert")).getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByRole("alert")).toBeNull();

    await user.type(composer(), "two{Enter}");
    await act(settle);
    expect(screen.getByRole("alert")).toBeTruthy();
    fail = false;
    await user.type(composer(), "three{Enter}");
    await act(settle);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(backend.argsOf("AddMessage").map(([m]) => (m as { content: string }).content)).toEqual(["one", "two", "three"]);
    expect(backend.answers.map((m) => m.content)).toEqual(["[empty response]"]);
  });
});

describe("retrying a failed turn", () => {
  it("asks again for the same user message, neither shown nor stored twice", async () => {
    let fail = true;
    const backend = backendWith([project("p1")], {
      SendMessageStream: () => (fail ? Promise.reject("opencode: status 401: bad key") : null),
    });
    const user = await renderWindow();
    await openAndSend(user, "Untitled", "once only");
    fail = false;
    await user.click(within(screen.getByRole("alert")).getByRole("button", { name: "Retry" }));
    await act(settle);

    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getAllByText("once only")).toHaveLength(1);
    // The same project, provider, model and conversation; each try shows its answer anew.
    const sent = backend.argsOf("SendTurnStream").map(([projectId, , ...rest]) => [projectId, ...rest]);
    expect(sent).toHaveLength(2);
    expect(sent[1]).toEqual(sent[0]);
    expect(backend.argsOf("AddMessage").map(([m]) => (m as { content: string }).content)).toEqual(["once only"]);
    expect(backend.answers.map((m) => m.content)).toEqual(["[empty response]"]);
  });
});

describe("renaming a project", () => {
  const first = { ...project("p1", "Alpha"), tagline: "first", path: "/src/alpha", provider: "claude", model: "m1" };

  it("double-click edits the name; Enter stores it with every other field unchanged and lists it first", async () => {
    const projects = [project("p2", "Beta"), first];
    const backend = backendWith(projects, {
      UpdateProject: (p: Project) => {
        projects.splice(projects.findIndex((q) => q.id === p.id), 1, p);
        return null;
      },
    });
    const user = await renderWindow();
    await user.dblClick(projectList().getByRole("button", { name: "Alpha" }));
    const field = screen.getByRole("textbox", { name: "Project name" });
    await user.clear(field);
    await user.type(field, "  Gamma {Enter}");
    await act(settle);

    expect(backend.argsOf("UpdateProject")).toEqual([[{ ...first, name: "Gamma" }]]);
    expect(backend.argsOf("ListProjects")).toHaveLength(2);
    expect(projectNames()).toEqual(["Gamma", "Beta"]);
  });

  it("F2 on the focused project edits it; Escape cancels without storing and without stopping an answer", async () => {
    const answer = deferred<null>();
    const backend = backendWith([first], { SendMessageStream: () => answer.promise });
    const user = await renderWindow();
    await openAndSend(user, "Alpha", "hello");
    projectList().getByRole("button", { name: "Alpha" }).focus();
    await user.keyboard("{F2}");
    await user.type(screen.getByRole("textbox", { name: "Project name" }), "Other{Escape}");
    await act(settle);

    expect(screen.queryByRole("textbox", { name: "Project name" })).toBeNull();
    expect(projectList().getByRole("button", { name: "Alpha" })).toBeTruthy();
    expect(backend.argsOf("UpdateProject")).toEqual([]);
    expect(backend.argsOf("CancelStream")).toEqual([]);
    answer.resolve(null);
    await act(settle);
  });
});

describe("deleting a project", () => {
  async function askToDelete(user: ReturnType<typeof userEvent.setup>, name: string) {
    fireEvent.contextMenu(projectList().getByRole("button", { name }));
    await user.click(await screen.findByRole("menuitem", { name: "Delete…" }));
    return screen.findByRole("alertdialog");
  }

  it("asks naming the project; deleting the open project clears the view and reloads the list", async () => {
    const projects = [project("p1", "Alpha"), project("p2", "Beta")];
    const backend = backendWith(projects, {
      GetMessages: () => [message("m1", "p1", "user", "stored words")],
      DeleteProject: (id: string) => {
        projects.splice(projects.findIndex((p) => p.id === id), 1);
        return null;
      },
    });
    const user = await renderWindow();
    await user.click(projectList().getByRole("button", { name: "Alpha" }));
    await act(settle);
    expect(screen.getByText("stored words")).toBeTruthy();

    const dialog = await askToDelete(user, "Alpha");
    expect(dialog.textContent).toContain("“Alpha”");
    await user.click(within(dialog).getByRole("button", { name: "Delete" }));
    await act(settle);

    expect(backend.argsOf("DeleteProject")).toEqual([["p1"]]);
    expect(chatStore.getState().activeProjectId).toBeNull();
    expect(screen.queryByText("stored words")).toBeNull();
    expect(screen.getByText("Welcome to Calyra")).toBeTruthy();
    expect(projectNames()).toEqual(["Beta"]);
  });

  it("cancelling the confirmation deletes nothing", async () => {
    const backend = backendWith([project("p1", "Alpha")]);
    const user = await renderWindow();
    const dialog = await askToDelete(user, "Alpha");
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await act(settle);
    expect(backend.argsOf("DeleteProject")).toEqual([]);
    expect(projectList().getByRole("button", { name: "Alpha" })).toBeTruthy();
  });

  it("the context menu's Rename edits the name", async () => {
    backendWith([project("p1", "Alpha")]);
    const user = await renderWindow();
    fireEvent.contextMenu(projectList().getByRole("button", { name: "Alpha" }));
    await user.click(await screen.findByRole("menuitem", { name: "Rename" }));
    expect(screen.getByRole("textbox", { name: "Project name" })).toHaveProperty("value", "Alpha");
  });
});

describe("copying an answer", () => {
  it("copies the assistant message whole as Markdown and says Copied", async () => {
    const markdown = "## Plan\n\n- **one**\n- `two`\n";
    backendWith([project("p1")], { GetMessages: () => [message("a1", "p1", "assistant", markdown)] });
    const user = await renderWindow();
    await user.click(projectList().getByRole("button", { name: "Untitled" }));
    await act(settle);
    await user.click(screen.getByRole("button", { name: "Copy message" }));
    expect(await navigator.clipboard.readText()).toBe(markdown);
    expect(screen.getByRole("button", { name: "Copied" })).toBeTruthy();
  });

  it("copies a code block's code exactly, its indentation and blank lines kept", async () => {
    const code = "def f(x):\n    if x:\n\n        return '<b>&amp;</b>'\n\treturn None";
    backendWith([project("p1")], {
      GetMessages: () => [message("a1", "p1", "assistant", "Code:\n\n```python\n" + code + "\n```\n\nDone.")],
    });
    const user = await renderWindow();
    await user.click(projectList().getByRole("button", { name: "Untitled" }));
    await user.click(await screen.findByRole("button", { name: "Copy code" }));
    expect(await navigator.clipboard.readText()).toBe(code);
  });
});
