import { Loader2, Search } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { SearchHit } from "../../api/search";
import { revealMessage, type RevealOutcome } from "../../actions/revealMessage";
import { useScreenfulFirst } from "../../hooks/useScreenfulFirst";
import { useSearchResults } from "../../hooks/useSearchResults";
import { DEFAULT_ZOOM, currentZoom } from "../../lib/pageZoom";
import { Dialog, DialogContent, DialogTitle } from "../ui/Dialog";
import { SearchHitRow } from "./SearchHitRow";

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

// No row is lower than a one-line snippet with its line below (3.25rem).
const ROW_MIN_PX = 52;

// As many rows as the list can show at once: it is at most 60% of the window high (more of the
// page when it is zoomed out).
function rowsOnScreen(): number {
  const pageHeight = window.innerHeight * Math.max(1, DEFAULT_ZOOM / currentZoom());
  return Math.ceil((pageHeight * 0.6) / ROW_MIN_PX);
}

function PaletteBody({ scope, onClose }: { scope: SearchScope | null; onClose: () => void }) {
  const [query, setQuery] = useState("");
  // The selection belongs to the answer it was made in: a new answer starts at its first hit.
  const [selection, setSelection] = useState<{ of: SearchHit[] | null; index: number }>({ of: null, index: 0 });
  const [notice, setNotice] = useState<string | null>(null);
  const [screenful] = useState(rowsOnScreen);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const results = useSearchResults(query, scope?.projectId ?? null);
  const groups = useMemo(() => groupByProject(results.hits), [results.hits]);
  const ordered = useMemo(() => groups.flatMap((g) => g.hits.map((entry) => entry.hit)), [groups]);
  const selected = selection.of === results.hits ? selection.index : 0;
  // A new answer draws the rows in view first, the rest a frame later; a row chosen by the keys
  // is drawn at once.
  const staged = useScreenfulFirst(results.hits, ordered.length, screenful);
  const drawn = Math.max(staged, selected + 1);

  useEffect(() => {
    // (Where elements cannot scroll, as in a test document, there is nothing to do.)
    listRef.current?.querySelector('[aria-selected="true"]')?.scrollIntoView?.({ block: "nearest" });
  }, [selected]);

  const select = useCallback(
    (index: number) =>
      setSelection((current) => (current.of === results.hits && current.index === index ? current : { of: results.hits, index })),
    [results.hits],
  );
  const choose = useCallback(
    async (hit: SearchHit | undefined) => {
      if (!hit) return;
      setNotice(null);
      const outcome = await revealMessage(hit.project_id, hit.message_id);
      if (outcome === "shown") onClose();
      else setNotice(GONE_TEXT[outcome]);
    },
    [onClose],
  );
  const chooseHit = useCallback((hit: SearchHit) => void choose(hit), [choose]);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      if (ordered.length === 0) return;
      const step = event.key === "ArrowDown" ? 1 : -1;
      select((selected + step + ordered.length) % ordered.length);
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
        {groups.map(
          (group) =>
            group.hits[0].index < drawn && (
              <div key={group.projectId} role="group" aria-label={group.projectName || "Untitled project"} data-slot="search-group">
                <div className="sticky top-0 bg-surface px-3 pt-2 pb-1 font-mono text-xs text-text-secondary">
                  {group.projectName || "Untitled project"}
                </div>
                {group.hits.map(
                  ({ hit, index }) =>
                    index < drawn && (
                      <SearchHitRow
                        key={`${hit.message_id}:${index}`}
                        hit={hit}
                        index={index}
                        selected={index === selected}
                        onSelect={select}
                        onChoose={chooseHit}
                      />
                    ),
                )}
              </div>
            ),
        )}
      </div>
      {(notice || status) && (
        <div role={notice ? "alert" : "status"} data-slot="search-status" className="border-t px-3 py-2 text-xs text-text-secondary">
          {notice ?? status}
        </div>
      )}
    </DialogContent>
  );
}
