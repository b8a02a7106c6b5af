import { useEffect } from "react";
import { loadVersions } from "../actions/versions";
import { GetProjectSettings } from "../api/versions";
import { chatStore, useChatStore } from "../stores/chatStore";
import { versionsStore } from "../stores/versionsStore";

/**
 * Keeps the open project's versions and settings loaded: read when a project opens, dropped
 * when it closes. An edit in progress ends with its project.
 */
export function useVersions(): void {
  const projectId = useChatStore((s) => s.activeProjectId);
  useEffect(() => {
    versionsStore.setState({ versions: {}, editingId: null, settings: null });
    if (projectId === null) return;
    loadVersions(projectId).catch(() => {});
    GetProjectSettings(projectId)
      .then((settings) => {
        if (chatStore.getState().activeProjectId === projectId) versionsStore.setState({ settings });
      })
      .catch(() => {});
  }, [projectId]);
}
