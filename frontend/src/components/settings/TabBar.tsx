import type { KeyboardEvent } from "react";
import { cn } from "../../lib/cn";
import { useSettingsDialog } from "./context";
import type { SettingsTab } from "./settingsDialogStore";

const TABS: { id: SettingsTab; label: string }[] = [
  { id: "providers", label: "Providers" },
  { id: "appearance", label: "Appearance" },
  { id: "projects", label: "Projects" },
];

export const tabPanelId = (tab: SettingsTab) => `settings-tab-${tab}`;

/**
 * The dialog's tabs. One tab stop, the shown tab; Left and Right (and Home and End) show the
 * neighbouring tab and move focus to it.
 */
export function TabBar() {
  const shown = useSettingsDialog((s) => s.tab);
  const setTab = useSettingsDialog((s) => s.setTab);
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const index = TABS.findIndex(({ id }) => id === shown);
    const last = TABS.length - 1;
    const next = {
      ArrowRight: index === last ? 0 : index + 1,
      ArrowLeft: index === 0 ? last : index - 1,
      Home: 0,
      End: last,
    }[event.key];
    if (next === undefined || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    setTab(TABS[next].id);
    event.currentTarget.querySelectorAll<HTMLElement>('[role="tab"]')[next]?.focus();
  };
  return (
    <div role="tablist" data-slot="tab-bar" className="flex gap-1 rounded-md bg-background p-1" onKeyDown={onKeyDown}>
      {TABS.map(({ id, label }) => (
        <button
          key={id}
          type="button"
          role="tab"
          aria-selected={id === shown}
          aria-controls={tabPanelId(id)}
          tabIndex={id === shown ? 0 : -1}
          onClick={() => setTab(id)}
          className={cn(
            "flex-1 rounded-sm px-3 py-1.5 text-sm font-medium transition-colors outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50",
            id === shown ? "bg-primary text-primary-foreground" : "text-text-secondary hover:text-text-primary",
          )}
        >
          {label}
        </button>
      ))}
    </div>
  );
}
