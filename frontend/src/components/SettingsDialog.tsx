import { useEffect, useState } from "react";
import { useStore } from "zustand";
import { AppearanceTab } from "./settings/AppearanceTab";
import { SettingsDialogContext, useSettingsDialog } from "./settings/context";
import { ProjectsTab } from "./settings/ProjectsTab";
import { ProvidersTab } from "./settings/ProvidersTab";
import { createSettingsDialogStore } from "./settings/settingsDialogStore";
import { TabBar, tabPanelId } from "./settings/TabBar";
import { Button } from "./ui/Button";
import { Dialog, DialogContent, DialogFooter, DialogTitle } from "./ui/Dialog";

export interface SettingsDialogProps {
  open: boolean;
  onClose: () => void;
  /** The provider shown on opening; the stored default provider when left out. */
  provider?: string;
  /** Runs after a complete save, before the dialog closes. */
  onSaved?: () => void;
}

/**
 * The settings dialog over the main window. It lives as long as the window: the loaded
 * settings, the model lists and the chosen tab outlive a close. Closing saves nothing.
 */
export function SettingsDialog({ open, onClose, provider, onSaved }: SettingsDialogProps) {
  const [store] = useState(createSettingsDialogStore);
  const selectedProvider = useStore(store, (s) => s.selectedProvider);
  const loaded = useStore(store, (s) => s.settings !== null);

  useEffect(() => {
    if (open) void store.getState().open(provider);
    // The provider counts only at the moment of opening.
  }, [store, open]);

  // The model list of the selected provider, at creation, on every provider change, and on
  // opening and closing.
  useEffect(() => {
    void store.getState().loadModels(selectedProvider);
  }, [store, selectedProvider, open]);

  return (
    <SettingsDialogContext.Provider value={store}>
      {/* Nothing shows until the settings have been loaded once. */}
      <Dialog open={open && loaded} onOpenChange={(next) => !next && onClose()}>
        {/* A field brought into view (focused) stops above the footer kept at the bottom. */}
        <DialogContent className="scroll-pb-20">
          <DialogTitle>Settings</DialogTitle>
          <TabBar />
          <ShownTab />
          <SettingsFooter onClose={onClose} onSaved={onSaved} />
        </DialogContent>
      </Dialog>
    </SettingsDialogContext.Provider>
  );
}

function ShownTab() {
  const tab = useSettingsDialog((s) => s.tab);
  return (
    <div role="tabpanel" id={tabPanelId(tab)}>
      {tab === "providers" ? <ProvidersTab /> : tab === "appearance" ? <AppearanceTab /> : <ProjectsTab />}
    </div>
  );
}

function SettingsFooter({ onClose, onSaved }: { onClose: () => void; onSaved?: () => void }) {
  const saving = useSettingsDialog((s) => s.saving);
  const saveError = useSettingsDialog((s) => s.saveError);
  const save = useSettingsDialog((s) => s.save);
  return (
    // Kept in view at the dialog's bottom edge while its fields scroll, in a small window too.
    <DialogFooter className="sticky -bottom-4 z-10 -mx-4 -mb-4 border-t bg-surface px-4 pt-3 pb-4">
      {saveError && (
        <p role="alert" data-slot="save-error" className="mr-auto self-center text-xs text-error">
          {saveError}
        </p>
      )}
      <Button variant="outline" onClick={onClose}>
        Cancel
      </Button>
      <Button disabled={saving} onClick={() =>
          void save(() => {
            onSaved?.();
            onClose();
          })
        }>
        {saving ? "Saving..." : "Save"}
      </Button>
    </DialogFooter>
  );
}
