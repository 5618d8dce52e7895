#pragma once
// Validity of one detector reading and the slant-beam test.
//
// Both are computed wherever a reading is judged (flight summaries, hotspot search, map
// points) and must agree there, so they exist only here.

#include <gas_core/devices/measurement.hpp>
#include <gas_core/store/settings.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace gas_core::quality {

using settings::QualitySettings;

// Validity class; the numbers are the classes' fixed codes.
enum class QualityClass : std::uint8_t {
    Ok = 0,            // valid
    NoReflection = 1,  // laser range exactly 0
    WeakSignal = 2,
    TooFar = 3,
    PoorFix = 4,
    OnGround = 5,  // below the minimum height, e.g. the check before take-off
};

// "ok", "no_reflection", "weak_signal", "too_far", "poor_fix", "on_ground".
std::string_view class_name(QualityClass c);

// The first failing test decides, in the order on ground, no reflection, weak signal, too
// far, poor fix. A reading without the tested quantity passes that test, and a value equal
// to its threshold passes. The concentration plays no part.
// Inline: the analysis classifies every reading of a survey, several times over.
inline QualityClass classify(const Measurement& m, const QualitySettings& q) {
    if (q.min_height && m.height && *m.height < *q.min_height) return QualityClass::OnGround;
    // No threshold: a zero range always means the beam came back from nothing.
    if (m.range && *m.range == 0.0) return QualityClass::NoReflection;
    if (q.min_signal && m.signal && *m.signal < *q.min_signal) return QualityClass::WeakSignal;
    if (q.max_range && m.range && *m.range > *q.max_range) return QualityClass::TooFar;
    if (q.min_satellites && m.satellites && *m.satellites < *q.min_satellites) return QualityClass::PoorFix;
    return QualityClass::Ok;
}

// The beam's ground offset in metres when the reading is slant (the gas it measured was
// beside the aircraft rather than below it), none when it is vertical.
std::optional<double> ground_offset(const Measurement& m, double slant_offset_m);

}  // namespace gas_core::quality
