import { useEffect, useId, useRef } from "react";
import type { ModelOption } from "../hooks/useModelOptions";
import { cn } from "../lib/cn";

export interface CustomModelFieldProps {
  provider: string;
  model: string;
  /** The provider's cached models, offered as suggestions. */
  options: ModelOption[];
  onModelChange: (model: string) => void;
  className?: string;
}

/**
 * The model of an added provider: any typed identifier, with the cached list offered as
 * suggestions, since such a server may list no models at all. Choosing the provider takes the
 * first listed model unless the model shown is one of its list.
 */
export function CustomModelField({ provider, model, options, onModelChange, className }: CustomModelFieldProps) {
  const listId = useId();
  const pickedFor = useRef<string | null>(null);

  useEffect(() => {
    if (options.length === 0 || pickedFor.current === provider) return;
    pickedFor.current = provider;
    if (!options.some((o) => o.id === model)) onModelChange(options[0]!.id);
  }, [provider, options, model, onModelChange]);

  return (
    <>
      <input
        aria-label="Model"
        data-slot="custom-model"
        list={listId}
        value={model}
        placeholder="model identifier"
        spellCheck={false}
        onChange={(e) => onModelChange(e.target.value)}
        className={cn(
          "h-7 w-44 rounded-sm border bg-background px-2 font-mono text-xs text-text-primary outline-none focus:border-accent",
          className,
        )}
      />
      <datalist id={listId}>
        {options.map(({ id, label }) => (
          <option key={id} value={id}>
            {label}
          </option>
        ))}
      </datalist>
    </>
  );
}
