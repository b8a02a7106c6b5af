import { useEffect, useState } from "react";
import { HasAPIKey } from "../api/backend";
import { isCustomProviderId } from "../api/customProviders";

/**
 * Whether a key is stored for `provider`: false until the backend answers, and again on every
 * provider change, and whenever `keysChanged` changes (keys were stored). Only the chosen
 * provider's answer counts, so a slow answer for an earlier choice never enables sending with a
 * provider that has no key.
 */
export function useProviderReady(provider: string, keysChanged = 0): boolean {
  const [ready, setReady] = useState(false);
  useEffect(() => {
    let chosen = true;
    // An added provider's key is optional (a local server takes none).
    if (isCustomProviderId(provider)) {
      setReady(true);
      return;
    }
    setReady(false);
    HasAPIKey(provider).then(
      (hasKey) => chosen && setReady(hasKey === true),
      () => chosen && setReady(false),
    );
    return () => {
      chosen = false;
    };
  }, [provider, keysChanged]);
  return ready;
}
