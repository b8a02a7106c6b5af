import { CircleCheck, CircleX } from "lucide-react";
import type { KeyState } from "../hooks/useKeyStatus";

export function KeyStatus({ state }: { state: KeyState }) {
  if (state === null) {
    return (
      <span role="img" aria-label="Checking..." title="Checking..." className="inline-flex size-4 items-center justify-center text-xs text-text-secondary">
        ...
      </span>
    );
  }
  const label = state ? "Connected" : "Disconnected";
  const Icon = state ? CircleCheck : CircleX;
  return (
    <span role="img" aria-label={label} title={label} className="inline-flex size-4">
      <Icon className={state ? "size-4 text-success" : "size-4 text-error"} aria-hidden />
    </span>
  );
}
