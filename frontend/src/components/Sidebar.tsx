import { Ellipsis, Flame, Plus } from "lucide-react";
import { memo, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type Ref } from "react";
import { exportProject } from "../actions/exportConversation";
import { deleteProject, renameProject } from "../actions/manageProjects";
import { createProject, loadProjectsAndReopen, openProject } from "../actions/projects";
import type { Project } from "../api/records";
import { afterPaint } from "../lib/afterPaint";
import { useChatStore } from "../stores/chatStore";
import { focusComposer } from "./Composer";
import { LazyConfirmDialog } from "./LazyDialogs";
import { ProjectNameField } from "./ProjectNameField";
import { Button } from "./ui/Button";
import { projectMenuChunk } from "../lazy/chunks";
import { useLazyModule } from "../lazy/lazyModule";

// Takes no props: the window's own redraws (a key checked, the models listed) pass it by, and it
// redraws only for the project state it reads.
export const Sidebar = memo(function Sidebar() {
  const projects = useChatStore((s) => s.projects);
  const activeProjectId = useChatStore((s) => s.activeProjectId);
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<Project | null>(null);
  const list = useProjectListFocus(projects, activeProjectId);
  // Where focus goes when the delete confirmation closes: the project itself when kept, its
  // neighbour when deleted, "New Project" when none is left.
  const afterDelete = useRef<() => HTMLElement | null>(() => null);
  const menus = useMenusOnceDrawn(projects.length > 0);

  // Asked for before the first screen is painted, so the list comes back while it paints. The
  // project open last opens again.
  useLayoutEffect(() => {
    loadProjectsAndReopen().catch(() => {});
  }, []);

  return (
    <aside data-slot="sidebar" className="flex h-full w-[260px] shrink-0 flex-col border-r bg-surface compact:w-48 narrow:w-36">
      <header className="flex items-center gap-2 p-4">
        <Flame className="size-6 text-accent" aria-hidden />
        <h1 className="font-mono text-lg font-semibold text-text-primary">Calyra</h1>
      </header>
      <h2 className="px-3 py-1 font-mono text-[10px] font-medium tracking-wider text-text-secondary uppercase">
        Projects
      </h2>
      <nav ref={list.ref} aria-label="Projects" className="flex-1 overflow-y-auto px-2" onKeyDown={list.onKeyDown}>
        {projects.length === 0 ? (
          <p className="py-8 text-center text-sm text-text-secondary">No projects yet</p>
        ) : (
          projects.map((project) => (
            <ProjectItem
              key={project.id}
              menus={menus}
              project={project}
              active={project.id === activeProjectId}
              tabStop={project.id === list.tabStopId}
              renaming={project.id === renamingId}
              onFocus={() => list.setCurrentId(project.id)}
              onRename={() => setRenamingId(project.id)}
              onRenameDone={() => {
                setRenamingId(null);
                list.focusSoon(project.id);
              }}
              onDelete={() => setDeleting(project)}
            />
          ))
        )}
      </nav>
      <footer className="border-t p-3">
        <Button ref={list.newProjectRef} variant="outline" size="sm" className="w-full" onClick={() => void createProject().then(focusComposer)}>
          <Plus className="mr-2 size-4" aria-hidden />
          New Project
        </Button>
      </footer>
      <LazyConfirmDialog
        open={deleting !== null}
        title="Delete project"
        confirmLabel="Delete"
        finalFocus={() => afterDelete.current()}
        onCancel={() => {
          const kept = deleting?.id;
          afterDelete.current = () => (kept ? list.button(kept) : null);
          setDeleting(null);
        }}
        onConfirm={() => {
          if (deleting) {
            const neighbour = list.neighbourOf(deleting.id);
            afterDelete.current = () => (neighbour ? list.button(neighbour) : list.newProjectRef.current);
            deleteProject(deleting.id).catch(() => {});
          }
          setDeleting(null);
        }}
      >
        Delete “{displayName(deleting)}” and its whole conversation? This cannot be undone.
      </LazyConfirmDialog>
    </aside>
  );
});

const displayName = (project: Project | null) => project?.name || "Untitled";

/**
 * Keyboard focus in the project list, one tab stop for the whole list (a roving tab index):
 * Up and Down move between projects, Home and End to the ends. The tab stop is the project
 * focused last, else the open one, else the first.
 */
