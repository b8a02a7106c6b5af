import { useId, type ReactNode } from "react";

/** A labelled group of the dialog: the caption over its control. */
export function SettingsField({ label, children }: { label: string; children: (id: string) => ReactNode }) {
  const id = useId();
  return (
    <div data-slot="settings-field" className="flex flex-col gap-2">
      <label htmlFor={id} className="text-sm font-medium text-text-secondary">
        {label}
      </label>
      {children(id)}
    </div>
  );
}
