import { useState } from "react";
import { SaveCustomProvider, SyncProviderModels, TestProviderConnection } from "../../api/customProviders";
import { cn } from "../../lib/cn";
import { customProvidersStore } from "../../stores/customProvidersStore";
import { Button } from "../ui/Button";
import { Input } from "../ui/Input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../ui/Select";
import {
  BASE_URL_PLACEHOLDER,
  editOf,
  KIND_LABELS,
  modelCount,
  needsPlainHttpConfirmation,
  type CustomProviderDraft,
} from "./customProviderDraft";
import { SettingsField } from "./SettingsField";

type Outcome = { state: "idle" } | { state: "busy" } | { state: "ok"; text: string } | { state: "error"; text: string };

const PLAIN_HTTP_ERROR = "plain http://";

/** Adds or changes one provider; "Test connection" asks the server for its models. */
export function CustomProviderForm({
  initial,
  onDone,
  focusKey = false,
}: {
  initial: CustomProviderDraft;
  onDone: () => void;
  /** The form opens for a new key: its field takes the focus, and so comes into view. */
  focusKey?: boolean;
}) {
  const [draft, setDraft] = useState(initial);
  const [test, setTest] = useState<Outcome>({ state: "idle" });
  const [save, setSave] = useState<Outcome>({ state: "idle" });
  const edit = (change: Partial<CustomProviderDraft>) => {
    setDraft((d) => ({ ...d, ...change }));
    setSave({ state: "idle" });
  };
  const askConfirmation =
    needsPlainHttpConfirmation(draft.baseUrl) || (save.state === "error" && save.text.startsWith(PLAIN_HTTP_ERROR)) || draft.allowPlainHttp;

  const runTest = async () => {
    setTest({ state: "busy" });
    try {
      const models = (await TestProviderConnection(editOf(draft))) ?? [];
      setTest({ state: "ok", text: `Connected: ${modelCount(models.length)}` });
    } catch (e) {
      setTest({ state: "error", text: String(e) });
    }
  };

  const runSave = async () => {
    setSave({ state: "busy" });
    try {
      const saved = await SaveCustomProvider(editOf(draft));
      await customProvidersStore.getState().reload();
      // The model list is cached in the background; the model field takes typed names meanwhile.
      void SyncProviderModels(saved.id).catch(() => {});
      onDone();
    } catch (e) {
      setSave({ state: "error", text: String(e) });
    }
  };

  return (
    <div data-slot="custom-provider-form" className="flex flex-col gap-3 rounded-md border bg-background p-4">
      <SettingsField label="Label">
        {(id) => (
          <Input id={id} value={draft.label} placeholder="Ollama" onValueChange={(label) => edit({ label })} className="bg-surface" spellCheck={false} />
        )}
      </SettingsField>
      <SettingsField label="Protocol">
        {(id) => (
          <Select value={draft.kind} onValueChange={(kind) => kind !== null && edit({ kind })}>
            <SelectTrigger id={id}>
              <SelectValue>{(value: keyof typeof KIND_LABELS) => KIND_LABELS[value] ?? value}</SelectValue>
            </SelectTrigger>
            <SelectContent>
              {(Object.keys(KIND_LABELS) as (keyof typeof KIND_LABELS)[]).map((kind) => (
                <SelectItem key={kind} value={kind}>
                  {KIND_LABELS[kind]}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        )}
      </SettingsField>
      <SettingsField label="Base URL">
        {(id) => (
          <Input
            id={id}
            value={draft.baseUrl}
            placeholder={BASE_URL_PLACEHOLDER}
            onValueChange={(baseUrl) => edit({ baseUrl })}
            className="bg-surface font-mono"
            spellCheck={false}
          />
        )}
      </SettingsField>
      <SettingsField label="API Key (optional)">
        {(id) => (
          <Input
            id={id}
            type="password"
            value={draft.apiKey}
            placeholder={draft.hasKey && !draft.clearKey ? "••••••••" : "None"}
            autoFocus={focusKey}
            onValueChange={(apiKey) => edit({ apiKey })}
            autoComplete="off"
            className="bg-surface font-mono"
            spellCheck={false}
          />
        )}
      </SettingsField>
      {draft.hasKey && (
        <CheckField checked={draft.clearKey} onChange={(clearKey) => edit({ clearKey })}>
          Remove the stored key
        </CheckField>
      )}
      {askConfirmation && (
        <CheckField checked={draft.allowPlainHttp} onChange={(allowPlainHttp) => edit({ allowPlainHttp })}>
          Use plain http:// to this host: the key and the conversation travel unencrypted
        </CheckField>
      )}
      <OutcomeLine outcome={test} busyText="Testing…" />
      <OutcomeLine outcome={save} busyText="Saving…" />
      <div className="flex flex-wrap justify-end gap-2">
        <Button variant="outline" size="sm" disabled={test.state === "busy"} onClick={() => void runTest()}>
          Test connection
        </Button>
        <Button variant="ghost" size="sm" onClick={onDone}>
          Cancel
        </Button>
        <Button size="sm" disabled={save.state === "busy"} onClick={() => void runSave()}>
          {draft.id === "" ? "Add provider" : "Save provider"}
        </Button>
      </div>
    </div>
  );
}

function CheckField({ checked, onChange, children }: { checked: boolean; onChange: (checked: boolean) => void; children: string }) {
  return (
    <label className="flex items-start gap-2 text-xs text-text-secondary">
      <input type="checkbox" className="mt-0.5 accent-accent" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span>{children}</span>
    </label>
  );
}

function OutcomeLine({ outcome, busyText }: { outcome: Outcome; busyText: string }) {
  if (outcome.state === "idle") return null;
  const text = outcome.state === "busy" ? busyText : outcome.text;
  return (
    <p
      role={outcome.state === "error" ? "alert" : "status"}
      className={cn(
        "font-mono text-xs break-words",
        outcome.state === "ok" && "text-success",
        outcome.state === "error" && "text-error",
        outcome.state === "busy" && "text-text-secondary",
      )}
    >
      {text}
    </p>
  );
}