function useProjectListFocus(projects: Project[], activeProjectId: string | null) {
  const ref = useRef<HTMLElement>(null);
  const newProjectRef = useRef<HTMLButtonElement>(null);
  const [currentId, setCurrentId] = useState<string | null>(null);
  const [pendingFocus, setPendingFocus] = useState<string | null>(null);
  const listed = (id: string | null) => id !== null && projects.some((p) => p.id === id);
  const tabStopId = listed(currentId) ? currentId : listed(activeProjectId) ? activeProjectId : (projects[0]?.id ?? null);

  const button = (id: string) =>
    [...(ref.current?.querySelectorAll<HTMLElement>("[data-project-id]") ?? [])].find((b) => b.dataset.projectId === id) ??
    null;

  // A project's button comes back after its name field goes: focus follows it there, unless
  // the field was left for somewhere else.
  useEffect(() => {
    if (pendingFocus === null) return;
    setPendingFocus(null);
    const lost = document.activeElement === null || document.activeElement === document.body;
    if (lost) button(pendingFocus)?.focus();
  }, [pendingFocus]);

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    const id = (event.target as HTMLElement).dataset.projectId;
    if (id === undefined || event.altKey || event.ctrlKey || event.metaKey) return;
    const index = projects.findIndex((p) => p.id === id);
    const last = projects.length - 1;
    const next = { ArrowDown: Math.min(index + 1, last), ArrowUp: Math.max(index - 1, 0), Home: 0, End: last }[
      event.key
    ];
    if (next === undefined || index < 0) return;
    event.preventDefault();
    button(projects[next].id)?.focus();
  };

  const neighbourOf = (id: string) => {
    const index = projects.findIndex((p) => p.id === id);
    return (projects[index + 1] ?? projects[index - 1])?.id ?? null;
  };

  return { ref, newProjectRef, tabStopId, setCurrentId, onKeyDown, button, neighbourOf, focusSoon: setPendingFocus };
}

type ProjectMenus = typeof import("./ProjectMenu");

interface ProjectItemProps {
  /** The project menus' chunk, once loaded. */
  menus: ProjectMenus | null;
  project: Project;
  active: boolean;
  /** The list's one tab stop. */
  tabStop: boolean;
  renaming: boolean;
  onFocus: () => void;
  onRename: () => void;
  onRenameDone: () => void;
  onDelete: () => void;
}

/**
 * A project of the list: opens on click or Enter, renames on double-click or F2, asks to delete
 * on Delete; its "⋯" button (shown on hover and keyboard focus, and opened by Shift+F10 or the
 * Menu key) and a right-click offer Rename, Delete and Export.
 */
function ProjectItem(props: ProjectItemProps) {
  const { menus, project, active, tabStop, renaming, onFocus, onRename, onRenameDone, onDelete } = props;
  const { buttonRef, pendingMenu } = useProjectMenus(menus);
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
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.key === "F2" && !event.shiftKey) {
      event.preventDefault();
      onRename();
    } else if (event.key === "Delete" && !event.shiftKey) {
      event.preventDefault();
      onDelete();
    } else if (event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey)) {
      // The "⋯" menu, which keyboard users can walk, in place of the menu at the pointer.
      event.preventDefault();
      const menuButton = event.currentTarget.parentElement?.querySelector<HTMLElement>('[aria-label="Project actions"]');
      menuButton?.click();
    }
  };
  const exportIt = () => void exportProject(project);
  const row = (
    <>
      {/* Called, not mounted: one component less for each of the list's projects. */}
      {projectButton({ ref: buttonRef, project, active, tabStop, onFocus, onDoubleClick: onRename, onKeyDown })}
      {menus ? (
        <menus.ProjectMenu onRename={onRename} onExport={exportIt} onDelete={onDelete} tabStop={tabStop} />
      ) : (
        <button type="button" aria-label="Project actions" title="More" disabled className={MENU_BUTTON_STAND_IN}>
          {ELLIPSIS_ICON}
        </button>
      )}
    </>
  );
  if (menus) {
    return (
      <menus.ProjectContextMenu onRename={onRename} onExport={exportIt} onDelete={onDelete}>
        {row}
      </menus.ProjectContextMenu>
    );
  }
  // Until the menus load, a right-click waits for them.
  const onContextMenu = (event: MouseEvent<HTMLDivElement>) => {
    event.preventDefault();
    pendingMenu.current = { clientX: event.clientX, clientY: event.clientY };
  };
  return (
    <div className="group/project relative" onContextMenu={onContextMenu}>
      {row}
    </div>
  );
}

interface ProjectButtonProps {
  ref: Ref<HTMLButtonElement>;
  project: Project;
  active: boolean;
  tabStop: boolean;
  onFocus: () => void;
  onDoubleClick: () => void;
  onKeyDown: (event: KeyboardEvent<HTMLButtonElement>) => void;
}

