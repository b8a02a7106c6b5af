import { Check, Copy } from "lucide-react";
import { useEffect, useState } from "react";
import { cn } from "../lib/cn";

const CONFIRM_MS = 1500;

export interface CopyButtonProps {
  /** What goes on the clipboard, exactly; a function is asked at the moment of copying. */
  text: string | (() => string);
  /** The button's name, e.g. "Copy code". */
  label: string;
  className?: string;
}

/** Puts `text` on the clipboard and says "Copied" for a moment. */
export function CopyButton({ text, label, className }: CopyButtonProps) {
  const [copied, setCopied] = useState(false);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), CONFIRM_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  const copy = () => {
    navigator.clipboard.writeText(typeof text === "function" ? text() : text).then(
      () => setCopied(true),
      () => {},
    );
  };

  return (
    <button
      type="button"
      data-slot="copy-button"
      data-copied={copied ? "" : undefined}
      aria-label={copied ? "Copied" : label}
      title={copied ? "Copied" : label}
      onClick={copy}
      className={cn(
        "inline-flex items-center gap-1 rounded-md px-1.5 py-1 font-mono text-[11px] text-text-secondary transition-colors hover:bg-surface-hover hover:text-text-primary",
        className,
      )}
    >
      {copied ? <Check className="size-3.5" aria-hidden /> : <Copy className="size-3.5" aria-hidden />}
      {copied && <span>Copied</span>}
    </button>
  );
}
