import type { HistoryMessage, Project } from "../api/records";

export function project(id: string, name = ""): Project {
  return {
    id,
    name,
    tagline: "",
    path: "",
    provider: "",
    model: "",
    created_at: "2025-01-01 10:00:00",
    updated_at: "2025-01-01 10:00:00",
  };
}

export function message(id: string, projectId: string, role: HistoryMessage["role"], content: string): HistoryMessage {
  return { id, project_id: projectId, phase: "", role, content, created_at: "2025-01-01 10:00:00" };
}
