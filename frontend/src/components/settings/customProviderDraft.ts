// The form state of an added provider being written or changed, and what the form derives
// from it. Kept apart from the views so it can be tested without them.
import type { CustomProviderEdit, CustomProviderInfo, CustomProviderKind } from "../../api/customProviders";

export interface CustomProviderDraft {
  id: string;
  label: string;
  kind: CustomProviderKind;
  baseUrl: string;
  apiKey: string;
  hasKey: boolean;
  clearKey: boolean;
  allowPlainHttp: boolean;
}

export const KIND_LABELS: Record<CustomProviderKind, string> = {
  "chat-completions": "Chat completions (OpenAI style)",
  "claude-messages": "Claude Messages",
};

export const SHORT_KIND_LABELS: Record<CustomProviderKind, string> = {
  "chat-completions": "OpenAI style",
  "claude-messages": "Claude style",
};

export const BASE_URL_PLACEHOLDER = "http://127.0.0.1:11434/v1";

export const emptyDraft = (): CustomProviderDraft => ({
  id: "",
  label: "",
  kind: "chat-completions",
  baseUrl: "",
  apiKey: "",
  hasKey: false,
  clearKey: false,
  allowPlainHttp: false,
});

export const draftOf = (p: CustomProviderInfo): CustomProviderDraft => ({
  id: p.id,
  label: p.label,
  kind: p.kind,
  baseUrl: p.base_url,
  apiKey: "",
  hasKey: p.has_key,
  clearKey: false,
  allowPlainHttp: p.allow_plain_http,
});

export const editOf = (d: CustomProviderDraft): CustomProviderEdit => ({
  id: d.id,
  label: d.label,
  kind: d.kind,
  base_url: d.baseUrl,
  allow_plain_http: d.allowPlainHttp,
  api_key: d.apiKey,
  clear_key: d.clearKey && d.apiKey === "",
});

function privateIPv4(host: string): boolean {
  const parts = host.split(".");
  if (parts.length !== 4 || !parts.every((p) => /^\d{1,3}$/.test(p))) return false;
  const [a, b] = parts.map(Number) as [number, number];
  return a === 127 || a === 10 || (a === 172 && b >= 16 && b <= 31) || (a === 192 && b === 168) || (a === 169 && b === 254);
}

/** Whether the typed URL is plain http to a host that is not this machine or a private network (the backend decides; this only shows the confirmation early). */
export function needsPlainHttpConfirmation(url: string): boolean {
  let parsed: URL;
  try {
    parsed = new URL(url.trim());
  } catch {
    return false;
  }
  if (parsed.protocol !== "http:") return false;
  const host = parsed.hostname.toLowerCase();
  if (host === "localhost" || host.endsWith(".localhost") || privateIPv4(host)) return false;
  if (host.startsWith("[")) {
    const v6 = host.slice(1, -1);
    if (v6 === "::1" || /^f[cd]/.test(v6) || /^fe[89ab]/.test(v6)) return false;
  }
  return true;
}

/** "1 model", "12 models". */
export const modelCount = (n: number) => `${n} ${n === 1 ? "model" : "models"}`;
