// Words for what a stream reported about an answer: token counts and why it ended.
import type { MessageDetails } from "../api/records";

/** The finish reasons that mean the answer was cut at the token limit. */
const TOKEN_LIMIT = new Set(["length", "max_tokens"]);
/** The finish reasons of an answer that ended as it should: not worth a word. */
const ORDINARY = new Set(["stop", "end_turn", "stop_sequence", "tool_use", "tool_calls", "pause_turn"]);

export function isTokenLimit(reason: string | null | undefined): boolean {
  return reason !== null && reason !== undefined && TOKEN_LIMIT.has(reason);
}

/** "1,234". */
export function formatCount(n: number): string {
  return n.toLocaleString("en-US");
}

/**
 * "1,024 in · 356 out tokens", with the part of the input the service read from its cache:
 * "1,024 in (800 cached) · 356 out tokens". A count not reported is left out; "" when there is none.
 */
export function tokensText(input: number | null, output: number | null, cached: number | null = null): string {
  const parts: string[] = [];
  if (input !== null) parts.push(`${formatCount(input)} in${cached ? ` (${formatCount(cached)} cached)` : ""}`);
  if (output !== null) parts.push(`${formatCount(output)} out`);
  return parts.length > 0 ? `${parts.join(" · ")} tokens` : "";
}

/**
 * What the details line says of the finish reason: nothing for an ordinary end, the token
 * limit in words, any other reason as the service gave it.
 */
export function finishText(reason: string | null): string {
  if (reason === null || reason === "" || ORDINARY.has(reason)) return "";
  if (TOKEN_LIMIT.has(reason)) return "stopped at the token limit";
  return `ended: ${reason}`;
}

/** The seconds of "Thought for N s": at least one. */
export function thoughtSeconds(ms: number): number {
  return Math.max(1, Math.round(ms / 1000));
}

/** How long a stored answer thought: until its first text, or all of it when none came. */
export function storedThoughtMs(details: MessageDetails): number | null {
  return details.first_piece_ms ?? details.duration_ms;
}

/** The project's running total over its answers' details. */
export function projectTokens(details: Iterable<MessageDetails>): { input: number; output: number; counted: boolean } {
  let input = 0;
  let output = 0;
  let counted = false;
  for (const d of details) {
    if (d.input_tokens !== null) {
      input += d.input_tokens;
      counted = true;
    }
    if (d.output_tokens !== null) {
      output += d.output_tokens;
      counted = true;
    }
  }
  return { input, output, counted };
}
