#include "analysis/beams_internal.hpp"
#include "analysis/hotspots_internal.hpp"

#include <gas_core/analysis/quality.hpp>

#include "analysis/numeric.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

double kx_at(double lat) { return numeric::kMetresPerDegree * std::cos(numeric::radians(lat)); }

// The flat-distance membership test of a cluster around seed `s`.
inline bool within(const Candidate& s, double kx, double j2, const Candidate& c) {
    const double dy = numeric::kMetresPerDegree * (c.lat - s.lat);
    const double dx = kx * (c.lon - s.lon);
    return dx * dx + dy * dy <= j2;
}

// For every seed, the unused candidates (in sorted order) that join its cluster. The
// reference form scans the whole list; the other finds the same members through a grid of
// cells in degrees. Both return members in sorted order, the seed first.
class ScanAll {
public:
    ScanAll(const std::vector<Candidate>& sorted, double) : sorted_(sorted) {}
    void members(std::size_t seed, double kx, double j2, std::vector<char>& used, std::vector<std::size_t>& out) {
        out.clear();
        const Candidate& s = sorted_[seed];
        for (std::size_t i = seed; i < sorted_.size(); ++i) {
            if (used[i]) continue;
            if (within(s, kx, j2, sorted_[i])) {
                used[i] = 1;
                out.push_back(i);
            }
        }
    }

private:
    const std::vector<Candidate>& sorted_;
};

class CellGrid {
public:
    CellGrid(const std::vector<Candidate>& sorted, double join) : sorted_(sorted), fallback_(sorted, join) {
        // Cells as tall as the join distance in latitude and as wide in longitude degrees;
        // never below about a centimetre, so that a zero join distance still has cells.
        cell_ = std::max(std::fabs(join) / numeric::kMetresPerDegree, 1e-7);
        usable_ = std::isfinite(cell_);
        for (const Candidate& c : sorted) {
            if (!usable_) break;
            if (!std::isfinite(c.lat) || !std::isfinite(c.lon) || std::fabs(c.lat / cell_) > kMaxIndex ||
                std::fabs(c.lon / cell_) > kMaxIndex) {
                usable_ = false;
            }
        }
        if (!usable_) return;
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            if (sorted[i].slant) continue;  // never a member: marked used from the start
            cells_[key(index(sorted[i].lat), index(sorted[i].lon))].push_back(i);
        }
    }

    void members(std::size_t seed, double kx, double j2, std::vector<char>& used, std::vector<std::size_t>& out) {
        if (!usable_) return fallback_.members(seed, kx, j2, used, out);
        const Candidate& s = sorted_[seed];
        const double join = std::sqrt(j2);
        // Reach in degrees, widened well past any rounding of the exact test that follows.
        const double lat_reach = join / numeric::kMetresPerDegree * (1.0 + 1e-9) + 1e-12;
        const double akx = std::fabs(kx);
        const double lon_reach = akx > 0.0 ? join / akx * (1.0 + 1e-9) + 1e-12 : INFINITY;
        const double lon_cells = lon_reach / cell_;
        if (!(lat_reach < cell_ * 4.0) || !(lon_cells < 512.0)) {
            // Near a pole a few metres span many degrees of longitude: scan instead.
            return fallback_.members(seed, kx, j2, used, out);
        }
        const std::int64_t lat_lo = index(s.lat - lat_reach), lat_hi = index(s.lat + lat_reach);
        const std::int64_t lon_lo = index(s.lon - lon_reach), lon_hi = index(s.lon + lon_reach);
        out.clear();
        for (std::int64_t a = lat_lo; a <= lat_hi; ++a) {
            for (std::int64_t b = lon_lo; b <= lon_hi; ++b) {
                auto it = cells_.find(key(a, b));
                if (it == cells_.end()) continue;
                auto& cell = it->second;
                std::size_t kept = 0;
                for (std::size_t i : cell) {
                    if (used[i]) continue;  // dropped from the cell for good
                    if (within(s, kx, j2, sorted_[i])) {
                        used[i] = 1;
                        out.push_back(i);
                    } else {
                        cell[kept++] = i;
                    }
                }
                cell.resize(kept);
            }
        }
        std::sort(out.begin(), out.end());  // distinct places: plain sort gives sorted order
    }

