/*
 * Pairs the JSON keys of the analysis types with their members, one constexpr table per type, so
 * that the JSON layer can write a whole analysis. The pointer parameter has no name and is never
 * read: its type alone selects the overload, and each overload sits in the namespace of its type,
 * where argument-dependent lookup can find it. The tables nest, from the survey through its flight
 * views down to the map points. Keys are string literals, so renaming a member leaves the JSON as
 * it was. `write_answer` promises the same bytes as the compact writer, so a change to a table
 * changes that answer too.
 */
#pragma once
// The JSON forms of the analysis: quality classes, flight summaries, the hotspot search and
// the survey analysis with its map points (see `json.hpp` for how a table gives a type its
// codec). All are written only, as the answer of the analysis command (`answer.hpp`).

#include <gas_core/analysis/analysis.hpp>
#include <gas_core/analysis/hotspots.hpp>
#include <gas_core/analysis/quality.hpp>
#include <gas_core/analysis/summary.hpp>
#include <gas_core/base/json.hpp>
#include <gas_core/photos/codecs.hpp>
#include <gas_core/store/codecs.hpp>
#include <gas_core/tracks/codecs.hpp>

namespace gas_core::quality {

constexpr auto json_names(const QualityClass*) {
    using Q = QualityClass;
    // The values are listed by hand, so a class added to the enum has to be added here as well.
    // The texts come from `class_name`, for example "weak_signal" for WeakSignal.
    return json::names("QualityClass", "enum QualityClass", &class_name, Q::Ok, Q::NoReflection, Q::WeakSignal,
                       Q::TooFar, Q::PoorFix, Q::OnGround);
}

}  // namespace gas_core::quality

namespace gas_core::summary {

// `started`, `ended`, `max_ppm_m`, `max_height` and `scanning_share` may be empty, yet they are
// declared required: only `o` of a map point asks to be left out when it has no value.
constexpr auto json_fields(const FlightSummary*) {
    using S = FlightSummary;
    return json::record<S>("FlightSummary", json::required("file_name", &S::file_name),
                           json::required("device", &S::device), json::required("started", &S::started),
                           json::required("ended", &S::ended), json::required("records", &S::records),
                           json::required("valid", &S::valid), json::required("weak_signal", &S::weak_signal),
                           json::required("no_reflection", &S::no_reflection), json::required("too_far", &S::too_far),
                           json::required("poor_fix", &S::poor_fix), json::required("on_ground", &S::on_ground),
                           json::required("max_ppm_m", &S::max_ppm_m), json::required("track_m", &S::track_m),
                           json::required("max_height", &S::max_height),
                           json::required("scanning_share", &S::scanning_share));
}

}  // namespace gas_core::summary

namespace gas_core::hotspots {

constexpr auto json_names(const Located*) {
    return json::names("Located", "enum Located", &located_name, Located::Nadir, Located::Beams);
}

// `peak_flight` is the flight's place in the list given to `find`, and `peak_seq` needs it to
// point at one reading. `track_distance_m` is empty in what the search returns, as the survey
// analysis fills it later.
constexpr auto json_fields(const Hotspot*) {
    using H = Hotspot;
    return json::record<H>("Hotspot", json::required("number", &H::number), json::required("lat", &H::lat),
                           json::required("lon", &H::lon), json::required("peak_ppm_m", &H::peak_ppm_m),
                           json::required("peak_time", &H::peak_time), json::required("peak_flight", &H::peak_flight),
                           json::required("peak_seq", &H::peak_seq), json::required("mean_ppm_m", &H::mean_ppm_m),
                           json::required("points", &H::points), json::required("first_time", &H::first_time),
                           json::required("last_time", &H::last_time), json::required("extent_m", &H::extent_m),
                           json::required("uncertainty_m", &H::uncertainty_m), json::required("level", &H::level),
                           json::required("track_distance_m", &H::track_distance_m),
                           json::required("located", &H::located), json::required("slant_points", &H::slant_points),
                           json::required("views", &H::views));
}

constexpr auto json_fields(const Spike*) {
    using S = Spike;
    return json::record<S>("Spike", json::required("flight", &S::flight), json::required("seq", &S::seq),
                           json::required("ppm_m", &S::ppm_m), json::required("lat", &S::lat),
                           json::required("lon", &S::lon), json::required("time", &S::time));
}

// Centre and radius can come from different readings: with ground offsets of 10, 12 and 20 m the
// radius is 12, even when the 20 m reading is the strongest and gives the centre.
constexpr auto json_fields(const BeamRing*) {
    using B = BeamRing;
    return json::record<B>("BeamRing", json::required("flight", &B::flight), json::required("seq", &B::seq),
                           json::required("time", &B::time), json::required("lat", &B::lat),
                           json::required("lon", &B::lon), json::required("radius_m", &B::radius_m),
                           json::required("peak_ppm_m", &B::peak_ppm_m), json::required("points", &B::points),
                           json::required("level", &B::level));
}

constexpr auto json_fields(const HotspotSearch*) {
    using S = HotspotSearch;
    // The order of each list carries meaning, strongest first; the first hotspot has number 1.
    return json::record<S>("HotspotSearch", json::required("hotspots", &S::hotspots),
                           json::required("spikes", &S::spikes), json::required("rings", &S::rings));
}

}  // namespace gas_core::hotspots

namespace gas_core::analysis {

// The compact map form of a reading: short keys, since a survey has millions of them. The
// ground offset is there only for slant readings. Coordinates take the quick decimal way to
// their digits, and the values that repeat a lot are written from remembered texts.
constexpr auto json_fields(const Point*) {
    using P = Point;
    // A vertical reading has no `o` key at all; a slant one with an offset of 12.34 m carries
    // 12.3.
    return json::record<P>("Point", json::required("seq", &P::seq), json::required("t", &P::t),
                           json::required("lat", &P::lat).decimal(), json::required("lon", &P::lon).decimal(),
                           json::required("h", &P::h).repeated(), json::required("v", &P::v).repeated(),
                           json::required("s", &P::s).repeated(), json::required("r", &P::r).repeated(),
                           json::required("q", &P::q), json::required("sc", &P::sc),
                           json::optional("o", &P::o).repeated().only_when_present());
}

// In an `AnalysisOfReadings` the views hold no points, so this table alone would give none;
// `write_answer` makes them from the paired flight's readings.
constexpr auto json_fields(const FlightView*) {
    using V = FlightView;
    return json::record<V>("FlightView", json::required("stored", &V::stored), json::required("summary", &V::summary),
                           json::required("warnings", &V::warnings), json::required("points", &V::points));
}

constexpr auto json_fields(const SurveyAnalysis*) {
    using A = SurveyAnalysis;
    // `bounds` puts longitude first: readings at lat 55.1, lon 37.2 and lat 55.3, lon 37.0 give
    // 37.0, 55.1, 37.2, 55.3.
    return json::record<A>("SurveyAnalysis", json::required("flights", &A::flights),
                           json::required("search", &A::search), json::required("photos", &A::photos),
                           json::required("photos_unplaced", &A::photos_unplaced), json::required("tracks", &A::tracks),
                           json::required("bounds", &A::bounds));
}

}  // namespace gas_core::analysis
