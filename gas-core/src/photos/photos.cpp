// Shooting times from photo names, flight windows, the nearest reading and the position of
// a photo, and the placing of photos on flights.

#include <gas_core/photos/photos.hpp>

#include <gas_core/store/store.hpp>

#include <cstddef>

namespace gas_core::photos {

namespace {

// Photos may be taken a little before the first and after the last reading of a flight.
constexpr std::int64_t kWindowMarginSeconds = 10;

// The last moment the time library can represent; a name read near its end can leave it.
Instant latest_instant() { return to_instant(CivilTime{Date{kMaxYear, 12, 31}, 23, 59, 59, 999'999'999}); }
Instant earliest_instant() { return to_instant(CivilTime{Date{kMinYear, 1, 1}, 0, 0, 0, 0}); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::uint32_t digits_value(std::string_view digits) {
    std::uint32_t v = 0;
    for (char c : digits) v = v * 10 + static_cast<std::uint32_t>(c - '0');
    return v;
}

// Whole milliseconds from `b` to `a`, truncated towards zero. Worked out on seconds and
// nanoseconds apart so that times centuries apart cannot overflow.
std::int64_t millis_between(const Instant& a, const Instant& b) {
    if (a < b) return -millis_between(b, a);
    std::int64_t seconds = a.seconds - b.seconds;
    std::int64_t nanos = static_cast<std::int64_t>(a.nanos) - static_cast<std::int64_t>(b.nanos);
    if (nanos < 0) {
        --seconds;
        nanos += 1'000'000'000;
    }
    return seconds * 1000 + nanos / 1'000'000;
}

std::int64_t abs64(std::int64_t v) { return v < 0 ? -v : v; }

}  // namespace

std::optional<Instant> time_from_name(std::string_view name, std::int32_t offset_seconds) {
    std::size_t i = 0;
    std::optional<std::string_view> run;
    while (i < name.size()) {
        if (!is_digit(name[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < name.size() && is_digit(name[i])) ++i;
        if (i - start == 14) {
            run = name.substr(start, 14);
            break;
        }
    }
    if (!run) return std::nullopt;

    CivilTime local;
    local.date.year = static_cast<std::int32_t>(digits_value(run->substr(0, 4)));
    local.date.month = digits_value(run->substr(4, 2));
    local.date.day = digits_value(run->substr(6, 2));
    local.hour = digits_value(run->substr(8, 2));
    local.minute = digits_value(run->substr(10, 2));
    local.second = digits_value(run->substr(12, 2));
    if (!is_valid_civil(local)) return std::nullopt;

    const Instant utc = to_instant(local).plus_seconds(-static_cast<std::int64_t>(offset_seconds));
    if (utc < earliest_instant() || utc > latest_instant()) return std::nullopt;
    return utc;
}

std::optional<Window> window_of(const devices::Flight& flight) { return window_of(flight.started(), flight.ended()); }

std::optional<Window> window_of(const std::optional<Instant>& started, const std::optional<Instant>& ended) {
    if (!started || !ended) return std::nullopt;
    // Reading times lie within the time library's years, far inside what the seconds count
    // holds, so the bounds can always be formed, even beyond the library's last year.
    return Window{started->plus_seconds(-kWindowMarginSeconds), ended->plus_seconds(kWindowMarginSeconds)};
}

std::optional<Position> position_at(const std::vector<Measurement>& readings, const Instant& t) {
    if (readings.empty()) return std::nullopt;

    const Measurement* nearest = nullptr;
    std::int64_t nearest_gap = 0;
    const Measurement* before = nullptr;
    const Measurement* after = nullptr;
    for (const Measurement& m : readings) {
        const std::int64_t gap = abs64(millis_between(m.time, t));
        if (nearest == nullptr || gap < nearest_gap) {
            nearest = &m;
            nearest_gap = gap;
        }
        // Before: the latest time at or before t, then the greater seq, then the last listed.
        if (m.time <= t) {
            if (before == nullptr || m.time > before->time || (m.time == before->time && m.seq >= before->seq)) {
                before = &m;
            }
        }
        // After: the earliest time at or after t, then the smaller seq, then the first listed.
        if (m.time >= t) {
            if (after == nullptr || m.time < after->time || (m.time == after->time && m.seq < after->seq)) {
                after = &m;
            }
        }
    }

    Position out{*nearest, nearest->lat, nearest->lon};
    if (before != nullptr && after != nullptr && before->time < after->time) {
        const std::int64_t span = millis_between(after->time, before->time);
        // Readings less than a millisecond apart: both differences truncate to zero, so the
        // position is taken as that of the reading before.
        const double f =
            span == 0 ? 0.0 : static_cast<double>(millis_between(t, before->time)) / static_cast<double>(span);
        out.lat = before->lat + f * (after->lat - before->lat);
        out.lon = before->lon + f * (after->lon - before->lon);
    }
    return out;
}

Placement place(const std::vector<Photo>& photos, const std::vector<devices::Flight>& flights) {
    std::vector<std::optional<Window>> windows;
    windows.reserve(flights.size());
    for (const auto& flight : flights) windows.push_back(window_of(flight));

    Placement out;
    for (const Photo& photo : photos) {
        bool placed = false;
        for (std::size_t i = 0; i < flights.size() && !placed; ++i) {
            if (!windows[i] || !windows[i]->holds(photo.time)) continue;
            // A window exists only for a flight with readings, so there is a position.
            const auto pos = position_at(flights[i].measurements, photo.time);
            if (!pos) continue;
            PlacedPhoto p;
            p.file_name = files::path_utf8(photo.path.filename());
            p.path = photo.path;
            p.time = photo.time;
            p.flight = i;
            p.seq = pos->nearest.seq;
            p.lat = pos->lat;
            p.lon = pos->lon;
            out.placed.push_back(std::move(p));
            placed = true;
        }
        if (!placed) out.unplaced.push_back(photo);
    }
    return out;
}

Result<std::int32_t, store::StoreError> clock_offset(const store::Survey& survey) {
    const devices::DeviceProfile profile =
        survey.flights.empty() ? devices::DeviceProfile::blv_ch4_400() : survey.flights.front().profile;
    auto seconds = profile.offset();
    if (!seconds) return std::unexpected(store::StoreError::invalid(std::move(seconds).error().message()));
    return *seconds;
}

Result<PlacedPhotos, store::StoreError> placed_photos(const store::Store& store, const store::Survey& survey,
                                                      const std::vector<devices::Flight>& flights) {
    GAS_TRY_ASSIGN(const std::int32_t offset, clock_offset(survey));
    GAS_TRY(store.photos_dir(survey));
    std::vector<Photo> list;
    list.reserve(survey.photos.size());
    for (const std::string& name : survey.photos) {
        const auto time = time_from_name(name, offset);
        if (!time) continue;
        // A name from the record becomes a path only through the store's check; one that
        // could reach outside the photos folder is passed over like a name without a time.
        auto path = store.photo_path(survey.object_id, survey.id, name);
        if (!path) continue;
        list.push_back(Photo{std::move(*path), *time});
    }
    auto placement = place(list, flights);
    return PlacedPhotos{std::move(placement.placed), placement.unplaced.size()};
}

}  // namespace gas_core::photos
