import { ChevronDown, ChevronRight, Pin, X } from "lucide-react";
import { useEffect, useState, type KeyboardEvent } from "react";
import { renameProject } from "../../actions/manageProjects";
import { SetPinnedPaths, SetProjectInstructions } from "../../api/versions";
import { orEmpty } from "../../lib/lists";
import { useChatStore } from "../../stores/chatStore";
import { versionsStore, useVersionsStore } from "../../stores/versionsStore";
import { ProjectNameField } from "../ProjectNameField";

export interface ProjectHeaderProps {
  projectId: string;
}

function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/**
 * Above the conversation: the project's name, its standing instructions (sent first with every
 * turn) and its pinned paths (analysed with every turn) as chips.
 */
export function ProjectHeader({ projectId }: ProjectHeaderProps) {
  const project = useChatStore((s) => s.projects.find((p) => p.id === projectId));
  const settings = useVersionsStore((s) => (s.settings?.project_id === projectId ? s.settings : null));
  const pinned = orEmpty(settings?.pinned_paths);
  const [renaming, setRenaming] = useState(false);
  const [open, setOpen] = useState(false);
  const [instructions, setInstructions] = useState("");
  const [newPath, setNewPath] = useState("");
  const [error, setError] = useState("");

  // The field follows the stored text whenever another project's or a fresh copy comes in.
  useEffect(() => setInstructions(settings?.instructions ?? ""), [settings?.instructions, projectId]);
  useEffect(() => setError(""), [projectId]);

  const saveInstructions = () => {
    if (instructions === (settings?.instructions ?? "")) return;
    SetProjectInstructions(projectId, instructions)
      .then(() => {
        setError("");
        const current = versionsStore.getState().settings;
        if (current?.project_id === projectId) versionsStore.setState({ settings: { ...current, instructions } });
      })
      .catch((e) => setError(errorText(e)));
  };

  const savePaths = (paths: string[]) => {
    SetPinnedPaths(projectId, paths)
      .then(() => {
        setError("");
        const current = versionsStore.getState().settings ?? { project_id: projectId, instructions: "", pinned_paths: null };
        if (current.project_id === projectId) versionsStore.setState({ settings: { ...current, pinned_paths: paths } });
      })
      .catch((e) => setError(errorText(e)));
  };

  const onPathKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
    event.preventDefault();
    const path = newPath.trim();
    if (path === "") return;
    setNewPath("");
    if (!pinned.includes(path)) savePaths([...pinned, path]);
  };

  const name = project?.name || "Untitled";
  return (
    <header data-slot="project-header" className="flex flex-col gap-2 border-b bg-surface px-4 py-2">
      <div className="flex min-w-0 flex-wrap items-center gap-2">
        {renaming && project ? (
          <div className="w-56">
            <ProjectNameField
              initialName={project.name}
              onSave={(next) => {
                setRenaming(false);
                renameProject(project, next).catch(() => {});
              }}
              onCancel={() => setRenaming(false)}
            />
          </div>
        ) : (
          <button
            type="button"
            data-slot="project-title"
            // Named by what it does, with the name it shows (the name alone belongs to the
            // project's button in the list).
            aria-label={`Rename project ${name}`}
            title="Rename"
            onClick={() => setRenaming(true)}
            className="max-w-64 truncate rounded px-1 font-mono text-sm font-semibold text-text-primary hover:bg-surface-hover"
          >
            {name}
          </button>
        )}
        <button
          type="button"
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
          className="flex items-center gap-1 rounded px-1.5 py-0.5 font-mono text-[11px] text-text-secondary hover:bg-surface-hover hover:text-text-primary"
        >
          {open ? <ChevronDown className="size-3" aria-hidden /> : <ChevronRight className="size-3" aria-hidden />}
          Instructions
          {(settings?.instructions ?? "") !== "" && (
            <>
              <span aria-hidden className="size-1.5 rounded-full bg-accent" />
              <span className="sr-only">(set)</span>
            </>
          )}
        </button>
        <ul aria-label="Pinned paths" className="flex min-w-0 flex-wrap items-center gap-1">
          {pinned.map((path) => (
            <li
              key={path}
              data-slot="pinned-path"
              className="flex max-w-64 items-center gap-1 rounded-full border bg-background py-0.5 pr-1 pl-2 font-mono text-[11px] text-text-primary"
            >
              <Pin className="size-3 shrink-0 text-accent" aria-hidden />
              <span className="truncate" title={path}>
                {path}
              </span>
              <button
                type="button"
                aria-label={`Unpin ${path}`}
                onClick={() => savePaths(pinned.filter((p) => p !== path))}
                className="rounded-full p-0.5 hover:bg-surface-hover"
              >
                <X className="size-3" aria-hidden />
              </button>
            </li>
          ))}
        </ul>
        <input
          aria-label="Pin a path"
          placeholder="Pin a path…"
          value={newPath}
          onChange={(event) => setNewPath(event.currentTarget.value)}
          onKeyDown={onPathKey}
          className="w-40 max-w-full rounded-md border bg-background px-2 py-0.5 font-mono text-[11px] text-text-primary outline-none placeholder:text-text-secondary/50 focus:border-accent"
        />
      </div>
      {open && (
        <textarea
          aria-label="Project instructions"
          placeholder="Instructions sent first with every message of this project"
          value={instructions}
          rows={3}
          onChange={(event) => setInstructions(event.currentTarget.value)}
          onBlur={saveInstructions}
          className="w-full resize-y rounded-lg border bg-background px-3 py-2 font-mono text-xs text-text-primary outline-none placeholder:text-text-secondary/50 focus:border-accent"
        />
      )}
      {error && (
        <p role="alert" className="font-mono text-[11px] text-error">
          {error}
        </p>
      )}
    </header>
  );
}
