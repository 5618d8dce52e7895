// The one shared handle of the analysis map; filled while the map is mounted, else null.
export interface MapApi {
  snapshot(): string | null;
  flyTo(lat: number, lon: number, zoom?: number): void;
}

export interface MapApiRef {
  current: MapApi | null;
}
