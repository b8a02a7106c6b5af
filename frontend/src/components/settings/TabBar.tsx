import { cn } from "../../lib/cn";
import { useSettingsDialog } from "./context";
import type { SettingsTab } from "./settingsDialogStore";

const TABS: { id: SettingsTab; label: string }[] = [
  { id: "providers", label: "Providers" },
  { id: "appearance", label: "Appearance" },
  { id: "projects", label: "Projects" },
];

export const tabPanelId = (tab: SettingsTab) => `settings-tab-${tab}`;

export function TabBar() {
  const shown = useSettingsDialog((s) => s.tab);
  const setTab = useSettingsDialog((s) => s.setTab);
  return (
    <div role="tablist" data-slot="tab-bar" className="flex gap-1 rounded-md bg-background p-1">
      {TABS.map(({ id, label }) => (
        <button
          key={id}
          type="button"
          role="tab"
          aria-selected={id === shown}
          aria-controls={tabPanelId(id)}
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
