#pragma once
// The projection steps and text scanners behind the coordinate-system readers and the
// converter, open to the tests that check them one by one.

#include <gas_core/crs/crs.hpp>

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace gas_core::crs {

// Transverse Mercator constants of one ellipsoid (Krueger series to order 6 in n).
struct Tm {
    double a = 0;
    double f = 0;
    double n = 0;
    double e = 0;                   // first eccentricity
    double big_a = 0;               // rectifying radius A
    std::array<double, 6> alpha{};  // forward series
    std::array<double, 6> beta{};   // inverse series

    Tm() = default;
    Tm(double a, double f);
    // phi and dlambda (from the central meridian) in radians; returns (A*xi, A*eta): northing
    // and easting in metres before the scale factor and the false origin.
    std::pair<double, double> forward(double phi, double dlambda) const;
};

// Geocentric X, Y, Z (m) on ellipsoid (a, f) to (latitude, longitude) in radians.
std::pair<double, double> ecef_to_geodetic(double a, double f, double x, double y, double z);

// The numbers between the first `keyword` (which ends in "[") and the next "]"; pieces that
// are not numbers drop out. None when the keyword or the closing bracket is absent.
std::optional<std::vector<double>> bracket_numbers(std::string_view text, std::string_view keyword);

// A comma-separated list of numbers (pieces trimmed); none when any piece is not a number.
std::optional<std::vector<double>> parse_list(std::string_view text);

}  // namespace gas_core::crs
