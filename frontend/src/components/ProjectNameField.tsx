import { useEffect, useRef, useState, type KeyboardEvent } from "react";

export interface ProjectNameFieldProps {
  initialName: string;
  onSave: (name: string) => void;
  onCancel: () => void;
}

/** Edits a project's name in place: Enter and leaving the field save, Escape cancels. */
export function ProjectNameField({ initialName, onSave, onCancel }: ProjectNameFieldProps) {
  const [name, setName] = useState(initialName);
  const fieldRef = useRef<HTMLInputElement>(null);
  const done = useRef(false);

  // Focused a frame late, after a closing menu has given focus back to where it came from.
  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      fieldRef.current?.focus();
      fieldRef.current?.select();
    });
    return () => cancelAnimationFrame(frame);
  }, []);

  const finish = (save: boolean) => {
    if (done.current) return;
    done.current = true;
    const trimmed = name.trim();
    if (save && trimmed !== initialName) onSave(trimmed);
    else onCancel();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.nativeEvent.isComposing) return;
    if (event.key === "Enter") {
      event.preventDefault();
      finish(true);
    } else if (event.key === "Escape") {
      // Handled here, so Escape does not also stop a streaming answer.
      event.preventDefault();
      finish(false);
    }
  };

  return (
    <input
      ref={fieldRef}
      data-slot="project-name-field"
      aria-label="Project name"
      value={name}
      onChange={(event) => setName(event.currentTarget.value)}
      onKeyDown={onKeyDown}
      onBlur={() => finish(true)}
      className="w-full rounded-md border border-accent bg-background px-3 py-1.5 font-mono text-xs text-text-primary outline-none"
    />
  );
}
