import { createContext, useContext } from "react";

/** Turns the rows of the conversation start, with the provider and model chosen now. */
export interface TurnActions {
  resendEdited: (originalId: string, text: string) => void;
  regenerate: () => void;
}

const none: TurnActions = { resendEdited: () => {}, regenerate: () => {} };

export const TurnActionsContext = createContext<TurnActions>(none);

export function useTurnActions(): TurnActions {
  return useContext(TurnActionsContext);
}
