import { CSPProvider } from "@base-ui/react/csp-provider";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./bridge"; // detects the backend host before anything calls it
import "./styles/fonts";
import "./styles/theme.css";
import { MainWindow } from "./components/MainWindow";
import { applyZoom, readStoredZoom } from "./lib/pageZoom";

// At the kept zoom from the first paint of the window on.
applyZoom(readStoredZoom());

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    {/* The content policy admits no inline <style> elements; their rules are in the stylesheet. */}
    <CSPProvider disableStyleElements>
      <MainWindow />
    </CSPProvider>
  </StrictMode>,
);
