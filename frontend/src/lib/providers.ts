export const PROVIDER_OPTIONS = [
  { id: "opencode-go", label: "OpenCode Go" },
  { id: "opencode-zen", label: "OpenCode Zen" },
  { id: "claude", label: "Claude" },
  { id: "deepseek", label: "DeepSeek" },
] as const;

export const INITIAL_PROVIDER = "opencode-go";
export const INITIAL_MODEL = "gpt-4o";
