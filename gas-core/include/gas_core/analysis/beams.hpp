#pragma once
// Locating a gas source from slant-beam circles.
//
// A slant beam met the gas somewhere on a circle around the aircraft. Circles seen from
// several positions meet near the source: `locate` finds that point by a weighted grid
// search over a box around the circles, refines the best grid point by a pattern search and
// checks that the supporting circles were seen from directions spread widely enough.
// Everything here works in a local plane frame in metres (x east, y north).

#include <cstdint>
#include <optional>
#include <vector>

namespace gas_core::beams {

struct Ring {
    double x = 0.0;        // centre, east, metres
    double y = 0.0;        // centre, north, metres
    double radius = 0.0;   // metres
    double weight = 0.0;   // weight in the grid scores and in the fit
    std::uint64_t id = 0;  // caller's identifier, handed back in the result
    bool operator==(const Ring&) const = default;
};

struct BeamFix {
    std::vector<std::uint64_t> ids;  // circles consistent with the final point, input order
    double x = 0.0;
    double y = 0.0;
    double rms = 0.0;         // weighted RMS misfit of those circles, metres
    std::uint64_t views = 0;  // distinct viewing positions among them
    // Distance to a second point, mirrored across the line of the viewing positions and
    // farther than the tolerance, that every one of those circles is consistent with as
    // well; 0 when there is none.
    double mirror_m = 0.0;
    bool operator==(const BeamFix&) const = default;
};

// The meeting point of the circles, or none when they do not meet from at least two
// viewing positions spread by `min_spread_deg` or more around it. `tolerance` (metres) is
// added to the 10 % radius allowance of every circle test.
std::optional<BeamFix> locate(const std::vector<Ring>& rings, double tolerance, double min_spread_deg);

}  // namespace gas_core::beams
