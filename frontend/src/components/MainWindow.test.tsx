import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { HistoryMessage, Project } from "../api/records";
import { chatStore } from "../stores/chatStore";
import { deferred, fakeBackend, settle } from "../test/fakeBackend";
import { message, project } from "../test/fixtures";
import { exportFileName } from "../actions/exportConversation";
import { MainWindow } from "./MainWindow";
import { STREAM_GATHER_MS } from "../hooks/useChat";
import { loadLazyChunksFirst } from "../test/chunks";

loadLazyChunksFirst();

type Handlers = Parameters<typeof fakeBackend>[0];

/** A backend with one stored project "p1" holding `stored` and keys for the given providers. */
function backendWith(keys: string[], extra: Handlers = {}, stored: HistoryMessage[] = []) {
  return fakeBackend({
    ListProjects: () => [project("p1")],
    HasAPIKey: (provider: string) => keys.includes(provider),
    GetCachedModels: () => null,
    GetMessages: () => stored,
    GetProject: (id: string) => project(id),
    AddMessage: () => null,
    SendMessageStream: () => null,
    UpdateProject: () => null,
    ExportChat: () => "",
    GetSettings: () => ({ providers: {}, default_provider: "", appearance: "dark", default_license: "", default_project_dir: "", font: "" }),
    ...extra,
  });
}

async function renderWindow() {
  const user = userEvent.setup();
  const view = render(<MainWindow />);
  await act(settle);
  return { user, ...view };
}

const composer = () => screen.getByRole("textbox", { name: "Message" });
const openFirstProject = (user: ReturnType<typeof userEvent.setup>) =>
  user.click(within(screen.getByRole("navigation", { name: "Projects" })).getByRole("button", { name: "Untitled" }));

describe("MainWindow start", () => {
  it("without a key: welcome texts, Open Settings, Disconnected and a disabled composer that says why, also with a project open", async () => {
    const checked = deferred<boolean>();
    const backend = backendWith([], { HasAPIKey: () => checked.promise });
    const { user } = await renderWindow();

    expect(screen.getByRole("img", { name: "Checking..." })).toBeTruthy();
    checked.resolve(false);
    await act(settle);

    expect(screen.getByText("Welcome to Calyra")).toBeTruthy();
    expect(screen.getByText(/Pick a project on the left/)).toBeTruthy();
    expect(screen.getByRole("button", { name: "Open Settings" })).toBeTruthy();
    expect(screen.getByRole("img", { name: "Disconnected" })).toBeTruthy();
    expect(composer()).toHaveProperty("disabled", true);
    expect(composer().getAttribute("placeholder")).toBe("Open or create a project to start");
    expect(backend.argsOf("HasAPIKey")).toEqual([["opencode-go"], ["opencode-go"]]);
    // The status bar's list and the settings dialog's, which loads while still closed.
    expect(backend.argsOf("GetCachedModels")).toEqual([["opencode-go"], ["opencode-go"]]);
    expect(backend.argsOf("ListProjects")).toEqual([[]]);

    await openFirstProject(user);
    expect(screen.getByText("Start a conversation to provision your project.")).toBeTruthy();
    expect(composer()).toHaveProperty("disabled", true);
    expect(composer().getAttribute("placeholder")).toBe("Add an API key in Settings to start");
    await user.click(screen.getByRole("button", { name: "Open Settings" }));
    expect(await screen.findByRole("dialog")).toBeTruthy();
  });

  it("with a key: Connected, no hint, and the composer enabled once a project is open", async () => {
    backendWith(["opencode-go"]);
    const { user } = await renderWindow();
    expect(screen.getByRole("img", { name: "Connected" })).toBeTruthy();
    expect(screen.queryByText("Configure an AI provider in Settings to get started.")).toBeNull();
    expect(composer()).toHaveProperty("disabled", true);
    await openFirstProject(user);
    expect(composer()).toHaveProperty("disabled", false);
  });

  it("shows an empty project list as 'No projects yet' and a rejected list the same way", async () => {
    backendWith([], { ListProjects: () => Promise.reject("history: closed") });
    await renderWindow();
    expect(screen.getByText("No projects yet")).toBeTruthy();
  });
});

