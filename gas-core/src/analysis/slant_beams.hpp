#pragma once
// Step 4 of the hotspot search: the slant-beam circles attached to the nadir hotspots, located
// as hotspots by beams, or reported as rings (private to the analysis).

#include <gas_core/analysis/beams.hpp>

#include "analysis/hotspots_internal.hpp"

#include <vector>

namespace gas_core::hotspots {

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

// The slant-beam step: the circles of the slant candidates (in sorted order) are attached to
// the nadir hotspots they pass through (setting their `slant_points` and `views`); the rest
// are located by beams (hotspots appended to `hotspots`) or reported in `rings`.
void slant_beams(const std::vector<Candidate>& sorted, const std::vector<devices::Flight>& flights,
                 std::vector<Hotspot>& hotspots, const settings::AnalysisSettings& settings,
                 std::vector<BeamRing>& rings);
// The same with the beams located by the point-by-point grid: the straightforward form.
void slant_beams_reference(const std::vector<Candidate>& sorted, const std::vector<devices::Flight>& flights,
                           std::vector<Hotspot>& hotspots, const settings::AnalysisSettings& settings,
                           std::vector<BeamRing>& rings);

// A hotspot located by beams from the circles used (ids are places in `candidates`) and the fix.
Hotspot beam_hotspot(const std::vector<beams::Ring>& used, const beams::BeamFix& fix, const Frame& frame,
                     const std::vector<Candidate>& candidates, const std::vector<devices::Flight>& flights,
                     const settings::Levels& levels);

}  // namespace gas_core::hotspots
