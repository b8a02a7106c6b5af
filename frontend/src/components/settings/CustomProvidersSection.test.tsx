import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { CustomProviderEdit, CustomProviderInfo } from "../../api/customProviders";
import { customProvidersStore } from "../../stores/customProvidersStore";
import { fakeBackend, settle } from "../../test/fakeBackend";
import { CustomProvidersNotice } from "../CustomProvidersNotice";
import { StatusBar } from "../StatusBar";
import { CustomProvidersSection } from "./CustomProvidersSection";
import { needsPlainHttpConfirmation } from "./customProviderDraft";

vi.setConfig({ testTimeout: 20_000 });

const LOCAL: CustomProviderInfo = {
  id: "custom:00000000000000aa",
  label: "Ollama",
  kind: "chat-completions",
  base_url: "http://127.0.0.1:11434/v1",
  allow_plain_http: false,
  has_key: false,
};

/** A backend that keeps the added providers in memory as the real one keeps its file. */
function backendWith(initial: CustomProviderInfo[], extra: Parameters<typeof fakeBackend>[0] = {}) {
  let stored = [...initial];
  return fakeBackend({
    ListCustomProviders: () => stored,
    SaveCustomProvider: (edit: CustomProviderEdit) => {
      const saved: CustomProviderInfo = {
        id: edit.id || "custom:00000000000000bb",
        label: edit.label.trim(),
        kind: edit.kind,
        base_url: edit.base_url,
        allow_plain_http: edit.allow_plain_http,
        has_key: edit.api_key !== "",
      };
      stored = [...stored.filter((p) => p.id !== saved.id), saved];
      return saved;
    },
    RemoveCustomProvider: (id: string) => {
      stored = stored.filter((p) => p.id !== id);
      return null;
    },
    TestProviderConnection: () => [
      { id: "llama3", display_name: "llama3" },
      { id: "qwen", display_name: "qwen" },
    ],
    SyncProviderModels: () => null,
    GetCachedModels: () => null,
    HasAPIKey: () => false,
    ...extra,
  });
}

beforeEach(() => customProvidersStore.setState({ providers: [], loaded: false }));

async function renderSection() {
  const user = userEvent.setup();
  render(<CustomProvidersSection />);
  await act(settle);
  return user;
}

describe("added providers in the settings", () => {
  it("adds a keyless provider after a connection test, and lists it", async () => {
    const backend = backendWith([]);
    const user = await renderSection();
    await user.click(screen.getByRole("button", { name: "Add provider…" }));
    await user.type(screen.getByLabelText("Label"), "Local");
    await user.type(screen.getByLabelText("Base URL"), "http://127.0.0.1:8080/v1");
    expect(screen.queryByRole("checkbox")).toBeNull();

    await user.click(screen.getByRole("button", { name: "Test connection" }));
    await act(settle);
    expect(screen.getByRole("status").textContent).toBe("Connected: 2 models");

    await user.click(screen.getByRole("button", { name: "Add provider" }));
    await act(settle);
    expect(backend.argsOf("SaveCustomProvider")).toEqual([
      [
        {
          id: "",
          label: "Local",
          kind: "chat-completions",
          base_url: "http://127.0.0.1:8080/v1",
          allow_plain_http: false,
          api_key: "",
          clear_key: false,
        },
      ],
    ]);
    expect(backend.argsOf("SyncProviderModels")).toEqual([["custom:00000000000000bb"]]);
    expect(screen.queryByLabelText("Label")).toBeNull();
    const rows = screen.getAllByRole("listitem");
    expect(rows.map((r) => r.querySelector("span")?.textContent)).toEqual(["Local"]);
    expect(customProvidersStore.getState().providers.map((p) => p.label)).toEqual(["Local"]);
  });

  it("shows the backend's refusal and asks to confirm plain http to a public host", async () => {
    const refusal = "plain http:// to models.example would send the key and the conversation unencrypted; confirm to allow it";
    const backend = backendWith([], {
      SaveCustomProvider: (edit: CustomProviderEdit) => {
        if (!edit.allow_plain_http) throw refusal;
        return { ...LOCAL, id: "custom:00000000000000cc", label: edit.label, allow_plain_http: true };
      },
      TestProviderConnection: () => {
        throw "Remote: status 404";
      },
    });
    const user = await renderSection();
    await user.click(screen.getByRole("button", { name: "Add provider…" }));
    await user.type(screen.getByLabelText("Label"), "Remote");
    await user.type(screen.getByLabelText("Base URL"), "http://models.example/v1");
    await user.click(screen.getByRole("button", { name: "Test connection" }));
    await act(settle);
    expect(screen.getByRole("alert").textContent).toBe("Remote: status 404");

    await user.click(screen.getByRole("button", { name: "Add provider" }));
    await act(settle);
    expect(screen.getAllByRole("alert").map((a) => a.textContent)).toContain(refusal);
    await user.click(screen.getByRole("checkbox", { name: /plain http/ }));
    await user.click(screen.getByRole("button", { name: "Add provider" }));
    await act(settle);
    expect(backend.argsOf("SaveCustomProvider").map(([e]) => (e as CustomProviderEdit).allow_plain_http)).toEqual([false, true]);
  });

  it("edits with the stored key kept, and removes after a second click", async () => {
    const backend = backendWith([{ ...LOCAL, has_key: true }]);
    const user = await renderSection();
    await user.click(screen.getByRole("button", { name: "Edit Ollama" }));
    expect((screen.getByLabelText("API Key (optional)") as HTMLInputElement).placeholder).toBe("••••••••");
    const label = screen.getByLabelText("Label");
    await user.clear(label);
    await user.type(label, "Ollama box");
    await user.click(screen.getByRole("button", { name: "Save provider" }));
    await act(settle);
    expect(backend.argsOf("SaveCustomProvider")[0]?.[0]).toMatchObject({ id: LOCAL.id, label: "Ollama box", api_key: "", clear_key: false });

    await user.click(screen.getByRole("button", { name: "Remove Ollama box" }));
    expect(backend.argsOf("RemoveCustomProvider")).toEqual([]);
    await user.click(screen.getByRole("button", { name: "Remove" }));
    await act(settle);
    expect(backend.argsOf("RemoveCustomProvider")).toEqual([[LOCAL.id]]);
    expect(screen.queryAllByRole("listitem")).toEqual([]);
  });

  it("opens the form of the provider asked for once it is listed, once, at its key", async () => {
    backendWith([LOCAL]);
    const shown = vi.fn();
    render(<CustomProvidersSection editFirst={LOCAL.id} onEditFirstShown={shown} />);
    await act(settle);
    expect((screen.getByLabelText("Label") as HTMLInputElement).value).toBe("Ollama");
    expect(document.activeElement).toBe(screen.getByLabelText("API Key (optional)"));
    expect(shown).toHaveBeenCalledTimes(1);
  });
});

