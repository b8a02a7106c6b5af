import { useCallback, useEffect, useState } from "react";
import { rememberModel } from "../actions/projects";
import { isCustomProviderId } from "../api/customProviders";
import { INITIAL_MODEL, INITIAL_PROVIDER, isProviderId } from "../lib/providers";
import { chatStore, useChatStore } from "../stores/chatStore";
import { useModelOptions, type ModelOption } from "./useModelOptions";

export interface ModelChoice {
  provider: string;
  /** The model that is shown, and so the one that is sent. */
  model: string;
  modelOptions: ModelOption[];
  setProvider: (provider: string) => void;
  setModel: (model: string) => void;
}

/**
 * The provider and model of the status bar. The model sent is always the one the drop-down
 * shows: once the provider's options are known, a model that is not among them gives way to the
 * first option. Each project keeps its own choice: it is stored with the open project whenever
 * it settles and taken back when the project opens.
 */
export function useModelChoice(): ModelChoice {
  // `owner`: the project the choice was made or restored in; only that project stores it, so a
  // choice settling just as another project opens never lands in the one opened.
  const [choice, setChoice] = useState<{ provider: string; model: string; owner: string | null }>({
    provider: INITIAL_PROVIDER,
    model: INITIAL_MODEL,
    owner: null,
  });
  const { provider, model, owner } = choice;
  const { provider: optionsOf, options } = useModelOptions(provider);
  const loaded = optionsOf === provider;
  // An added provider's model is typed freely: its list is only a suggestion.
  const coerce = loaded && options.length > 0 && !isCustomProviderId(provider) && !options.some((o) => o.id === model);
  const shownModel = coerce ? options[0]!.id : model;
  const activeProjectId = useChatStore((s) => s.activeProjectId);

  useEffect(() => {
    if (shownModel !== model) setChoice((c) => (c.provider === provider ? { ...c, model: shownModel } : c));
  }, [provider, model, shownModel]);

  // A project opened with a stored choice brings it back.
  useEffect(() => {
    if (activeProjectId === null) return;
    const project = chatStore.getState().projects.find((p) => p.id === activeProjectId);
    if (project && (isProviderId(project.provider) || isCustomProviderId(project.provider))) {
      setChoice({ provider: project.provider, model: project.model, owner: activeProjectId });
    } else {
      setChoice((c) => ({ ...c, owner: activeProjectId }));
    }
  }, [activeProjectId]);

  // Keyed on the choice only: opening a project does not store the previous project's choice.
  useEffect(() => {
    if (!loaded || shownModel !== model) return;
    if (owner !== null && owner === chatStore.getState().activeProjectId) rememberModel(owner, provider, model).catch(() => {});
  }, [provider, model, loaded]);

  const setProvider = useCallback(
    (next: string) => setChoice((c) => ({ ...c, provider: next, owner: chatStore.getState().activeProjectId })),
    [],
  );
  const setModel = useCallback(
    (next: string) => setChoice((c) => ({ ...c, model: next, owner: chatStore.getState().activeProjectId })),
    [],
  );
  return { provider, model: shownModel, modelOptions: loaded ? options : [], setProvider, setModel };
}
