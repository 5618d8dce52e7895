// The slant-beam step of the hotspot search: the circles of the slant candidates attached to
// the nadir hotspots they pass through, the rest located by beams or reported as rings.

#include "analysis/slant_beams.hpp"

#include "analysis/beams_internal.hpp"
#include "analysis/numeric.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace gas_core::hotspots {

namespace {

using devices::Flight;
using settings::AnalysisSettings;

bool strongest_at_least(double a, double b) { return numeric::total_order_key(a) >= numeric::total_order_key(b); }

struct Remaining {
    beams::Ring ring;
    std::size_t group = 0;  // its group in the current pass
};

// Attaches each circle to the nadir hotspot it fits closest (earlier on a tie), counts each
// hotspot's slant points and distinct viewing positions, and returns the circles left over.
std::vector<Remaining> attach_to_nadir(const std::vector<beams::Ring>& circles, std::vector<Hotspot>& hotspots,
                                       const Frame& frame, double j) {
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
    return remaining;
}

// Near-identical circles (centre and radius each within 3 m of a group's first circle) are
// handed to the search as one, their weights summed; each remaining circle learns its group.
void group_near_identical(std::vector<Remaining>& remaining, std::vector<beams::Ring>& groups) {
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
}

// When no source is located: the strongest remaining circle (the later on equal strength)
// and the circles nearly equal to it become one ring, and leave the remaining ones.
BeamRing take_strongest_ring(std::vector<Remaining>& remaining, const std::vector<Candidate>& sorted,
                             const std::vector<Flight>& flights, const AnalysisSettings& s, double j) {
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
    std::size_t kept = 0;
    for (std::size_t i = 0; i < remaining.size(); ++i) {
        if (!take[i]) remaining[kept++] = remaining[i];
    }
    remaining.resize(kept);
    return ring;
}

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
    std::vector<Remaining> remaining = attach_to_nadir(circles, hotspots, frame, j);

    std::vector<beams::Ring> groups;
    std::vector<char> in_fix;
    while (!remaining.empty()) {
        group_near_identical(remaining, groups);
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
        rings.push_back(take_strongest_ring(remaining, sorted, flights, s, j));
    }
}

}  // namespace

Frame Frame::at(double lat0, double lon0) { return Frame{lat0, lon0, kx_at(lat0), numeric::kMetresPerDegree}; }

void slant_beams(const std::vector<Candidate>& sorted, const std::vector<devices::Flight>& flights,
                 std::vector<Hotspot>& hotspots, const settings::AnalysisSettings& settings,
                 std::vector<BeamRing>& rings) {
    slant_beams_with<false>(sorted, flights, hotspots, settings, rings);
}

void slant_beams_reference(const std::vector<Candidate>& sorted, const std::vector<devices::Flight>& flights,
                           std::vector<Hotspot>& hotspots, const settings::AnalysisSettings& settings,
                           std::vector<BeamRing>& rings) {
    slant_beams_with<true>(sorted, flights, hotspots, settings, rings);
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
