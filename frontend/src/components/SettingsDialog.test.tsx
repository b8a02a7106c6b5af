import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Config, ProviderModel } from "../api/records";
import { deferred, fakeBackend, settle } from "../test/fakeBackend";
import { SettingsDialog } from "./SettingsDialog";

const DEFAULTS: Config = {
  providers: {},
  default_provider: "",
  appearance: "dark",
  default_license: "AGPL-3.0",
  default_project_dir: "~/Development",
  font: "JetBrains Mono",
};

type Handlers = Parameters<typeof fakeBackend>[0];

// Base UI's drop-downs under jsdom take a while per interaction.
vi.setConfig({ testTimeout: 20_000 });

afterEach(() => document.documentElement.style.removeProperty("--font-mono"));

function backendWith(config: Config, extra: Handlers = {}) {
  return fakeBackend({
    GetSettings: () => structuredClone(config),
    HasAPIKey: () => false,
    GetCachedModels: () => null,
    SetAPIKey: () => null,
    SaveSettings: () => null,
    ValidateProviderKey: () => null,
    ...extra,
  });
}

/** The dialog as the main window holds it: created closed, opened by a button. */
function Window() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button onClick={() => setOpen(true)}>Open settings</button>
      <SettingsDialog open={open} onClose={() => setOpen(false)} />
    </>
  );
}

async function renderWindow() {
  const user = userEvent.setup();
  render(<Window />);
  await act(settle);
  const open = async () => {
    await user.click(screen.getByRole("button", { name: "Open settings" }));
    await act(settle);
    return screen.getByRole("dialog");
  };
  return { user, open };
}

const field = (dialog: HTMLElement, name: string) => within(dialog).getByLabelText(name) as HTMLInputElement;
const trigger = (dialog: HTMLElement, name: string) => within(dialog).getByRole("combobox", { name });

/** Opens a drop-down and answers its entries' texts. */
async function entriesOf(user: ReturnType<typeof userEvent.setup>, dialog: HTMLElement, name: string) {
  await user.click(trigger(dialog, name));
  return (await screen.findAllByRole("option")).map((option) => option.textContent);
}

async function choose(user: ReturnType<typeof userEvent.setup>, dialog: HTMLElement, name: string, entry: string) {
  await user.click(trigger(dialog, name));
  await user.click(await screen.findByRole("option", { name: entry }));
  await act(settle);
}

