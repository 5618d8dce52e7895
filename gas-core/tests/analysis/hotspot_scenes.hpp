#pragma once
// Scenes of the hotspot search tests: readings laid out in metres around one point, flights
// made of them, and compact pictures of a search result.

#include <gas_core/analysis/hotspots.hpp>
#include <gas_core/analysis/codecs.hpp>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace gas_core::hotspots {

using devices::Flight;
using settings::AnalysisSettings;

// Scenes are laid out in metres east (x) and north (y) of a point near Moscow.
inline constexpr double kLat0 = 55.0;
inline constexpr double kLon0 = 37.0;
inline double lat_at(double y) { return kLat0 + y / 111195.0; }
inline double lon_at(double x) { return kLon0 + x / (111195.0 * std::cos(kLat0 * std::numbers::pi / 180.0)); }

struct At {
    double x = 0.0, y = 0.0;
    double ppm = 0.0;
    // Vertical by default: 30 m up, 30.5 m of range (ground offset 5.5 m).
    std::optional<double> height = 30.0;
    std::optional<double> range = 30.5;
    double signal = 500.0;

    // A slant reading seeing the ground `offset` metres to the side.
    static At slant(double x, double y, double ppm, double offset) {
        At a{x, y, ppm};
        a.range = std::sqrt(30.0 * 30.0 + offset * offset);
        return a;
    }
    At& invalid() {
        signal = 1.0;
        return *this;
    }
};

inline Flight flight(const std::vector<At>& readings, std::int64_t start = 1'750'000'000) {
    Flight f{"f.csv", "BLV", {}, {}};
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const At& a = readings[i];
        Measurement m;
        m.seq = i + 1;
        m.time = Instant{start + static_cast<std::int64_t>(i), 0};
        m.lat = lat_at(a.y);
        m.lon = lon_at(a.x);
        m.value = a.ppm;
        m.height = a.height;
        m.range = a.range;
        m.signal = a.signal;
        f.measurements.push_back(m);
    }
    return f;
}

// A compact picture of a result: each hotspot as "located peak/points[/slant/views]", each
// spike and ring by its concentration.
struct Outline {
    std::vector<std::string> hotspots;
    std::vector<double> spikes;
    std::vector<std::string> rings;
};

inline Outline outline(const HotspotSearch& s) {
    Outline o;
    for (const Hotspot& h : s.hotspots) {
        std::string t = std::string(located_name(h.located)) + " " + std::to_string(static_cast<long>(h.peak_ppm_m)) +
                        "/" + std::to_string(h.points);
        if (h.slant_points || h.views) t += "/" + std::to_string(h.slant_points) + "/" + std::to_string(h.views);
        o.hotspots.push_back(t);
    }
    for (const Spike& p : s.spikes) o.spikes.push_back(p.ppm_m);
    for (const BeamRing& r : s.rings) {
        o.rings.push_back(std::to_string(static_cast<long>(r.peak_ppm_m)) + "/" + std::to_string(r.points) + " r" +
                          std::to_string(static_cast<long>(std::lround(r.radius_m))));
    }
    return o;
}

inline std::string dump(const HotspotSearch& s) { return json::write_compact(json::to_json(s)); }

}  // namespace gas_core::hotspots
