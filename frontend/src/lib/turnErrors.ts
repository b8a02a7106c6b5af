import { providerName } from "./providers";

export interface TurnErrorSummary {
  /** One sentence for people; the backend's own text goes in the details. */
  summary: string;
  /** The key is missing or was refused: updating it is the way out. */
  keyProblem: boolean;
  /** The provider the error is about. */
  provider?: string;
}

const STATUS = /^(?:claude|opencode|deepseek): status (\d{3})\b/;
const UNREACHABLE = /^(?:claude|opencode|deepseek): request\b/;
const DISK_FULL = /database or disk is full|no space left on device/i;
const NOT_SAVED = /^the answer was not saved: /;

/** Says in words why a turn sent to `provider` failed with the backend's error `text`. */
export function describeTurnError(text: string, provider: string | undefined): TurnErrorSummary {
  const missing = /^no API key for ([^\s:]+)/.exec(text);
  if (missing) return { summary: `No API key is stored for ${providerName(missing[1]!)}.`, keyProblem: true, provider: missing[1] };
  const name = providerName(provider ?? "") || "The provider";
  const status = STATUS.exec(text);
  if (status) {
    const code = Number(status[1]);
    if (code === 401 || code === 403) return { summary: `${name} rejected your API key (${code}).`, keyProblem: true, provider };
    if (code === 429) return { summary: `${name} is limiting requests (${code}). Wait a moment, then retry.`, keyProblem: false };
    if (code >= 500) return { summary: `${name} had a problem on its side (${code}). Try again shortly.`, keyProblem: false };
    return { summary: `${name} refused the request (${code}).`, keyProblem: false };
  }
  if (NOT_SAVED.test(text)) {
    const why = DISK_FULL.test(text) ? " The disk is full: free some space, then retry." : "";
    return { summary: `The answer arrived but could not be saved to history.${why}`, keyProblem: false };
  }
  if (UNREACHABLE.test(text)) return { summary: `${name} could not be reached. Check the connection.`, keyProblem: false };
  return { summary: provider ? `The answer from ${name} failed.` : "The answer failed.", keyProblem: false };
}
