import { ChevronLeft, ChevronRight } from "lucide-react";
import { showVersion } from "../../actions/versions";

export interface VersionSwitcherProps {
  messageId: string;
  /** The message's versions, oldest first; it is one of them. */
  versions: string[];
  disabled?: boolean;
}

/** ‹ n/m ›: steps between the versions of a message; the choice is stored. */
export function VersionSwitcher({ messageId, versions, disabled = false }: VersionSwitcherProps) {
  const at = versions.indexOf(messageId);
  if (at < 0 || versions.length < 2) return null;
  const go = (index: number) => void showVersion(versions[index]).catch(() => {});
  const arrow = "flex size-5 items-center justify-center rounded hover:bg-surface-hover disabled:opacity-30";
  return (
    <div data-slot="version-switcher" className="flex items-center gap-0.5 font-mono text-[11px] text-text-secondary">
      <button type="button" aria-label="Previous version" className={arrow} disabled={disabled || at === 0} onClick={() => go(at - 1)}>
        <ChevronLeft className="size-3.5" aria-hidden />
      </button>
      <span data-slot="version-position" className="tabular-nums">
        {at + 1}/{versions.length}
      </span>
      <button
        type="button"
        aria-label="Next version"
        className={arrow}
        disabled={disabled || at === versions.length - 1}
        onClick={() => go(at + 1)}
      >
        <ChevronRight className="size-3.5" aria-hidden />
      </button>
    </div>
  );
}
