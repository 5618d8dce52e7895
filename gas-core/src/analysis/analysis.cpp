/*
 * Builds the analysis of a survey from its loaded flights, routes and photos. The hotspot search
 * runs first over all the flights, then each hotspot gets its distance to the routes, and one pass
 * over the readings yields the flight views and the common bounds. Both loading entry points fetch
 * the same inputs and share that assembly. They differ in the map points: one makes them at once,
 * the other hands over the readings and settings so that they can be made while the answer is
 * written.
 */
#include <gas_core/analysis/analysis.hpp>

#include <gas_core/analysis/quality.hpp>

#include <algorithm>
#include <cmath>
#include <span>

namespace gas_core::analysis {

Point point_of(const Measurement& m, const settings::AnalysisSettings& settings) {
    Point p;
    p.seq = m.seq;
    // Whole seconds and whole milliseconds of the fraction; the nanoseconds are never negative.
    p.t = m.time.seconds * 1000 + static_cast<std::int64_t>(m.time.nanos / 1'000'000);
    p.lat = m.lat;
    p.lon = m.lon;
    p.h = m.height;
    p.v = m.ppm_m();
    p.s = m.signal;
    p.r = m.range;
    p.q = quality::classify(m, settings.quality);
    p.sc = m.scanning;
    // A reading with no ground offset leaves `o` as the new point had it. An offset of 0.25
    // becomes 2.5, then 3, and is kept as 0.3; -0.25 gives -0.3.
    if (const auto d = quality::ground_offset(m, settings.hotspots.slant_offset_m)) {
        p.o = std::round(*d * 10.0) / 10.0;  // halves away from zero
    }
    return p;
}

namespace {

SurveyAnalysis assemble_with(const store::Survey& survey, const std::vector<devices::Flight>& flights,
                             std::vector<tracks::Track> tracks, std::vector<photos::PlacedPhoto> placed,
                             std::uint64_t unplaced, bool with_points) {
    SurveyAnalysis out;
    out.search = hotspots::find(flights, survey.settings);
    // The index is built over a view of `tracks`, so the list is moved into the result only after
    // the last distance is asked for.
    const tracks::TrackIndex routes{std::span<const tracks::Track>(tracks)};
    for (hotspots::Hotspot& h : out.search.hotspots) h.track_distance_m = routes.distance(h.lat, h.lon);
    out.photos = std::move(placed);
    out.photos_unplaced = unplaced;

    // Loaded and stored flights are paired by position. With three loaded and two stored, the
    // third gets no view and does not widen the bounds, though the hotspot search has read it.
    const std::size_t views = std::min(flights.size(), survey.flights.size());
    out.flights.reserve(views);
    for (std::size_t i = 0; i < views; ++i) {
        const devices::Flight& flight = flights[i];
        FlightView view;
        view.stored = survey.flights[i].stored;
        view.summary = summary::summarize(flight, survey.settings.quality);
        view.warnings = flight.warnings;
        // Without points the loop over the readings still has to run, because the bounds come from
        // it.
        if (with_points) view.points.reserve(flight.measurements.size());
        for (const Measurement& m : flight.measurements) {
            if (with_points) view.points.push_back(point_of(m, survey.settings));
            if (!out.bounds) {
                // Order is west, south, east, north. Readings at longitude 30, latitude 60 and
                // then 31, 59 give {30, 59, 31, 60}. Readings of every quality class count, and
                // with no readings the bounds stay empty.
                out.bounds = std::array<double, 4>{m.lon, m.lat, m.lon, m.lat};
            } else {
                auto& b = *out.bounds;
                b[0] = std::min(b[0], m.lon);
                b[1] = std::min(b[1], m.lat);
                b[2] = std::max(b[2], m.lon);
                b[3] = std::max(b[3], m.lat);
            }
        }
        out.flights.push_back(std::move(view));
    }
    out.tracks = std::move(tracks);
    return out;
}

}  // namespace

SurveyAnalysis assemble(const store::Survey& survey, const std::vector<devices::Flight>& flights,
                        std::vector<tracks::Track> tracks, std::vector<photos::PlacedPhoto> placed,
                        std::uint64_t unplaced) {
    return assemble_with(survey, flights, std::move(tracks), std::move(placed), unplaced, true);
}

Result<SurveyAnalysis, store::StoreError> analyze(const store::Store& store, const store::Survey& survey) {
    GAS_TRY_ASSIGN(auto flights, store.load_flights(survey));
    GAS_TRY_ASSIGN(auto routes, store.tracks(survey.object_id));
    // Placing the photos takes the loaded flights, so they must be loaded first.
    GAS_TRY_ASSIGN(auto photos, photos::placed_photos(store, survey, flights));
    return assemble(survey, flights, std::move(routes), std::move(photos.placed), photos.unplaced);
}

Result<AnalysisOfReadings, store::StoreError> analyze_readings(const store::Store& store, const store::Survey& survey) {
    GAS_TRY_ASSIGN(auto flights, store.load_flights(survey));
    GAS_TRY_ASSIGN(auto routes, store.tracks(survey.object_id));
    GAS_TRY_ASSIGN(auto photos, photos::placed_photos(store, survey, flights));
    AnalysisOfReadings out;
    out.analysis = assemble_with(survey, flights, std::move(routes), std::move(photos.placed), photos.unplaced, false);
    // The flights are moved only now, since the assembly above reads them by reference. The
    // settings go along because `point_of` needs them for each point made later.
    out.flights = std::move(flights);
    out.settings = survey.settings;
    return out;
}

}  // namespace gas_core::analysis
