import { useEffect, useEffectEvent } from "react";

import { listen } from "../bridge/shell";

// Listens to a core event while the component is shown, with the handler of the last render.
// The listening is ended once the subscription has completed, also when the component went
// away before that.
export function useEvent(name: string, handler: (payload: unknown) => void) {
  const onEvent = useEffectEvent(handler);
  useEffect(() => {
    let gone = false;
    let unlisten: (() => void) | null = null;
    listen(name, (p) => {
      if (!gone) onEvent(p);
    }).then(
      (u) => {
        if (gone) u();
        else unlisten = u;
      },
      () => {},
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [name]);
}
