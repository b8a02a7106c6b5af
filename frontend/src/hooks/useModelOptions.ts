import { useEffect, useState } from "react";
import { GetCachedModels } from "../api/backend";
import type { ProviderModel } from "../api/records";

export interface ModelOption {
  id: string;
  label: string;
}

export const toModelOption = (model: ProviderModel): ModelOption => ({
  id: model.model_id,
  label: model.display_name || model.model_id,
});

export interface ModelOptions {
  /** The provider these options belong to; null before the first answer. */
  provider: string | null;
  options: ModelOption[];
}

/**
 * The cached models of the chosen provider; empty when there are none or the call fails. The
 * answer names its provider, so a caller can tell a stale list from the chosen provider's.
 */
export function useModelOptions(provider: string): ModelOptions {
  const [state, setState] = useState<ModelOptions>({ provider: null, options: [] });
  useEffect(() => {
    let chosen = true;
    GetCachedModels(provider).then(
      (models) => chosen && setState({ provider, options: (models ?? []).map(toModelOption) }),
      () => chosen && setState({ provider, options: [] }),
    );
    return () => {
      chosen = false;
    };
  }, [provider]);
  return state;
}
