// State and algorithms of the settings dialog: loading the settings and keys on opening, the
// model lists, the default-model rule, the key check and the save sequence. One store per
// dialog; the views read it through selectors.
import { createStore } from "zustand";
import { GetCachedModels, GetSettings, HasAPIKey, SaveSettings, SetAPIKey, ValidateProviderKey } from "../../api/backend";
import { isCustomProviderId } from "../../api/customProviders";
import type { Config, ProviderConfig } from "../../api/records";
import { toModelOption, type ModelOption } from "../../hooks/useModelOptions";
import { orEmpty } from "../../lib/lists";
import { INITIAL_PROVIDER } from "../../lib/providers";
import { modeStore } from "../../stores/modeStore";
import { DEFAULT_ENDPOINTS, fontStack, PROVIDER_IDS } from "./options";

export type SettingsTab = "providers" | "appearance" | "projects";

export interface ProviderState {
  endpoint: string;
  defaultModel: string;
  /** The key typed in this dialog; a stored key never comes back to the page. */
  apiKey: string;
  showKey: boolean;
  hasKey: boolean;
  validating: boolean;
  /** The result of the last key check; null before any. */
  valid: boolean | null;
  /** Why the last key check failed, as the backend said it; "" otherwise. */
  checkError: string;
}

export type ProviderEdit = Partial<Pick<ProviderState, "endpoint" | "defaultModel" | "apiKey" | "showKey">>;

export interface SettingsDialogState {
  tab: SettingsTab;
  /** The settings as loaded and edited; null until the first load succeeds. */
  settings: Config | null;
  providerStates: Record<string, ProviderState>;
  saving: boolean;
  /** Why the last save stopped, naming what could not be stored and the backend's cause; "" otherwise. */
  saveError: string;
  selectedProvider: string;
  /** An added provider asked for on opening, whose form is to open once its entry is listed. */
  editAdded: string | null;
  modelLists: Record<string, ModelOption[]>;

  setTab: (tab: SettingsTab) => void;
  /**
   * Loads the settings and the stored-key flags afresh; the provider states are rebuilt. The
   * selected provider is `provider` when given, else the stored default provider. An added
   * provider given is not selected (the choice saved as the default): its form opens instead.
   * Given a provider, the dialog opens on the providers.
   */
  open: (provider?: string) => Promise<void>;
  /** The form of the added provider asked for is open. */
  editAddedShown: () => void;
  loadModels: (provider: string) => Promise<void>;
  selectProvider: (provider: string) => void;
  editProvider: (provider: string, edit: ProviderEdit) => void;
  checkKey: () => Promise<void>;
  /** Sets the appearance and switches the page's mode at once, saved or not. */
  setAppearance: (appearance: string) => void;
  setLicense: (license: string) => void;
  setProjectDir: (dir: string) => void;
  /** Sets the font and puts it on the page's monospace variable at once, saved or not. */
  setFont: (font: string) => void;
  /** Stores typed keys and the settings provider by provider; `onClose` runs once all is stored. */
  save: (onClose: () => void) => Promise<void>;
}

function initialProviderState(id: string, providers: Config["providers"]): ProviderState {
  const entry: Partial<ProviderConfig> | undefined =
    providers && Object.hasOwn(providers, id) ? (providers[id] ?? {}) : undefined;
  return {
    // A stored entry counts even when its endpoint is empty.
    endpoint: entry ? (entry.endpoint ?? "") : (DEFAULT_ENDPOINTS[id as keyof typeof DEFAULT_ENDPOINTS] ?? ""),
    defaultModel: entry?.default_model ?? "",
    apiKey: "",
    showKey: false,
    hasKey: false,
    validating: false,
    valid: null,
    checkError: "",
  };
}

/** The selected provider's default model, moved to the first listed model when it is not listed. */
function withListedDefaultModel(state: SettingsDialogState): Partial<SettingsDialogState> {
  const provider = state.selectedProvider;
  const providerState = state.providerStates[provider];
  const models = state.modelLists[provider] ?? [];
  if (!providerState || models.length === 0) return {};
  if (models.some((model) => model.id === providerState.defaultModel)) return {};
  return { providerStates: { ...state.providerStates, [provider]: { ...providerState, defaultModel: models[0].id } } };
}

