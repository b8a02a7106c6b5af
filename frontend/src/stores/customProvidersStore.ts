import { createStore, useStore } from "zustand";
import { ListCustomProviders, type CustomProviderInfo } from "../api/customProviders";

export interface CustomProvidersState {
  /** The added providers in their stored order. */
  providers: CustomProviderInfo[];
  /** Whether the list has been read once; until then an added provider's absence means nothing. */
  loaded: boolean;
  /** Reads the list again; a failed read leaves it as it was. */
  reload: () => Promise<void>;
}

export const customProvidersStore = createStore<CustomProvidersState>()((set) => ({
  providers: [],
  loaded: false,
  reload: async () => {
    try {
      const providers = (await ListCustomProviders()) ?? [];
      set({ providers, loaded: true });
    } catch {
      // Nothing to show: the built-in providers stay usable.
    }
  },
}));

export function useCustomProviders<T>(selector: (state: CustomProvidersState) => T): T {
  return useStore(customProvidersStore, selector);
}
