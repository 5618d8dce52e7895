// The page's own types, and the core's records as they cross the command bridge: those are
// generated from the core's field tables (wire.ts) and only re-exported here.
export type * from "./wire";

export type View = "objects" | "data" | "analysis" | "report";

export interface Selection {
  flight: number;
  index: number;
}
