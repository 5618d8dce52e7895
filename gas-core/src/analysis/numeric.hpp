#pragma once
// Small numeric rules shared by the analysis modules: the order of concentrations and the
// two distance measures of a survey.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace gas_core::numeric {

// IEEE 754 total order as a signed integer key: -NaN < -inf < ... < -0 < +0 < ... < +inf <
// +NaN. Sorting by it never breaks on a NaN, unlike `<` on doubles.
inline std::int64_t total_order_key(double v) {
    const auto bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

// Stable sort, largest key first; equal keys keep their order.
template <class T, class Key>
void stable_sort_strongest_first(std::vector<T>& items, Key key) {
    std::stable_sort(items.begin(), items.end(),
                     [&](const T& a, const T& b) { return total_order_key(key(b)) < total_order_key(key(a)); });
}

inline void sort_ascending_total(std::vector<double>& values) {
    std::stable_sort(values.begin(), values.end(),
                     [](double a, double b) { return total_order_key(a) < total_order_key(b); });
}

// Metres per degree of latitude on the flat local frame used for short distances.
inline constexpr double kMetresPerDegree = 111195.0;
// Earth radius of path lengths and extents.
inline constexpr double kEarthRadius = 6371008.8;

// Distance between two points of a local plane frame. Always this one expression (not hypot,
// whose last bit may differ between C runtimes), so every test on a distance agrees.
inline double plane_distance(double x1, double y1, double x2, double y2) {
    const double dx = x1 - x2;
    const double dy = y1 - y2;
    return std::sqrt(dx * dx + dy * dy);
}

inline double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Great-circle distance in metres. The root's argument is kept within [0, 1]: rounding can
// push it a hair past 1 for nearly antipodal points, where asin would give NaN.
// `cos1` and `cos2` are the cosines of the two latitudes (`latitude_cosine`), which a path
// can work out once per point rather than once per leg.
inline double haversine_m(double lat1, double lon1, double cos1, double lat2, double lon2, double cos2) {
    const double dp = radians(lat2 - lat1);
    const double dl = radians(lon2 - lon1);
    const double sp = std::sin(dp / 2.0);
    const double sl = std::sin(dl / 2.0);
    double h = sp * sp + cos1 * cos2 * sl * sl;
    h = std::clamp(h, 0.0, 1.0);
    return 2.0 * kEarthRadius * std::asin(std::sqrt(h));
}
inline double latitude_cosine(double lat) { return std::cos(radians(lat)); }
inline double haversine_m(double lat1, double lon1, double lat2, double lon2) {
    return haversine_m(lat1, lon1, latitude_cosine(lat1), lat2, lon2, latitude_cosine(lat2));
}

}  // namespace gas_core::numeric
