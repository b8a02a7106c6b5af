// The project list's first drawing takes its classes and "⋯" icon ready-made; they must be
// what cn() and Lucide's component would have drawn.
import { Ellipsis } from "lucide-react";
import { renderToStaticMarkup } from "react-dom/server";
import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { cn } from "../lib/cn";
import { chatStore } from "../stores/chatStore";
import { project } from "../test/fixtures";
import { PROJECT_BUTTON, Sidebar } from "./Sidebar";

const BASE = "flex w-full items-center gap-2 rounded-md py-2 pr-8 pl-3 text-left transition-colors";

describe("the project list's ready-made parts", () => {
  it.each([
    ["active", PROJECT_BUTTON.active, "bg-accent/15 text-text-primary"],
    ["idle", PROJECT_BUTTON.idle, "text-text-secondary hover:bg-surface-hover hover:text-text-primary"],
  ])("the %s button's classes are cn()'s", (_, written, state) => {
    expect(written).toBe(cn(BASE, state));
  });

  it("the stand-in's icon is Lucide's", () => {
    chatStore.getState().setProjects([project("a", "Alpha")]);
    render(<Sidebar />);
    const drawn = screen.getByRole("button", { name: "Project actions" }).innerHTML;
    expect(drawn).toBe(renderToStaticMarkup(<Ellipsis className="size-4" aria-hidden />));
  });
});