private:
    static constexpr double kMaxIndex = 1e15;
    std::int64_t index(double degrees) const { return static_cast<std::int64_t>(std::floor(degrees / cell_)); }
    static std::uint64_t key(std::int64_t a, std::int64_t b) {
        return (static_cast<std::uint64_t>(a) * 0x9E3779B97F4A7C15ull) ^ static_cast<std::uint64_t>(b);
    }

    const std::vector<Candidate>& sorted_;
    ScanAll fallback_;
    double cell_ = 0.0;
    bool usable_ = false;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
};


// Step 3: nadir clusters around seeds taken in sorted order.
template <class Members>
void cluster(const std::vector<Candidate>& sorted, const std::vector<Flight>& flights, const AnalysisSettings& s,
             std::vector<Hotspot>& hotspots, std::vector<Spike>& spikes) {
    const std::uint64_t min_members = std::max<std::uint64_t>(s.hotspots.min_points, 1);
    const double j = s.hotspots.join_distance_m;
    const double j2 = j * j;
    std::vector<char> used(sorted.size(), 0);
    for (std::size_t i = 0; i < sorted.size(); ++i) used[i] = sorted[i].slant ? 1 : 0;
    Members finder(sorted, j);
    std::vector<std::size_t> members;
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
        h.first_time = reading_of(sorted[members.front()], flights).time;
        h.last_time = h.first_time;
        h.extent_m = 0.0;
        for (std::size_t i : members) {
            const Candidate& c = sorted[i];
            const Measurement& m = reading_of(c, flights);
            sum += c.ppm;
            if (m.time < h.first_time) h.first_time = m.time;
            if (m.time > h.last_time) h.last_time = m.time;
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

template <class Members, bool kReferenceBeams>
HotspotSearch search(const std::vector<Flight>& flights, const AnalysisSettings& s) {
    HotspotSearch out;
    std::vector<Candidate> candidates;
    gather(flights, s, candidates, out.spikes);
    numeric::stable_sort_strongest_first(candidates, [](const Candidate& c) { return c.ppm; });
    cluster<Members>(candidates, flights, s, out.hotspots, out.spikes);
    if (std::any_of(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.slant.has_value(); })) {
        slant_beams_with<kReferenceBeams>(candidates, flights, out.hotspots, s, out.rings);
    }
    numeric::stable_sort_strongest_first(out.hotspots, [](const Hotspot& h) { return h.peak_ppm_m; });
    for (std::size_t i = 0; i < out.hotspots.size(); ++i) out.hotspots[i].number = i + 1;
    numeric::stable_sort_strongest_first(out.spikes, [](const Spike& p) { return p.ppm_m; });
    numeric::stable_sort_strongest_first(out.rings, [](const BeamRing& r) { return r.peak_ppm_m; });
    return out;
}

}  // namespace

std::string_view located_name(Located located) { return located == Located::Beams ? "beams" : "nadir"; }

Frame Frame::at(double lat0, double lon0) {
    return Frame{lat0, lon0, kx_at(lat0), numeric::kMetresPerDegree};
}

HotspotSearch find(const std::vector<devices::Flight>& flights, const settings::AnalysisSettings& settings) {
    return search<CellGrid, false>(flights, settings);
}

HotspotSearch find_reference(const std::vector<devices::Flight>& flights,
                             const settings::AnalysisSettings& settings) {
    return search<ScanAll, true>(flights, settings);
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
    h.uncertainty_m = std::max(2.0 * fix.rms, 5.0);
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
