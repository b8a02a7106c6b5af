import { useCallback, useEffect, useMemo, useState } from "react";
import { exportConversation, exportFileName, PLAIN_EXPORT_NAME } from "../actions/exportConversation";
import { rememberModel } from "../actions/projects";
import { regenerateLastAnswer, resendEdited } from "../actions/versions";
import { usePageShortcuts } from "../hooks/usePageShortcuts";
import { usePageZoom } from "../hooks/usePageZoom";
import { TurnActionsContext, type TurnActions } from "./conversation/TurnActions";
import { onBackendEvent } from "../api/events";
import { useChat } from "../hooks/useChat";
import { useModelChoice } from "../hooks/useModelChoice";
import { useProviderReady } from "../hooks/useProviderReady";
import { useSearchPalette } from "../hooks/useSearchPalette";
import { useSidebarToggle } from "../hooks/useSidebarToggle";
import { useThemeMode } from "../hooks/useThemeMode";
import { confirmDialogChunk, markdownChunk, searchPaletteChunk, shortcutsChunk } from "../lazy/chunks";
import { chatStore, useChatStore } from "../stores/chatStore";
import { useCustomProviderChoice } from "../hooks/useCustomProviderChoice";
import { ChatPanel } from "./ChatPanel";
import { CustomProvidersNotice } from "./CustomProvidersNotice";
import { StorageNotice } from "./StorageNotice";
import { LazySearchPalette, LazyShortcutsPanel } from "./LazyDialogs";
import { LazySettingsDialog } from "./LazySettingsDialog";
import { IndexingNotice } from "./search/IndexingNotice";
import { Sidebar } from "./Sidebar";
import { StatusBar } from "./StatusBar";

const RENDERER_PRELOAD_DELAY_MS = 1000;

/** The name an export of the shown conversation is offered under. */
function shownExportName(): string {
  const { activeProjectId, projects } = chatStore.getState();
  const project = projects.find((p) => p.id === activeProjectId);
  return project ? exportFileName(project.name) : PLAIN_EXPORT_NAME;
}

/** The window's root view: sidebar and conversation over the status bar, and the settings dialog. */
export function MainWindow() {
  useThemeMode();
  const { provider, model, modelOptions, setProvider, setModel } = useModelChoice();
  // Settings open, and on which provider (undefined: the stored default provider).
  const [settings, setSettings] = useState<{ open: boolean; provider?: string }>({ open: false });
  // Counts saves of the settings: the key checks run again after each.
  const [keysChanged, setKeysChanged] = useState(0);
  const providerReady = useProviderReady(provider, keysChanged);
  const { sidebarOpen, toggleSidebar } = useSidebarToggle();
  const messages = useChatStore((s) => s.messages);
  const { sendMessage, retryTurn, subscribeToStream } = useChat();
  useCustomProviderChoice(provider, setProvider);
  const search = useSearchPalette();

  useEffect(() => subscribeToStream(), [subscribeToStream]);
  usePageShortcuts();
  usePageZoom();

  // The first screen needs no Markdown and no dialog. Once it is up, their chunks load, so the
  // first conversation, search or dialog opened finds them ready instead of waiting for them.
  useEffect(() => {
    const preload = () => {
      const chunks = [markdownChunk, searchPaletteChunk, shortcutsChunk, confirmDialogChunk];
      for (const chunk of chunks) void chunk.load().catch(() => {});
    };
    const timer = setTimeout(preload, RENDERER_PRELOAD_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  const openSettings = useCallback((on?: string) => setSettings({ open: true, provider: on }), []);

  // Registered afresh whenever the conversation changes, so an export takes the one shown.
  useEffect(() => {
    const removers = [
      onBackendEvent("menu-export", () => void exportConversation(messages, shownExportName())),
      onBackendEvent("menu-settings", () => openSettings()),
    ];
    return () => removers.forEach((remove) => remove());
  }, [messages, openSettings]);

  const send = useCallback(
    (text: string) => {
      const projectId = chatStore.getState().activeProjectId;
      if (projectId === null) return;
      const remembered = rememberModel(projectId, provider, model);
      void sendMessage(provider, model, text, remembered);
    },
    [sendMessage, provider, model],
  );

  const retry = useCallback(() => void retryTurn(provider, model), [retryTurn, provider, model]);
  const turnActions = useMemo<TurnActions>(
    () => ({
      resendEdited: (originalId, text) => void resendEdited(originalId, text, provider, model),
      regenerate: () => void regenerateLastAnswer(provider, model),
    }),
    [provider, model],
  );
  const modelLabel = modelOptions.find((option) => option.id === model)?.label ?? model;

  return (
    <div data-slot="main-window" className="flex h-full flex-col bg-background text-text-primary">
      <div className="flex min-h-0 flex-1 overflow-hidden">
        {/* Hidden rather than removed, so that it keeps its state while folded away. */}
        <div data-slot="sidebar-frame" className={sidebarOpen ? "contents" : "hidden"}>
          <Sidebar />
        </div>
        <TurnActionsContext.Provider value={turnActions}>
          <ChatPanel
            onSend={send}
            providerReady={providerReady}
            onOpenSettings={openSettings}
            onRetry={retry}
            modelLabel={modelLabel}
          />
        </TurnActionsContext.Provider>
      </div>
      <CustomProvidersNotice />
      <StorageNotice />
      <IndexingNotice />
      <StatusBar
        provider={provider}
        model={model}
        modelOptions={modelOptions}
        keysChanged={keysChanged}
        sidebarOpen={sidebarOpen}
        onToggleSidebar={toggleSidebar}
        onProviderChange={setProvider}
        onModelChange={setModel}
        onOpenSettings={() => openSettings()}
        onExport={() => void exportConversation(messages, shownExportName())}
      />
      <LazyShortcutsPanel />
      <LazySettingsDialog
        open={settings.open}
        provider={settings.provider}
        onSaved={() => setKeysChanged((n) => n + 1)}
        onClose={() => setSettings({ open: false })}
      />
      <LazySearchPalette open={search.open} scope={search.scope} onClose={search.close} />
    </div>
  );
}
