// The nadir clusters of the hotspot search: for every seed in sorted order, the unused
// candidates within the join distance, found through a grid of cells (or, in the reference
// form, by scanning the rest of the list).

#include "analysis/nadir_clusters.hpp"

#include "analysis/numeric.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace gas_core::hotspots {

namespace {

using devices::Flight;
using settings::AnalysisSettings;

// The flat-distance membership test of a cluster around seed `s`.
inline bool within(const Candidate& s, double kx, double j2, const Candidate& c) {
    const double dy = numeric::kMetresPerDegree * (c.lat - s.lat);
    const double dx = kx * (c.lon - s.lon);
    return dx * dx + dy * dy <= j2;
}

// The candidates in sorted order, either as a sorted list or as the gathered list seen
// through the sorted order of its places (which saves moving the candidates themselves).
struct SortedList {
    const std::vector<Candidate>& list;
    const std::vector<Instant>& times;
    std::size_t size() const { return list.size(); }
    const Candidate& operator[](std::size_t r) const { return list[r]; }
    const Instant& time(std::size_t r) const { return times[r]; }
};
struct RankedList {
    const std::vector<Candidate>& gathered;
    const std::vector<Instant>& times;        // in gathered order
    const std::vector<std::uint32_t>& order;  // sorted place -> gathered place
    std::size_t size() const { return order.size(); }
    const Candidate& operator[](std::size_t r) const { return gathered[order[r]]; }
    const Instant& time(std::size_t r) const { return times[order[r]]; }
};

// What the clustering needs of a member: its sorted place, position, concentration and time.
struct Member {
    double lat;
    double lon;
    double ppm;
    Instant time;
    std::uint32_t place;
};

template <class List>
Member member_of(const List& sorted, std::size_t r) {
    const Candidate& c = sorted[r];
    return Member{c.lat, c.lon, c.ppm, sorted.time(r), static_cast<std::uint32_t>(r)};
}

// For every seed, the unused candidates (in sorted order) that join its cluster. The
// reference form scans the rest of the list; the other finds the same members through a
// grid of cells in degrees. Both give the members in sorted order, the seed first, and mark
// them used.
template <class List>
class ScanAll {
public:
    ScanAll(const List& sorted, double) : sorted_(sorted) {}
    void members(std::size_t seed, double kx, double j2, std::vector<char>& used, std::vector<Member>& out) {
        out.clear();
        const Candidate& s = sorted_[seed];
        for (std::size_t i = seed; i < sorted_.size(); ++i) {
            if (used[i]) continue;
            if (within(s, kx, j2, sorted_[i])) {
                used[i] = 1;
                out.push_back(member_of(sorted_, i));
            }
        }
    }

private:
    const List& sorted_;
};

// Cells as tall as the join distance in latitude and as wide in longitude degrees. The
// members' data sits in the cells themselves, side by side in one flat array, so that testing
// and summing a cluster reads a few short runs of memory instead of candidates scattered in
// sorted order (which, on large surveys, is what the time went to).
template <class List>
class CellGrid {
public:
    CellGrid(const List& sorted, double join) : sorted_(sorted), fallback_(sorted, join) {
        // Never below about a centimetre, so that a zero join distance still has cells.
        cell_ = std::max(std::fabs(join) / numeric::kMetresPerDegree, 1e-7);
        usable_ = std::isfinite(cell_) && sorted.size() < std::numeric_limits<std::uint32_t>::max();
        for (std::size_t r = 0; usable_ && r < sorted.size(); ++r) {
            const Candidate& c = sorted[r];
            if (!std::isfinite(c.lat) || !std::isfinite(c.lon) || std::fabs(c.lat / cell_) > kMaxIndex ||
                std::fabs(c.lon / cell_) > kMaxIndex) {
                usable_ = false;
            }
        }
        if (!usable_) return;
        // Slant candidates are never members: they are marked used from the start.
        std::vector<std::uint32_t> cell_of(sorted.size());
        for (std::size_t r = 0; r < sorted.size(); ++r) {
            const Candidate& c = sorted[r];
            if (c.slant) continue;
            const std::uint32_t at = find_or_add(index(c.lat), index(c.lon));
            ++cells_[at].size;
            cell_of[r] = at;
        }
        std::uint32_t next = 0;
        for (Cell& cell : cells_) {
            cell.begin = next;
            next += cell.size;
            cell.size = 0;
        }
        members_.resize(next);
        for (std::size_t r = 0; r < sorted.size(); ++r) {
            if (sorted[r].slant) continue;
            Cell& cell = cells_[cell_of[r]];
            members_[cell.begin + cell.size++] = member_of(sorted, r);
        }
    }

