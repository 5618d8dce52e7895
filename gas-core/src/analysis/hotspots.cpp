#include "analysis/beams_internal.hpp"
#include "analysis/hotspots_internal.hpp"

#include <gas_core/analysis/quality.hpp>

#include "analysis/numeric.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

namespace gas_core::hotspots {

namespace {

using devices::Flight;
using settings::AnalysisSettings;

const Measurement& reading_of(const Candidate& c, const std::vector<Flight>& flights) {
    return flights[c.flight].measurements[c.index];
}

Spike spike_of(const Measurement& m, std::uint64_t flight, double ppm) {
    return Spike{flight, m.seq, ppm, m.lat, m.lon, m.time};
}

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
            candidates.push_back(Candidate{quality::ground_offset(m, s.hotspots.slant_offset_m), f, valid[k],
                                           m.lat, m.lon, c});
        }
    }
}

// Step 1 as one pass over each flight: the valid readings flow through a window of the
// last few, and a reading is judged once the two valid readings after it are known. No list
// of all valid positions is built; candidates and spikes come out in the same order, and
// each candidate's reading time is kept beside it.
void gather_streaming(const std::vector<Flight>& flights, const AnalysisSettings& s,
                      std::vector<Candidate>& candidates, std::vector<Instant>& times, std::vector<Spike>& spikes) {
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
            candidates.push_back(Candidate{quality::ground_offset(m, s.hotspots.slant_offset_m), f,
                                           index[k % kWindow], m.lat, m.lon, c});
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

double kx_at(double lat) { return numeric::kMetresPerDegree * std::cos(numeric::radians(lat)); }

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
    const std::vector<Instant>& times;  // in gathered order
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

bool strongest_at_least(double a, double b) { return numeric::total_order_key(a) >= numeric::total_order_key(b); }

struct Remaining {
    beams::Ring ring;
    std::size_t group = 0;  // its group in the current pass
};

template <bool kReferenceBeams>
void slant_beams_with(const std::vector<Candidate>& sorted, const std::vector<Flight>& flights,
                      std::vector<Hotspot>& hotspots, const AnalysisSettings& s, std::vector<BeamRing>& rings) {
    const auto first_slant = std::find_if(sorted.begin(), sorted.end(), [](const Candidate& c) { return c.slant; });
    if (first_slant == sorted.end()) return;
    const Frame frame = Frame::at(first_slant->lat, first_slant->lon);
    const double j = s.hotspots.join_distance_m;
    const std::uint64_t min_members = std::max<std::uint64_t>(s.hotspots.min_points, 1);

    // Circles in sorted order; a circle's id is its candidate's place.
    std::vector<beams::Ring> circles;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const Candidate& c = sorted[i];
        if (!c.slant) continue;
        circles.push_back(beams::Ring{frame.x(c.lon), frame.y(c.lat), *c.slant, std::log10(c.ppm + 1.0), i});
    }

    // Attachment to the nadir hotspots made so far, closest fit first, earlier on a tie.
    const std::size_t nadir_count = hotspots.size();
    std::vector<double> hx(nadir_count), hy(nadir_count);
    for (std::size_t h = 0; h < nadir_count; ++h) {
        hx[h] = frame.x(hotspots[h].lon);
        hy[h] = frame.y(hotspots[h].lat);
    }
    std::vector<std::vector<const beams::Ring*>> attached(nadir_count);
    std::vector<Remaining> remaining;
    for (const beams::Ring& c : circles) {
        std::optional<std::size_t> best;
        double best_e = 0.0;
        for (std::size_t h = 0; h < nadir_count; ++h) {
            const double e = std::fabs(numeric::plane_distance(c.x, c.y, hx[h], hy[h]) - c.radius);
            if (e <= 0.1 * c.radius + j && (!best || e < best_e)) {
                best = h;
                best_e = e;
            }
        }
        if (best) {
            attached[*best].push_back(&c);
        } else {
            remaining.push_back(Remaining{c, 0});
        }
    }
    // Distinct viewing positions of a hotspot's circles: a centre counts when every centre
    // counted so far lies farther than the join distance from it.
    for (std::size_t h = 0; h < nadir_count; ++h) {
        std::vector<const beams::Ring*> kept;
        for (const beams::Ring* c : attached[h]) {
            const bool apart = std::all_of(kept.begin(), kept.end(), [&](const beams::Ring* k) {
                return numeric::plane_distance(c->x, c->y, k->x, k->y) > j;
            });
            if (apart) kept.push_back(c);
        }
        hotspots[h].slant_points = attached[h].size();
        hotspots[h].views = kept.size();
    }

    std::vector<beams::Ring> groups;
    std::vector<char> in_fix;
    while (!remaining.empty()) {
        // Near-identical circles (centre and radius each within 3 m of a group's first
        // circle) are handed to the search as one, their weights summed.
        groups.clear();
        for (Remaining& r : remaining) {
            bool joined = false;
            for (std::size_t g = 0; g < groups.size(); ++g) {
                beams::Ring& group = groups[g];
                if (std::fabs(r.ring.x - group.x) <= 3.0 && std::fabs(r.ring.y - group.y) <= 3.0 &&
                    std::fabs(r.ring.radius - group.radius) <= 3.0) {
                    group.weight += r.ring.weight;
                    r.group = g;
                    joined = true;
                    break;
                }
            }
            if (!joined) {
                r.group = groups.size();
                groups.push_back(beams::Ring{r.ring.x, r.ring.y, r.ring.radius, r.ring.weight, groups.size()});
            }
        }

        const auto fix = kReferenceBeams ? beams::locate_reference(groups, j, 25.0) : beams::locate(groups, j, 25.0);
        if (fix) {
            in_fix.assign(groups.size(), 0);
            for (std::uint64_t id : fix->ids) in_fix[id] = 1;
            std::vector<beams::Ring> used;
            for (const Remaining& r : remaining) {
                if (in_fix[r.group]) used.push_back(r.ring);
            }
            if (used.size() >= min_members) {
                hotspots.push_back(beam_hotspot(used, *fix, frame, sorted, flights, s.levels));
                std::erase_if(remaining, [&](const Remaining& r) { return in_fix[r.group] != 0; });
                continue;
            }
        }

        // Not located: the strongest remaining circle (the later on equal strength) and the
        // circles nearly equal to it become one ring.
        std::size_t strongest = 0;
        for (std::size_t i = 1; i < remaining.size(); ++i) {
            if (strongest_at_least(sorted[remaining[i].ring.id].ppm, sorted[remaining[strongest].ring.id].ppm)) {
                strongest = i;
            }
        }
        const beams::Ring ref = remaining[strongest].ring;
        std::vector<char> take(remaining.size(), 0);
        std::vector<double> radii;
        for (std::size_t i = 0; i < remaining.size(); ++i) {
            const beams::Ring& c = remaining[i].ring;
            bool member = i == strongest;
            if (!member) {
                member = numeric::plane_distance(c.x, c.y, ref.x, ref.y) <= j &&
                         std::fabs(c.radius - ref.radius) <= 0.1 * ref.radius + j;
            }
            if (member) {
                take[i] = 1;
                radii.push_back(c.radius);
            }
        }
        numeric::sort_ascending_total(radii);
        const Candidate& rc = sorted[ref.id];
        const Measurement& rm = reading_of(rc, flights);
        BeamRing ring;
        ring.flight = rc.flight;
        ring.seq = rm.seq;
        ring.time = rm.time;
        ring.lat = rm.lat;
        ring.lon = rm.lon;
        ring.radius_m = radii[radii.size() / 2];
        ring.peak_ppm_m = rc.ppm;
        ring.points = radii.size();
        ring.level = settings::level_of(ring.peak_ppm_m, s.levels);
        rings.push_back(ring);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < remaining.size(); ++i) {
            if (!take[i]) remaining[kept++] = remaining[i];
        }
        remaining.resize(kept);
    }
}

