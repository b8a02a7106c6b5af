import { Ellipsis, Flame, Plus } from "lucide-react";
import { useLayoutEffect, useState, type KeyboardEvent } from "react";
import { exportProject } from "../actions/exportConversation";
import { deleteProject, renameProject } from "../actions/manageProjects";
import { createProject, loadProjectsAndReopen, openProject } from "../actions/projects";
import type { Project } from "../api/records";
import { cn } from "../lib/cn";
import { useChatStore } from "../stores/chatStore";
import { ConfirmDialog } from "./ConfirmDialog";
import { ProjectNameField } from "./ProjectNameField";
import { Button } from "./ui/Button";
import { ContextMenu, ContextMenuContent, ContextMenuItem, ContextMenuTrigger } from "./ui/ContextMenu";
import { projectMenuChunk } from "../lazy/chunks";
import { useLazyModule } from "../lazy/lazyModule";
import type { ProjectMenuProps } from "./ProjectMenu";

export function Sidebar() {
  const projects = useChatStore((s) => s.projects);
  const activeProjectId = useChatStore((s) => s.activeProjectId);
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<Project | null>(null);

  // Asked for before the first screen is painted, so the list comes back while it paints. The
  // project open last opens again.
  useLayoutEffect(() => {
    loadProjectsAndReopen().catch(() => {});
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

/**
 * A project of the list: opens on click, renames on double-click or F2; its "⋯" button (shown
 * on hover and keyboard focus) and a right-click offer Rename, Delete and Export.
 */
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
  const exportIt = () => void exportProject(project);
  return (
    <ContextMenu>
      <ContextMenuTrigger render={<div className="group/project relative" />}>
        <ProjectButton project={project} active={active} onDoubleClick={onRename} onKeyDown={onKeyDown} />
        <LazyProjectMenu onRename={onRename} onExport={exportIt} onDelete={onDelete} />
      </ContextMenuTrigger>
      <ContextMenuContent>
        <ContextMenuItem onClick={onRename}>Rename</ContextMenuItem>
        <ContextMenuItem onClick={exportIt}>Export…</ContextMenuItem>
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
      title={displayName(project)}
      aria-current={active ? "true" : undefined}
      onClick={() => void openProject(project.id)}
      onDoubleClick={onDoubleClick}
      onKeyDown={onKeyDown}
      className={cn(
        "flex w-full items-center gap-2 rounded-md py-2 pr-8 pl-3 text-left transition-colors",
        active ? "bg-accent/15 text-text-primary" : "text-text-secondary hover:bg-surface-hover hover:text-text-primary",
      )}
    >
      <span className="size-2 shrink-0 rounded-full bg-accent" aria-hidden />
      <span className="truncate font-mono text-xs">{displayName(project)}</span>
    </button>
  );
}

// The menu's positioning code stays out of the first script: it loads once the list is drawn,
// and until then its button is drawn alone.
function LazyProjectMenu(props: ProjectMenuProps) {
  const chunk = useLazyModule(projectMenuChunk);
  if (chunk) return <chunk.ProjectMenu {...props} />;
  return (
    <button type="button" aria-label="Project actions" title="More" disabled className={MENU_BUTTON_STAND_IN}>
      <Ellipsis className="size-4" aria-hidden />
    </button>
  );
}

const MENU_BUTTON_STAND_IN =
  "absolute top-1/2 right-1 flex size-6 -translate-y-1/2 items-center justify-center rounded-md text-text-secondary opacity-0 group-hover/project:opacity-100";
