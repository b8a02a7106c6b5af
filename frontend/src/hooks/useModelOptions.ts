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

/** The cached models of the chosen provider; empty when there are none or the call fails. */
export function useModelOptions(provider: string): ModelOption[] {
  const [options, setOptions] = useState<ModelOption[]>([]);
  useEffect(() => {
    let chosen = true;
    GetCachedModels(provider).then(
      (models) => chosen && setOptions((models ?? []).map(toModelOption)),
      () => chosen && setOptions([]),
    );
    return () => {
      chosen = false;
    };
  }, [provider]);
  return options;
}
