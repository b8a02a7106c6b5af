import { afterEach, describe, expect, it, vi } from "vitest";
import type { Config, ProviderModel } from "../../api/records";
import { modeStore } from "../../stores/modeStore";
import { fakeBackend, settle } from "../../test/fakeBackend";
import { fontStack } from "./options";
import { createSettingsDialogStore } from "./settingsDialogStore";

const DEFAULTS: Config = {
  providers: {},
  default_provider: "",
  appearance: "dark",
  default_license: "AGPL-3.0",
  default_project_dir: "~/Development",
  font: "JetBrains Mono",
};

const models = (provider: string, ...ids: string[]): ProviderModel[] =>
  ids.map((id) => ({ provider, model_id: id, display_name: id.toUpperCase() }));

afterEach(() => document.documentElement.style.removeProperty("--font-mono"));

type Handlers = Parameters<typeof fakeBackend>[0];

/** A backend whose settings are `config`, with no stored keys and no cached models unless given. */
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

async function openedStore() {
  const store = createSettingsDialogStore();
  await store.getState().open();
  await settle();
  return store;
}

describe("opening", () => {
  it("builds every provider's state from the stored entry, an empty endpoint included, else the fixed endpoint", async () => {
    backendWith({
      ...DEFAULTS,
      default_provider: "deepseek",
      providers: { claude: { endpoint: "", default_model: "claude-x" }, other: { endpoint: "http://x", default_model: "" } },
    });
    const store = await openedStore();
    const { providerStates, selectedProvider } = store.getState();
    expect(selectedProvider).toBe("deepseek");
    expect(Object.fromEntries(Object.entries(providerStates).map(([id, s]) => [id, [s.endpoint, s.defaultModel]]))).toEqual({
      "opencode-go": ["https://opencode.ai/zen/go/v1", ""],
      "opencode-zen": ["https://opencode.ai/zen/v1", ""],
      claude: ["", "claude-x"],
      deepseek: ["https://api.deepseek.com/v1", ""],
    });
  });

  it("opened for a provider, shows the providers; an added one is asked for, not chosen as the default", async () => {
    backendWith({ ...DEFAULTS, default_provider: "deepseek" });
    const store = createSettingsDialogStore();
    store.getState().setTab("appearance");
    await store.getState().open("claude");
    expect(store.getState()).toMatchObject({ tab: "providers", selectedProvider: "claude", editAdded: null });
    store.getState().setTab("projects");
    await store.getState().open("custom:00000000000000aa");
    expect(store.getState()).toMatchObject({ tab: "providers", selectedProvider: "deepseek", editAdded: "custom:00000000000000aa" });
    store.getState().editAddedShown();
    expect(store.getState().editAdded).toBeNull();
    store.getState().setTab("appearance");
    await store.getState().open();
    expect(store.getState()).toMatchObject({ tab: "appearance", selectedProvider: "deepseek", editAdded: null });
  });

  it("asks for every provider's key at once; a rejection leaves hasKey false", async () => {
    const backend = backendWith(DEFAULTS, {
      HasAPIKey: (provider: string) => (provider === "claude" ? Promise.reject("keychain: locked") : provider === "deepseek"),
    });
    const store = await openedStore();
    expect(backend.argsOf("HasAPIKey")).toEqual([["opencode-go"], ["opencode-zen"], ["claude"], ["deepseek"]]);
    expect(Object.values(store.getState().providerStates).map((s) => s.hasKey)).toEqual([false, false, false, true]);
  });

  it("a rejected GetSettings keeps the previous settings; keys typed earlier are gone either way", async () => {
    let fail = false;
    backendWith(DEFAULTS, { GetSettings: () => (fail ? Promise.reject("boom") : structuredClone(DEFAULTS)) });
    const store = await openedStore();
    store.getState().editProvider("claude", { apiKey: "sk-fake-typed", showKey: true });
    fail = true;
    await store.getState().open();
    expect(store.getState().settings).toEqual(DEFAULTS);
    expect(store.getState().providerStates.claude).toMatchObject({ apiKey: "", showKey: false });
  });
});

