import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./bridge"; // detects the backend host before anything calls it
import "./styles/fonts";
import "./styles/theme.css";

function Shell() {
  return <div className="h-full bg-background font-mono text-text-primary">Calyra</div>;
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Shell />
  </StrictMode>,
);
