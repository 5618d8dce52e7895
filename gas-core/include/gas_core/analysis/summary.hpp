#pragma once
// Per-flight statistics shown for each flight and printed in the certificate's flight table.

#include <gas_core/devices/flight.hpp>
#include <gas_core/store/settings.hpp>
#include <gas_core/base/time.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace gas_core::summary {

struct FlightSummary {
    std::string file_name;
    std::string device;
    std::optional<Instant> started;  // earliest reading time
    std::optional<Instant> ended;    // latest reading time
    std::uint64_t records = 0;
    std::uint64_t valid = 0;
    std::uint64_t weak_signal = 0;
    std::uint64_t no_reflection = 0;
    std::uint64_t too_far = 0;
    std::uint64_t poor_fix = 0;
    std::uint64_t on_ground = 0;
    std::optional<double> max_ppm_m;       // strongest valid reading
    double track_m = 0.0;                  // flown path over all readings, stored order
    std::optional<double> max_height;      // over all readings that report one
    std::optional<double> scanning_share;  // of the readings that report the scanner
    bool operator==(const FlightSummary&) const = default;
};

FlightSummary summarize(const devices::Flight& flight, const settings::QualitySettings& quality);

}  // namespace gas_core::summary