    void members(std::size_t seed, double kx, double j2, std::vector<char>& used, std::vector<Member>& out) {
        if (!usable_) return fallback_.members(seed, kx, j2, used, out);
        const Candidate& s = sorted_[seed];
        const double join = std::sqrt(j2);
        // Reach in degrees, widened well past any rounding of the exact test that follows.
        const double lat_reach = join / numeric::kMetresPerDegree * (1.0 + 1e-9) + 1e-12;
        const double akx = std::fabs(kx);
        const double lon_reach = akx > 0.0 ? join / akx * (1.0 + 1e-9) + 1e-12 : INFINITY;
        const double lon_cells = lon_reach / cell_;
        if (!(lat_reach < cell_ * 4.0) || !(lon_cells < 512.0)) {
            // Near a pole a few metres span many degrees of longitude: scan instead. The cells
            // then keep members that are already used; they are passed over below.
            return fallback_.members(seed, kx, j2, used, out);
        }
        const std::int64_t lat_lo = index(s.lat - lat_reach), lat_hi = index(s.lat + lat_reach);
        const std::int64_t lon_lo = index(s.lon - lon_reach), lon_hi = index(s.lon + lon_reach);
        out.clear();
        for (std::int64_t a = lat_lo; a <= lat_hi; ++a) {
            for (std::int64_t b = lon_lo; b <= lon_hi; ++b) {
                const std::uint32_t at = find(a, b);
                if (at == kNone) continue;
                Cell& cell = cells_[at];
                Member* first = members_.data() + cell.begin;
                std::uint32_t kept = 0;
                for (std::uint32_t k = 0; k < cell.size; ++k) {
                    const Member& m = first[k];
                    if (used[m.place]) continue;  // dropped from the cell for good
                    const double dy = numeric::kMetresPerDegree * (m.lat - s.lat);
                    const double dx = kx * (m.lon - s.lon);
                    if (dx * dx + dy * dy <= j2) {
                        used[m.place] = 1;
                        out.push_back(m);
                    } else {
                        first[kept++] = m;
                    }
                }
                cell.size = kept;
            }
        }
        // Distinct places: sorting by place gives sorted order.
        std::sort(out.begin(), out.end(), [](const Member& x, const Member& y) { return x.place < y.place; });
    }

private:
    static constexpr double kMaxIndex = 1e15;
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    struct Cell {
        std::int64_t a;
        std::int64_t b;
        std::uint32_t begin;
        std::uint32_t size;
    };
    std::int64_t index(double degrees) const { return static_cast<std::int64_t>(std::floor(degrees / cell_)); }
    static std::uint64_t hash(std::int64_t a, std::int64_t b) {
        const std::uint64_t h = (static_cast<std::uint64_t>(a) * 0x9E3779B97F4A7C15ull) ^
                                (static_cast<std::uint64_t>(b) * 0xC2B2AE3D27D4EB4Full);
        return h ^ (h >> 29);
    }
    // Open addressing from a cell to its place in `cells_`, grown at half full.
    std::uint32_t find_or_add(std::int64_t a, std::int64_t b) {
        if ((cells_.size() + 1) * 2 > table_.size()) grow();
        const std::size_t mask = table_.size() - 1;
        for (std::size_t at = hash(a, b) & mask;; at = (at + 1) & mask) {
            if (table_[at] == kNone) {
                table_[at] = static_cast<std::uint32_t>(cells_.size());
                cells_.push_back(Cell{a, b, 0, 0});
                return table_[at];
            }
            const Cell& c = cells_[table_[at]];
            if (c.a == a && c.b == b) return table_[at];
        }
    }
    std::uint32_t find(std::int64_t a, std::int64_t b) const {
        if (table_.empty()) return kNone;
        const std::size_t mask = table_.size() - 1;
        for (std::size_t at = hash(a, b) & mask;; at = (at + 1) & mask) {
            if (table_[at] == kNone) return kNone;
            const Cell& c = cells_[table_[at]];
            if (c.a == a && c.b == b) return table_[at];
        }
    }
    void grow() {
        std::vector<std::uint32_t> bigger(table_.empty() ? 64 : table_.size() * 2, kNone);
        const std::size_t mask = bigger.size() - 1;
        for (std::uint32_t i = 0; i < cells_.size(); ++i) {
            std::size_t at = hash(cells_[i].a, cells_[i].b) & mask;
            while (bigger[at] != kNone) at = (at + 1) & mask;
            bigger[at] = i;
        }
        table_.swap(bigger);
    }

