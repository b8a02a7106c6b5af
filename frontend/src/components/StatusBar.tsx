import { Download, PanelLeft, Settings } from "lucide-react";
import type { ComponentProps } from "react";
import { useKeyStatus } from "../hooks/useKeyStatus";
import type { ModelOption } from "../hooks/useModelOptions";
import { isCustomProviderId } from "../api/customProviders";
import { cn } from "../lib/cn";
import { PROVIDER_OPTIONS } from "../lib/providers";
import { useCustomProviders } from "../stores/customProvidersStore";
import { CustomModelField } from "./CustomModelField";
import { KeyStatus } from "./KeyStatus";
import { ProjectTokenTotal } from "./ProjectTokenTotal";

export interface StatusBarProps {
  provider: string;
  model: string;
  /** The provider's models; `model` is always one of them unless there are none. */
  modelOptions: ModelOption[];
  /** Changes when keys were stored: the key mark asks again. */
  keysChanged?: number;
  sidebarOpen?: boolean;
  onToggleSidebar?: () => void;
  onProviderChange: (provider: string) => void;
  onModelChange: (model: string) => void;
  onOpenSettings: () => void;
  onExport: () => void;
}

export function StatusBar(props: StatusBarProps) {
  const { provider, model, modelOptions, keysChanged = 0, onProviderChange, onModelChange, onOpenSettings, onExport } = props;
  const { sidebarOpen = true, onToggleSidebar } = props;
  const keyState = useKeyStatus(provider, keysChanged);
  // Added providers follow the built-in four, under their labels.
  const customProviders = useCustomProviders((s) => s.providers);

  return (
    <footer data-slot="status-bar" className="flex h-10 shrink-0 items-center gap-3 border-t bg-surface px-4 narrow:gap-2 narrow:px-2">
      {onToggleSidebar && (
        <StatusBarButton
          title="Show or hide projects (Ctrl+B)"
          aria-pressed={sidebarOpen}
          onClick={onToggleSidebar}
        >
          <PanelLeft className="size-4" aria-hidden />
        </StatusBarButton>
      )}
      <NativeSelect aria-label="Provider" value={provider} onChange={(e) => onProviderChange(e.target.value)}>
        {PROVIDER_OPTIONS.map(({ id, label }) => (
          <option key={id} value={id}>
            {label}
          </option>
        ))}
        {customProviders.map(({ id, label }) => (
          <option key={id} value={id}>
            {label}
          </option>
        ))}
      </NativeSelect>
      {isCustomProviderId(provider) ? (
        <CustomModelField provider={provider} model={model} options={modelOptions} onModelChange={onModelChange} />
      ) : (
        <NativeSelect aria-label="Model" value={model} onChange={(e) => onModelChange(e.target.value)}>
          {modelOptions.map(({ id, label }) => (
            <option key={id} value={id}>
              {label}
            </option>
          ))}
        </NativeSelect>
      )}
      <KeyStatus state={keyState} />
      <div className="flex-1" />
      <ProjectTokenTotal />
      <StatusBarButton title="Settings" onClick={onOpenSettings}>
        <Settings className="size-4" aria-hidden />
      </StatusBarButton>
      <StatusBarButton title="Export chat" onClick={onExport}>
        <Download className="size-4" aria-hidden />
      </StatusBarButton>
    </footer>
  );
}

function NativeSelect({ className, ...props }: ComponentProps<"select">) {
  return (
    <select
      data-slot="native-select"
      className={cn(
        "h-7 min-w-0 rounded-sm border narrow:max-w-28 compact:max-w-40 bg-background px-2 font-mono text-xs text-text-primary outline-none focus:border-accent",
        className,
      )}
      {...props}
    />
  );
}

function StatusBarButton({ title, className, ...props }: ComponentProps<"button">) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      className={cn(
        "rounded-sm p-1 text-text-secondary transition-colors hover:bg-surface-hover hover:text-text-primary",
        className,
      )}
      {...props}
    />
  );
}
