#pragma once
// Coordinate systems of route files: geographic longitude/latitude or Transverse Mercator
// (Gauss-Kruger zones on SK-42, SK-95, GSK-2011, PROJ-style strings, .prj WKT), and the
// conversion of one coordinate pair to WGS 84 longitude and latitude.
//
// Typical use by an importer:
//   auto crs = crs::Crs::gauss_kruger(crs::DatumName::Sk42, 7);   // or from_proj / from_wkt
//   crs::Converter to_wgs84(crs);                                  // once per file
//   crs::LonLat p = to_wgs84(easting, northing);                   // per vertex, or
//   to_wgs84.convert_in_place(line, swap_axes);                    // a whole polyline
// `Crs::to_wgs84` gives the same values but rebuilds the projection constants on every call.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "gas_core/base/result.hpp"

namespace gas_core::crs {

// The three built-in datums (rows of the datum table).
enum class DatumName { Sk42, Sk95, Gsk2011 };

// "sk42", "sk95", "gsk2011": the texts a datum is named by in JSON.
std::string_view datum_name_text(DatumName d);
std::optional<DatumName> datum_name_from_text(std::string_view text);

// An ellipsoid with its seven-parameter shift to WGS 84. Rotations are arc-seconds in the
// coordinate-frame convention, ds is parts per million.
struct Datum {
    double a;
    double f;
    double dx, dy, dz;
    double rx, ry, rz;
    double ds;
};

const Datum& datum(DatumName d);

// WGS 84 ellipsoid constants; a system is "plain WGS 84" only when its a and f equal these
// exactly and its shift is all zero.
inline constexpr double kWgs84A = 6378137.0;
inline constexpr double kWgs84F = 0.0033528106647474805;

enum class CrsKind { Geographic, TransverseMercator };

// A reader's rejection; `detail` names what was rejected.
struct CrsError {
    std::string detail;
    // "Система координат не распознана: {detail}".
    std::string message() const;
    bool operator==(const CrsError&) const = default;
};

struct LonLat {
    double lon;  // degrees
    double lat;  // degrees
    bool operator==(const LonLat&) const = default;
};

// A coordinate system: what the pair (x, y) of a file means and how it reaches WGS 84.
struct Crs {
    CrsKind kind = CrsKind::Geographic;
    // Transverse Mercator only: degrees, scale, metres.
    double lat_0 = 0;
    double lon_0 = 0;
    double k_0 = 1;
    double x_0 = 0;
    double y_0 = 0;
    // Ellipsoid of the system.
    double a = kWgs84A;
    double f = kWgs84F;
    // Shift to WGS 84: metres; arc-seconds, coordinate-frame convention; parts per million.
    double dx = 0, dy = 0, dz = 0;
    double rx = 0, ry = 0, rz = 0;
    double ds = 0;

    // Geographic WGS 84 without shift: pairs pass unchanged.
    static Crs wgs84();
    // Gauss-Kruger zone `zone` on a datum: lon_0 = 6*zone - 3, x_0 = zone*1e6 + 500000.
    // No range test of the zone; the arithmetic is done in double so no zone overflows.
    static Crs gauss_kruger(DatumName datum, std::uint32_t zone);

    // A PROJ-style parameter string ("+proj=tmerc +lon_0=39 ... +towgs84=...").
    static Result<Crs, CrsError> from_proj(std::string_view text);
    // The WKT text of a shapefile's .prj.
    static Result<Crs, CrsError> from_wkt(std::string_view text);

    // x is the easting (m) or longitude (deg), y the northing or latitude. Never fails: input
    // the mathematics cannot carry gives non-finite values, which the caller rejects.
    LonLat to_wgs84(double x, double y) const;

    bool operator==(const Crs&) const = default;
};

// A record with the fields `lon` and `lat` (LonLat, a route's coordinate record).
template <class T>
concept LonLatRecord = requires(T& t) {
    { t.lon } -> std::convertible_to<double>;
    { t.lat } -> std::convertible_to<double>;
    t.lon = 0.0;
    t.lat = 0.0;
};

// Converts many pairs with one system: projection constants are built once. The results are
// those of `Crs::to_wgs84`, bit for bit.
class Converter {
public:
    // Pairs that `convert_lanes` takes at once.
    static constexpr std::size_t kLanes = 8;

    explicit Converter(const Crs& crs);
    LonLat operator()(double x, double y) const;

    // Converts kLanes pairs side by side, so the processor overlaps their long dependency
    // chains; about twice as fast per pair as one call each.
    void convert_lanes(const double* x, const double* y, double* lon, double* lat) const;

    // Converts a contiguous range of records in place. Before, `lon` and `lat` hold the
    // file's pair as read, (x, y), or (y, x) when `swap_axes` is set (northing or latitude
    // first); after, WGS 84 longitude and latitude. E.g. `to_wgs84.convert_in_place(line)`.
    template <std::ranges::contiguous_range Range>
        requires LonLatRecord<std::ranges::range_value_t<Range>>
    void convert_in_place(Range&& pairs, bool swap_axes = false) const {
        auto* data = std::ranges::data(pairs);
        const std::size_t size = std::ranges::size(pairs);
        std::size_t i = 0;
        double x[kLanes], y[kLanes], lon[kLanes], lat[kLanes];
        for (; i + kLanes <= size; i += kLanes) {
            for (std::size_t k = 0; k < kLanes; ++k) {
                x[k] = swap_axes ? data[i + k].lat : data[i + k].lon;
                y[k] = swap_axes ? data[i + k].lon : data[i + k].lat;
            }
            convert_lanes(x, y, lon, lat);
            for (std::size_t k = 0; k < kLanes; ++k) {
                data[i + k].lon = lon[k];
                data[i + k].lat = lat[k];
            }
        }
        for (; i < size; ++i) {
            const double px = swap_axes ? data[i].lat : data[i].lon;
            const double py = swap_axes ? data[i].lon : data[i].lat;
            const LonLat r = (*this)(px, py);
            data[i].lon = r.lon;
            data[i].lat = r.lat;
        }
    }

private:
    template <std::size_t N>
    void convert_block(const double* x, const double* y, double* lon, double* lat) const;
    template <std::size_t N>
    void plane_to_conformal(const double* x, const double* y, double* taup, double* sh, double* co, double* r) const;
    template <std::size_t N>
    void conformal_to_geodetic(const double* taup, double* tau) const;
    template <std::size_t N>
    void shift_to_wgs84(const double* sin_phi, const double* cos_phi, const double* sin_lambda,
                        const double* cos_lambda, double* lon, double* lat) const;
    double tau_estimate(double taup) const;

    Crs crs_;
    double big_a_ = 0;                    // rectifying radius of the ellipsoid
    double e_ = 0;                        // its first eccentricity
    std::array<double, 6> beta_{};        // inverse Krueger series
    double m0_ = 0;                       // northing of lat_0 on the central meridian
    std::array<double, 6> lat_series_{};  // conformal to geodetic latitude
    double sin_lon_0_ = 0;
    double cos_lon_0_ = 1;
    double e2_ = 0;                    // squared eccentricity of the system's ellipsoid
    double rx_ = 0, ry_ = 0, rz_ = 0;  // rotations in radians
    double scale_ = 1;
    bool plain_wgs84_ = false;
};

}  // namespace gas_core::crs
