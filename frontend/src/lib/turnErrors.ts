import { providerName } from "./providers";

export interface TurnErrorSummary {
  /** One sentence for people; the backend's own text goes in the details. */
  summary: string;
  /** The key is missing or was refused: updating it is the way out. */
  keyProblem: boolean;
  /** The provider the error is about. */
  provider?: string;
}

/** The prefixes of the built-in clients' errors; an added provider's errors start with its label. */
const BUILT_IN_PREFIX = /^(?:claude|opencode|deepseek): /;
const STATUS = /^status (\d{3})\b/;
const UNREACHABLE = /^request\b/;
const DISK_FULL = /database or disk is full|no space left on device/i;
const NOT_SAVED = /^the answer was not saved: /;

/** What follows a provider client's own prefix in `text`, or null when it has none. */
function afterClientPrefix(text: string, label: string): string | null {
  const builtIn = BUILT_IN_PREFIX.exec(text);
  if (builtIn) return text.slice(builtIn[0].length);
  if (label !== "" && text.startsWith(`${label}: `)) return text.slice(label.length + 2);
  return null;
}

/**
 * Says in words why a turn sent to `provider` failed with the backend's error `text`. `nameOf`
 * gives a provider's label (an added provider's own, which also starts its errors).
 */
export function describeTurnError(
  text: string,
  provider: string | undefined,
  nameOf: (id: string) => string = providerName,
): TurnErrorSummary {
  const missing = /^no API key for ([^\s:]+(?::[0-9a-f]+)?)/.exec(text);
  if (missing) return { summary: `No API key is stored for ${nameOf(missing[1]!)}.`, keyProblem: true, provider: missing[1] };
  const label = provider ? nameOf(provider) : "";
  const name = label || "The provider";
  const reply = afterClientPrefix(text, label);
  const status = reply === null ? null : STATUS.exec(reply);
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
  if (reply !== null && UNREACHABLE.test(reply)) return { summary: `${name} could not be reached. Check the connection.`, keyProblem: false };
  return { summary: provider ? `The answer from ${name} failed.` : "The answer failed.", keyProblem: false };
}
