// Generated from internal/providers/identity.cpp by calyra-page-module: do not edit.
// Rebuild the target update_page_module after changing the table.

export const BUILT_IN_PROVIDERS = [
  {
    id: "opencode-go",
    label: "OpenCode Go",
    endpoint: "https://opencode.ai/zen/go/v1",
    defaultModel: "gpt-4o",
  },
  {
    id: "opencode-zen",
    label: "OpenCode Zen",
    endpoint: "https://opencode.ai/zen/v1",
    defaultModel: "gpt-4o",
  },
  {
    id: "claude",
    label: "Claude",
    endpoint: "https://api.anthropic.com/v1/messages",
    defaultModel: "claude-sonnet-4-20250514",
  },
  {
    id: "deepseek",
    label: "DeepSeek",
    endpoint: "https://api.deepseek.com/v1",
    defaultModel: "deepseek-v4-flash",
  },
] as const;
