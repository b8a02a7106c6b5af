import { useCallback, useEffect, useState } from "react";
import { exportConversation } from "../actions/exportConversation";
import { onBackendEvent } from "../api/events";
import { useChat } from "../hooks/useChat";
import { useProviderReady } from "../hooks/useProviderReady";
import { useThemeMode } from "../hooks/useThemeMode";
import { markdownChunk } from "../lazy/chunks";
import { INITIAL_MODEL, INITIAL_PROVIDER } from "../lib/providers";
import { chatStore, useChatStore } from "../stores/chatStore";
import { useCustomProviderChoice } from "../hooks/useCustomProviderChoice";
import { ChatPanel } from "./ChatPanel";
import { CustomProvidersNotice } from "./CustomProvidersNotice";
import { LazySettingsDialog } from "./LazySettingsDialog";
import { Sidebar } from "./Sidebar";
import { StatusBar } from "./StatusBar";

const RENDERER_PRELOAD_DELAY_MS = 1000;

/** The window's root view: sidebar and conversation over the status bar, and the settings dialog. */
export function MainWindow() {
  useThemeMode();
  const [provider, setProvider] = useState<string>(INITIAL_PROVIDER);
  const [model, setModel] = useState<string>(INITIAL_MODEL);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const providerReady = useProviderReady(provider);
  const messages = useChatStore((s) => s.messages);
  const { sendMessage, subscribeToStream } = useChat();
  useCustomProviderChoice(provider, setProvider);

  useEffect(() => subscribeToStream(), [subscribeToStream]);

  // The first screen needs no Markdown. Once it is up, the renderer's chunk loads, so the first
  // conversation opened finds it ready instead of waiting for it.
  useEffect(() => {
    const preload = () => void markdownChunk.load().catch(() => {});
    const timer = setTimeout(preload, RENDERER_PRELOAD_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  // Registered afresh whenever the conversation changes, so an export takes the one shown.
  useEffect(() => {
    const removers = [
      onBackendEvent("menu-new-project", () => {}),
      onBackendEvent("menu-export", () => void exportConversation(messages)),
      onBackendEvent("menu-settings", () => setSettingsOpen(true)),
    ];
    return () => removers.forEach((remove) => remove());
  }, [messages]);

  const openSettings = useCallback(() => setSettingsOpen(true), []);

  const send = useCallback(
    (text: string) => {
      if (chatStore.getState().activeProjectId === null) return;
      void sendMessage(provider, model, text);
    },
    [sendMessage, provider, model],
  );

  return (
    <div data-slot="main-window" className="flex h-screen flex-col bg-background text-text-primary">
      <div className="flex min-h-0 flex-1 overflow-hidden">
        <Sidebar />
        <ChatPanel onSend={send} providerReady={providerReady} onOpenSettings={openSettings} />
      </div>
      <CustomProvidersNotice />
      <StatusBar
        provider={provider}
        model={model}
        onProviderChange={setProvider}
        onModelChange={setModel}
        onOpenSettings={() => setSettingsOpen(true)}
        onExport={() => void exportConversation(messages)}
      />
      <LazySettingsDialog open={settingsOpen} onClose={() => setSettingsOpen(false)} />
    </div>
  );
}
