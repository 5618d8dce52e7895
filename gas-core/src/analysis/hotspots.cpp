// The hotspot search: the candidates and spikes of the flights' readings, the candidates in
// sorted order, then the nadir clusters and the slant-beam step, and the results in their
// final order.

#include "analysis/hotspots_internal.hpp"
#include "analysis/nadir_clusters.hpp"
#include "analysis/slant_beams.hpp"

#include <gas_core/analysis/quality.hpp>

#include "analysis/numeric.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace gas_core::hotspots {

namespace {

using devices::Flight;
using settings::AnalysisSettings;

// Step 1: per flight, the valid readings at or above the elevated level become spikes (when
// they stand out from their valid neighbours) or candidates.
void gather(const std::vector<Flight>& flights, const AnalysisSettings& s, std::vector<Candidate>& candidates,
            std::vector<Spike>& spikes) {
    const double elevated = s.levels.elevated;
    const double ratio = s.hotspots.spike_ratio;
    std::vector<std::size_t> valid;
    for (std::size_t f = 0; f < flights.size(); ++f) {
        const auto& readings = flights[f].measurements;
        valid.clear();
        for (std::size_t i = 0; i < readings.size(); ++i) {
            if (quality::classify(readings[i], s.quality) == quality::QualityClass::Ok) valid.push_back(i);
        }
        for (std::size_t k = 0; k < valid.size(); ++k) {
            const Measurement& m = readings[valid[k]];
            const double c = m.ppm_m();
            if (c < elevated) continue;
            if (ratio > 0.0) {
                // Neighbours are valid readings of this flight two either side, of any value.
                std::optional<double> largest;
                const std::size_t from = k >= 2 ? k - 2 : 0;
                const std::size_t to = std::min(k + 2, valid.size() - 1);
                for (std::size_t n = from; n <= to; ++n) {
                    if (n == k) continue;
                    const double v = readings[valid[n]].ppm_m();
                    if (!largest || v > *largest) largest = v;
                }
                const double neighbour = largest.value_or(0.0);
                if (c > ratio * std::max(neighbour, elevated)) {
                    spikes.push_back(spike_of(m, f, c));
                    continue;
                }
            }
            candidates.push_back(
                Candidate{quality::ground_offset(m, s.hotspots.slant_offset_m), f, valid[k], m.lat, m.lon, c});
        }
    }
}

// Step 1 as one pass over each flight: the valid readings flow through a window of the
// last few, and a reading is judged once the two valid readings after it are known. No list
// of all valid positions is built; candidates and spikes come out in the same order, and
// each candidate's reading time is kept beside it.
void gather_streaming(const std::vector<Flight>& flights, const AnalysisSettings& s, std::vector<Candidate>& candidates,
                      std::vector<Instant>& times, std::vector<Spike>& spikes) {
    const double elevated = s.levels.elevated;
    const double ratio = s.hotspots.spike_ratio;
    constexpr std::size_t kWindow = 8;  // holds positions k - 2 .. k + 2
    for (std::size_t f = 0; f < flights.size(); ++f) {
        const auto& readings = flights[f].measurements;
        std::size_t index[kWindow];
        double ppm[kWindow];
        std::size_t valid = 0;  // valid readings met so far
        auto judge = [&](std::size_t k) {
            const double c = ppm[k % kWindow];
            if (c < elevated) return;
            const Measurement& m = readings[index[k % kWindow]];
            if (ratio > 0.0) {
                std::optional<double> largest;
                const std::size_t from = k >= 2 ? k - 2 : 0;
                const std::size_t to = std::min(k + 2, valid - 1);
                for (std::size_t n = from; n <= to; ++n) {
                    if (n == k) continue;
                    const double v = ppm[n % kWindow];
                    if (!largest || v > *largest) largest = v;
                }
                const double neighbour = largest.value_or(0.0);
                if (c > ratio * std::max(neighbour, elevated)) {
                    spikes.push_back(spike_of(m, f, c));
                    return;
                }
            }
            candidates.push_back(Candidate{quality::ground_offset(m, s.hotspots.slant_offset_m), f, index[k % kWindow],
                                           m.lat, m.lon, c});
            times.push_back(m.time);
        };
        for (std::size_t i = 0; i < readings.size(); ++i) {
            if (quality::classify(readings[i], s.quality) != quality::QualityClass::Ok) continue;
            index[valid % kWindow] = i;
            ppm[valid % kWindow] = readings[i].ppm_m();
            ++valid;
            if (valid >= 3) judge(valid - 3);
        }
        for (std::size_t k = valid >= 2 ? valid - 2 : 0; k < valid; ++k) judge(k);
    }
}

// Places 0..n-1 ordered by `keys`, largest first, equal keys in place order: the order of a
// stable sort, found by radix passes over the keys' total-order bits.
std::vector<std::uint32_t> strongest_first_order(const std::vector<double>& keys) {
    const std::size_t n = keys.size();
    struct Item {
        std::uint64_t key;
        std::uint32_t place;
    };
    std::vector<Item> a(n), b(n);
    std::uint64_t all_and = ~std::uint64_t{0}, all_or = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Ascending unsigned order of this key is descending total order of the value.
        const auto ordered = static_cast<std::uint64_t>(numeric::total_order_key(keys[i])) ^ (std::uint64_t{1} << 63);
        a[i] = {~ordered, static_cast<std::uint32_t>(i)};
        all_and &= a[i].key;
        all_or |= a[i].key;
    }
    for (unsigned shift = 0; shift < 64; shift += 8) {
        if (((all_and ^ all_or) >> shift & 0xFF) == 0) continue;  // one digit for all: nothing moves
        std::size_t count[257] = {};
        for (const Item& it : a) ++count[(it.key >> shift & 0xFF) + 1];
        for (std::size_t d = 1; d < 257; ++d) count[d] += count[d - 1];
        for (const Item& it : a) b[count[it.key >> shift & 0xFF]++] = it;
        a.swap(b);
    }
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = a[i].place;
    return order;
}

