// Calls and records for versions of messages and for the settings a project sends with every
// turn. A conversation is a tree: each message follows one other, and the messages that follow
// the same one are its versions; GetMessages gives the shown path.
import { call } from "../bridge";
import type { HistoryMessage } from "./records";

/** The versions of one shown message, oldest first, the shown one among them. */
export interface VersionSet {
  message_id: string;
  versions: string[];
}

export interface ProjectSettings {
  project_id: string;
  instructions: string;
  pinned_paths: string[] | null;
}

/** Instructions longer than this many bytes are refused by the backend. */
export const MAX_INSTRUCTIONS_BYTES = 64 * 1024;

/** Stores `message` after `parentId` ("" for the first); names an unnamed project after it. */
export const AddMessageAfter = (message: HistoryMessage, parentId: string) =>
  call<null>("AddMessageAfter", message, parentId);
/** Stores `edited` as a new, shown version of the message `messageId`. */
export const EditMessage = (messageId: string, edited: HistoryMessage) => call<null>("EditMessage", messageId, edited);
/** The answer the next turn stores under `answerId` follows `parentId`. */
export const PlaceAnswer = (projectId: string, parentId: string, answerId: string) =>
  call<null>("PlaceAnswer", projectId, parentId, answerId);
/** The answer the next turn stores under `newAnswerId` is a new, shown version of `answerId`. */
export const RegenerateAnswer = (projectId: string, answerId: string, newAnswerId: string) =>
  call<null>("RegenerateAnswer", projectId, answerId, newAnswerId);
export const ChooseVersion = (projectId: string, messageId: string) => call<null>("ChooseVersion", projectId, messageId);
export const GetVersions = (projectId: string) => call<VersionSet[] | null>("GetVersions", projectId);
export const GetProjectSettings = (projectId: string) => call<ProjectSettings>("GetProjectSettings", projectId);
export const SetProjectInstructions = (projectId: string, text: string) =>
  call<null>("SetProjectInstructions", projectId, text);
export const SetPinnedPaths = (projectId: string, paths: string[]) => call<null>("SetPinnedPaths", projectId, paths);