describe("MainWindow provider choice", () => {
  it("checks the key again on every provider change and ignores an answer for an earlier choice", async () => {
    const slowClaude = deferred<boolean>();
    backendWith(["opencode-go"], {
      HasAPIKey: (provider: string) => (provider === "claude" ? slowClaude.promise : provider === "opencode-go"),
    });
    const { user } = await renderWindow();
    await openFirstProject(user);
    const provider = screen.getByRole("combobox", { name: "Provider" });

    await user.selectOptions(provider, "claude");
    expect(composer()).toHaveProperty("disabled", true);
    await user.selectOptions(provider, "deepseek");
    await act(settle);
    slowClaude.resolve(true);
    await act(settle);
    expect(composer()).toHaveProperty("disabled", true);
    expect(screen.getByRole("img", { name: "Disconnected" })).toBeTruthy();

    await user.selectOptions(provider, "opencode-go");
    await act(settle);
    expect(composer()).toHaveProperty("disabled", false);
    expect(screen.getByRole("img", { name: "Connected" })).toBeTruthy();
  });

  it("lists cached models by display name (else identifier) and always sends the model shown", async () => {
    const backend = backendWith(["opencode-go", "deepseek"], {
      GetCachedModels: (provider: string) =>
        provider === "opencode-go"
          ? [
              { provider, model_id: "kimi-k2", display_name: "Kimi K2" },
              { provider, model_id: "glm-4.6", display_name: "" },
            ]
          : null,
    });
    const { user } = await renderWindow();
    await openFirstProject(user);
    const model = screen.getByRole("combobox", { name: "Model" }) as HTMLSelectElement;
    expect([...model.options].map((o) => [o.value, o.text])).toEqual([["kimi-k2", "Kimi K2"], ["glm-4.6", "glm-4.6"]]);
    expect(model.value).toBe("kimi-k2"); // shown, and so sent

    await user.type(composer(), "first{Enter}");
    await act(settle);
    await user.selectOptions(model, "glm-4.6");
    await user.selectOptions(screen.getByRole("combobox", { name: "Provider" }), "deepseek");
    await act(settle);
    expect(model.options).toHaveLength(0);
    await user.type(composer(), "second{Enter}");
    await act(settle);

    // With no options at all, the last model shown is the one sent.
    expect(backend.argsOf("SendTurnStream").map(([, , p, m]) => [p, m])).toEqual([
      ["opencode-go", "kimi-k2"],
      ["deepseek", "glm-4.6"],
    ]);
    // The project keeps its choice.
    expect(backend.argsOf("UpdateProject").at(-1)?.[0]).toMatchObject({ id: "p1", provider: "deepseek", model: "glm-4.6" });
  });
});

describe("MainWindow model choice per project", () => {
  it("opening a project brings back its provider and model and stores nothing for it", async () => {
    const models = (provider: string, ...ids: string[]) => ids.map((id) => ({ provider, model_id: id, display_name: "" }));
    const backend = backendWith(["claude", "deepseek"], {
      ListProjects: () => [
        { ...project("a", "Alpha"), provider: "claude", model: "c2" },
        { ...project("b", "Beta"), provider: "deepseek", model: "d1" },
      ],
      GetCachedModels: (provider: string) =>
        provider === "claude" ? models(provider, "c1", "c2") : provider === "deepseek" ? models(provider, "d1") : models(provider, "g1"),
    });
    const { user } = await renderWindow();
    const nav = within(screen.getByRole("navigation", { name: "Projects" }));
    const shown = () => [
      (screen.getByRole("combobox", { name: "Provider" }) as HTMLSelectElement).value,
      (screen.getByRole("combobox", { name: "Model" }) as HTMLSelectElement).value,
    ];
    await user.click(nav.getByRole("button", { name: "Alpha" }));
    await act(settle);
    expect(shown()).toEqual(["claude", "c2"]);
    await user.click(nav.getByRole("button", { name: "Beta" }));
    await act(settle);
    expect(shown()).toEqual(["deepseek", "d1"]);
    expect(backend.argsOf("UpdateProject")).toEqual([]);

    await user.selectOptions(screen.getByRole("combobox", { name: "Provider" }), "claude");
    await act(settle);
    expect(shown()).toEqual(["claude", "c1"]);
    expect(backend.argsOf("UpdateProject").at(-1)?.[0]).toMatchObject({ id: "b", name: "Beta", provider: "claude", model: "c1" });
  });
});

