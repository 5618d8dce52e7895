// Coordinate-system records, the datum table and the conversion to WGS 84.

#include "gas_core/crs/crs.hpp"

#include <cmath>

#include <fmt/format.h>

#include "shift.hpp"

namespace gas_core::crs {

namespace {

// The same a and f values stand under "krass" and "GSK2011" in the ellipsoid table of readers.cpp;
// change both places together.
constexpr double kKrassA = 6378245.0;
constexpr double kKrassF = 0.003352329869259135;
constexpr double kGskA = 6378136.5;
constexpr double kGskF = 0.003352819752979053;

constexpr Datum kSk42{kKrassA, kKrassF, 23.57, -140.95, -79.8, 0, -0.35, -0.79, -0.22};
constexpr Datum kSk95{kKrassA, kKrassF, 24.47, -130.89, -81.56, 0, 0, -0.13, -0.22};
// The shift is zero but the ellipsoid is not that of WGS 84, so Converter still goes through its
// geocentric step.
constexpr Datum kGsk2011{kGskA, kGskF, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

std::string_view datum_name_text(DatumName d) {
    switch (d) {
        case DatumName::Sk42: return "sk42";
        case DatumName::Sk95: return "sk95";
        case DatumName::Gsk2011: return "gsk2011";
    }
    // Reached only by a value outside the enumerators; datum() falls back to the same system, so
    // name and parameters agree.
    return "sk42";
}

// Matches exactly, including case, the names that datum_name_text writes.
std::optional<DatumName> datum_name_from_text(std::string_view text) {
    if (text == "sk42") return DatumName::Sk42;
    if (text == "sk95") return DatumName::Sk95;
    if (text == "gsk2011") return DatumName::Gsk2011;
    return std::nullopt;
}

const Datum& datum(DatumName d) {
    switch (d) {
        case DatumName::Sk42: return kSk42;
        case DatumName::Sk95: return kSk95;
        case DatumName::Gsk2011: return kGsk2011;
    }
    return kSk42;
}

std::string CrsError::message() const { return fmt::format("Система координат не распознана: {}", detail); }

Crs Crs::wgs84() { return Crs{}; }

Crs Crs::gauss_kruger(DatumName name, std::uint32_t zone) {
    const Datum& d = datum(name);
    const double z = static_cast<double>(zone);
    Crs c;
    c.kind = CrsKind::TransverseMercator;
    c.lat_0 = 0;
    // Zones are six degrees wide: zone 7 has its central meridian at 39 degrees and a false
    // easting of 7500000, whose millions carry the zone number.
    c.lon_0 = 6.0 * z - 3.0;
    c.k_0 = 1;
    c.x_0 = z * 1000000.0 + 500000.0;
    c.y_0 = 0;
    c.a = d.a;
    c.f = d.f;
    detail::copy_shift(c, d);
    return c;
}

}  // namespace gas_core::crs
