import { FileText, FolderOpen, Loader2, Search } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { SearchHit } from "../../api/search";
import { revealMessage, type RevealOutcome } from "../../actions/revealMessage";
import { useSearchResults } from "../../hooks/useSearchResults";
import { cn } from "../../lib/cn";
import { Dialog, DialogContent, DialogTitle } from "../ui/Dialog";
import { HighlightedText } from "./HighlightedText";

export interface SearchScope {
  projectId: string;
  projectName: string;
}

export interface SearchPaletteProps {
  open: boolean;
  /** One project to search; null searches every conversation. */
  scope: SearchScope | null;
  onClose: () => void;
}

const GONE_TEXT: Record<Exclude<RevealOutcome, "shown">, string> = {
  "project-gone": "This project no longer exists.",
  "message-gone": "This message no longer exists.",
};

/** The search palette over the window: a field, and the hits grouped by project as one types. */
export function SearchPalette({ open, scope, onClose }: SearchPaletteProps) {
  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      {open && <PaletteBody scope={scope} onClose={onClose} />}
    </Dialog>
  );
}

interface Group {
  projectId: string;
  projectName: string;
  hits: { hit: SearchHit; index: number }[];
}

// Hits by project, projects in the order of their best hit; `index` is the hit's place in the
// list the arrow keys walk.
function groupByProject(hits: SearchHit[]): Group[] {
  const groups = new Map<string, Group>();
  for (const hit of hits) {
    let group = groups.get(hit.project_id);
    if (!group) {
      group = { projectId: hit.project_id, projectName: hit.project_name, hits: [] };
      groups.set(hit.project_id, group);
    }
    group.hits.push({ hit, index: 0 });
  }
  let index = 0;
  const list = [...groups.values()];
  for (const group of list) for (const entry of group.hits) entry.index = index++;
  return list;
}

function PaletteBody({ scope, onClose }: { scope: SearchScope | null; onClose: () => void }) {
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const [notice, setNotice] = useState<string | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const results = useSearchResults(query, scope?.projectId ?? null);
  const groups = useMemo(() => groupByProject(results.hits), [results.hits]);
  const ordered = useMemo(() => groups.flatMap((g) => g.hits.map((entry) => entry.hit)), [groups]);

  // A new answer starts at its first hit.
  useEffect(() => setSelected(0), [results.hits]);
  useEffect(() => {
    // (Where elements cannot scroll, as in a test document, there is nothing to do.)
    listRef.current?.querySelector('[aria-selected="true"]')?.scrollIntoView?.({ block: "nearest" });
  }, [selected]);

  const choose = async (hit: SearchHit | undefined) => {
    if (!hit) return;
    setNotice(null);
    const outcome = await revealMessage(hit.project_id, hit.message_id);
    if (outcome === "shown") onClose();
    else setNotice(GONE_TEXT[outcome]);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      if (ordered.length === 0) return;
      const step = event.key === "ArrowDown" ? 1 : -1;
      setSelected((current) => (current + step + ordered.length) % ordered.length);
    } else if (event.key === "Enter") {
      event.preventDefault();
      void choose(ordered[selected]);
    }
  };

  const status = notice
    ? null
    : results.error
      ? `Search failed: ${results.error}`
      : query.trim() !== "" && !results.pending && results.answered === query && ordered.length === 0
        ? "No results"
        : null;

  const fieldName = scope ? `Search in ${scope.projectName || "this project"}` : "Search all conversations";
  return (
    <DialogContent
      data-slot="search-palette"
      showCloseButton={false}
      initialFocus={inputRef}
      // No blur behind: the palette redraws at every keystroke, and a blurred window costs a
      // frame each time.
      overlayClassName="backdrop-blur-none"
      className="top-[12%] w-[min(40rem,90%)] translate-y-0 gap-0 overflow-hidden p-0"
    >
      <DialogTitle className="sr-only">{scope ? `Search in ${scope.projectName || "this project"}` : "Search"}</DialogTitle>
      <div className="flex items-center gap-2 border-b px-3">
        {results.pending ? (
          <Loader2 className="size-4 shrink-0 animate-spin text-text-secondary" aria-hidden />
        ) : (
          <Search className="size-4 shrink-0 text-text-secondary" aria-hidden />
        )}
        <input
          ref={inputRef}
          data-slot="search-input"
          role="combobox"
          aria-expanded={ordered.length > 0}
          aria-controls="search-results"
          aria-activedescendant={ordered.length > 0 ? `search-hit-${selected}` : undefined}
          value={query}
          onChange={(event) => {
            setQuery(event.target.value);
            setNotice(null);
          }}
          onKeyDown={onKeyDown}
          placeholder={fieldName}
          aria-label={fieldName}
          className="h-11 w-full bg-transparent text-sm text-text-primary outline-none placeholder:text-text-secondary"
        />
      </div>
      <div ref={listRef} id="search-results" role="listbox" aria-label="Search results" className="max-h-[60vh] min-h-0 overflow-y-auto">
        {groups.map((group) => (
          <div key={group.projectId} role="group" aria-label={group.projectName || "Untitled project"} data-slot="search-group">
            <div className="sticky top-0 bg-surface px-3 pt-2 pb-1 font-mono text-xs text-text-secondary">
              {group.projectName || "Untitled project"}
            </div>
            {group.hits.map(({ hit, index }) => (
              <div
                key={`${hit.message_id}:${index}`}
                id={`search-hit-${index}`}
                role="option"
                aria-selected={index === selected}
                data-slot="search-hit"
                onMouseMove={() => setSelected(index)}
                onMouseDown={(event) => event.preventDefault()}
                onClick={() => void choose(hit)}
                className={cn(
                  "flex cursor-pointer items-start gap-2 px-3 py-2 text-sm",
                  index === selected ? "bg-surface-hover" : "",
                )}
              >
                {hit.message_id === "" ? (
                  <FolderOpen className="mt-0.5 size-4 shrink-0 text-text-secondary" aria-hidden />
                ) : (
                  <FileText className="mt-0.5 size-4 shrink-0 text-text-secondary" aria-hidden />
                )}
                <div className="min-w-0 flex-1">
                  <div data-slot="search-snippet" className="line-clamp-2 break-words whitespace-pre-wrap">
                    <HighlightedText text={hit.snippet} ranges={hit.ranges} />
                  </div>
                  <div className="font-mono text-[11px] text-text-secondary">
                    {hit.message_id === "" ? "Project" : hit.role === "user" ? "You" : "Assistant"}
                    {hit.created_at && ` · ${hit.created_at}`}
                  </div>
                </div>
              </div>
            ))}
          </div>
        ))}
      </div>
      {(notice || status) && (
        <div role={notice ? "alert" : "status"} data-slot="search-status" className="border-t px-3 py-2 text-xs text-text-secondary">
          {notice ?? status}
        </div>
      )}
    </DialogContent>
  );
}
