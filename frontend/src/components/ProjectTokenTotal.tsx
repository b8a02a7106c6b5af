import { useMemo } from "react";
import { formatCount, projectTokens } from "../lib/answerFacts";
import { useChatStore } from "../stores/chatStore";

/** The open project's running token total over its answers; nothing until a service reported any. */
export function ProjectTokenTotal() {
  const details = useChatStore((s) => s.details);
  const { input, output, counted } = useMemo(() => projectTokens(Object.values(details)), [details]);
  if (!counted) return null;
  return (
    <span
      data-slot="project-tokens"
      title="Tokens of this project's answers: sent in, and written out"
      className="font-mono text-xs whitespace-nowrap text-text-secondary tabular-nums"
    >
      Project: {formatCount(input)} in · {formatCount(output)} out
    </span>
  );
}
