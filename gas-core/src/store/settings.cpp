/*
 * Sorts a reading into one of three levels, gives each level a name and a label, and maps the
 * analysis settings to JSON. Both thresholds come in with the call, so the classification keeps no
 * state. The JSON half uses one field table per struct for reading and writing alike, and the
 * table of AnalysisSettings gathers the three smaller groups under their own keys. A survey's
 * record carries the whole set under its "settings" key.
 */
#include <gas_core/store/settings.hpp>

namespace gas_core::settings {

// Both thresholds are inclusive, and the higher is tested first because a value that reaches it
// normally passes the lower one too. With elevated 100 and high 500, 500 gives High, 499.9 gives
// Elevated and 99 gives Background. A NaN fails both comparisons and ends as Background.
Level level_of(double value_ppm_m, const Levels& levels) {
    if (value_ppm_m >= levels.high) return Level::High;
    if (value_ppm_m >= levels.elevated) return Level::Elevated;
    return Level::Background;
}

// Background leaves the switch and shares the final return with any value outside the enumerators,
// so the function returns text for every input.
std::string_view level_name(Level level) {
    switch (level) {
        case Level::High: return "high";
        case Level::Elevated: return "elevated";
        case Level::Background: break;
    }
    return "background";
}

// The Russian counterpart of level_name, with the same fallback; a new level needs a case in both.
std::string_view level_label(Level level) {
    switch (level) {
        case Level::High: return "высокая";
        case Level::Elevated: return "повышенная";
        case Level::Background: break;
    }
    return "фон";
}

}  // namespace gas_core::settings

namespace gas_core::json {

using namespace gas_core::settings;

namespace {

constexpr auto kQualityFields =
    fields(optional("min_signal", &QualitySettings::min_signal), optional("min_satellites", &QualitySettings::min_satellites),
           optional("max_range", &QualitySettings::max_range), optional("min_height", &QualitySettings::min_height));

constexpr auto kHotspotFields =
    fields(optional("join_distance_m", &HotspotSettings::join_distance_m),
           optional("min_points", &HotspotSettings::min_points), optional("spike_ratio", &HotspotSettings::spike_ratio),
           optional("slant_offset_m", &HotspotSettings::slant_offset_m));

constexpr auto kLevelsFields = fields(optional("elevated", &Levels::elevated), optional("high", &Levels::high));

constexpr auto kAnalysisFields = fields(optional("quality", &AnalysisSettings::quality),
                                        optional("levels", &AnalysisSettings::levels),
                                        optional("hotspots", &AnalysisSettings::hotspots));

}  // namespace

Json Codec<QualitySettings>::write(const QualitySettings& v) { return write_fields(v, kQualityFields); }
Read<QualitySettings> Codec<QualitySettings>::read(const Json& j) {
    return read_fields<QualitySettings>(j, "QualitySettings", kQualityFields);
}

Json Codec<HotspotSettings>::write(const HotspotSettings& v) { return write_fields(v, kHotspotFields); }
Read<HotspotSettings> Codec<HotspotSettings>::read(const Json& j) {
    return read_fields<HotspotSettings>(j, "HotspotSettings", kHotspotFields);
}

Json Codec<Levels>::write(const Levels& v) { return write_fields(v, kLevelsFields); }
Read<Levels> Codec<Levels>::read(const Json& j) { return read_fields<Levels>(j, "Levels", kLevelsFields); }

Json Codec<AnalysisSettings>::write(const AnalysisSettings& v) { return write_fields(v, kAnalysisFields); }
Read<AnalysisSettings> Codec<AnalysisSettings>::read(const Json& j) {
    return read_fields<AnalysisSettings>(j, "AnalysisSettings", kAnalysisFields);
}

}  // namespace gas_core::json
