// Fixed lists of the settings dialog.

export const PROVIDER_IDS = ["opencode-go", "opencode-zen", "claude", "deepseek"] as const;
export type ProviderId = (typeof PROVIDER_IDS)[number];

export const PROVIDER_LABELS: Record<ProviderId, string> = {
  "opencode-go": "OpenCode Go",
  "opencode-zen": "OpenCode Zen",
  claude: "Claude",
  deepseek: "DeepSeek",
};

/** A provider's label, or its identifier when it has none. */
export const providerLabel = (id: string): string => PROVIDER_LABELS[id as ProviderId] ?? id;

/**
 * The endpoint shown for a provider without a stored entry: the backend's fixed endpoints.
 * The backend never reads the stored ones; they are kept and shown again, nothing more.
 */
export const DEFAULT_ENDPOINTS: Record<ProviderId, string> = {
  "opencode-go": "https://opencode.ai/zen/go/v1",
  "opencode-zen": "https://opencode.ai/zen/v1",
  claude: "https://api.anthropic.com/v1/messages",
  deepseek: "https://api.deepseek.com/v1",
};

export const LICENSES = [
  "MIT",
  "Apache-2.0",
  "GPL-3.0",
  "AGPL-3.0",
  "BSD-3-Clause",
  "BSD-2-Clause",
  "MPL-2.0",
  "Unlicense",
  "Proprietary",
] as const;

export const FONTS = [
  "JetBrains Mono",
  "Fira Code",
  "Cascadia Code",
  "IBM Plex Mono",
  "Source Code Pro",
  "Inconsolata",
  "Ubuntu Mono",
  "DejaVu Sans Mono",
  "Roboto Mono",
  "Monoid",
] as const;

/** The font as a CSS string, so that any stored name stays one family name. */
const quoted = (name: string) => `"${name.replace(/["\\]/g, "\\$&")}"`;

/** The value of the page's monospace variable for a font. */
export function fontStack(font: string): string {
  return font === "Monoid" ? "Monoid, monospace" : `${quoted(font)}, monospace`;
}

export const FONT_STACKS: Record<(typeof FONTS)[number], string> = Object.fromEntries(
  FONTS.map((font) => [font, fontStack(font)]),
) as Record<(typeof FONTS)[number], string>;

/** The entries of a drop-down: the fixed list, then the current value when it is not in it. */
export function withCurrent(list: readonly string[], current: string): string[] {
  return current === "" || list.includes(current) ? [...list] : [...list, current];
}

export const THEME_OPTIONS = [
  { value: "dark", label: "Dark" },
  { value: "light", label: "Light" },
  { value: "system", label: "System" },
] as const;
