#pragma once
// Step 3 of the hotspot search: the nadir clusters, readings taken close together around
// seeds in sorted order (private to the analysis).

#include "analysis/hotspots_internal.hpp"

#include <cstdint>
#include <vector>

namespace gas_core::hotspots {

// The clusters of the candidates in sorted order, that is of `gathered` seen through `order`
// (sorted place -> gathered place), with `times` their reading times in gathered order. A
// cluster of enough members becomes a "nadir" hotspot appended to `hotspots`; a seed short of
// them becomes a spike appended to `spikes`. Members are found through a grid of cells.
void nadir_clusters(const std::vector<Candidate>& gathered, const std::vector<Instant>& times,
                    const std::vector<std::uint32_t>& order, const std::vector<devices::Flight>& flights,
                    const settings::AnalysisSettings& settings, std::vector<Hotspot>& hotspots,
                    std::vector<Spike>& spikes);

// The same over `sorted` itself (times in sorted order), every seed scanning the rest of the
// list: the straightforward form.
void nadir_clusters_reference(const std::vector<Candidate>& sorted, const std::vector<Instant>& times,
                              const std::vector<devices::Flight>& flights, const settings::AnalysisSettings& settings,
                              std::vector<Hotspot>& hotspots, std::vector<Spike>& spikes);

}  // namespace gas_core::hotspots
