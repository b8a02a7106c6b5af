// Records that cross the bridge, with the JSON keys of the backend's records.

export interface Project {
  id: string;
  name: string;
  tagline: string;
  path: string;
  provider: string;
  model: string;
  created_at: string;
  updated_at: string;
}

/** A stored conversation message. */
export interface HistoryMessage {
  id: string;
  project_id: string;
  phase: string;
  role: Role;
  content: string;
  created_at: string;
}

/** How a stored answer came about; kept beside its message. */
export interface MessageDetails {
  message_id: string;
  status: "complete" | "stopped" | "failed" | "interrupted";
  provider: string;
  model: string;
  first_piece_ms: number | null;
  duration_ms: number | null;
  error: string | null;
  finish_reason: string | null;
  input_tokens: number | null;
  output_tokens: number | null;
  cached_tokens: number | null;
  reasoning: string | null;
}

export type Role = "user" | "assistant" | "system";

/** A message as a provider receives it. */
export interface ProviderMessage {
  role: Role;
  content: string;
}

export interface ProviderModel {
  provider: string;
  model_id: string;
  display_name: string;
}

export interface ProviderConfig {
  endpoint: string;
  default_model: string;
}

export interface Config {
  providers: Record<string, ProviderConfig> | null;
  default_provider: string;
  appearance: string;
  default_license: string;
  default_project_dir: string;
  font: string;
}
