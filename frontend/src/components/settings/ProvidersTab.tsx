import { Input } from "../ui/Input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../ui/Select";
import { useSettingsDialog } from "./context";
import { CustomProvidersSection } from "./CustomProvidersSection";
import { KeyField } from "./KeyField";
import { DEFAULT_ENDPOINTS, PROVIDER_IDS, providerLabel, type ProviderId } from "./options";
import { SettingsField } from "./SettingsField";

export function ProvidersTab() {
  const selected = useSettingsDialog((s) => s.selectedProvider);
  const selectProvider = useSettingsDialog((s) => s.selectProvider);
  const editAdded = useSettingsDialog((s) => s.editAdded);
  const editAddedShown = useSettingsDialog((s) => s.editAddedShown);
  return (
    <div className="flex flex-col gap-4">
      <SettingsField label="Provider">
        {(id) => (
          <Select value={selected} onValueChange={(value) => value !== null && selectProvider(value)}>
            <SelectTrigger id={id}>
              <SelectValue>{(value: string) => providerLabel(value)}</SelectValue>
            </SelectTrigger>
            <SelectContent>
              {PROVIDER_IDS.map((provider) => (
                <SelectItem key={provider} value={provider}>
                  {providerLabel(provider)}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        )}
      </SettingsField>
      <ProviderFields provider={selected} />
      <CustomProvidersSection editFirst={editAdded ?? undefined} onEditFirstShown={editAddedShown} />
    </div>
  );
}

/** The selected provider's endpoint, default model and key. */
function ProviderFields({ provider }: { provider: string }) {
  const state = useSettingsDialog((s) => s.providerStates[provider]);
  const models = useSettingsDialog((s) => s.modelLists[provider]);
  const editProvider = useSettingsDialog((s) => s.editProvider);
  // A stored default provider outside the fixed four has no fields to show.
  if (!state) return null;

  const fixedEndpoint: string | undefined = DEFAULT_ENDPOINTS[provider as ProviderId];
  const modelName = (id: string) => models?.find((model) => model.id === id)?.label;
  return (
    <div data-slot="provider-fields" className="flex flex-col gap-3 rounded-md border bg-background p-4">
      <SettingsField label="Endpoint">
        {(id) =>
          fixedEndpoint !== undefined ? (
            // The backend talks to a built-in provider at its own address only: that address is
            // shown, while the stored value is kept and saved as it is.
            <>
              <Input
                id={id}
                value={fixedEndpoint}
                readOnly
                aria-describedby={`${id}-fixed`}
                className="bg-surface font-mono text-text-secondary"
                spellCheck={false}
              />
              <p id={`${id}-fixed`} className="text-xs text-text-secondary">
                Fixed for this provider
              </p>
            </>
          ) : (
            <Input
              id={id}
              value={state.endpoint}
              onValueChange={(endpoint) => editProvider(provider, { endpoint })}
              className="bg-surface font-mono"
              spellCheck={false}
            />
          )
        }
      </SettingsField>
      <SettingsField label="Default Model">
        {(id) => (
          <Select
            value={state.defaultModel === "" ? null : state.defaultModel}
            onValueChange={(model) => model !== null && editProvider(provider, { defaultModel: model })}
          >
            <SelectTrigger id={id}>
              <SelectValue placeholder="Select a model">
                {(value: string | null) =>
                  value === null ? "Select a model" : (modelName(value) ?? <span className="font-mono text-xs">{value}</span>)
                }
              </SelectValue>
            </SelectTrigger>
            <SelectContent>
              {(models ?? []).map((model) => (
                <SelectItem key={model.id} value={model.id}>
                  {model.label}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        )}
      </SettingsField>
      <SettingsField label="API Key">{(id) => <KeyField id={id} provider={provider} state={state} />}</SettingsField>
    </div>
  );
}
