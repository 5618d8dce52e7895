#pragma once
// The hotspot search: from the readings of all flights of a survey to its findings.
//
// A hotspot is found either as a cluster of elevated readings taken close together (the gas
// below the aircraft, "nadir") or as the meeting point of slant-beam circles seen from
// several positions ("beams"). Single outlier readings become spikes, and slant circles
// whose source cannot be located are reported as beam rings.

#include <gas_core/analysis/beams.hpp>
#include <gas_core/devices/devices.hpp>
#include <gas_core/base/json.hpp>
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

// A valid reading at or above the elevated level that is not a spike.
struct Candidate {
    std::optional<double> slant;  // ground offset when the beam is slant
    std::uint64_t flight = 0;     // index in the flight list
    std::uint64_t index = 0;      // position of the reading in its flight
    double lat = 0.0;
    double lon = 0.0;
    double ppm = 0.0;
    bool operator==(const Candidate&) const = default;
};

// The local plane of the slant-beam step, in metres, anchored at one position.
struct Frame {
    double lat0 = 0.0;
    double lon0 = 0.0;
    double kx = 0.0;  // metres per degree of longitude at lat0
    double ky = 0.0;  // metres per degree of latitude

    static Frame at(double lat0, double lon0);
    double x(double lon) const { return (lon - lon0) * kx; }
    double y(double lat) const { return (lat - lat0) * ky; }
    double lat_of(double y) const { return lat0 + y / ky; }
    double lon_of(double x) const { return lon0 + x / kx; }
};

// The whole search over the flights in survey order (a flight's index is its place here).
HotspotSearch find(const std::vector<devices::Flight>& flights, const settings::AnalysisSettings& settings);

// The same search with the nadir clusters gathered by scanning the rest of the candidate list
// for every seed and the beams located by the point-by-point grid. It is the straightforward
// form of the search, kept as the reference `find` must match exactly; it is slow for many
// candidates.
HotspotSearch find_reference(const std::vector<devices::Flight>& flights,
                             const settings::AnalysisSettings& settings);

// The slant-beam step: the circles of the slant candidates (in sorted order) are attached to
// the nadir hotspots they pass through (setting their `slant_points` and `views`); the rest
// are located by beams (hotspots appended to `hotspots`) or reported in `rings`.
void slant_beams(const std::vector<Candidate>& sorted, const std::vector<devices::Flight>& flights,
                 std::vector<Hotspot>& hotspots, const settings::AnalysisSettings& settings,
                 std::vector<BeamRing>& rings);

// A hotspot located by beams from the circles used (ids are places in `candidates`) and the fix.
Hotspot beam_hotspot(const std::vector<beams::Ring>& used, const beams::BeamFix& fix, const Frame& frame,
                     const std::vector<Candidate>& candidates, const std::vector<devices::Flight>& flights,
                     const settings::Levels& levels);

}  // namespace gas_core::hotspots

namespace gas_core::json {
// Written only: nothing reads a search result back.
template <>
struct Codec<hotspots::Located> {
    static Json write(hotspots::Located v) { return std::string(hotspots::located_name(v)); }
};
template <>
struct Codec<hotspots::Hotspot> {
    static Json write(const hotspots::Hotspot& h);
};
template <>
struct Codec<hotspots::Spike> {
    static Json write(const hotspots::Spike& s);
};
template <>
struct Codec<hotspots::BeamRing> {
    static Json write(const hotspots::BeamRing& r);
};
template <>
struct Codec<hotspots::HotspotSearch> {
    static Json write(const hotspots::HotspotSearch& s);
};
}  // namespace gas_core::json
