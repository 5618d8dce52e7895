#include <gas_core/analysis/quality.hpp>

#include <cmath>

namespace gas_core::quality {

std::string_view class_name(QualityClass c) {
    switch (c) {
        case QualityClass::Ok: return "ok";
        case QualityClass::NoReflection: return "no_reflection";
        case QualityClass::WeakSignal: return "weak_signal";
        case QualityClass::TooFar: return "too_far";
        case QualityClass::PoorFix: return "poor_fix";
        case QualityClass::OnGround: return "on_ground";
    }
    return "ok";
}

std::optional<double> ground_offset(const Measurement& m, double slant_offset_m) {
    if (!m.height || !m.range) return std::nullopt;
    const double h = *m.height;
    const double r = *m.range;
    // The 3 m floor is fixed: below it the aircraft is too low for a beam to be slant,
    // whatever the survey's minimum height.
    if (!(r >= 1.3 * h) || !(h >= 3.0) || !(r > 0.0) || !(slant_offset_m > 0.0)) return std::nullopt;
    const double hp = h > 0.0 ? h : 0.0;
    const double d = hp < r ? std::sqrt(r * r - hp * hp) : 0.0;
    if (!(d > slant_offset_m)) return std::nullopt;
    return d;
}

}  // namespace gas_core::quality