describe("SettingsDialog opening", () => {
  it("shows nothing until the settings arrive, then the defaults on both tabs", async () => {
    const settings = deferred<Config>();
    const cached: ProviderModel[] = [
      { provider: "opencode-go", model_id: "kimi-k2", display_name: "Kimi K2" },
      { provider: "opencode-go", model_id: "glm-4.6", display_name: "" },
    ];
    const backend = backendWith(DEFAULTS, {
      GetSettings: () => settings.promise,
      GetCachedModels: (provider: string) => (provider === "opencode-go" ? cached : null),
    });
    const { user } = await renderWindow();
    expect(backend.argsOf("GetCachedModels")).toEqual([["opencode-go"]]); // created closed

    await user.click(screen.getByRole("button", { name: "Open settings" }));
    await act(settle);
    expect(screen.queryByRole("dialog")).toBeNull();
    settings.resolve(structuredClone(DEFAULTS));
    const dialog = await screen.findByRole("dialog");

    expect(trigger(dialog, "Provider").textContent).toBe("OpenCode Go");
    expect(field(dialog, "Endpoint").value).toBe("https://opencode.ai/zen/go/v1");
    expect(trigger(dialog, "Default Model").textContent).toBe("Kimi K2");
    expect(await entriesOf(user, dialog, "Default Model")).toEqual(["Kimi K2", "glm-4.6"]);
    await user.keyboard("{Escape}"); // closes the list, not the dialog
    await expect.poll(() => screen.queryAllByRole("option")).toEqual([]);
    expect(screen.getByRole("dialog")).toBe(dialog);

    await choose(user, dialog, "Provider", "Claude");
    expect(field(dialog, "Endpoint").value).toBe("https://api.anthropic.com/v1/messages");
    expect(trigger(dialog, "Default Model").textContent).toBe("Select a model");
    expect(backend.argsOf("GetCachedModels").at(-1)).toEqual(["claude"]);

    await user.click(within(dialog).getByRole("tab", { name: "Appearance" }));
    expect(trigger(dialog, "Theme").textContent).toBe("Dark");
    expect(trigger(dialog, "Font").textContent).toBe("JetBrains Mono");
    await user.click(within(dialog).getByRole("tab", { name: "Projects" }));
    expect(trigger(dialog, "Default License").textContent).toBe("AGPL-3.0");
    expect(field(dialog, "Default Project Directory").value).toBe("~/Development");
  });

  it("a stored licence, font or model outside its list shows as itself, licence and font as an extra last entry", async () => {
    const backend = backendWith({
      ...DEFAULTS,
      default_license: "WTFPL",
      font: "Comic Mono",
      providers: { "opencode-go": { endpoint: "", default_model: "legacy-model" } },
    });
    const { user, open } = await renderWindow();
    const dialog = await open();

    // A built-in provider's endpoint is its fixed address, read-only, whatever is stored.
    expect(field(dialog, "Endpoint").value).toBe("https://opencode.ai/zen/go/v1");
    expect(field(dialog, "Endpoint").readOnly).toBe(true);
    expect(within(dialog).getByText("Fixed for this provider")).toBeTruthy();
    // No cached models: the stored model stays and shows in the small monospace face.
    expect(trigger(dialog, "Default Model").querySelector(".font-mono.text-xs")?.textContent).toBe("legacy-model");

    await user.click(within(dialog).getByRole("tab", { name: "Projects" }));
    expect(trigger(dialog, "Default License").textContent).toBe("WTFPL");
    expect((await entriesOf(user, dialog, "Default License")).slice(-2)).toEqual(["Proprietary", "WTFPL"]);
    await user.keyboard("{Escape}");
    await user.click(within(dialog).getByRole("tab", { name: "Appearance" }));
    expect(trigger(dialog, "Font").textContent).toBe("Comic Mono");
    expect((await entriesOf(user, dialog, "Font")).slice(-2)).toEqual(["Monoid", "Comic Mono"]);
    await user.keyboard("{Escape}");

    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    await act(settle);
    expect(backend.argsOf("SaveSettings").at(-1)?.[0]).toMatchObject({ default_license: "WTFPL", font: "Comic Mono" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("SettingsDialog key field", () => {
  it("masks the typed key, shows it on request, and shows the check's result", async () => {
    backendWith(DEFAULTS, {
      HasAPIKey: (provider: string) => provider === "opencode-go",
      ValidateProviderKey: (_: string, key: string) =>
        key === "sk-fake-good" ? null : Promise.reject('opencode: status 401: {"error":"invalid key"}'),
    });
    const { user, open } = await renderWindow();
    let dialog = await open();
    const key = () => field(dialog, "API Key");
    const validate = () => within(dialog).getByRole("button", { name: "Validate key" });

    expect(key()).toMatchObject({ type: "password", placeholder: "••••••••", value: "" });
    expect(validate()).toHaveProperty("disabled", true);

    await user.type(key(), "sk-fake-good");
    await user.click(within(dialog).getByRole("button", { name: "Show key" }));
    expect(key().type).toBe("text");
    await user.click(validate());
    await act(settle);
    expect(validate().dataset.state).toBe("valid");
    expect(validate().querySelector("svg")?.classList.contains("text-success")).toBe(true);
    expect(within(dialog).getByRole("status").textContent).toBe("Key works");

    await user.clear(key());
    await user.type(key(), "sk-fake-bad");
    await user.click(validate());
    await act(settle);
    expect(validate().dataset.state).toBe("invalid");
    expect(validate().querySelector("svg.lucide-circle-x.text-error")).not.toBeNull();
    expect(within(dialog).getByRole("status").textContent).toBe("Rejected: 401");

    // A key typed at an earlier opening is gone; the stored one is never shown.
    await choose(user, dialog, "Provider", "Claude");
    expect(key().placeholder).toBe("Enter API key");
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    dialog = await open();
    await choose(user, dialog, "Provider", "OpenCode Go");
    expect(key()).toMatchObject({ type: "password", value: "", placeholder: "••••••••" });
    expect(validate().dataset.state).toBe("idle");
  });
});

describe("SettingsDialog saving and closing", () => {
  it("a rejected SetAPIKey for the second provider leaves the dialog open and Save enabled", async () => {
    const backend = backendWith(DEFAULTS, {
      SetAPIKey: (provider: string) => (provider === "claude" ? Promise.reject("secret service: refused") : null),
    });
    const { user, open } = await renderWindow();
    const dialog = await open();
    await user.type(field(dialog, "API Key"), "sk-fake-go");
    await choose(user, dialog, "Provider", "Claude");
    await user.type(field(dialog, "API Key"), "sk-fake-claude");
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    await act(settle);

    expect(backend.argsOf("SetAPIKey").map(([provider]) => provider)).toEqual(["opencode-go", "claude"]);
    expect(backend.argsOf("SaveSettings")).toHaveLength(2);
    expect(screen.getByRole("dialog")).toBe(dialog);
    expect(within(dialog).getByRole("button", { name: "Save" })).toHaveProperty("disabled", false);
  });

  it("reads Saving... and is disabled while a save runs", async () => {
    const stored = deferred<null>();
    backendWith(DEFAULTS, { SaveSettings: () => stored.promise });
    const { user, open } = await renderWindow();
    const dialog = await open();
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    expect(within(dialog).getByRole("button", { name: "Saving..." })).toHaveProperty("disabled", true);
    stored.resolve(null);
    await act(settle);
  });

  it.each([
    ["Cancel", (user: ReturnType<typeof userEvent.setup>, dialog: HTMLElement) => user.click(within(dialog).getByRole("button", { name: "Cancel" }))],
    ["the close button", (user: ReturnType<typeof userEvent.setup>, dialog: HTMLElement) => user.click(within(dialog).getByRole("button", { name: "Close" }))],
    ["Escape", (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Escape}")],
  ])("%s closes without saving; an edit is gone at the next opening", async (_, close) => {
    const backend = backendWith(DEFAULTS);
    const { user, open } = await renderWindow();
    let dialog = await open();
    await user.click(within(dialog).getByRole("tab", { name: "Projects" }));
    await user.clear(field(dialog, "Default Project Directory"));
    await user.type(field(dialog, "Default Project Directory"), "~/edited");
    await close(user, dialog);
    await act(settle);
    await expect.poll(() => screen.queryByRole("dialog")).toBeNull();

    dialog = await open();
    expect(field(dialog, "Default Project Directory").value).toBe("~/Development");
    expect(backend.argsOf("SaveSettings")).toEqual([]);
    expect(backend.argsOf("SetAPIKey")).toEqual([]);
  });

  it("theme and font apply at once and stay applied after Cancel", async () => {
    const backend = backendWith(DEFAULTS);
    const { user, open } = await renderWindow();
    const dialog = await open();
    await user.click(within(dialog).getByRole("tab", { name: "Appearance" }));
    await choose(user, dialog, "Theme", "Light");
    expect(document.documentElement.dataset.mode).toBe("light");
    await choose(user, dialog, "Font", "Fira Code");
    expect(document.documentElement.style.getPropertyValue("--font-mono")).toBe('"Fira Code", monospace');
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await act(settle);

    expect(document.documentElement.dataset.mode).toBe("light");
    expect(localStorage.getItem("calyra-mode")).toBe("light");
    expect(document.documentElement.style.getPropertyValue("--font-mono")).toBe('"Fira Code", monospace');
    expect(backend.argsOf("SaveSettings")).toEqual([]);
  });
});
