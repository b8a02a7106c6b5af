import { FileText, FolderOpen } from "lucide-react";
import { memo } from "react";
import type { SearchHit } from "../../api/search";
import { cn } from "../../lib/cn";
import { readableSnippet } from "../../lib/readableSnippet";
import { HighlightedText } from "./HighlightedText";

export interface SearchHitRowProps {
  hit: SearchHit;
  /** The hit's place in the list the arrow keys walk. */
  index: number;
  selected: boolean;
  onSelect: (index: number) => void;
  onChoose: (hit: SearchHit) => void;
}

/**
 * One hit of the palette: its snippet with the matches marked (an answer's without its Markdown
 * marks), and who wrote it when. Drawn again only when its own props change, so that a
 * keystroke (or the answer to one) does not rebuild every row of the list.
 */
export const SearchHitRow = memo(function SearchHitRow({ hit, index, selected, onSelect, onChoose }: SearchHitRowProps) {
  // An answer's Markdown reads as its text; what a person wrote shows as they wrote it.
  const snippet = hit.role === "assistant" ? readableSnippet(hit.snippet, hit.ranges) : { text: hit.snippet, ranges: hit.ranges };
  return (
    <div
      id={`search-hit-${index}`}
      role="option"
      aria-selected={selected}
      data-slot="search-hit"
      onMouseMove={() => onSelect(index)}
      onMouseDown={(event) => event.preventDefault()}
      onClick={() => onChoose(hit)}
      className={cn("flex cursor-pointer items-start gap-2 px-3 py-2 text-sm", selected && "bg-surface-hover")}
    >
      {hit.message_id === "" ? (
        <FolderOpen className="mt-0.5 size-4 shrink-0 text-text-secondary" aria-hidden />
      ) : (
        <FileText className="mt-0.5 size-4 shrink-0 text-text-secondary" aria-hidden />
      )}
      <div className="min-w-0 flex-1">
        <div data-slot="search-snippet" className="line-clamp-2 break-words whitespace-pre-wrap">
          <HighlightedText text={snippet.text} ranges={snippet.ranges} />
        </div>
        <div className="font-mono text-[11px] text-text-secondary">
          {hit.message_id === "" ? "Project" : hit.role === "user" ? "You" : "Assistant"}
          {hit.created_at && ` · ${hit.created_at}`}
        </div>
      </div>
    </div>
  );
});
