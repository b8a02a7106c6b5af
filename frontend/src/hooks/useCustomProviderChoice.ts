import { useEffect } from "react";
import { isCustomProviderId } from "../api/customProviders";
import { INITIAL_PROVIDER } from "../lib/providers";
import { customProvidersStore, useCustomProviders } from "../stores/customProvidersStore";

/**
 * Reads the added providers once the window is up, and moves the choice back to the initial
 * provider when the chosen added provider is removed.
 */
export function useCustomProviderChoice(provider: string, setProvider: (provider: string) => void): void {
  const loaded = useCustomProviders((s) => s.loaded);
  const providers = useCustomProviders((s) => s.providers);

  useEffect(() => {
    void customProvidersStore.getState().reload();
  }, []);

  useEffect(() => {
    if (loaded && isCustomProviderId(provider) && !providers.some((p) => p.id === provider)) setProvider(INITIAL_PROVIDER);
  }, [loaded, provider, providers, setProvider]);
}
