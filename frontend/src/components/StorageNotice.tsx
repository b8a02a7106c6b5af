import { CircleAlert, X } from "lucide-react";
import { useEffect } from "react";
import { onBackendEvent } from "../api/events";
import { storageNoticeStore, useStorageNotice } from "../stores/storageNoticeStore";
import { Button } from "./ui/Button";

/**
 * Says that something the user expects to be kept was not written (a full disk, a read-only
 * file), with the backend's cause; dismissable. Listens for the backend's reports of failed
 * history writes and exports while it is shown.
 */
export function StorageNotice() {
  const text = useStorageNotice((s) => s.text);
  const dismiss = useStorageNotice((s) => s.dismiss);
  useEffect(() => {
    const report = storageNoticeStore.getState().report;
    const offHistory = onBackendEvent("history-write-failed", (cause) => report("Could not write to history", cause));
    const offExport = onBackendEvent("export-failed", (cause) => report("The conversation could not be exported", cause));
    return () => {
      offHistory();
      offExport();
    };
  }, []);
  if (text === "") return null;
  return (
    <div
      role="alert"
      data-slot="storage-notice"
      className="flex shrink-0 items-start gap-2 border-t border-error/40 bg-error/10 px-4 py-2 text-xs text-text-primary"
    >
      <CircleAlert className="mt-0.5 size-4 shrink-0 text-error" aria-hidden />
      <p className="min-w-0 flex-1 break-words">{text}</p>
      <Button variant="ghost" size="icon-sm" aria-label="Dismiss" onClick={dismiss}>
        <X className="size-3.5" aria-hidden />
      </Button>
    </div>
  );
}
