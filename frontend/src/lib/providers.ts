export const PROVIDER_OPTIONS = [
  { id: "opencode-go", label: "OpenCode Go" },
  { id: "opencode-zen", label: "OpenCode Zen" },
  { id: "claude", label: "Claude" },
  { id: "deepseek", label: "DeepSeek" },
] as const;

export const INITIAL_PROVIDER = "opencode-go";
export const INITIAL_MODEL = "gpt-4o";

export const isProviderId = (id: string): boolean => PROVIDER_OPTIONS.some((option) => option.id === id);

/** A provider's label, or its identifier when it has none. */
export const providerName = (id: string): string => PROVIDER_OPTIONS.find((option) => option.id === id)?.label ?? id;
