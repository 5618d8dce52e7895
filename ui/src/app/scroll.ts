import { createContext, useContext, type RefObject } from "react";

// The scrolling main area of the layout, for lists that draw only what is in view.
export const ScrollContainer = createContext<RefObject<HTMLElement | null> | null>(null);

export function useScrollContainer() {
  return useContext(ScrollContainer);
}
