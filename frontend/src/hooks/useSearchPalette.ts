import { useCallback, useEffect, useState } from "react";
import { onBackendEvent } from "../api/events";
import type { SearchScope } from "../components/search/SearchPalette";
import { chatStore } from "../stores/chatStore";

export interface SearchPaletteState {
  open: boolean;
  scope: SearchScope | null;
}

/**
 * When the search palette is open and over what: Ctrl+K (or the menu's "Search…") searches
 * every conversation; Ctrl+F searches the open project, or everything when none is open.
 */
export function useSearchPalette() {
  const [state, setState] = useState<SearchPaletteState>({ open: false, scope: null });

  const openEverywhere = useCallback(() => setState({ open: true, scope: null }), []);
  const openInProject = useCallback(() => {
    const { activeProjectId, projects } = chatStore.getState();
    if (activeProjectId === null) return setState({ open: true, scope: null });
    const name = projects.find((p) => p.id === activeProjectId)?.name ?? "";
    setState({ open: true, scope: { projectId: activeProjectId, projectName: name } });
  }, []);
  const close = useCallback(() => setState((current) => ({ ...current, open: false })), []);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return;
      const key = event.key.toLowerCase();
      if (key !== "k" && key !== "f") return;
      event.preventDefault();
      if (key === "k") openEverywhere();
      else openInProject();
    };
    // Capture: the keys work from any field, before the field sees them.
    window.addEventListener("keydown", onKeyDown, true);
    const removeMenu = onBackendEvent("menu-search", openEverywhere);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      removeMenu();
    };
  }, [openEverywhere, openInProject]);

  return { ...state, close };
}
