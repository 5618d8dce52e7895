#include "analysis/beams_internal.hpp"

#include "analysis/numeric.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace gas_core::beams {

namespace {

// The one circle test of the search: the point lies on the circle within 10 % of its radius
// plus the tolerance. Both grid scorers and the refinement call exactly this expression, so
// their decisions agree to the last bit.
inline bool consistent(const Ring& c, double px, double py, double tolerance) {
    return std::fabs(numeric::plane_distance(px, py, c.x, c.y) - c.radius) <= 0.1 * c.radius + tolerance;
}

// Grid coordinates by running accumulation from the low end while within the high end.
// Accumulating (rather than lo + i * step) decides both the number of points and where they
// fall. A step too small to move the running value would loop for ever; the axis then ends.
std::vector<double> grid_axis(double lo, double hi, double step) {
    std::vector<double> axis;
    for (double t = lo; t <= hi; t += step) {
        axis.push_back(t);
        if (!(t + step > t)) break;
    }
    return axis;
}

struct Grid {
    std::vector<double> xs;
    std::vector<double> ys;
    double step = 1.0;
    double largest_radius = 0.0;
};

Grid make_grid(const std::vector<Ring>& rings) {
    Grid grid;
    double r_max = 0.0;
    double x_min = rings.front().x, x_max = rings.front().x;
    double y_min = rings.front().y, y_max = rings.front().y;
    for (const Ring& c : rings) {
        if (c.radius > r_max) r_max = c.radius;
        if (c.x < x_min) x_min = c.x;
        if (c.x > x_max) x_max = c.x;
        if (c.y < y_min) y_min = c.y;
        if (c.y > y_max) y_max = c.y;
    }
    const double x0 = x_min - r_max, x1 = x_max + r_max;
    const double y0 = y_min - r_max, y1 = y_max + r_max;
    double g = std::max(x1 - x0, y1 - y0) / 250.0;
    if (g < 1.0) g = 1.0;
    grid.step = g;
    grid.largest_radius = r_max;
    grid.xs = grid_axis(x0, x1, g);
    grid.ys = grid_axis(y0, y1, g);
    return grid;
}

// Score of every grid point (row-major, rows south to north): each point against each
// circle in input order.
std::vector<double> scores_reference(const std::vector<Ring>& rings, const Grid& grid, double tolerance) {
    std::vector<double> scores;
    scores.reserve(grid.xs.size() * grid.ys.size());
    for (double y : grid.ys) {
        for (double x : grid.xs) {
            double score = 0.0;
            for (const Ring& c : rings) {
                if (consistent(c, x, y, tolerance)) score += c.weight;
            }
            scores.push_back(score);
        }
    }
    return scores;
}

// The same scores circle by circle: each circle, in input order, adds its weight to the
// points it is consistent with, visiting only the points of its annulus (a conservative
// band around it, decided per row). Every point therefore receives the same additions in
// the same order as in `scores_reference`, and the sums are identical.
std::vector<double> scores_by_circle(const std::vector<Ring>& rings, const Grid& grid, double tolerance) {
    const std::size_t nx = grid.xs.size();
    const std::size_t ny = grid.ys.size();
    std::vector<double> scores(nx * ny, 0.0);
    if (nx == 0 || ny == 0) return scores;
    const auto& xs = grid.xs;
    const auto& ys = grid.ys;

    auto visit_columns = [&](const Ring& c, std::size_t row, double from, double to) {
        const auto first = std::lower_bound(xs.begin(), xs.end(), from);
        const auto last = std::upper_bound(first, xs.end(), to);
        double* line = scores.data() + row * nx;
        const double y = ys[row];
        for (auto it = first; it != last; ++it) {
            if (consistent(c, *it, y, tolerance)) line[it - xs.begin()] += c.weight;
        }
    };

    for (const Ring& c : rings) {
        const double allowance = 0.1 * c.radius + tolerance;
        const double outer = c.radius + allowance;
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.radius) || !std::isfinite(allowance)) {
            // No safe band can be drawn: test every point, as the reference does.
            for (std::size_t row = 0; row < ny; ++row) {
                double* line = scores.data() + row * nx;
                for (std::size_t col = 0; col < nx; ++col) {
                    if (consistent(c, xs[col], ys[row], tolerance)) line[col] += c.weight;
                }
            }
            continue;
        }
        // A margin far above any rounding of the circle test keeps the band conservative.
        const double slack =
            1e-3 + 1e-9 * (std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.radius) + std::fabs(allowance));
        const double reach = outer + slack;
        if (reach < 0.0) continue;  // no distance can be that small
        const double inner = c.radius - allowance - slack;

        const auto row_first = std::lower_bound(ys.begin(), ys.end(), c.y - reach);
        const auto row_last = std::upper_bound(row_first, ys.end(), c.y + reach);
        for (auto rit = row_first; rit != row_last; ++rit) {
            const std::size_t row = static_cast<std::size_t>(rit - ys.begin());
            const double dy = *rit - c.y;
            const double outer_sq = reach * reach - dy * dy;
            if (outer_sq < 0.0) continue;
            const double half = std::sqrt(outer_sq);
            if (inner > 0.0 && std::fabs(dy) < inner) {
                // The row crosses the hole of the annulus: two spans, one each side.
                const double hole = std::sqrt(inner * inner - dy * dy);
                visit_columns(c, row, c.x - half, c.x - hole);
                visit_columns(c, row, c.x + hole, c.x + half);
            } else {
                visit_columns(c, row, c.x - half, c.x + half);
            }
        }
    }
    return scores;
}

