import { Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import { onBackendEvent } from "../../api/events";

/**
 * While start-up fills the search index of a large existing history, says how far it is. The
 * conversations open once it is done; the line goes with the last report.
 */
export function IndexingNotice() {
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  useEffect(
    () =>
      onBackendEvent("history-indexing", (done: unknown, total: unknown) => {
        if (typeof done !== "number" || typeof total !== "number" || total <= 0) return;
        setProgress(done >= total ? null : { done, total });
      }),
    [],
  );
  if (!progress) return null;
  const percent = Math.floor((progress.done / progress.total) * 100);
  return (
    <div
      role="status"
      data-slot="indexing-notice"
      className="flex shrink-0 items-center gap-2 border-t px-4 py-1.5 font-mono text-xs text-text-secondary"
    >
      <Loader2 className="size-3.5 animate-spin" aria-hidden />
      Indexing your history for search… {percent}% ({progress.done.toLocaleString()} of {progress.total.toLocaleString()} messages)
    </div>
  );
}
