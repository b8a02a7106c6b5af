import { Ellipsis } from "lucide-react";
import type { ReactNode } from "react";
import { ContextMenu, ContextMenuContent, ContextMenuItem, ContextMenuTrigger } from "./ui/ContextMenu";
import { Menu, MenuContent, MenuItem, MenuTrigger } from "./ui/Menu";

export interface ProjectMenuProps {
  onRename: () => void;
  onExport: () => void;
  onDelete: () => void;
  /** Whether Tab reaches the button: only for the project list's tab stop. */
  tabStop?: boolean;
}

/** The classes of the "⋯" button: shown on hover and keyboard focus of its project, or while open. */
export const PROJECT_MENU_BUTTON =
  "absolute top-1/2 right-1 flex size-6 -translate-y-1/2 items-center justify-center rounded-md text-text-secondary opacity-0 transition-colors outline-none group-focus-within/project:opacity-100 group-hover/project:opacity-100 hover:bg-surface-hover hover:text-text-primary focus-visible:opacity-100 focus-visible:ring-2 focus-visible:ring-ring/50 data-[popup-open]:opacity-100";

/** A project's "⋯" menu: Rename, Export and Delete. */
export function ProjectMenu({ onRename, onExport, onDelete, tabStop = true }: ProjectMenuProps) {
  return (
    <Menu>
      <MenuTrigger aria-label="Project actions" title="More" tabIndex={tabStop ? 0 : -1} className={PROJECT_MENU_BUTTON}>
        <Ellipsis className="size-4" aria-hidden />
      </MenuTrigger>
      <MenuContent>
        <MenuItem onClick={onRename}>Rename</MenuItem>
        <MenuItem onClick={onExport}>Export…</MenuItem>
        <MenuItem onClick={onDelete} className="text-error">
          Delete…
        </MenuItem>
      </MenuContent>
    </Menu>
  );
}

export interface ProjectContextMenuProps {
  onRename: () => void;
  onExport: () => void;
  onDelete: () => void;
  /** The project's row: its button and "⋯" menu. */
  children: ReactNode;
}

/** The menu a right-click on a project opens at the pointer: Rename, Export and Delete. */
export function ProjectContextMenu({ onRename, onExport, onDelete, children }: ProjectContextMenuProps) {
  return (
    <ContextMenu>
      <ContextMenuTrigger render={<div className="group/project relative" />}>{children}</ContextMenuTrigger>
      <ContextMenuContent>
        <ContextMenuItem onClick={onRename}>Rename</ContextMenuItem>
        <ContextMenuItem onClick={onExport}>Export…</ContextMenuItem>
        <ContextMenuItem onClick={onDelete} className="text-error">
          Delete…
        </ContextMenuItem>
      </ContextMenuContent>
    </ContextMenu>
  );
}
