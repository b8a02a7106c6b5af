import { Check, CircleX, Eye, EyeOff, Loader2 } from "lucide-react";
import type { ComponentProps } from "react";
import { cn } from "../../lib/cn";
import { Input } from "../ui/Input";
import { useSettingsDialog } from "./context";
import type { ProviderState } from "./settingsDialogStore";

const STORED_KEY_PLACEHOLDER = "••••••••";

/** The typed key, masked unless shown, with its show/hide toggle and the key check. */
export function KeyField({ id, provider, state }: { id: string; provider: string; state: ProviderState }) {
  const editProvider = useSettingsDialog((s) => s.editProvider);
  const checkKey = useSettingsDialog((s) => s.checkKey);
  const checkState = state.validating ? "checking" : state.valid === true ? "valid" : state.valid === false ? "invalid" : "idle";

  return (
    <div className="flex flex-col gap-1.5">
      <div className="relative">
        <Input
          id={id}
          type={state.showKey ? "text" : "password"}
          value={state.apiKey}
          onValueChange={(apiKey) => editProvider(provider, { apiKey })}
          placeholder={state.hasKey ? STORED_KEY_PLACEHOLDER : "Enter API key"}
          autoComplete="off"
          spellCheck={false}
          className="bg-surface pr-16 font-mono"
        />
        <div className="absolute inset-y-0 right-2 flex items-center gap-1">
          <KeyButton
            aria-label={state.showKey ? "Hide key" : "Show key"}
            aria-pressed={state.showKey}
            onClick={() => editProvider(provider, { showKey: !state.showKey })}
          >
            {state.showKey ? <EyeOff aria-hidden /> : <Eye aria-hidden />}
          </KeyButton>
          <KeyButton
            title="Validate key"
            aria-label="Validate key"
            data-state={checkState}
            disabled={state.validating || state.apiKey === ""}
            onClick={() => void checkKey()}
          >
            {checkState === "checking" ? (
              <Loader2 className="animate-spin" aria-hidden />
            ) : checkState === "valid" ? (
              <Check className="text-success" aria-hidden />
            ) : checkState === "invalid" ? (
              <CircleX className="text-error" aria-hidden />
            ) : (
              <Check aria-hidden />
            )}
          </KeyButton>
        </div>
      </div>
      {checkState !== "idle" && (
        <p
          role="status"
          data-slot="key-check-result"
          data-state={checkState}
          className={cn(
            "text-xs",
            checkState === "valid" ? "text-success" : checkState === "invalid" ? "text-error" : "text-text-secondary",
          )}
        >
          {checkState === "checking" ? "Checking the key…" : checkState === "valid" ? "Key works" : rejection(state.checkError)}
        </p>
      )}
    </div>
  );
}

/** "Rejected: 401" when the service answered with a status, else what went wrong in short. */
function rejection(error: string): string {
  const status = /: status (\d{3})\b/.exec(error);
  if (status) return `Rejected: ${status[1]}`;
  if (/: request\b/.test(error)) return "Not reached: check the endpoint and the connection";
  return "Rejected";
}

function KeyButton({ className, ...props }: ComponentProps<"button">) {
  return (
    <button
      type="button"
      className={cn(
        // 24 px square at least, a target easy to hit.
        "flex size-6 items-center justify-center rounded-sm text-text-secondary transition-colors outline-none hover:text-text-primary focus-visible:ring-[3px] focus-visible:ring-ring/50 disabled:opacity-50 [&_svg]:size-3.5",
        className,
      )}
      {...props}
    />
  );
}
