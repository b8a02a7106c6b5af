import { Flame, Plus } from "lucide-react";
import { useEffect } from "react";
import { createProject, loadProjects, openProject } from "../actions/projects";
import type { Project } from "../api/records";
import { cn } from "../lib/cn";
import { useChatStore } from "../stores/chatStore";
import { Button } from "./ui/Button";

export function Sidebar() {
  const projects = useChatStore((s) => s.projects);
  const activeProjectId = useChatStore((s) => s.activeProjectId);

  useEffect(() => {
    loadProjects().catch(() => {});
  }, []);

  return (
    <aside data-slot="sidebar" className="flex h-full w-[260px] shrink-0 flex-col border-r bg-surface">
      <header className="flex items-center gap-2 p-4">
        <Flame className="size-6 text-accent" aria-hidden />
        <h1 className="font-mono text-lg font-semibold text-text-primary">Calyra</h1>
      </header>
      <h2 className="px-3 py-1 font-mono text-[10px] font-medium tracking-wider text-text-secondary uppercase">
        Projects
      </h2>
      <nav aria-label="Projects" className="flex-1 overflow-y-auto px-2">
        {projects.length === 0 ? (
          <p className="py-8 text-center text-sm text-text-secondary">No projects yet</p>
        ) : (
          projects.map((project) => (
            <ProjectButton key={project.id} project={project} active={project.id === activeProjectId} />
          ))
        )}
      </nav>
      <footer className="border-t p-3">
        <Button variant="outline" size="sm" className="w-full" onClick={() => void createProject()}>
          <Plus className="mr-2 size-4" aria-hidden />
          New Project
        </Button>
      </footer>
    </aside>
  );
}

function ProjectButton({ project, active }: { project: Project; active: boolean }) {
  return (
    <button
      type="button"
      aria-current={active ? "true" : undefined}
      onClick={() => void openProject(project.id)}
      className={cn(
        "flex w-full items-center gap-2 rounded-md px-3 py-2 text-left transition-colors",
        active ? "bg-accent/15 text-text-primary" : "text-text-secondary hover:bg-surface-hover hover:text-text-primary",
      )}
    >
      <span className="size-2 shrink-0 rounded-full bg-accent" aria-hidden />
      <span className="truncate font-mono text-xs">{project.name || "Untitled"}</span>
    </button>
  );
}
