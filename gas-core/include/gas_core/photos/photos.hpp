#pragma once
// Placing survey photos on flights. A photo carries no position of its own: its shooting
// time is read from its file name (the detector's local clock) and matched with the times
// of the readings. No picture content (EXIF or otherwise) is read.

#include <gas_core/devices/devices.hpp>
#include <gas_core/devices/measurement.hpp>
#include <gas_core/base/time.hpp>
#include <gas_core/store/store.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gas_core::photos {

// One stored photo with a known shooting time.
struct Photo {
    std::filesystem::path path;  // the survey's photos folder joined with the stored name
    Instant time;                // UTC
};

// A photo placed on one flight.
struct PlacedPhoto {
    std::string file_name;  // last component of `path`, empty when it has none
    std::filesystem::path path;
    Instant time;              // shooting time, UTC
    std::uint64_t flight = 0;  // index into the list of flights given to `place`
    std::uint64_t seq = 0;     // `seq` of the reading nearest in time
    double lat = 0.0;          // interpolated in time, WGS 84 degrees
    double lon = 0.0;

    bool operator==(const PlacedPhoto&) const = default;
};

// The shooting time of a photo from its file name: the first run of exactly 14 ASCII digits
// read as "%Y%m%d%H%M%S" on the detector's clock, `offset_seconds` east of UTC. None when
// there is no such run, when that run is no valid date and time (a later run is not tried)
// or when the UTC time leaves the supported range.
std::optional<Instant> time_from_name(std::string_view file_name, std::int32_t offset_seconds);

// The closed interval of times a flight's photos may have been taken in: from 10 s before
// its earliest reading to 10 s after its latest. None for a flight without readings.
struct Window {
    Instant from;
    Instant to;
    bool holds(const Instant& t) const { return from <= t && t <= to; }
};
std::optional<Window> window_of(const devices::Flight& flight);
// The same from a flight's earliest and latest reading.
std::optional<Window> window_of(const std::optional<Instant>& started, const std::optional<Instant>& ended);

// The reading nearest in time to a moment and the position at that moment, interpolated
// between the readings just before and just after it (never extrapolated).
struct Position {
    Measurement nearest;
    double lat = 0.0;
    double lon = 0.0;
};
// None for an empty list. The readings need not be in time order.
std::optional<Position> position_at(const std::vector<Measurement>& readings, const Instant& t);

struct Placement {
    std::vector<PlacedPhoto> placed;  // in photo order
    std::vector<Photo> unplaced;      // photos no flight window holds, in photo order
};
// Places each photo on the first flight (in list order) whose window holds its time.
Placement place(const std::vector<Photo>& photos, const std::vector<devices::Flight>& flights);

// The clock of a survey's photos, in seconds east of UTC: that of the first flight file's
// profile, or of the built-in profile while the survey has no flight.
Result<std::int32_t, store::StoreError> clock_offset(const store::Survey& survey);

struct PlacedPhotos {
    std::vector<PlacedPhoto> placed;
    std::uint64_t unplaced = 0;  // photos with a readable time that no flight window holds
};

// Places the survey's stored photos on its flights as already read (in the order of the
// survey's `flights`). The clock offset is `clock_offset(survey)`. Reads no file.
Result<PlacedPhotos, store::StoreError> placed_photos(const store::Store& store, const store::Survey& survey,
                                                      const std::vector<devices::Flight>& flights);

}  // namespace gas_core::photos

namespace gas_core {
using photos::PlacedPhoto;
}  // namespace gas_core
