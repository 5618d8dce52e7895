#pragma once
// The hotspot search: from the readings of all flights of a survey to its findings.
//
// A hotspot is found either as a cluster of elevated readings taken close together (the gas
// below the aircraft, "nadir") or as the meeting point of slant-beam circles seen from
// several positions ("beams"). Single outlier readings become spikes, and slant circles
// whose source cannot be located are reported as beam rings.

#include <gas_core/devices/flight.hpp>
#include <gas_core/store/settings.hpp>
#include <gas_core/base/time.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace gas_core::hotspots {

using settings::HotspotSettings;

enum class Located { Nadir, Beams };

// "nadir" or "beams".
std::string_view located_name(Located located);

struct Hotspot {
    std::uint64_t number = 0;  // place in the final order, from 1
    double lat = 0.0;
    double lon = 0.0;
    double peak_ppm_m = 0.0;
    Instant peak_time;
    std::uint64_t peak_flight = 0;
    std::uint64_t peak_seq = 0;
    double mean_ppm_m = 0.0;
    std::uint64_t points = 0;
    Instant first_time;
    Instant last_time;
    double extent_m = 0.0;
    std::optional<double> uncertainty_m;
    settings::Level level = settings::Level::Background;
    std::optional<double> track_distance_m;  // filled by the survey analysis
    Located located = Located::Nadir;
    std::uint64_t slant_points = 0;
    std::uint64_t views = 0;
    bool operator==(const Hotspot&) const = default;
};

// A single outlier reading.
struct Spike {
    std::uint64_t flight = 0;
    std::uint64_t seq = 0;
    double ppm_m = 0.0;
    double lat = 0.0;
    double lon = 0.0;
    Instant time;
    bool operator==(const Spike&) const = default;
};

// A slant-beam circle, or a group of nearly equal ones, whose source was not located. The
// reading fields are those of the group's strongest reading, the circle's centre.
struct BeamRing {
    std::uint64_t flight = 0;
    std::uint64_t seq = 0;
    Instant time;
    double lat = 0.0;
    double lon = 0.0;
    double radius_m = 0.0;  // median ground offset of the group
    double peak_ppm_m = 0.0;
    std::uint64_t points = 0;
    settings::Level level = settings::Level::Background;
    bool operator==(const BeamRing&) const = default;
};

struct HotspotSearch {
    std::vector<Hotspot> hotspots;  // strongest first, numbered 1..n
    std::vector<Spike> spikes;      // strongest first
    std::vector<BeamRing> rings;    // strongest first
    bool operator==(const HotspotSearch&) const = default;
};

// The whole search over the flights in survey order (a flight's index is its place here).
HotspotSearch find(const std::vector<devices::Flight>& flights, const settings::AnalysisSettings& settings);

}  // namespace gas_core::hotspots