double misfit(const std::vector<const Ring*>& fit, double px, double py) {
    double sum = 0.0;
    for (const Ring* c : fit) {
        const double e = numeric::plane_distance(px, py, c->x, c->y) - c->radius;
        sum += c->weight * (e * e);
    }
    return sum;
}

// Pattern search from (px, py) on the misfit of `fit`: eight moves tried in turn (the
// diagonal ones at 0.7 of the step), the first that lowers the misfit taken at once, the step
// halved when none does, until it is 5 cm or less.
void refine(const std::vector<const Ring*>& fit, double& px, double& py, double step) {
    double current = misfit(fit, px, py);
    // An infinite step would never halve below the limit; the guard on rounds only stops a
    // search that could not end on its own.
    constexpr long kMaxRounds = 1'000'000;
    for (long round = 0; std::isfinite(step) && step > 0.05 && round < kMaxRounds; ++round) {
        const double d = 0.7 * step;
        const double moves[8][2] = {{step, 0.0}, {-step, 0.0}, {0.0, step}, {0.0, -step},
                                    {d, d},      {-d, d},      {d, -d},     {-d, -d}};
        bool moved = false;
        for (const auto& m : moves) {
            const double tx = px + m[0];
            const double ty = py + m[1];
            const double trial = misfit(fit, tx, ty);
            if (trial < current) {
                px = tx;
                py = ty;
                current = trial;
                moved = true;
            }
        }
        if (!moved) step /= 2.0;
    }
}

// Circles seen from nearly one straight line are symmetric about it and meet twice, at the
// point and at its mirror image across that line; which of the two the grid found first is
// chance. The mirror is searched from the reflection of the point across the line that best
// fits the circles' centres, with the same refinement; when every agreeing circle is
// consistent with it too and it lies farther than the tolerance from the point, the two
// cannot be told apart and their distance is returned, else 0.
double mirror_distance(const std::vector<const Ring*>& agreeing, double px, double py, double step, double tolerance) {
    if (agreeing.size() < 2) return 0.0;
    double cx = 0.0, cy = 0.0;
    for (const Ring* c : agreeing) {
        cx += c->x;
        cy += c->y;
    }
    const double n = static_cast<double>(agreeing.size());
    cx /= n;
    cy /= n;
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (const Ring* c : agreeing) {
        sxx += (c->x - cx) * (c->x - cx);
        syy += (c->y - cy) * (c->y - cy);
        sxy += (c->x - cx) * (c->y - cy);
    }
    const double angle = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
    const double ux = std::cos(angle), uy = std::sin(angle);
    const double dx = px - cx, dy = py - cy;
    const double along = dx * ux + dy * uy;
    double mx = cx + 2.0 * along * ux - dx;
    double my = cy + 2.0 * along * uy - dy;
    if (!std::isfinite(mx) || !std::isfinite(my)) return 0.0;
    refine(agreeing, mx, my, step);
    for (const Ring* c : agreeing) {
        if (!consistent(*c, mx, my, tolerance)) return 0.0;
    }
    const double apart = numeric::plane_distance(px, py, mx, my);
    return apart > tolerance ? apart : 0.0;
}

