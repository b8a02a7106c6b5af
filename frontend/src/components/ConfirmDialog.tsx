import type { ReactNode } from "react";
import { Button } from "./ui/Button";
import { Dialog, DialogContent, DialogFooter, DialogTitle } from "./ui/Dialog";

export interface ConfirmDialogProps {
  open: boolean;
  title: string;
  children: ReactNode;
  confirmLabel: string;
  onConfirm: () => void;
  onCancel: () => void;
  /** Where focus goes when the dialog closes (by default, back to where it was). */
  finalFocus?: () => HTMLElement | null;
}

/** Asks before an action that cannot be undone; closing it any other way cancels. */
export function ConfirmDialog({ open, title, children, confirmLabel, onConfirm, onCancel, finalFocus }: ConfirmDialogProps) {
  return (
    <Dialog open={open} onOpenChange={(nowOpen) => !nowOpen && onCancel()}>
      <DialogContent
        role="alertdialog"
        data-slot="confirm-dialog"
        showCloseButton={false}
        finalFocus={finalFocus ? () => finalFocus() ?? true : undefined}
      >
        <DialogTitle>{title}</DialogTitle>
        <div className="font-mono text-xs leading-relaxed text-text-secondary">{children}</div>
        <DialogFooter>
          <Button variant="outline" size="sm" onClick={onCancel}>
            Cancel
          </Button>
          <Button size="sm" className="bg-destructive text-white hover:bg-destructive/80" onClick={onConfirm}>
            {confirmLabel}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
