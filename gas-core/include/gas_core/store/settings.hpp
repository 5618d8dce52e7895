#pragma once
// Analysis settings of a survey: reading-quality thresholds, concentration levels and the
// hotspot search parameters, with their defaults (their JSON forms are in `codecs.hpp`).
//
// The values are taken as they come: no range, sign or order is checked, so `elevated` may
// exceed `high` and any value may be zero or negative.

#include <cstdint>
#include <optional>
#include <string_view>

namespace gas_core::settings {

// Validity thresholds of a reading; an absent threshold switches its test off.
// A missing JSON key takes the default below, an explicit null makes the threshold absent.
struct QualitySettings {
    std::optional<double> min_signal = 200.0;
    std::optional<std::uint32_t> min_satellites;  // no satellite test by default
    std::optional<double> max_range = 300.0;      // metres
    std::optional<double> min_height = 3.0;       // metres
    bool operator==(const QualitySettings&) const = default;
};

struct HotspotSettings {
    double join_distance_m = 15.0;
    std::uint64_t min_points = 2;  // 0 acts as 1
    double spike_ratio = 5.0;      // 0 or below: no outlier test
    double slant_offset_m = 25.0;  // 0 or below: every beam vertical
    bool operator==(const HotspotSettings&) const = default;
};

// Concentration class of a value in ppm·m.
enum class Level { Background, Elevated, High };

// Where the concentration classes begin, in ppm·m.
struct Levels {
    double elevated = 100.0;
    double high = 1000.0;
    bool operator==(const Levels&) const = default;
};

struct AnalysisSettings {
    QualitySettings quality;
    Levels levels;
    HotspotSettings hotspots;
    bool operator==(const AnalysisSettings&) const = default;
};

// The class of `value_ppm_m`: "high" is tested first, both comparisons include equality.
Level level_of(double value_ppm_m, const Levels& levels);

// "background", "elevated", "high": the JSON form.
std::string_view level_name(Level level);
// "фон", "повышенная", "высокая": the form shown to the user and printed in reports.
std::string_view level_label(Level level);

}  // namespace gas_core::settings

namespace gas_core {
using settings::AnalysisSettings;
using settings::HotspotSettings;
using settings::Level;
using settings::Levels;
using settings::QualitySettings;
}  // namespace gas_core
