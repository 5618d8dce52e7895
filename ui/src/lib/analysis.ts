// The analysis answer as the map, the chart and the analysis screen read it: the generated
// wire types under the names the page gives them.
import type { FlightView, Point, SurveyAnalysis } from "./wire";

export type { BeamRing, Hotspot, HotspotSearch, PlacedPhoto, Spike } from "./wire";

export type MapPoint = Point;
export type MapFlight = FlightView;
export type FullAnalysis = SurveyAnalysis;