template <bool kReference>
HotspotSearch search(const std::vector<Flight>& flights, const AnalysisSettings& s) {
    HotspotSearch out;
    std::vector<Candidate> candidates;
    std::vector<Instant> times;
    auto finish = [&](const std::vector<Candidate>& sorted) {
        if (std::any_of(sorted.begin(), sorted.end(), [](const Candidate& c) { return c.slant.has_value(); })) {
            slant_beams_with<kReference>(sorted, flights, out.hotspots, s, out.rings);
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
        cluster<ScanAll>(SortedList{candidates, times}, flights, s, out.hotspots, out.spikes);
        finish(candidates);
    } else {
        gather_streaming(flights, s, candidates, times, out.spikes);
        std::vector<double> keys(candidates.size());
        for (std::size_t i = 0; i < candidates.size(); ++i) keys[i] = candidates[i].ppm;
        const auto order = strongest_first_order(keys);
        cluster<CellGrid>(RankedList{candidates, times, order}, flights, s, out.hotspots, out.spikes);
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

Frame Frame::at(double lat0, double lon0) {
    return Frame{lat0, lon0, kx_at(lat0), numeric::kMetresPerDegree};
}

HotspotSearch find(const std::vector<devices::Flight>& flights, const settings::AnalysisSettings& settings) {
    return search<false>(flights, settings);
}

HotspotSearch find_reference(const std::vector<devices::Flight>& flights,
                             const settings::AnalysisSettings& settings) {
    return search<true>(flights, settings);
}

void slant_beams(const std::vector<Candidate>& sorted, const std::vector<devices::Flight>& flights,
                 std::vector<Hotspot>& hotspots, const settings::AnalysisSettings& settings,
                 std::vector<BeamRing>& rings) {
    slant_beams_with<false>(sorted, flights, hotspots, settings, rings);
}

Hotspot beam_hotspot(const std::vector<beams::Ring>& used, const beams::BeamFix& fix, const Frame& frame,
                     const std::vector<Candidate>& candidates, const std::vector<devices::Flight>& flights,
                     const settings::Levels& levels) {
    Hotspot h;
    h.lat = frame.lat_of(fix.y);
    h.lon = frame.lon_of(fix.x);
    if (used.empty()) return h;
    std::size_t peak = 0;
    double sum = 0.0;
    const Measurement& first = reading_of(candidates[used.front().id], flights);
    h.first_time = first.time;
    h.last_time = first.time;
    for (std::size_t i = 0; i < used.size(); ++i) {
        const Candidate& c = candidates[used[i].id];
        const Measurement& m = reading_of(c, flights);
        // The later circle wins on equal strength.
        if (i > 0 && strongest_at_least(c.ppm, candidates[used[peak].id].ppm)) peak = i;
        sum += c.ppm;
        if (m.time < h.first_time) h.first_time = m.time;
        if (m.time > h.last_time) h.last_time = m.time;
    }
    const Candidate& pc = candidates[used[peak].id];
    const Measurement& pm = reading_of(pc, flights);
    h.peak_ppm_m = pc.ppm;
    h.peak_time = pm.time;
    h.peak_flight = pc.flight;
    h.peak_seq = pm.seq;
    h.mean_ppm_m = sum / static_cast<double>(used.size());
    h.points = used.size();
    h.slant_points = used.size();
    h.views = fix.views;
    h.extent_m = 0.0;
    // A NaN misfit (no weight behind the fix) stays NaN and is written as null.
    // Circles seen from one straight pass meet at two mirrored points and the position may
    // be either: the radius around it reaches the other.
    h.uncertainty_m = std::max({2.0 * fix.rms, 5.0, fix.mirror_m});
    h.level = settings::level_of(h.peak_ppm_m, levels);
    h.located = Located::Beams;
    return h;
}

}  // namespace gas_core::hotspots

namespace gas_core::json {

Json Codec<hotspots::Hotspot>::write(const hotspots::Hotspot& h) {
    Json o = Json::object();
    put(o, "number", h.number);
    put(o, "lat", h.lat);
    put(o, "lon", h.lon);
    put(o, "peak_ppm_m", h.peak_ppm_m);
    put(o, "peak_time", h.peak_time);
    put(o, "peak_flight", h.peak_flight);
    put(o, "peak_seq", h.peak_seq);
    put(o, "mean_ppm_m", h.mean_ppm_m);
    put(o, "points", h.points);
    put(o, "first_time", h.first_time);
    put(o, "last_time", h.last_time);
    put(o, "extent_m", h.extent_m);
    put(o, "uncertainty_m", h.uncertainty_m);
    put(o, "level", h.level);
    put(o, "track_distance_m", h.track_distance_m);
    put(o, "located", h.located);
    put(o, "slant_points", h.slant_points);
    put(o, "views", h.views);
    return o;
}

Json Codec<hotspots::Spike>::write(const hotspots::Spike& s) {
    Json o = Json::object();
    put(o, "flight", s.flight);
    put(o, "seq", s.seq);
    put(o, "ppm_m", s.ppm_m);
    put(o, "lat", s.lat);
    put(o, "lon", s.lon);
    put(o, "time", s.time);
    return o;
}

Json Codec<hotspots::BeamRing>::write(const hotspots::BeamRing& r) {
    Json o = Json::object();
    put(o, "flight", r.flight);
    put(o, "seq", r.seq);
    put(o, "time", r.time);
    put(o, "lat", r.lat);
    put(o, "lon", r.lon);
    put(o, "radius_m", r.radius_m);
    put(o, "peak_ppm_m", r.peak_ppm_m);
    put(o, "points", r.points);
    put(o, "level", r.level);
    return o;
}

Json Codec<hotspots::HotspotSearch>::write(const hotspots::HotspotSearch& s) {
    Json o = Json::object();
    put(o, "hotspots", s.hotspots);
    put(o, "spikes", s.spikes);
    put(o, "rings", s.rings);
    return o;
}

}  // namespace gas_core::json
