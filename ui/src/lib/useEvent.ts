import { useEffect, useRef } from "react";

import { listen } from "../bridge/shell";

// Listens to a core event while the component is shown. The listening is ended once the
// subscription has completed, also when the component went away before that.
export function useEvent(name: string, handler: (payload: unknown) => void) {
  const current = useRef(handler);
  current.current = handler;
  useEffect(() => {
    let gone = false;
    let unlisten: (() => void) | null = null;
    listen(name, (p) => {
      if (!gone) current.current(p);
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
