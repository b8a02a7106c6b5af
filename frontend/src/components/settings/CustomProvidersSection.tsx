import { Pencil, Plus, Trash2 } from "lucide-react";
import { useEffect, useState } from "react";
import { RemoveCustomProvider, type CustomProviderInfo } from "../../api/customProviders";
import { customProvidersStore, useCustomProviders } from "../../stores/customProvidersStore";
import { Button } from "../ui/Button";
import { CustomProviderForm } from "./CustomProviderForm";
import { draftOf, emptyDraft, SHORT_KIND_LABELS, type CustomProviderDraft } from "./customProviderDraft";

/**
 * The model servers the user added (local ones, routers): their list with edit and remove, and
 * the form that adds or changes one. Changes are stored at once, apart from the dialog's Save.
 */
export function CustomProvidersSection({
  editFirst,
  onEditFirstShown,
}: {
  /** An added provider whose form opens once it is listed. */
  editFirst?: string;
  onEditFirstShown?: () => void;
} = {}) {
  const providers = useCustomProviders((s) => s.providers);
  const [draft, setDraft] = useState<CustomProviderDraft | null>(null);
  const [keyAsked, setKeyAsked] = useState(false);
  const openDraft = (next: CustomProviderDraft | null, forKey = false) => {
    setDraft(next);
    setKeyAsked(forKey);
  };

  useEffect(() => {
    void customProvidersStore.getState().reload();
  }, []);

  // The provider asked for (its key was refused): its form, once it is listed.
  useEffect(() => {
    const asked = editFirst === undefined ? undefined : providers.find((p) => p.id === editFirst);
    if (!asked) return;
    openDraft(draftOf(asked), true);
    onEditFirstShown?.();
  }, [editFirst, onEditFirstShown, providers]);

  return (
    <section data-slot="custom-providers" aria-label="Added providers" className="flex flex-col gap-2">
      <div className="flex items-center justify-between gap-2">
        <h3 className="text-sm font-medium text-text-secondary">Your providers</h3>
        {draft === null && (
          <Button variant="outline" size="sm" onClick={() => openDraft(emptyDraft())}>
            <Plus aria-hidden />
            Add provider…
          </Button>
        )}
      </div>
      {providers.length === 0 && draft === null && (
        <p className="text-xs text-text-secondary">A local model server or a router speaking the chat-completions or Claude protocol.</p>
      )}
      <ul className="flex flex-col gap-1">
        {providers.map((p) =>
          draft?.id === p.id ? null : <ProviderRow key={p.id} provider={p} onEdit={() => openDraft(draftOf(p))} editing={draft !== null} />,
        )}
      </ul>
      {draft !== null && <CustomProviderForm initial={draft} focusKey={keyAsked} onDone={() => openDraft(null)} />}
    </section>
  );
}

function ProviderRow({ provider, onEdit, editing }: { provider: CustomProviderInfo; onEdit: () => void; editing: boolean }) {
  const [confirming, setConfirming] = useState(false);
  const [error, setError] = useState("");

  const remove = async () => {
    setError("");
    try {
      await RemoveCustomProvider(provider.id);
    } catch (e) {
      setError(String(e));
    }
    setConfirming(false);
    await customProvidersStore.getState().reload();
  };

  return (
    <li data-slot="custom-provider" className="flex flex-col gap-1 rounded-md border bg-background px-3 py-2">
      <div className="flex items-center gap-2">
        <div className="min-w-0 flex-1">
          <p className="flex items-baseline gap-2">
            <span className="truncate font-mono text-sm text-text-primary">{provider.label}</span>
            <span className="shrink-0 text-[11px] text-text-secondary">{SHORT_KIND_LABELS[provider.kind] ?? provider.kind}</span>
          </p>
          <p className="truncate font-mono text-[11px] text-text-secondary" title={provider.base_url}>
            {provider.base_url}
          </p>
        </div>
        {confirming ? (
          <>
            <Button variant="outline" size="sm" onClick={() => void remove()}>
              Remove
            </Button>
            <Button variant="ghost" size="sm" onClick={() => setConfirming(false)}>
              Keep
            </Button>
          </>
        ) : (
          <>
            <Button variant="ghost" size="icon-sm" aria-label={`Edit ${provider.label}`} disabled={editing} onClick={onEdit}>
              <Pencil className="size-3.5" aria-hidden />
            </Button>
            <Button variant="ghost" size="icon-sm" aria-label={`Remove ${provider.label}`} onClick={() => setConfirming(true)}>
              <Trash2 className="size-3.5" aria-hidden />
            </Button>
          </>
        )}
      </div>
      {error !== "" && (
        <p role="alert" className="font-mono text-xs text-error">
          {error}
        </p>
      )}
    </li>
  );
}
