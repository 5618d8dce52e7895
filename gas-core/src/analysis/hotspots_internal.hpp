#pragma once
// The steps of the hotspot search, and its straightforward form, open to the tests and
// benchmarks that hold the fast search to it.

#include <gas_core/analysis/beams.hpp>
#include <gas_core/analysis/hotspots.hpp>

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

// The local plane of the slant-beam step, in metres, anchored at one position.
struct Frame {
    double lat0 = 0.0;
    double lon0 = 0.0;
    double kx = 0.0;  // metres per degree of longitude at lat0
    double ky = 0.0;  // metres per degree of latitude

    static Frame at(double lat0, double lon0);
    double x(double lon) const { return (lon - lon0) * kx; }
    double y(double lat) const { return (lat - lat0) * ky; }
    double lat_of(double y) const { return lat0 + y / ky; }
    double lon_of(double x) const { return lon0 + x / kx; }
};

// The same search with the nadir clusters gathered by scanning the rest of the candidate list
// for every seed and the beams located by the point-by-point grid. It is the straightforward
// form of the search, kept as the reference `find` must match exactly; it is slow for many
// candidates.
HotspotSearch find_reference(const std::vector<devices::Flight>& flights,
                             const settings::AnalysisSettings& settings);

// The slant-beam step: the circles of the slant candidates (in sorted order) are attached to
// the nadir hotspots they pass through (setting their `slant_points` and `views`); the rest
// are located by beams (hotspots appended to `hotspots`) or reported in `rings`.
void slant_beams(const std::vector<Candidate>& sorted, const std::vector<devices::Flight>& flights,
                 std::vector<Hotspot>& hotspots, const settings::AnalysisSettings& settings,
                 std::vector<BeamRing>& rings);

// A hotspot located by beams from the circles used (ids are places in `candidates`) and the fix.
Hotspot beam_hotspot(const std::vector<beams::Ring>& used, const beams::BeamFix& fix, const Frame& frame,
                     const std::vector<Candidate>& candidates, const std::vector<devices::Flight>& flights,
                     const settings::Levels& levels);

}  // namespace gas_core::hotspots
