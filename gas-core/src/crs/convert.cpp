// Transverse Mercator (Krueger's series to order 6 in the third flattening), geodetic and
// geocentric coordinates, and the small-angle Helmert shift to WGS 84.

#include <cmath>

#include "crs_internal.hpp"

namespace gas_core::crs {

namespace {

constexpr double kDegToRad = 0.017453292519943295;  // pi / 180
constexpr double kRadToDeg = 57.29577951308232;     // 180 / pi
constexpr double kArcSecondToRad = 4.84813681109536e-6;

bool is_wgs84_ellipsoid(double a, double f) { return a == kWgs84A && f == kWgs84F; }

bool has_no_shift(const Crs& c) {
    return c.dx == 0 && c.dy == 0 && c.dz == 0 && c.rx == 0 && c.ry == 0 && c.rz == 0 && c.ds == 0;
}

}  // namespace

Tm::Tm(double a_, double f_) : a(a_), f(f_) {
    n = f / (2.0 - f);
    e = std::sqrt(f * (2.0 - f));
    const double n2 = n * n;
    const double n3 = n2 * n;
    const double n4 = n3 * n;
    const double n5 = n4 * n;
    const double n6 = n5 * n;
    big_a = a / (1.0 + n) * (1.0 + n2 / 4.0 + n4 / 64.0 + n6 / 256.0);
    alpha = {
        n / 2 - 2 * n2 / 3 + 5 * n3 / 16 + 41 * n4 / 180 - 127 * n5 / 288 + 7891 * n6 / 37800,
        13 * n2 / 48 - 3 * n3 / 5 + 557 * n4 / 1440 + 281 * n5 / 630 - 1983433 * n6 / 1935360,
        61 * n3 / 240 - 103 * n4 / 140 + 15061 * n5 / 26880 + 167603 * n6 / 181440,
        49561 * n4 / 161280 - 179 * n5 / 168 + 6601661 * n6 / 7257600,
        34729 * n5 / 80640 - 3418889 * n6 / 1995840,
        212378941 * n6 / 319334400,
    };
    beta = {
        n / 2 - 2 * n2 / 3 + 37 * n3 / 96 - n4 / 360 - 81 * n5 / 512 + 96199 * n6 / 604800,
        n2 / 48 + n3 / 15 - 437 * n4 / 1440 + 46 * n5 / 105 - 1118711 * n6 / 3870720,
        17 * n3 / 480 - 37 * n4 / 840 - 209 * n5 / 4480 + 5569 * n6 / 90720,
        4397 * n4 / 161280 - 11 * n5 / 504 - 830251 * n6 / 7257600,
        4583 * n5 / 161280 - 108847 * n6 / 3991680,
        20648693 * n6 / 638668800,
    };
}

std::pair<double, double> Tm::forward(double phi, double dlambda) const {
    const double s = std::sin(phi);
    const double taup = std::sinh(std::atanh(s) - e * std::atanh(e * s));
    const double xip = std::atan2(taup, std::cos(dlambda));
    const double etap = std::atanh(std::sin(dlambda) / std::sqrt(1.0 + taup * taup));
    double xi = xip;
    double eta = etap;
    for (int j = 1; j <= 6; ++j) {
        const double k = 2.0 * j;
        xi += alpha[j - 1] * std::sin(k * xip) * std::cosh(k * etap);
        eta += alpha[j - 1] * std::cos(k * xip) * std::sinh(k * etap);
    }
    return {big_a * xi, big_a * eta};
}

std::pair<double, double> ecef_to_geodetic(double a, double f, double x, double y, double z) {
    const double lambda = std::atan2(y, x);
    const double p = std::sqrt(x * x + y * y);
    const double e2 = f * (2.0 - f);
    double phi = std::atan2(z, p * (1.0 - e2));
    for (int i = 0; i < 8; ++i) {
        const double s = std::sin(phi);
        const double n = a / std::sqrt(1.0 - e2 * s * s);
        const double h = p / std::cos(phi) - n;
        phi = std::atan2(z, p * (1.0 - e2 * n / (n + h)));
    }
    return {phi, lambda};
}

// A start for the Newton iteration from tau' alone: the geodetic latitude as the conformal
// latitude chi plus Krueger's series in sin(2j*chi) (order 6 in n, good to about 1e-17 rad).
// Started there, the first Newton correction is already at rounding level, so one step ends
// the iteration where three steps from tau' would; the limit is the same.
double Converter::tau_estimate(double taup) const {
    if (!(std::abs(taup) < 1e100)) return taup;
    const double t2 = taup * taup;
    const double sin2 = 2.0 * taup / (1.0 + t2);
    const double cos2 = (1.0 - t2) / (1.0 + t2);
    // Clenshaw summation of sum c_j sin(2j*chi).
    double b1 = 0;
    double b2 = 0;
    for (int j = 5; j >= 0; --j) {
        const double b0 = lat_series_[j] + 2.0 * cos2 * b1 - b2;
        b2 = b1;
        b1 = b0;
    }
    const double t = std::tan(b1 * sin2);
    return (taup + t) / (1.0 - taup * t);
}

Converter::Converter(const Crs& crs) : crs_(crs) {
    plain_wgs84_ = is_wgs84_ellipsoid(crs.a, crs.f) && has_no_shift(crs);
    if (crs.kind == CrsKind::TransverseMercator) {
        const Tm tm(crs.a, crs.f);
        m0_ = tm.forward(crs.lat_0 * kDegToRad, 0.0).first;
        big_a_ = tm.big_a;
        e_ = tm.e;
        beta_ = tm.beta;
        const double n = tm.n;
        const double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n, n6 = n5 * n;
        lat_series_ = {
            2 * n - 2 * n2 / 3 - 2 * n3 + 116 * n4 / 45 + 26 * n5 / 45 - 2854 * n6 / 675,
            7 * n2 / 3 - 8 * n3 / 5 - 227 * n4 / 45 + 2704 * n5 / 315 + 2323 * n6 / 945,
            56 * n3 / 15 - 136 * n4 / 35 - 1262 * n5 / 105 + 73814 * n6 / 2835,
            4279 * n4 / 630 - 332 * n5 / 35 - 399572 * n6 / 14175,
            4174 * n5 / 315 - 144838 * n6 / 6237,
            601676 * n6 / 22275,
        };
        sin_lon_0_ = std::sin(crs.lon_0 * kDegToRad);
        cos_lon_0_ = std::cos(crs.lon_0 * kDegToRad);
    }
    e2_ = crs.f * (2.0 - crs.f);
    rx_ = crs.rx * kArcSecondToRad;
    ry_ = crs.ry * kArcSecondToRad;
    rz_ = crs.rz * kArcSecondToRad;
    scale_ = 1.0 + crs.ds * 1e-6;
}

// The plane coordinates to the conformal sphere: tau' (tangent of the conformal latitude) and
// the sinh and cosine whose ratio gives the longitude from the central meridian, with their
// root sum of squares r.
template <std::size_t N>
void Converter::plane_to_conformal(const double* x, const double* y, double* taup, double* sh, double* co,
                                   double* r) const {
    const Crs& c = crs_;
    for (std::size_t i = 0; i < N; ++i) {
        const double xi = (m0_ + (y[i] - c.y_0) / c.k_0) / big_a_;
        const double eta = ((x[i] - c.x_0) / c.k_0) / big_a_;
        // Sum of beta_j * sin(2j*zeta), zeta = xi + i*eta, by the multiple-angle
        // recurrence: real parts sin(2j*xi)*cosh(2j*eta), imaginary cos(2j*xi)*sinh(2j*eta).
        const double s2 = std::sin(2.0 * xi);
        const double c2 = std::cos(2.0 * xi);
        const double sh2 = std::sinh(2.0 * eta);
        const double ch2 = std::sqrt(1.0 + sh2 * sh2);
        const double sin1_re = s2 * ch2, sin1_im = c2 * sh2;   // sin(2 zeta)
        const double cos1_re = c2 * ch2, cos1_im = -s2 * sh2;  // cos(2 zeta)
        double sin_re = sin1_re, sin_im = sin1_im;
        double cos_re = cos1_re, cos_im = cos1_im;
        double sum_re = 0, sum_im = 0;
        for (std::size_t j = 0; j < 6; ++j) {
            sum_re += beta_[j] * sin_re;
            sum_im += beta_[j] * sin_im;
            // sin((k+1)z) = sin(kz)cos(z) + cos(kz)sin(z), cos((k+1)z) = cos(kz)cos(z) - sin(kz)sin(z)
            const double ns_re = sin_re * cos1_re - sin_im * cos1_im + cos_re * sin1_re - cos_im * sin1_im;
            const double ns_im = sin_re * cos1_im + sin_im * cos1_re + cos_re * sin1_im + cos_im * sin1_re;
            const double nc_re = cos_re * cos1_re - cos_im * cos1_im - (sin_re * sin1_re - sin_im * sin1_im);
            const double nc_im = cos_re * cos1_im + cos_im * cos1_re - (sin_re * sin1_im + sin_im * sin1_re);
            sin_re = ns_re;
            sin_im = ns_im;
            cos_re = nc_re;
            cos_im = nc_im;
        }
        const double xip = xi - sum_re;
        const double etap = eta - sum_im;
        sh[i] = std::sinh(etap);
        co[i] = std::cos(xip);
        r[i] = std::sqrt(sh[i] * sh[i] + co[i] * co[i]);
        taup[i] = std::sin(xip) / r[i];
    }
}

// Newton's method on tau = tan(phi), all lanes in step; a lane stops after its first
// correction below 1e-14, or after six steps.
template <std::size_t N>
void Converter::conformal_to_geodetic(const double* taup, double* tau) const {
    const double e = e_;
    const double e2m = 1.0 - e * e;
    bool running[N];
    for (std::size_t i = 0; i < N; ++i) {
        tau[i] = tau_estimate(taup[i]);
        running[i] = true;
    }
    for (int step = 0; step < 6; ++step) {
        bool any = false;
        for (std::size_t i = 0; i < N; ++i) {
            if (!running[i]) continue;
            const double t = tau[i];
            const double tau1 = std::sqrt(1.0 + t * t);
            const double sigma = std::sinh(e * std::atanh(e * t / tau1));
            const double taupa = t * std::sqrt(1.0 + sigma * sigma) - sigma * tau1;
            const double delta =
                (taup[i] - taupa) * (1.0 + e2m * t * t) / (e2m * tau1 * std::sqrt(1.0 + taupa * taupa));
            tau[i] = t + delta;
            running[i] = !(std::abs(delta) < 1e-14);
            any = any || running[i];
        }
        if (!any) break;
    }
}

// Geocentric coordinates on the system's ellipsoid at height 0, then the Helmert shift
// (coordinate-frame convention, small angles) to WGS 84.
template <std::size_t N>
void Converter::shift_to_wgs84(const double* sin_phi, const double* cos_phi, const double* sin_lambda,
                               const double* cos_lambda, double* lon, double* lat) const {
    const Crs& c = crs_;
    const double e2w = kWgs84F * (2.0 - kWgs84F);
    const double e2wm = 1.0 - e2w;
    const double e2wa = e2w * kWgs84A;
    double wz[N], p[N], tau[N];
    bool running[N];
    for (std::size_t i = 0; i < N; ++i) {
        const double n = c.a / std::sqrt(1.0 - e2_ * sin_phi[i] * sin_phi[i]);
        const double gx = n * cos_phi[i] * cos_lambda[i];
        const double gy = n * cos_phi[i] * sin_lambda[i];
        const double gz = n * (1.0 - e2_) * sin_phi[i];
        const double wx = c.dx + scale_ * (gx + rz_ * gy - ry_ * gz);
        const double wy = c.dy + scale_ * (-rz_ * gx + gy + rx_ * gz);
        wz[i] = c.dz + scale_ * (ry_ * gx - rx_ * gy + gz);
        lon[i] = std::atan2(wy, wx) * kRadToDeg;
        p[i] = std::sqrt(wx * wx + wy * wy);
        tau[i] = wz[i] / (p[i] * e2wm);
        running[i] = p[i] > 100000.0;
        if (!running[i]) {
            // Near the polar axis the iteration below does not hold: the plain form.
            lat[i] = ecef_to_geodetic(kWgs84A, kWgs84F, wx, wy, wz[i]).first * kRadToDeg;
        }
    }
    // ecef_to_geodetic's eight steps written in tau = tan(phi): with N and h substituted, a
    // step is tau <- Z / (p - e2*a / sqrt(1 + (1 - e2)*tau^2)), here multiplied through by
    // the root. The same latitudes result without trigonometry per step. It holds while the
    // denominator stays positive, that is far from the polar axis (p > e2*a, about 43 km).
    // Each step depends on tau alone, so once a step returns its input unchanged the
    // remaining steps would too: stopping there gives the eight-step value.
    for (int step = 0; step < 8; ++step) {
        bool any = false;
        for (std::size_t i = 0; i < N; ++i) {
            if (!running[i]) continue;
            const double q = std::sqrt(1.0 + e2wm * tau[i] * tau[i]);
            const double next = wz[i] * q / (p[i] * q - e2wa);
            running[i] = next != tau[i];
            tau[i] = next;
            any = any || running[i];
        }
        if (!any) break;
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (p[i] > 100000.0) lat[i] = std::atan(tau[i]) * kRadToDeg;
    }
}

// Several pairs are converted lane by lane within each step, so the processor overlaps the
// long dependency chains (Newton steps, the geocentric iteration) of independent pairs.
// Every lane does exactly what a single pair would.
template <std::size_t N>
void Converter::convert_block(const double* x, const double* y, double* lon, double* lat) const {
    const Crs& c = crs_;
    if (c.kind == CrsKind::Geographic && plain_wgs84_) {
        for (std::size_t i = 0; i < N; ++i) {
            lon[i] = x[i];
            lat[i] = y[i];
        }
        return;
    }
    // Sine and cosine of the geodetic latitude and longitude on the system's ellipsoid.
    double sin_phi[N], cos_phi[N], sin_lambda[N], cos_lambda[N];

    if (c.kind == CrsKind::TransverseMercator) {
        double taup[N], sh[N], co[N], r[N], tau[N];
        plane_to_conformal<N>(x, y, taup, sh, co, r);
        conformal_to_geodetic<N>(taup, tau);

        for (std::size_t i = 0; i < N; ++i) {
            if (plain_wgs84_) {
                const double lambda = c.lon_0 * kDegToRad + std::atan2(sh[i], co[i]);
                lon[i] = lambda * kRadToDeg;
                lat[i] = std::atan(tau[i]) * kRadToDeg;
            } else if (r[i] > 0 && std::abs(tau[i]) < 1e150) {
                // The longitude from the central meridian has cosine co/r and sine sh/r, the
                // latitude tangent tau: angle sums stand in for arc tangents and trigonometry.
                cos_phi[i] = 1.0 / std::sqrt(1.0 + tau[i] * tau[i]);
                sin_phi[i] = tau[i] * cos_phi[i];
                const double cos_d = co[i] / r[i];
                const double sin_d = sh[i] / r[i];
                cos_lambda[i] = cos_lon_0_ * cos_d - sin_lon_0_ * sin_d;
                sin_lambda[i] = sin_lon_0_ * cos_d + cos_lon_0_ * sin_d;
            } else {
                const double lambda = c.lon_0 * kDegToRad + std::atan2(sh[i], co[i]);
                const double phi = std::atan(tau[i]);
                sin_phi[i] = std::sin(phi);
                cos_phi[i] = std::cos(phi);
                sin_lambda[i] = std::sin(lambda);
                cos_lambda[i] = std::cos(lambda);
            }
        }
        if (plain_wgs84_) return;
    } else {
        for (std::size_t i = 0; i < N; ++i) {
            const double lambda = x[i] * kDegToRad;
            const double phi = y[i] * kDegToRad;
            sin_phi[i] = std::sin(phi);
            cos_phi[i] = std::cos(phi);
            sin_lambda[i] = std::sin(lambda);
            cos_lambda[i] = std::cos(lambda);
        }
    }

    shift_to_wgs84<N>(sin_phi, cos_phi, sin_lambda, cos_lambda, lon, lat);
}

LonLat Converter::operator()(double x, double y) const {
    LonLat out{};
    convert_block<1>(&x, &y, &out.lon, &out.lat);
    return out;
}

void Converter::convert_lanes(const double* x, const double* y, double* lon, double* lat) const {
    convert_block<kLanes>(x, y, lon, lat);
}

LonLat Crs::to_wgs84(double x, double y) const { return Converter(*this)(x, y); }

}  // namespace gas_core::crs
