import { CSPProvider } from "@base-ui/react/csp-provider";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import type { Project } from "./api/records";
import { MainWindow } from "./components/MainWindow";
import { applyZoom, readStoredZoom } from "./lib/pageZoom";
import { orEmpty } from "./lib/lists";
import { chatStore } from "./stores/chatStore";

/**
 * Draws the page's views over the frame of index.html (their first commit replaces it), with
 * the project list when it has come already, so that the list is in the first drawing.
 */
export function showPage(projects: Project[] | null | undefined): void {
  // The document's early script zoomed the frame; from here on the views keep the width marks.
  applyZoom(readStoredZoom());
  if (projects !== undefined) chatStore.getState().setProjects(orEmpty(projects));
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      {/* The content policy admits no inline <style> elements; their rules are in the stylesheet. */}
      <CSPProvider disableStyleElements>
        <MainWindow />
      </CSPProvider>
    </StrictMode>,
  );
}
