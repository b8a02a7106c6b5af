import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";
import { chatStore } from "../stores/chatStore";
import { modeStore } from "../stores/modeStore";

const initialChat = chatStore.getState();
const initialMode = modeStore.getState();

afterEach(() => {
  cleanup();
  chatStore.setState(initialChat, true);
  modeStore.setState(initialMode, true);
  localStorage.clear();
  document.documentElement.removeAttribute("data-mode");
  document.documentElement.className = "";
});