    const List& sorted_;
    ScanAll<List> fallback_;
    double cell_ = 0.0;
    bool usable_ = false;
    std::vector<std::uint32_t> table_;
    std::vector<Cell> cells_;
    std::vector<Member> members_;
};

// Step 3: nadir clusters around seeds taken in sorted order.
template <template <class> class Finder, class List>
void cluster(const List& sorted, const std::vector<Flight>& flights, const AnalysisSettings& s,
             std::vector<Hotspot>& hotspots, std::vector<Spike>& spikes) {
    const std::uint64_t min_members = std::max<std::uint64_t>(s.hotspots.min_points, 1);
    const double j = s.hotspots.join_distance_m;
    const double j2 = j * j;
    std::vector<char> used(sorted.size(), 0);
    for (std::size_t i = 0; i < sorted.size(); ++i) used[i] = sorted[i].slant ? 1 : 0;
    Finder<List> finder(sorted, j);
    std::vector<Member> members;
    for (std::size_t seed = 0; seed < sorted.size(); ++seed) {
        if (used[seed]) continue;
        const Candidate& sc = sorted[seed];
        const Measurement& sm = reading_of(sc, flights);
        finder.members(seed, kx_at(sc.lat), j2, used, members);
        if (members.size() < min_members) {
            spikes.push_back(spike_of(sm, sc.flight, sc.ppm));
            continue;
        }
        Hotspot h;
        h.lat = sc.lat;
        h.lon = sc.lon;
        h.peak_ppm_m = sc.ppm;
        h.peak_time = sm.time;
        h.peak_flight = sc.flight;
        h.peak_seq = sm.seq;
        double sum = 0.0;
        h.first_time = members.front().time;
        h.last_time = h.first_time;
        h.extent_m = 0.0;
        for (const Member& c : members) {
            sum += c.ppm;
            if (c.time < h.first_time) h.first_time = c.time;
            if (c.time > h.last_time) h.last_time = c.time;
            const double d = numeric::haversine_m(sc.lat, sc.lon, c.lat, c.lon);
            if (d > h.extent_m) h.extent_m = d;
        }
        h.points = members.size();
        h.mean_ppm_m = sum / static_cast<double>(members.size());
        if (sm.range && *sm.range > 0.0) {
            const double r = *sm.range;
            const double hp = std::max(sm.height.value_or(0.0), 0.0);
            h.uncertainty_m = hp < r ? std::sqrt(r * r - hp * hp) : 0.0;
        }
        h.level = settings::level_of(h.peak_ppm_m, s.levels);
        h.located = Located::Nadir;
        hotspots.push_back(std::move(h));
    }
}

}  // namespace

void nadir_clusters(const std::vector<Candidate>& gathered, const std::vector<Instant>& times,
                    const std::vector<std::uint32_t>& order, const std::vector<devices::Flight>& flights,
                    const settings::AnalysisSettings& settings, std::vector<Hotspot>& hotspots,
                    std::vector<Spike>& spikes) {
    cluster<CellGrid>(RankedList{gathered, times, order}, flights, settings, hotspots, spikes);
}

void nadir_clusters_reference(const std::vector<Candidate>& sorted, const std::vector<Instant>& times,
                              const std::vector<devices::Flight>& flights, const settings::AnalysisSettings& settings,
                              std::vector<Hotspot>& hotspots, std::vector<Spike>& spikes) {
    cluster<ScanAll>(SortedList{sorted, times}, flights, settings, hotspots, spikes);
}

}  // namespace gas_core::hotspots
