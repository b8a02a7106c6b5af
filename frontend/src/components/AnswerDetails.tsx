import type { MessageDetails } from "../api/records";
import { finishText, tokensText } from "../lib/answerFacts";

/** "850 ms", "3.4 s", "2 min 5 s". */
export function formatDuration(ms: number): string {
  if (ms < 1000) return `${Math.round(ms)} ms`;
  if (ms < 60_000) return `${(ms / 1000).toFixed(1)} s`;
  const seconds = Math.round(ms / 1000);
  return `${Math.floor(seconds / 60)} min ${seconds % 60} s`;
}

/**
 * The words of an answer's details line: model · duration · tokens in (cached)/out, how it ended unless
 * it completed, and its finish reason unless an ordinary one.
 */
export function detailsText(details: MessageDetails): string {
  const parts: string[] = [];
  if (details.model) parts.push(details.model);
  if (details.duration_ms !== null) parts.push(formatDuration(details.duration_ms));
  const tokens = tokensText(details.input_tokens ?? null, details.output_tokens ?? null, details.cached_tokens ?? null);
  if (tokens) parts.push(tokens);
  const finish = finishText(details.finish_reason ?? null);
  if (finish) parts.push(finish);
  if (details.status === "failed") parts.push(details.error ? `failed: ${details.error}` : "failed");
  else if (details.status !== "complete") parts.push(details.status);
  return parts.join(" · ");
}

/** The small muted line under an answer. */
export function AnswerDetails({ details }: { details: MessageDetails }) {
  return (
    <p
      data-slot="answer-details"
      data-status={details.status}
      className="mt-1 font-mono text-[11px] break-words text-text-secondary"
    >
      {detailsText(details)}
    </p>
  );
}
