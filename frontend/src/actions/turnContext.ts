// What a project sends with every turn besides its conversation: its instructions, first, as a
// system message, and its pinned paths, analysed with the paths the message names.
import type { ProviderMessage } from "../api/records";
import { GetProjectSettings } from "../api/versions";
import { orEmpty } from "../lib/lists";

export interface TurnSettings {
  instructions: string;
  pinned: string[];
}

export const NO_TURN_SETTINGS: TurnSettings = { instructions: "", pinned: [] };

/** The project's settings as stored now; none when they cannot be read. */
export async function turnSettings(projectId: string | null): Promise<TurnSettings> {
  if (!projectId) return NO_TURN_SETTINGS;
  try {
    const settings = await GetProjectSettings(projectId);
    return { instructions: settings?.instructions ?? "", pinned: orEmpty(settings?.pinned_paths) };
  } catch {
    return NO_TURN_SETTINGS;
  }
}

/** The instructions as the first message of a request, when there are any. */
export function instructionsMessage(instructions: string): ProviderMessage[] {
  return instructions.trim() === "" ? [] : [{ role: "system", content: instructions }];
}

/** The paths a turn analyses: the pinned ones first, then those the message names, each once. */
export function turnPaths(pinned: string[], typed: string[]): string[] {
  return [...new Set([...pinned, ...typed])];
}