describe("default model", () => {
  it("a stored default model missing from the cached list becomes the first listed, also when the list comes first", async () => {
    const config = { ...DEFAULTS, providers: { "opencode-go": { endpoint: "", default_model: "gone" } } };
    backendWith(config, { GetCachedModels: (provider: string) => models(provider, "kimi-k2", "glm-4.6") });

    const settingsFirst = await openedStore();
    await settingsFirst.getState().loadModels("opencode-go");
    expect(settingsFirst.getState().providerStates["opencode-go"].defaultModel).toBe("kimi-k2");

    const listFirst = createSettingsDialogStore();
    await listFirst.getState().loadModels("opencode-go");
    await listFirst.getState().open();
    expect(listFirst.getState().providerStates["opencode-go"].defaultModel).toBe("kimi-k2");
  });

  it("keeps a listed default model, follows the selected provider, and leaves it alone with an empty list", async () => {
    const config = {
      ...DEFAULTS,
      providers: { claude: { endpoint: "e", default_model: "b" }, deepseek: { endpoint: "e", default_model: "kept" } },
    };
    backendWith(config, { GetCachedModels: (provider: string) => (provider === "claude" ? models(provider, "a", "b") : null) });
    const store = await openedStore();
    for (const id of ["claude", "deepseek", "opencode-zen"]) {
      store.getState().selectProvider(id);
      await store.getState().loadModels(id);
    }
    const defaults = Object.fromEntries(Object.entries(store.getState().providerStates).map(([id, s]) => [id, s.defaultModel]));
    expect(defaults).toMatchObject({ claude: "b", deepseek: "kept", "opencode-zen": "" });
    expect(store.getState().modelLists.claude).toEqual([
      { id: "a", label: "A" },
      { id: "b", label: "B" },
    ]);
  });

  it("a rejected model list leaves the lists unchanged; null is an empty list", async () => {
    let answer: () => unknown = () => models("claude", "a");
    backendWith(DEFAULTS, { GetCachedModels: () => answer() });
    const store = createSettingsDialogStore();
    await store.getState().loadModels("claude");
    answer = () => Promise.reject("history: closed");
    await store.getState().loadModels("claude");
    expect(store.getState().modelLists.claude).toEqual([{ id: "a", label: "A" }]);
    answer = () => null;
    await store.getState().loadModels("claude");
    expect(store.getState().modelLists.claude).toEqual([]);
  });
});

