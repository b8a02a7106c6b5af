import { CircleAlert, X } from "lucide-react";
import { useEffect, useState } from "react";
import { TakeCustomProvidersNotice } from "../api/customProviders";
import { Button } from "./ui/Button";

/** Says once, after start, why the added providers could not be loaded; dismissable. */
export function CustomProvidersNotice() {
  const [text, setText] = useState("");
  useEffect(() => {
    let shown = true;
    TakeCustomProvidersNotice().then(
      (notice) => shown && setText(typeof notice === "string" ? notice : ""),
      () => {},
    );
    return () => {
      shown = false;
    };
  }, []);
  if (text === "") return null;
  return (
    <div
      role="alert"
      data-slot="custom-providers-notice"
      className="flex shrink-0 items-start gap-2 border-t border-error/40 bg-error/10 px-4 py-2 font-mono text-xs text-text-primary"
    >
      <CircleAlert className="mt-0.5 size-4 shrink-0 text-error" aria-hidden />
      <p className="min-w-0 flex-1 break-words">{text}</p>
      <Button variant="ghost" size="icon-sm" aria-label="Dismiss" onClick={() => setText("")}>
        <X className="size-3.5" aria-hidden />
      </Button>
    </div>
  );
}
