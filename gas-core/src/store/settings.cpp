#include <gas_core/store/settings.hpp>

namespace gas_core::settings {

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

namespace gas_core::json {

using namespace gas_core::settings;

Json Codec<QualitySettings>::write(const QualitySettings& v) {
    Json o = Json::object();
    put(o, "min_signal", v.min_signal);
    put(o, "min_satellites", v.min_satellites);
    put(o, "max_range", v.max_range);
    put(o, "min_height", v.min_height);
    return o;
}

Read<QualitySettings> Codec<QualitySettings>::read(const Json& j) {
    auto f = RecordReader::open(j, "QualitySettings", {"min_signal", "min_satellites", "max_range", "min_height"});
    if (!f) return std::unexpected(f.error());
    QualitySettings out;
    GAS_TRY(f->optional("min_signal", out.min_signal));
    GAS_TRY(f->optional("min_satellites", out.min_satellites));
    GAS_TRY(f->optional("max_range", out.max_range));
    GAS_TRY(f->optional("min_height", out.min_height));
    return out;
}

Json Codec<HotspotSettings>::write(const HotspotSettings& v) {
    Json o = Json::object();
    put(o, "join_distance_m", v.join_distance_m);
    put(o, "min_points", v.min_points);
    put(o, "spike_ratio", v.spike_ratio);
    put(o, "slant_offset_m", v.slant_offset_m);
    return o;
}

Read<HotspotSettings> Codec<HotspotSettings>::read(const Json& j) {
    auto f = RecordReader::open(j, "HotspotSettings",
                                {"join_distance_m", "min_points", "spike_ratio", "slant_offset_m"});
    if (!f) return std::unexpected(f.error());
    HotspotSettings out;
    GAS_TRY(f->optional("join_distance_m", out.join_distance_m));
    GAS_TRY(f->optional("min_points", out.min_points));
    GAS_TRY(f->optional("spike_ratio", out.spike_ratio));
    GAS_TRY(f->optional("slant_offset_m", out.slant_offset_m));
    return out;
}

Json Codec<Levels>::write(const Levels& v) {
    Json o = Json::object();
    put(o, "elevated", v.elevated);
    put(o, "high", v.high);
    return o;
}

Read<Levels> Codec<Levels>::read(const Json& j) {
    auto f = RecordReader::open(j, "Levels", {"elevated", "high"});
    if (!f) return std::unexpected(f.error());
    Levels out;
    GAS_TRY(f->optional("elevated", out.elevated));
    GAS_TRY(f->optional("high", out.high));
    return out;
}

Json Codec<AnalysisSettings>::write(const AnalysisSettings& v) {
    Json o = Json::object();
    put(o, "quality", v.quality);
    put(o, "levels", v.levels);
    put(o, "hotspots", v.hotspots);
    return o;
}

Read<AnalysisSettings> Codec<AnalysisSettings>::read(const Json& j) {
    auto f = RecordReader::open(j, "AnalysisSettings", {"quality", "levels", "hotspots"});
    if (!f) return std::unexpected(f.error());
    AnalysisSettings out;
    GAS_TRY(f->optional("quality", out.quality));
    GAS_TRY(f->optional("levels", out.levels));
    GAS_TRY(f->optional("hotspots", out.hotspots));
    return out;
}

}  // namespace gas_core::json