describe("saving", () => {
  it("stores typed keys and the settings provider by provider, in order, then closes", async () => {
    const backend = backendWith({ ...DEFAULTS, providers: { custom: { endpoint: "http://custom", default_model: "m" } } });
    const store = await openedStore();
    store.getState().editProvider("claude", { apiKey: "sk-fake-claude", endpoint: "http://claude.test" });
    store.getState().editProvider("opencode-go", { apiKey: "sk-fake-go" });
    store.getState().editProvider("deepseek", { endpoint: "http://deepseek.test", defaultModel: "ds" });
    store.getState().selectProvider("claude");
    backend.calls.length = 0;
    const onClose = vi.fn();

    await store.getState().save(onClose);

    expect(backend.calls.map(({ name, args }) => (name === "SetAPIKey" ? `${name} ${args[0]}` : name))).toEqual([
      "SetAPIKey opencode-go",
      "SaveSettings",
      "SaveSettings",
      "SetAPIKey claude",
      "SaveSettings",
      "SaveSettings",
    ]);
    expect(backend.argsOf("SetAPIKey")).toEqual([
      ["opencode-go", "sk-fake-go"],
      ["claude", "sk-fake-claude"],
    ]);
    // Each save carries the entries stored so far; the last one holds everything as shown.
    const saved = backend.argsOf("SaveSettings").map(([config]) => config as Config);
    expect(saved.map((config) => Object.keys(config.providers ?? {}))).toEqual([
      ["custom", "opencode-go"],
      ["custom", "opencode-go", "opencode-zen"],
      ["custom", "opencode-go", "opencode-zen", "claude"],
      ["custom", "opencode-go", "opencode-zen", "claude", "deepseek"],
    ]);
    expect(saved[3]).toEqual({
      ...DEFAULTS,
      default_provider: "claude",
      providers: {
        custom: { endpoint: "http://custom", default_model: "m" },
        "opencode-go": { endpoint: "https://opencode.ai/zen/go/v1", default_model: "" },
        "opencode-zen": { endpoint: "https://opencode.ai/zen/v1", default_model: "" },
        claude: { endpoint: "http://claude.test", default_model: "" },
        deepseek: { endpoint: "http://deepseek.test", default_model: "ds" },
      },
    });
    expect(onClose).toHaveBeenCalledOnce();
    expect(store.getState().saving).toBe(false);
  });

  it("a rejected SetAPIKey for the second provider stops the save: the first stays stored, the dialog open", async () => {
    const backend = backendWith(DEFAULTS, {
      SetAPIKey: (provider: string) => (provider === "claude" ? Promise.reject("secret service: refused") : null),
    });
    const store = await openedStore();
    store.getState().editProvider("opencode-go", { apiKey: "sk-fake-go" });
    store.getState().editProvider("claude", { apiKey: "sk-fake-claude" });
    backend.calls.length = 0;
    const onClose = vi.fn();

    const saving = store.getState().save(onClose);
    expect(store.getState().saving).toBe(true);
    await saving;

    expect(backend.calls.map((c) => c.name)).toEqual(["SetAPIKey", "SaveSettings", "SaveSettings", "SetAPIKey"]);
    expect(onClose).not.toHaveBeenCalled();
    expect(store.getState().saving).toBe(false);
    expect(store.getState().saveError).toBe("The API key for claude was not saved: secret service: refused");
    // Opening again starts clean.
    await store.getState().open();
    expect(store.getState().saveError).toBe("");
  });

  it("a rejected SaveSettings says the settings were not saved, with its cause", async () => {
    backendWith(DEFAULTS, {
      SaveSettings: () => Promise.reject("write config: No space left on device"),
    });
    const store = await openedStore();
    await store.getState().save(() => {});
    expect(store.getState().saveError).toBe("The settings were not saved: write config: No space left on device");
  });

  it("a stored empty endpoint, unknown licence and font and the listed default model are saved as shown", async () => {
    const config = {
      ...DEFAULTS,
      default_license: "WTFPL",
      font: "Comic Mono",
      providers: { "opencode-go": { endpoint: "", default_model: "gone" } },
    };
    const backend = backendWith(config, { GetCachedModels: (provider: string) => models(provider, "kimi-k2") });
    const store = createSettingsDialogStore();
    await store.getState().loadModels("opencode-go");
    await store.getState().open();
    await store.getState().save(() => {});
    const last = backend.argsOf("SaveSettings").at(-1)![0] as Config;
    expect(last).toMatchObject({ default_license: "WTFPL", font: "Comic Mono", default_provider: "opencode-go" });
    expect(last.providers!["opencode-go"]).toEqual({ endpoint: "", default_model: "kimi-k2" });
  });

  it("does nothing before the settings have been loaded", async () => {
    const backend = backendWith(DEFAULTS);
    const onClose = vi.fn();
    await createSettingsDialogStore().getState().save(onClose);
    expect(backend.calls).toEqual([]);
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe("key check", () => {
  it("checks only the typed key of the selected provider and keeps the result", async () => {
    const backend = backendWith(DEFAULTS, {
      ValidateProviderKey: (_: string, key: string) => (key === "sk-fake-good" ? null : Promise.reject("claude: check key: status 401")),
    });
    const store = await openedStore();
    store.getState().selectProvider("claude");
    const claude = () => store.getState().providerStates.claude;

    await store.getState().checkKey();
    expect(backend.argsOf("ValidateProviderKey")).toEqual([]);

    store.getState().editProvider("claude", { apiKey: "sk-fake-good" });
    const check = store.getState().checkKey();
    expect(claude()).toMatchObject({ validating: true, valid: null });
    await check;
    expect(claude()).toMatchObject({ validating: false, valid: true });

    store.getState().editProvider("claude", { apiKey: "sk-fake-bad" });
    await store.getState().checkKey();
    expect(claude()).toMatchObject({ validating: false, valid: false });
    expect(backend.argsOf("ValidateProviderKey")).toEqual([
      ["claude", "sk-fake-good"],
      ["claude", "sk-fake-bad"],
    ]);
  });
});

describe("theme and font", () => {
  it("the theme switches the page at once and stays in page storage; the settings hold it unsaved", async () => {
    backendWith(DEFAULTS);
    const store = await openedStore();
    store.getState().setAppearance("light");
    expect(modeStore.getState().mode).toBe("light");
    expect(localStorage.getItem("calyra-mode")).toBe("light");
    expect(document.documentElement.dataset.mode).toBe("light");
    expect(store.getState().settings?.appearance).toBe("light");
  });

  it.each([
    ["Monoid", "Monoid, monospace"],
    ["Fira Code", '"Fira Code", monospace'],
    ["JetBrains Mono", '"JetBrains Mono", monospace'],
    ["Comic Mono", '"Comic Mono", monospace'],
    ['Odd "Name"', '"Odd \\"Name\\"", monospace'],
  ])("choosing %s sets the monospace variable to %s", async (font, stack) => {
    backendWith(DEFAULTS);
    const store = await openedStore();
    store.getState().setFont(font);
    expect(document.documentElement.style.getPropertyValue("--font-mono")).toBe(stack);
    expect(fontStack(font)).toBe(stack);
    expect(store.getState().settings?.font).toBe(font);
  });
});
