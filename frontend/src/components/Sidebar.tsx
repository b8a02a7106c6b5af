import { Flame, Plus } from "lucide-react";
import { useLayoutEffect, useState, type KeyboardEvent } from "react";
import { deleteProject, renameProject } from "../actions/manageProjects";
import { createProject, loadProjects, openProject } from "../actions/projects";
import type { Project } from "../api/records";
import { cn } from "../lib/cn";
import { useChatStore } from "../stores/chatStore";
import { ConfirmDialog } from "./ConfirmDialog";
import { ProjectNameField } from "./ProjectNameField";
import { Button } from "./ui/Button";
import { ContextMenu, ContextMenuContent, ContextMenuItem, ContextMenuTrigger } from "./ui/ContextMenu";

export function Sidebar() {
  const projects = useChatStore((s) => s.projects);
  const activeProjectId = useChatStore((s) => s.activeProjectId);
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<Project | null>(null);

  // Asked for before the first screen is painted, so the list comes back while it paints.
  useLayoutEffect(() => {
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
            <ProjectItem
              key={project.id}
              project={project}
              active={project.id === activeProjectId}
              renaming={project.id === renamingId}
              onRename={() => setRenamingId(project.id)}
              onRenameDone={() => setRenamingId(null)}
              onDelete={() => setDeleting(project)}
            />
          ))
        )}
      </nav>
      <footer className="border-t p-3">
        <Button variant="outline" size="sm" className="w-full" onClick={() => void createProject()}>
          <Plus className="mr-2 size-4" aria-hidden />
          New Project
        </Button>
      </footer>
      <ConfirmDialog
        open={deleting !== null}
        title="Delete project"
        confirmLabel="Delete"
        onCancel={() => setDeleting(null)}
        onConfirm={() => {
          if (deleting) deleteProject(deleting.id).catch(() => {});
          setDeleting(null);
        }}
      >
        Delete “{displayName(deleting)}” and its whole conversation? This cannot be undone.
      </ConfirmDialog>
    </aside>
  );
}

const displayName = (project: Project | null) => project?.name || "Untitled";

interface ProjectItemProps {
  project: Project;
  active: boolean;
  renaming: boolean;
  onRename: () => void;
  onRenameDone: () => void;
  onDelete: () => void;
}

/** A project of the list: opens on click, renames on double-click or F2, more on right-click. */
function ProjectItem({ project, active, renaming, onRename, onRenameDone, onDelete }: ProjectItemProps) {
  if (renaming) {
    return (
      <ProjectNameField
        initialName={project.name}
        onCancel={onRenameDone}
        onSave={(name) => {
          onRenameDone();
          renameProject(project, name).catch(() => {});
        }}
      />
    );
  }
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key === "F2") {
      event.preventDefault();
      onRename();
    }
  };
  return (
    <ContextMenu>
      <ContextMenuTrigger render={<div />}>
        <ProjectButton project={project} active={active} onDoubleClick={onRename} onKeyDown={onKeyDown} />
      </ContextMenuTrigger>
      <ContextMenuContent>
        <ContextMenuItem onClick={onRename}>Rename</ContextMenuItem>
        <ContextMenuItem onClick={onDelete} className="text-error">
          Delete…
        </ContextMenuItem>
      </ContextMenuContent>
    </ContextMenu>
  );
}

interface ProjectButtonProps {
  project: Project;
  active: boolean;
  onDoubleClick: () => void;
  onKeyDown: (event: KeyboardEvent<HTMLButtonElement>) => void;
}

function ProjectButton({ project, active, onDoubleClick, onKeyDown }: ProjectButtonProps) {
  return (
    <button
      type="button"
      aria-current={active ? "true" : undefined}
      onClick={() => void openProject(project.id)}
      onDoubleClick={onDoubleClick}
      onKeyDown={onKeyDown}
      className={cn(
        "flex w-full items-center gap-2 rounded-md px-3 py-2 text-left transition-colors",
        active ? "bg-accent/15 text-text-primary" : "text-text-secondary hover:bg-surface-hover hover:text-text-primary",
      )}
    >
      <span className="size-2 shrink-0 rounded-full bg-accent" aria-hidden />
      <span className="truncate font-mono text-xs">{displayName(project)}</span>
    </button>
  );
}
