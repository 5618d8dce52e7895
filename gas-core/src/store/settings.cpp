/*
 * Sorts a reading into one of three levels by two limits and gives each level a fixed English name
 * and Russian label.
 */
#include <gas_core/store/settings.hpp>

namespace gas_core::settings {

// Both limits are inclusive and the high one is tested first: with limits 100 and 500, 500 is High
// and 100 Elevated.
Level level_of(double value_ppm_m, const Levels& levels) {
    if (value_ppm_m >= levels.high) return Level::High;
    if (value_ppm_m >= levels.elevated) return Level::Elevated;
    return Level::Background;
}

std::string_view level_name(Level level) {
    switch (level) {
        case Level::High: return "high";
        case Level::Elevated: return "elevated";
        case Level::Background: break;
    }
    return "background";
}

std::string_view level_label(Level level) {
    switch (level) {
        case Level::High: return "высокая";
        case Level::Elevated: return "повышенная";
        case Level::Background: break;
    }
    return "фон";
}

}  // namespace gas_core::settings
