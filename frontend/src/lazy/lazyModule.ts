// Parts of the page that the first screen does not need (the Markdown renderer with its syntax
// highlighting, the dialogs, the search palette) live in script chunks of their own, loaded the first time
// they are needed, so start-up parses and keeps less.
import { useEffect, useState } from "react";

export interface LazyModule<M> {
  /** The module once loaded, else null. */
  loaded(): M | null;
  /** Loads the module (once; a failed load is tried again on the next call). */
  load(): Promise<M>;
}

export function lazyModule<M>(importer: () => Promise<M>): LazyModule<M> {
  let module: M | null = null;
  let loading: Promise<M> | null = null;
  return {
    loaded: () => module,
    load: () =>
      (loading ??= importer().then(
        (m) => (module = m),
        (error: unknown) => {
          loading = null;
          throw error;
        },
      )),
  };
}

/** The module for a view: null until loaded (starting the load when `wanted`), then the module. */
export function useLazyModule<M>(lazy: LazyModule<M>, wanted = true): M | null {
  const [module, setModule] = useState(lazy.loaded);
  useEffect(() => {
    if (module || !wanted) return;
    let mounted = true;
    lazy.load().then(
      (m) => mounted && setModule(() => m),
      () => {}, // the view keeps its stand-in; the next view to want it tries again
    );
    return () => {
      mounted = false;
    };
  }, [lazy, module, wanted]);
  return module ?? lazy.loaded();
}