describe("added providers in the status bar", () => {
  it("follow the built-in four with their labels, and take any typed model", async () => {
    backendWith([LOCAL], { GetCachedModels: (p: string) => (p === LOCAL.id ? [] : null) });
    await act(() => customProvidersStore.getState().reload());
    const onModelChange = vi.fn();
    const user = userEvent.setup();
    render(
      <StatusBar provider={LOCAL.id} model="" modelOptions={[]} onProviderChange={() => {}} onModelChange={onModelChange} onOpenSettings={() => {}} onExport={() => {}} />,
    );
    await act(settle);
    const provider = screen.getByRole("combobox", { name: "Provider" }) as HTMLSelectElement;
    expect([...provider.options].map((o) => o.text)).toEqual(["OpenCode Go", "OpenCode Zen", "Claude", "DeepSeek", "Ollama"]);
    expect(screen.getByRole("img", { name: "Connected" })).toBeTruthy();
    await user.type(screen.getByRole("combobox", { name: "Model" }), "m");
    expect(onModelChange).toHaveBeenLastCalledWith("m");
  });
});

it("asks to confirm plain http only for hosts that are not local or private", () => {
  expect(["http://127.0.0.1:1/v1", "http://localhost/v1", "http://10.0.0.2/v1", "http://[::1]:8/v1", "https://x.example/v1", "nonsense"].map(needsPlainHttpConfirmation)).toEqual([
    false,
    false,
    false,
    false,
    false,
    false,
  ]);
  expect(["http://x.example/v1", "http://8.8.8.8/v1", "http://172.32.0.1/v1"].map(needsPlainHttpConfirmation)).toEqual([true, true, true]);
});

it("shows the backend's notice about an unreadable providers file until dismissed", async () => {
  const text = "Added providers could not be loaded from ~/.calyra/providers.json (…).";
  const backend = fakeBackend({ TakeCustomProvidersNotice: () => text });
  const user = userEvent.setup();
  render(<CustomProvidersNotice />);
  await act(settle);
  expect(screen.getByRole("alert").textContent).toBe(text);
  await user.click(screen.getByRole("button", { name: "Dismiss" }));
  expect(screen.queryByRole("alert")).toBeNull();
  expect(backend.argsOf("TakeCustomProvidersNotice")).toEqual([[]]);
});