describe("MainWindow projects", () => {
  it("New Project lists an Untitled project and opens it; clicking it again reloads its conversation", async () => {
    const stored: Project[] = [];
    const backend = backendWith([], {
      ListProjects: () => [...stored],
      CreateProject: (p: Project) => void stored.unshift(p),
    });
    const { user } = await renderWindow();
    expect(screen.getByText("No projects yet")).toBeTruthy();

    await user.click(screen.getByRole("button", { name: "New Project" }));
    const button = within(screen.getByRole("navigation", { name: "Projects" })).getByRole("button", { name: "Untitled" });
    expect(button.getAttribute("aria-current")).toBe("true");

    await user.click(button);
    expect(backend.argsOf("GetMessages")).toEqual([[stored[0]!.id], [stored[0]!.id]]);
  });
});

describe("MainWindow menu events", () => {
  let downloads: { name: string; type: string; text: Promise<string> }[];
  const blobs = new Map<string, Blob>();

  beforeEach(() => {
    downloads = [];
    // jsdom has no object addresses and no downloads: record what the page hands over.
    URL.createObjectURL = (blob: Blob) => {
      const url = `blob:test/${blobs.size}`;
      blobs.set(url, blob);
      return url;
    };
    URL.revokeObjectURL = (url: string) => void blobs.delete(url);
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      const blob = blobs.get(this.href)!;
      downloads.push({ name: this.download, type: blob.type, text: blob.text() });
    });
  });
  afterEach(() => vi.restoreAllMocks());

  it("menu-export downloads the shown conversation, named after its project and the day; menu-settings opens the dialog", async () => {
    const stored = [message("m1", "p1", "user", "hello"), message("m2", "p1", "assistant", "hi")];
    const backend = backendWith([], { ExportChat: () => "## exported" }, stored);
    const { user, unmount } = await renderWindow();

    await act(async () => backend.emit("menu-export"));
    await act(settle);
    expect(backend.argsOf("ExportChat")).toEqual([[[]]]);

    await openFirstProject(user);
    await act(async () => backend.emit("menu-export"));
    await act(settle);
    expect(backend.argsOf("ExportChat")[1]).toEqual([stored]);
    expect(downloads.map((d) => [d.name, d.type])).toEqual([
      ["conversation.md", "text/markdown"],
      [exportFileName(""), "text/markdown"],
    ]);
    expect(exportFileName("")).toMatch(/^Untitled-\d{4}-\d{2}-\d{2}\.md$/);
    expect(await downloads[1]!.text).toBe("## exported");
    expect(blobs.size).toBe(0); // addresses released

    expect(screen.queryByRole("dialog")).toBeNull();
    await act(async () => backend.emit("menu-settings"));
    expect(await screen.findByRole("dialog")).toBeTruthy();

    unmount();
    backend.emit("menu-export");
    await settle();
    expect(backend.argsOf("ExportChat")).toHaveLength(2);
  });

  it("a rejected export downloads nothing", async () => {
    const backend = backendWith([], { ExportChat: () => Promise.reject("export failed") });
    await renderWindow();
    await act(async () => backend.emit("menu-export"));
    await act(settle);
    expect(downloads).toEqual([]);
  });
});

describe("MainWindow streaming", () => {
  it("feeds stream-chunk events into the answer in progress", async () => {
    const backend = backendWith([]);
    await renderWindow();
    chatStore.getState().startStreaming();
    await act(async () => {
      backend.emit("stream-chunk", "Hel");
      backend.emit("stream-chunk", "lo");
      await new Promise((resolve) => setTimeout(resolve, STREAM_GATHER_MS + 1));
    });
    expect(chatStore.getState().streamingContent).toBe("Hello");
  });
});
