#pragma once
// The straightforward form of the beam search, which the tests and benchmarks hold the fast
// one to.

#include <gas_core/analysis/beams.hpp>

#include <optional>
#include <vector>

namespace gas_core::beams {

// The same search with the grid scored point by point against every circle. It is the
// straightforward form of the scan and serves as the reference `locate` must match bit for
// bit; it is far slower for many circles.
std::optional<BeamFix> locate_reference(const std::vector<Ring>& rings, double tolerance, double min_spread_deg);

}  // namespace gas_core::beams