template <class Scorer>
std::optional<BeamFix> locate_with(const std::vector<Ring>& rings, double tolerance, double min_spread_deg,
                                   Scorer scorer) {
    if (rings.size() < 2) return std::nullopt;

    const Grid grid = make_grid(rings);
    const std::vector<double> scores = scorer(rings, grid, tolerance);

    // First point in scan order that beats the best so far; the best starts at 0.
    double best = 0.0;
    std::size_t best_index = scores.size();
    for (std::size_t i = 0; i < scores.size(); ++i) {
        if (scores[i] > best) {
            best = scores[i];
            best_index = i;
        }
    }
    if (best_index == scores.size() || !(best > 0.0)) return std::nullopt;
    const std::size_t nx = grid.xs.size();
    double px = grid.xs[best_index % nx];
    double py = grid.ys[best_index / nx];

    std::vector<const Ring*> fit;
    for (const Ring& c : rings) {
        if (consistent(c, px, py, tolerance)) fit.push_back(&c);
    }

    // Pattern search; the diagonal moves use 0.7 of the step.
    const double step = std::max(0.1 * grid.largest_radius + tolerance, 2.0 * grid.step);
    refine(fit, px, py, step);

    std::vector<const Ring*> agreeing;
    for (const Ring& c : rings) {
        if (consistent(c, px, py, tolerance)) agreeing.push_back(&c);
    }

    // Viewing positions: a centre joins the first view within the tolerance, whose centre
    // then moves to the mean of its members.
    struct View {
        double x, y;
        double members;
    };
    std::vector<View> views;
    for (const Ring* c : agreeing) {
        bool joined = false;
        for (View& v : views) {
            if (numeric::plane_distance(v.x, v.y, c->x, c->y) <= tolerance) {
                v.x = (v.x * v.members + c->x) / (v.members + 1.0);
                v.y = (v.y * v.members + c->y) / (v.members + 1.0);
                v.members += 1.0;
                joined = true;
                break;
            }
        }
        if (!joined) views.push_back({c->x, c->y, 1.0});
    }
    if (views.size() < 2) return std::nullopt;

    std::vector<double> bearings;
    bearings.reserve(views.size());
    for (const View& v : views) {
        bearings.push_back(std::atan2(v.y - py, v.x - px) * 180.0 / std::numbers::pi);
    }
    numeric::sort_ascending_total(bearings);
    double gap = bearings.front() + 360.0 - bearings.back();
    for (std::size_t i = 1; i < bearings.size(); ++i) {
        gap = std::max(gap, bearings[i] - bearings[i - 1]);
    }
    const double spread = 360.0 - gap;
    if (spread < min_spread_deg) return std::nullopt;

    const double weighted = misfit(agreeing, px, py);
    double weights = 0.0;
    for (const Ring* c : agreeing) weights += c->weight;

    BeamFix fix;
    fix.ids.reserve(agreeing.size());
    for (const Ring* c : agreeing) fix.ids.push_back(c->id);
    fix.x = px;
    fix.y = py;
    fix.rms = std::sqrt(weighted / weights);
    fix.views = views.size();
    fix.mirror_m = mirror_distance(agreeing, px, py, step, tolerance);
    return fix;
}

}  // namespace

std::optional<BeamFix> locate(const std::vector<Ring>& rings, double tolerance, double min_spread_deg) {
    return locate_with(rings, tolerance, min_spread_deg, scores_by_circle);
}

std::optional<BeamFix> locate_reference(const std::vector<Ring>& rings, double tolerance, double min_spread_deg) {
    return locate_with(rings, tolerance, min_spread_deg, scores_reference);
}

}  // namespace gas_core::beams