template <bool kReference>
HotspotSearch search(const std::vector<Flight>& flights, const AnalysisSettings& s) {
    HotspotSearch out;
    std::vector<Candidate> candidates;
    std::vector<Instant> times;
    auto finish = [&](const std::vector<Candidate>& sorted) {
        if (std::any_of(sorted.begin(), sorted.end(), [](const Candidate& c) { return c.slant.has_value(); })) {
            if constexpr (kReference) {
                slant_beams_reference(sorted, flights, out.hotspots, s, out.rings);
            } else {
                slant_beams(sorted, flights, out.hotspots, s, out.rings);
            }
        }
        numeric::stable_sort_strongest_first(out.hotspots, [](const Hotspot& h) { return h.peak_ppm_m; });
        for (std::size_t i = 0; i < out.hotspots.size(); ++i) out.hotspots[i].number = i + 1;
        numeric::stable_sort_strongest_first(out.spikes, [](const Spike& p) { return p.ppm_m; });
        numeric::stable_sort_strongest_first(out.rings, [](const BeamRing& r) { return r.peak_ppm_m; });
    };
    if constexpr (kReference) {
        gather(flights, s, candidates, out.spikes);
        numeric::stable_sort_strongest_first(candidates, [](const Candidate& c) { return c.ppm; });
        for (const Candidate& c : candidates) times.push_back(reading_of(c, flights).time);
        nadir_clusters_reference(candidates, times, flights, s, out.hotspots, out.spikes);
        finish(candidates);
    } else {
        gather_streaming(flights, s, candidates, times, out.spikes);
        std::vector<double> keys(candidates.size());
        for (std::size_t i = 0; i < candidates.size(); ++i) keys[i] = candidates[i].ppm;
        const auto order = strongest_first_order(keys);
        nadir_clusters(candidates, times, order, flights, s, out.hotspots, out.spikes);
        std::vector<Candidate> sorted;
        if (std::any_of(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.slant.has_value(); })) {
            sorted.reserve(order.size());
            for (std::uint32_t i : order) sorted.push_back(candidates[i]);
        }
        finish(sorted);
    }
    return out;
}

}  // namespace

std::string_view located_name(Located located) { return located == Located::Beams ? "beams" : "nadir"; }

HotspotSearch find(const std::vector<devices::Flight>& flights, const settings::AnalysisSettings& settings) {
    return search<false>(flights, settings);
}

HotspotSearch find_reference(const std::vector<devices::Flight>& flights, const settings::AnalysisSettings& settings) {
    return search<true>(flights, settings);
}

}  // namespace gas_core::hotspots
