// Fixed lists of the settings dialog.

import { BUILT_IN_PROVIDERS } from "../../lib/builtInProviders";
import { providerName, type ProviderId } from "../../lib/providers";

export const PROVIDER_IDS = BUILT_IN_PROVIDERS.map((provider) => provider.id);
export type { ProviderId };

/** A provider's label, or its identifier when it has none. */
export const providerLabel = providerName;

/**
 * The endpoint shown for a provider without a stored entry: the backend's fixed endpoints.
 * The backend never reads the stored ones; they are kept and shown again, nothing more.
 */
export const DEFAULT_ENDPOINTS = Object.fromEntries(
  BUILT_IN_PROVIDERS.map((provider) => [provider.id, provider.endpoint]),
) as Record<ProviderId, string>;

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