function projectButton({ ref, project, active, tabStop, onFocus, onDoubleClick, onKeyDown }: ProjectButtonProps) {
  return (
    <button
      ref={ref}
      type="button"
      data-project-id={project.id}
      tabIndex={tabStop ? 0 : -1}
      onFocus={onFocus}
      title={displayName(project)}
      aria-current={active ? "true" : undefined}
      onClick={() => void openProject(project.id)}
      onDoubleClick={onDoubleClick}
      onKeyDown={onKeyDown}
      className={active ? PROJECT_BUTTON.active : PROJECT_BUTTON.idle}
    >
      <span className="size-2 shrink-0 rounded-full bg-accent" aria-hidden />
      <span className="truncate font-mono text-xs">{displayName(project)}</span>
    </button>
  );
}

/**
 * The projects' menus ("⋯" and the right-click one), whose positioning code stays out of the
 * first script: they load once the list has been painted (they are not seen before a hover or
 * a click), and until then each "⋯" button is drawn alone.
 */
function useMenusOnceDrawn(listShown: boolean): ProjectMenus | null {
  const [drawn, setDrawn] = useState(false);
  useEffect(() => {
    if (!listShown || drawn) return;
    return afterPaint(() => setDrawn(true), PAINT_WAIT_MS, 2);
  }, [listShown, drawn]);
  return useOnceReleased(useLazyModule(projectMenuChunk, drawn));
}

/**
 * `value` once no pointer is pressed. The rows are drawn anew when the menus come, and a press
 * that began on a project's old button would end on its new one, so its click would be lost:
 * they wait until the press is over and its click has been handled.
 */
function useOnceReleased<T>(value: T | null): T | null {
  const held = useRef(false);
  const [shown, setShown] = useState(value);
  const waiting = shown === null;
  useEffect(() => {
    if (!waiting) return;
    const down = () => (held.current = true);
    const up = () => (held.current = false);
    window.addEventListener("pointerdown", down, true);
    window.addEventListener("pointerup", up, true);
    window.addEventListener("pointercancel", up, true);
    return () => {
      window.removeEventListener("pointerdown", down, true);
      window.removeEventListener("pointerup", up, true);
      window.removeEventListener("pointercancel", up, true);
    };
  }, [waiting]);
  useEffect(() => {
    if (value === shown) return;
    if (!held.current) {
      setShown(value);
      return;
    }
    let timer: ReturnType<typeof setTimeout> | undefined;
    const released = () => (timer = setTimeout(() => setShown(value), 0));
    window.addEventListener("pointerup", released, { once: true });
    window.addEventListener("pointercancel", released, { once: true });
    return () => {
      window.removeEventListener("pointerup", released);
      window.removeEventListener("pointercancel", released);
      clearTimeout(timer);
    };
  }, [value, shown]);
  return shown;
}

const PAINT_WAIT_MS = 300;

/**
 * A project's row is drawn anew inside the right-click menu's area when the menus come: the
 * focus stays on the project's button, and a right-click made in the meantime opens the menu.
 */
function useProjectMenus(menus: ProjectMenus | null) {
  const buttonRef = useRef<HTMLButtonElement>(null);
  const pendingMenu = useRef<{ clientX: number; clientY: number } | null>(null);
  const focused = useRef(false);
  focused.current = buttonRef.current !== null && document.activeElement === buttonRef.current;
  useLayoutEffect(() => {
    const button = buttonRef.current;
    if (!menus || !button) return;
    if (focused.current) button.focus();
    const at = pendingMenu.current;
    pendingMenu.current = null;
    if (at) button.dispatchEvent(new window.MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2, ...at }));
  }, [menus]);
  return { buttonRef, pendingMenu };
}

/**
 * The classes of a project's button, open (active) or not. Written out whole, as cn() would
 * join them (they hold no two utilities of one kind; a test checks it), so that the list's
 * first drawing merges no classes.
 */
export const PROJECT_BUTTON = {
  active: "flex w-full items-center gap-2 rounded-md py-2 pr-8 pl-3 text-left transition-colors bg-accent/15 text-text-primary",
  idle: "flex w-full items-center gap-2 rounded-md py-2 pr-8 pl-3 text-left transition-colors text-text-secondary hover:bg-surface-hover hover:text-text-primary",
};

/** The stand-ins' icon: one element for all of them. */
const ELLIPSIS_ICON = <Ellipsis className="size-4" aria-hidden />;

const MENU_BUTTON_STAND_IN =
  "absolute top-1/2 right-1 flex size-6 -translate-y-1/2 items-center justify-center rounded-md text-text-secondary opacity-0 group-hover/project:opacity-100";
