import { BUILT_IN_PROVIDERS } from "./builtInProviders";

/** The built-in providers as the backend defines them, in the order they are listed. */
export const PROVIDER_OPTIONS = BUILT_IN_PROVIDERS;

export type ProviderId = (typeof BUILT_IN_PROVIDERS)[number]["id"];

export const INITIAL_PROVIDER: ProviderId = BUILT_IN_PROVIDERS[0].id;
export const INITIAL_MODEL: string = BUILT_IN_PROVIDERS[0].defaultModel;

export const isProviderId = (id: string): boolean => PROVIDER_OPTIONS.some((option) => option.id === id);

/** A provider's label, or its identifier when it has none. */
export const providerName = (id: string): string => PROVIDER_OPTIONS.find((option) => option.id === id)?.label ?? id;
