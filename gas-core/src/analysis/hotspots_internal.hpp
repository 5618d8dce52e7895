#pragma once
// The steps of the hotspot search share these, and its straightforward form is open to the
// tests and benchmarks that hold the fast search to it.

#include <gas_core/analysis/hotspots.hpp>

#include "analysis/numeric.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace gas_core::hotspots {

// A valid reading at or above the elevated level that is not a spike.
struct Candidate {
    std::optional<double> slant;  // ground offset when the beam is slant
    std::uint64_t flight = 0;     // index in the flight list
    std::uint64_t index = 0;      // position of the reading in its flight
    double lat = 0.0;
    double lon = 0.0;
    double ppm = 0.0;
    bool operator==(const Candidate&) const = default;
};

inline const Measurement& reading_of(const Candidate& c, const std::vector<devices::Flight>& flights) {
    return flights[c.flight].measurements[c.index];
}

inline Spike spike_of(const Measurement& m, std::uint64_t flight, double ppm) {
    return Spike{flight, m.seq, ppm, m.lat, m.lon, m.time};
}

// Metres per degree of longitude at a latitude, on the flat local frame of short distances.
inline double kx_at(double lat) { return numeric::kMetresPerDegree * std::cos(numeric::radians(lat)); }

// The same search with the nadir clusters gathered by scanning the rest of the candidate list
// for every seed and the beams located by the point-by-point grid. It is the straightforward
// form of the search, kept as the reference `find` must match exactly; it is slow for many
// candidates.
HotspotSearch find_reference(const std::vector<devices::Flight>& flights, const settings::AnalysisSettings& settings);

}  // namespace gas_core::hotspots
