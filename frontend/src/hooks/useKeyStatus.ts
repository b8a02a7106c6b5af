import { useEffect, useState } from "react";
import { HasAPIKey } from "../api/backend";
import { isCustomProviderId } from "../api/customProviders";

/** Whether a key is stored for the provider; null while the first answer is pending. */
export type KeyState = boolean | null;

/**
 * The key mark of the status bar: pending (null) until the first answer, then the latest
 * answer for the chosen provider; a provider change keeps the old mark until the new answer. A
 * change of `keysChanged` (keys were stored) asks again.
 */
export function useKeyStatus(provider: string, keysChanged = 0): KeyState {
  const [state, setState] = useState<KeyState>(null);
  useEffect(() => {
    let chosen = true;
    // An added provider's key is optional (a local server takes none).
    if (isCustomProviderId(provider)) {
      setState(true);
      return;
    }
    HasAPIKey(provider).then(
      (hasKey) => chosen && setState(hasKey === true),
      () => chosen && setState(false),
    );
    return () => {
      chosen = false;
    };
  }, [provider, keysChanged]);
  return state;
}
