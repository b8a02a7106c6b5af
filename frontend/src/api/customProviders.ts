// Calls and records for the model servers the user adds beside the built-in providers. Their
// identifiers start with "custom:" and are taken by every provider call of the call layer.
import { call } from "../bridge";

export type CustomProviderKind = "chat-completions" | "claude-messages";

/** An added provider as stored, and whether a key is stored for it. */
export interface CustomProviderInfo {
  id: string;
  label: string;
  kind: CustomProviderKind;
  base_url: string;
  allow_plain_http: boolean;
  has_key: boolean;
}

/** A provider to add (empty id), change or try out; an empty key keeps the stored one. */
export interface CustomProviderEdit {
  id: string;
  label: string;
  kind: CustomProviderKind;
  base_url: string;
  allow_plain_http: boolean;
  api_key: string;
  clear_key: boolean;
}

export interface ListedModel {
  id: string;
  display_name: string;
}

export const CUSTOM_PROVIDER_PREFIX = "custom:";
export const isCustomProviderId = (id: string) => id.startsWith(CUSTOM_PROVIDER_PREFIX);

export const ListCustomProviders = () => call<CustomProviderInfo[] | null>("ListCustomProviders");
export const SaveCustomProvider = (edit: CustomProviderEdit) => call<CustomProviderInfo>("SaveCustomProvider", edit);
export const RemoveCustomProvider = (id: string) => call<null>("RemoveCustomProvider", id);
export const TestProviderConnection = (edit: CustomProviderEdit) =>
  call<ListedModel[] | null>("TestProviderConnection", edit);
export const SyncProviderModels = (provider: string) => call<ListedModel[] | null>("SyncProviderModels", provider);
export const TakeCustomProvidersNotice = () => call<string>("TakeCustomProvidersNotice");
