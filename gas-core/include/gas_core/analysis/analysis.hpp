#pragma once
// The survey analysis: everything the map and the certificate show of one survey, computed
// afresh from the stored logs, photos and routes on every request and never stored.

#include <gas_core/devices/flight.hpp>
#include <gas_core/analysis/hotspots.hpp>
#include <gas_core/photos/photos.hpp>
#include <gas_core/analysis/quality.hpp>
#include <gas_core/store/records.hpp>
#include <gas_core/store/settings.hpp>
#include <gas_core/store/store.hpp>
#include <gas_core/analysis/summary.hpp>
#include <gas_core/tracks/track.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gas_core::analysis {

// The compact map form of one reading.
struct Point {
    std::uint64_t seq = 0;
    std::int64_t t = 0;  // Unix time in milliseconds
    double lat = 0.0;
    double lon = 0.0;
    std::optional<double> h;
    double v = 0.0;  // ppm·m
    std::optional<double> s;
    std::optional<double> r;
    quality::QualityClass q = quality::QualityClass::Ok;
    std::optional<bool> sc;
    std::optional<double> o;  // ground offset of a slant beam to 0.1 m; only for slant readings
    bool operator==(const Point&) const = default;
};

struct FlightView {
    std::string stored;
    summary::FlightSummary summary;
    std::vector<std::string> warnings;
    std::vector<Point> points;
    bool operator==(const FlightView&) const = default;
};

struct SurveyAnalysis {
    std::vector<FlightView> flights;
    hotspots::HotspotSearch search;
    std::vector<photos::PlacedPhoto> photos;
    std::uint64_t photos_unplaced = 0;
    std::vector<tracks::Track> tracks;
    // [min lon, min lat, max lon, max lat] over every reading; none without readings.
    std::optional<std::array<double, 4>> bounds;
    bool operator==(const SurveyAnalysis&) const = default;
};

// The map point of a reading under a survey's settings.
Point point_of(const Measurement& m, const settings::AnalysisSettings& settings);

// The analysis from what has been read already: the survey's flights (in the order of its
// flight files), the site's routes and the photo placement. Pure; never fails.
SurveyAnalysis assemble(const store::Survey& survey, const std::vector<devices::Flight>& flights,
                        std::vector<tracks::Track> tracks, std::vector<photos::PlacedPhoto> placed,
                        std::uint64_t unplaced);

// Reads the survey's flights and its site's routes from the store, places its photos and
// assembles the analysis. Only store errors make it fail.
Result<SurveyAnalysis, store::StoreError> analyze(const store::Store& store, const store::Survey& survey);

// The analysis with each flight's readings in place of its map points: a writer that makes
// each point as it writes it needs no list of points beside the readings (on a large survey
// that list is as large as the readings themselves).
struct AnalysisOfReadings {
    SurveyAnalysis analysis;               // every flight view without points
    std::vector<devices::Flight> flights;  // in view order (views pair with the first flights)
    settings::AnalysisSettings settings;   // the survey's, which the points follow
};
Result<AnalysisOfReadings, store::StoreError> analyze_readings(const store::Store& store, const store::Survey& survey);

}  // namespace gas_core::analysis
