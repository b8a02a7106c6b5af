import { Dialog } from "@base-ui/react/dialog";
import { X } from "lucide-react";
import { Button } from "./ui/Button";

export interface SettingsDialogProps {
  open: boolean;
  onClose: () => void;
}

/** The settings dialog over the main window; closing saves nothing. */
export function SettingsDialog({ open, onClose }: SettingsDialogProps) {
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <Dialog.Portal>
        <Dialog.Backdrop className="fixed inset-0 bg-black/10 backdrop-blur-xs data-[ending-style]:animate-exit data-[starting-style]:animate-enter" />
        <Dialog.Popup className="fixed top-1/2 left-1/2 flex max-h-[80vh] w-96 -translate-x-1/2 -translate-y-1/2 flex-col gap-4 overflow-y-auto rounded-xl bg-surface p-4 text-text-primary ring-1 ring-foreground/10">
          <Dialog.Title className="font-mono text-lg font-medium">Settings</Dialog.Title>
          <Dialog.Close render={<Button variant="ghost" size="icon-sm" className="absolute top-2 right-2" aria-label="Close" />}>
            <X aria-hidden />
          </Dialog.Close>
          <div className="flex justify-end gap-2 pt-2">
            <Button variant="outline" onClick={onClose}>
              Cancel
            </Button>
          </div>
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
