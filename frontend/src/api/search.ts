// Calls of the search over every conversation.
import { call } from "../bridge";

/** [start, end) of a matched word in a snippet, in UTF-16 code units (a JavaScript string's units). */
export type HitRange = [number, number];

/** One place a search found: a message, or a project's name (empty message_id and role). */
export interface SearchHit {
  project_id: string;
  project_name: string;
  message_id: string;
  role: string;
  created_at: string;
  /** Plain text around the match; never markup. */
  snippet: string;
  ranges: HitRange[];
}

/** Projects and messages holding the words of `query`, taken literally; null when none. */
export const SearchMessages = (query: string, limit: number) =>
  call<SearchHit[] | null>("SearchMessages", query, limit);

/** The same over one project's messages. */
export const SearchProjectMessages = (projectId: string, query: string, limit: number) =>
  call<SearchHit[] | null>("SearchProjectMessages", projectId, query, limit);
