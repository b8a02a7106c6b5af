import { useEffect, useRef, useState } from "react";
import { SearchMessages, SearchProjectMessages, type SearchHit } from "../api/search";
import { orEmpty } from "../lib/lists";

/** Hits asked for per query. */
export const SEARCH_LIMIT = 50;

export interface SearchResults {
  /** The query the hits answer ("" before the first answer). */
  answered: string;
  hits: SearchHit[];
  /** A query has been typed whose answer has not come yet. */
  pending: boolean;
  /** Why the last query failed, or null. */
  error: string | null;
}

const NONE: SearchResults = { answered: "", hits: [], pending: false, error: null };

/**
 * Searches for `query` as it is typed, over every project or, with a `projectId`, over that
 * one. Each keystroke's query is sent at once, without waiting for typing to pause: a query
 * takes a few milliseconds, far less than the time between two keys, and a pause would only
 * delay the hits. Only the answer to the newest query is shown: a slower answer to an older
 * query that arrives after it is dropped.
 */
export function useSearchResults(query: string, projectId: string | null): SearchResults {
  const [results, setResults] = useState<SearchResults>(NONE);
  const latest = useRef(0);

  useEffect(() => {
    const call = ++latest.current;
    if (query.trim() === "") {
      setResults(NONE);
      return;
    }
    setResults((current) => ({ ...current, pending: true }));
    const asked = projectId === null ? SearchMessages(query, SEARCH_LIMIT) : SearchProjectMessages(projectId, query, SEARCH_LIMIT);
    asked.then(
      (hits) => {
        if (call === latest.current) setResults({ answered: query, hits: orEmpty(hits), pending: false, error: null });
      },
      (error: unknown) => {
        if (call === latest.current)
          setResults({ answered: query, hits: [], pending: false, error: error instanceof Error ? error.message : String(error) });
      },
    );
  }, [query, projectId]);

  return results;
}