export function createSettingsDialogStore() {
  // Counts openings, so that answers to an earlier opening never land in a later one's states.
  let opening = 0;

  return createStore<SettingsDialogState>()((set, get) => {
    const chooseDefaultModel = () => set(withListedDefaultModel(get()));

    const updateProvider = (provider: string, patch: Partial<ProviderState>) =>
      set((state) => {
        const current = state.providerStates[provider];
        return current ? { providerStates: { ...state.providerStates, [provider]: { ...current, ...patch } } } : {};
      });

    const editSettings = (patch: Partial<Config>) =>
      set((state) => (state.settings ? { settings: { ...state.settings, ...patch } } : {}));

    return {
      tab: "providers",
      settings: null,
      providerStates: {},
      saving: false,
      saveError: "",
      selectedProvider: INITIAL_PROVIDER,
      editAdded: null,
      modelLists: {},

      setTab: (tab) => set({ tab }),

      open: async (provider) => {
        const thisOpening = ++opening;
        const added = provider !== undefined && isCustomProviderId(provider);
        set({ saveError: "", editAdded: added ? provider : null, ...(provider ? { tab: "providers" as const } : {}) });
        // Keys typed at an earlier opening are gone, even if the settings fail to load.
        set((state) => ({
          providerStates: Object.fromEntries(
            Object.entries(state.providerStates).map(([id, s]) => [id, { ...s, apiKey: "", showKey: false, validating: false, valid: null, checkError: "" }]),
          ),
        }));
        let settings: Config;
        try {
          settings = await GetSettings();
        } catch {
          return;
        }
        if (thisOpening !== opening) return;
        set({
          settings,
          selectedProvider: (added ? "" : provider) || settings.default_provider || INITIAL_PROVIDER,
          providerStates: Object.fromEntries(PROVIDER_IDS.map((id) => [id, initialProviderState(id, settings.providers)])),
        });
        chooseDefaultModel();
        for (const id of PROVIDER_IDS) {
          HasAPIKey(id).then(
            (hasKey) => thisOpening === opening && updateProvider(id, { hasKey: hasKey === true }),
            () => {},
          );
        }
      },

      editAddedShown: () => set({ editAdded: null }),

      loadModels: async (provider) => {
        let models;
        try {
          models = orEmpty(await GetCachedModels(provider));
        } catch {
          return;
        }
        set((state) => ({ modelLists: { ...state.modelLists, [provider]: models.map(toModelOption) } }));
        chooseDefaultModel();
      },

      selectProvider: (provider) => {
        set({ selectedProvider: provider });
        chooseDefaultModel();
      },

      editProvider: (provider, edit) => updateProvider(provider, edit),

      checkKey: async () => {
        const provider = get().selectedProvider;
        const key = get().providerStates[provider]?.apiKey ?? "";
        if (key === "") return;
        const thisOpening = opening;
        updateProvider(provider, { validating: true, valid: null, checkError: "" });
        let valid: boolean;
        let checkError = "";
        try {
          await ValidateProviderKey(provider, key);
          valid = true;
        } catch (error) {
          valid = false;
          checkError = typeof error === "string" ? error : String(error);
        }
        if (thisOpening === opening) updateProvider(provider, { validating: false, valid, checkError });
      },

      setAppearance: (appearance) => {
        editSettings({ appearance });
        if (appearance === "dark" || appearance === "light") modeStore.getState().setMode(appearance);
        else if (appearance === "system") modeStore.getState().followSystem();
      },

      setLicense: (license) => editSettings({ default_license: license }),

      setProjectDir: (dir) => editSettings({ default_project_dir: dir }),

      setFont: (font) => {
        editSettings({ font });
        document.documentElement.style.setProperty("--font-mono", fontStack(font));
      },

      save: async (onClose) => {
        const { settings, providerStates, selectedProvider, saving } = get();
        if (!settings || saving) return;
        set({ saving: true, saveError: "" });
        let failed = "";
        let working: Config = { ...settings, default_provider: selectedProvider, providers: { ...settings.providers } };
        try {
          // One provider after the other: what is stored before a failure stays stored.
          for (const id of PROVIDER_IDS) {
            const state = providerStates[id];
            failed = `The API key for ${id} was not saved`;
            if (state.apiKey !== "") await SetAPIKey(id, state.apiKey);
            const entry: ProviderConfig = { endpoint: state.endpoint, default_model: state.defaultModel };
            working = { ...working, providers: { ...working.providers, [id]: entry } };
            failed = "The settings were not saved";
            await SaveSettings(working);
          }
        } catch (error) {
          const cause = error instanceof Error ? error.message : String(error);
          set({ saving: false, saveError: `${failed}: ${cause}` });
          return;
        }
        onClose();
        set({ saving: false });
      },
    };
  });
}

export type SettingsDialogStore = ReturnType<typeof createSettingsDialogStore>;
