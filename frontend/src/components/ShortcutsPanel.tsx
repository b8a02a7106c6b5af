import { versionsStore, useVersionsStore } from "../stores/versionsStore";
import { Dialog, DialogContent, DialogTitle } from "./ui/Dialog";

/** The page's keyboard map, as the panel lists it. */
export const SHORTCUTS: ReadonlyArray<{ keys: string; action: string }> = [
  { keys: "Enter", action: "Send the message" },
  { keys: "Shift+Enter", action: "New line" },
  { keys: "↑ (empty message field)", action: "Edit the last message" },
  { keys: "Enter (editing)", action: "Send the edited message" },
  { keys: "Escape", action: "Stop the answer, or cancel an edit" },
  { keys: "Ctrl+N", action: "New project" },
  { keys: "Ctrl+K", action: "Search all conversations" },
  { keys: "Ctrl+F", action: "Search this project" },
  { keys: "Ctrl+E", action: "Export the conversation" },
  { keys: "Ctrl+,", action: "Settings" },
  { keys: "Ctrl+B", action: "Show or hide the project list" },
  { keys: "↑ ↓ Home End (project list)", action: "Move between projects" },
  { keys: "F2 (project list)", action: "Rename the project" },
  { keys: "Delete (project list)", action: "Delete the project" },
  { keys: "Shift+F10 (project list)", action: "Project menu" },
  { keys: "Ctrl+= / Ctrl+-", action: "Zoom in or out" },
  { keys: "Ctrl+0", action: "Actual size" },
  { keys: "Ctrl+/", action: "Keyboard shortcuts" },
];

/** The "Keyboard Shortcuts" panel (Ctrl+/ and Help > Keyboard Shortcuts). */
export function ShortcutsPanel() {
  const open = useVersionsStore((s) => s.shortcutsOpen);
  return (
    <Dialog open={open} onOpenChange={(nowOpen) => versionsStore.setState({ shortcutsOpen: nowOpen })}>
      <DialogContent data-slot="shortcuts-panel" className="w-[28rem]">
        <DialogTitle>Keyboard Shortcuts</DialogTitle>
        <table className="w-full font-mono text-xs">
          <tbody>
            {SHORTCUTS.map(({ keys, action }) => (
              <tr key={keys} className="border-b last:border-b-0">
                <td className="py-1.5 pr-4 whitespace-nowrap">
                  <kbd className="rounded border bg-background px-1.5 py-0.5">{keys}</kbd>
                </td>
                <td className="py-1.5 text-text-secondary">{action}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </DialogContent>
    </Dialog>
  );
}
