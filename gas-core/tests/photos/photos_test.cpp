/*
 * Checks how a photo is tied to a flight log: a UTC time is read from the digits in its file name,
 * a position is interpolated between the readings around that time, and a flight is chosen by its
 * time window. A last test pins the JSON text of a placed photo. The cases are mostly tables of
 * literal inputs and results, built with small helpers that make instants, readings and flights.
 * The tests share no state, so they can run in any order.
 */
#include <gas_core/photos/photos.hpp>
#include <gas_core/photos/codecs.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace gj = gas_core::json;
using gas_core::CivilTime;
using gas_core::Date;
using gas_core::Flight;
using gas_core::Instant;
using gas_core::Measurement;
namespace photos = gas_core::photos;

namespace {

// Takes its fields as UTC. Tests that need fractions of a second build Instant directly from whole
// seconds and nanoseconds.
Instant utc(int y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s, unsigned nanos = 0) {
    return gas_core::to_instant(CivilTime{Date{y, mo, d}, h, mi, s, nanos});
}

// Position and placement tests identify a reading by seq and compare latitudes only, so the
// longitude can stay at one default.
Measurement reading(std::uint64_t seq, Instant t, double lat, double lon = 37.0) {
    Measurement m;
    m.seq = seq;
    m.time = t;
    m.lat = lat;
    m.lon = lon;
    return m;
}

// The file name and device are fixed fillers that no test here looks at; a flight differs only in
// its readings. An empty list is allowed and gives a flight with no time window.
Flight flight_of(std::vector<Measurement> readings) {
    Flight f;
    f.file_name = "log.csv";
    f.device = "BLV BL-CH4 400";
    f.measurements = std::move(readings);
    return f;
}

}  // namespace

TEST(PhotoTime, FirstRunOfExactlyFourteenDigits) {
    struct Case {
        const char* name;
        // Seconds east of UTC. The offset is subtracted from the time in the name: 11:03:16 with
        // 180 * 60 becomes 08:03:16 UTC.
        std::int32_t offset_seconds;
        std::optional<Instant> expected;
    };
    // Only a run of exactly fourteen digits counts, and the first such run decides, even when it
    // is not a valid date. The literals with byte escapes are split in two because a hex escape
    // takes in every hex digit after it, so the digits that follow would otherwise join the
    // escape.
    const Case cases[] = {
        {"P20260625110316.jpg", 0, utc(2026, 6, 25, 11, 3, 16)},
        {"DJI_20260625110316_0001.JPG", 180 * 60, utc(2026, 6, 25, 8, 3, 16)},
        {"IMG_20260625_110316.jpg", 0, std::nullopt},  // runs of 8 and 6
        {"X202606251103160.jpg", 0, std::nullopt},     // 15 digits
        {"2026062511031.jpg", 0, std::nullopt},        // 13 digits
        {"a20260625110316b20260625120000.jpg", 0, utc(2026, 6, 25, 11, 3, 16)},
        {"123456789012345_20260625120000.jpg", 0, utc(2026, 6, 25, 12, 0, 0)},  // long run skipped
        {"20261325110316_20260625110316.jpg", 0, std::nullopt},                 // month 13; no second try
        {"20260230120000.jpg", 0, std::nullopt},                                // 30 February
        {"20260625240000.jpg", 0, std::nullopt},                                // hour 24
        {"20240229235960.jpg", 0, std::nullopt},                                // second 60
        {"20240229235959.jpg", 0, utc(2024, 2, 29, 23, 59, 59)},
        // Eastern offset crosses midnight backwards, western forwards.
        {"20260101003000.jpg", 480 * 60, utc(2025, 12, 31, 16, 30, 0)},
        {"20261231233000.jpg", -60 * 60, utc(2027, 1, 1, 0, 30, 0)},
        // Arabic-Indic digits break a run like any other character.
        {"2026062511\xD9\xA3"
         "0316.jpg",
         0, std::nullopt},
        {"\xD9\xA1"
         "20260625110316.jpg",
         0, utc(2026, 6, 25, 11, 3, 16)},
        // Leaving the time library's range gives no time.
        {"99991231233000.jpg", -3600, std::nullopt},
        {"99991231233000.jpg", 0, utc(9999, 12, 31, 23, 30, 0)},
        {"00000101000000.jpg", 0, utc(0, 1, 1, 0, 0, 0)},
        {"", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(photos::time_from_name(c.name, c.offset_seconds), c.expected) << c.name;
    }
}

TEST(PhotoPosition, NearestReadingAndInterpolation) {
    const Instant t0 = utc(2026, 6, 25, 12, 0, 0);
    struct Case {
        const char* what;
        std::vector<Measurement> readings;
        Instant at;
        // The seq expected of the nearest reading, which is chosen apart from the pair used for
        // interpolation.
        std::uint64_t seq;
        double lat;
    };
    // Between two readings the latitude is linear in time: 4 s into a 10 s gap from 55.0 to 55.1
    // gives 55.0 + 0.4 * 0.1 = 55.04. In the unordered list, 16 s falls between seq 2 at 10 s and
    // seq 3 at 20 s, giving 55.1 + 0.6 * 0.1 = 55.16.
    const Case cases[] = {
        {"between two readings",
         {reading(1, t0, 55.0), reading(2, t0.plus_seconds(10), 55.1)},
         t0.plus_seconds(4),
         1,
         55.04},
        {"nearer to the later one",
         {reading(1, t0, 55.0), reading(2, t0.plus_seconds(10), 55.1)},
         t0.plus_seconds(7),
         2,
         55.07},
        {"equal gaps: first listed wins",
         {reading(1, t0, 55.0), reading(2, t0.plus_seconds(10), 55.1)},
         t0.plus_seconds(5),
         1,
         55.05},
        {"before the first reading: no extrapolation",
         {reading(1, t0, 55.0), reading(2, t0.plus_seconds(10), 55.1)},
         t0.plus_seconds(-5),
         1,
         55.0},
        {"after the last reading",
         {reading(1, t0, 55.0), reading(2, t0.plus_seconds(10), 55.1)},
         t0.plus_seconds(15),
         2,
         55.1},
        {"exactly at a reading",
         {reading(1, t0, 55.0), reading(2, t0.plus_seconds(10), 55.1), reading(3, t0.plus_seconds(20), 55.3)},
         t0.plus_seconds(10),
         2,
         55.1},
        {"list not in time order",
         {reading(3, t0.plus_seconds(20), 55.2), reading(1, t0, 55.0), reading(2, t0.plus_seconds(10), 55.1)},
         t0.plus_seconds(16),
         3,
         55.16},
        {"single reading", {reading(9, t0, 55.0)}, t0.plus_seconds(3), 9, 55.0},
        // Gaps are whole milliseconds: 0.9 ms and 0.1 ms both count as 0, so the first listed
        // is the nearest although the second is closer.
        {"gaps under a millisecond",
         {reading(1, Instant{t0.seconds, 900'000}, 55.0), reading(2, Instant{t0.seconds, 100'000}, 55.1)},
         t0,
         1,
         55.0},
    };
    for (const Case& c : cases) {
        const auto pos = photos::position_at(c.readings, c.at);
        // ASSERT leaves the test on failure, so the lines below never dereference an empty
        // optional.
        ASSERT_TRUE(pos) << c.what;
        EXPECT_EQ(pos->nearest.seq, c.seq) << c.what;
        EXPECT_NEAR(pos->lat, c.lat, 1e-12) << c.what;
    }
    // With no readings there is no position at all, rather than a zero one.
    EXPECT_FALSE(photos::position_at({}, t0));
}

TEST(PhotoPosition, TiesAtOneTimeFollowSeqThenListOrder) {
    const Instant t0 = utc(2026, 6, 25, 12, 0, 0);
    // Two readings at the same time before the photo: the one with the greater seq is the
    // reading before; two after: the smaller seq. Positions tell which one was used.
    const std::vector<Measurement> readings = {
        reading(5, t0, 50.0), reading(7, t0, 51.0),                                    // before
        reading(9, t0.plus_seconds(10), 60.0), reading(8, t0.plus_seconds(10), 61.0),  // after
    };
    const auto pos = photos::position_at(readings, t0.plus_seconds(5));
    ASSERT_TRUE(pos);
    // Halfway between 51.0 and 61.0 is 56.0. Any other pairing of a before and an after reading
    // would give 55.0 or 55.5, so the value shows which two were used.
    EXPECT_NEAR(pos->lat, 51.0 + 0.5 * (61.0 - 51.0), 1e-12);
    EXPECT_EQ(pos->nearest.seq, 5);  // equal gap of 5 s for all four: the first listed

    // Equal in time and seq: the last listed before, the first listed after.
    const std::vector<Measurement> twins = {
        reading(1, t0, 50.0),
        reading(1, t0, 52.0),
        reading(2, t0.plus_seconds(10), 60.0),
        reading(2, t0.plus_seconds(10), 62.0),
    };
    const auto twin = photos::position_at(twins, t0.plus_seconds(5));
    ASSERT_TRUE(twin);
    EXPECT_NEAR(twin->lat, 52.0 + 0.5 * (60.0 - 52.0), 1e-12);
}

TEST(PhotoPosition, ReadingsLessThanAMillisecondApartGiveAFinitePosition) {
    const Instant t0 = utc(2026, 6, 25, 12, 0, 0);
    // The readings are 0.8 ms apart, which is 0 in whole milliseconds; a fraction computed from
    // such a span would divide by zero. A NaN would fail both range checks below.
    const std::vector<Measurement> readings = {reading(1, t0, 55.0), reading(2, Instant{t0.seconds, 800'000}, 56.0)};
    const auto pos = photos::position_at(readings, Instant{t0.seconds, 400'000});
    ASSERT_TRUE(pos);
    EXPECT_GE(pos->lat, 55.0);
    EXPECT_LE(pos->lat, 56.0);
}

TEST(PhotoPlacement, WindowsAndFirstFlightWins) {
    const Instant t0 = utc(2026, 6, 25, 12, 0, 0);
    // With 10 s allowed on each side, this flight covers -10 s to 70 s from t0 and the second
    // covers 55 s to 130 s, so they overlap from 55 s to 70 s.
    const Flight first = flight_of({reading(1, t0, 55.0), reading(2, t0.plus_seconds(60), 55.6)});
    const Flight second = flight_of({reading(10, t0.plus_seconds(65), 56.0), reading(11, t0.plus_seconds(120), 56.5)});
    const Flight empty = flight_of({});
    // The empty flight comes first to show that it takes no photo yet still counts in the
    // numbering: the expected flight is a zero-based index into this list, so first is 1 and
    // second is 2.
    const std::vector<Flight> flights = {empty, first, second};

    struct Case {
        const char* what;
        Instant time;
        // No value means the photo must end up in unplaced; seq is then not compared.
        std::optional<std::uint64_t> flight;
        std::uint64_t seq = 0;
    };
    // Nanoseconds count forward from the whole second, so 10.001 s before t0 is written as 11 s
    // before plus 0.999 s. At 62 s the first flight wins with seq 2, its nearest reading.
    const Case cases[] = {
        {"exactly 10 s before the first reading", t0.plus_seconds(-10), 1, 1},
        {"10.001 s before", Instant{t0.seconds - 11, 999'000'000}, std::nullopt},
        {"exactly 10 s after the last reading", t0.plus_seconds(130), 2, 11},
        {"11 s after", t0.plus_seconds(131), std::nullopt},
        {"both windows hold it: the first in list order", t0.plus_seconds(62), 1, 2},
        {"inside the second only", t0.plus_seconds(90), 2, 10},
    };
    for (const Case& c : cases) {
        const auto result = photos::place({photos::Photo{"/s/photos/p.jpg", c.time}}, flights);
        if (c.flight) {
            ASSERT_EQ(result.placed.size(), 1u) << c.what;
            EXPECT_TRUE(result.unplaced.empty()) << c.what;
            EXPECT_EQ(result.placed[0].flight, *c.flight) << c.what;
            EXPECT_EQ(result.placed[0].seq, c.seq) << c.what;
            // The name is the last component of the photo's path.
            EXPECT_EQ(result.placed[0].file_name, "p.jpg");
            EXPECT_EQ(result.placed[0].time, c.time);
        } else {
            EXPECT_TRUE(result.placed.empty()) << c.what;
            ASSERT_EQ(result.unplaced.size(), 1u) << c.what;
        }
    }
    // Without flights a photo is still reported, as unplaced.
    EXPECT_EQ(photos::place({photos::Photo{"a.jpg", t0}}, {}).unplaced.size(), 1u);
}

TEST(PhotoPlacement, ResultsKeepPhotoOrder) {
    const Instant t0 = utc(2026, 6, 25, 12, 0, 0);
    const std::vector<Flight> flights = {flight_of({reading(1, t0, 55.0), reading(2, t0.plus_seconds(60), 55.6)})};
    // Neither sorted by name nor by time: c.jpg at 30 s precedes a.jpg at 0 s, so sorting by
    // either would swap the placed results. The two out photos lie 100 s from t0, beyond the
    // window of -10 s to 70 s.
    const std::vector<photos::Photo> list = {{"c.jpg", t0.plus_seconds(30)},
                                             {"out1.jpg", t0.plus_seconds(-100)},
                                             {"a.jpg", t0},
                                             {"out2.jpg", t0.plus_seconds(100)}};
    const auto result = photos::place(list, flights);
    ASSERT_EQ(result.placed.size(), 2u);
    EXPECT_EQ(result.placed[0].file_name, "c.jpg");
    EXPECT_EQ(result.placed[1].file_name, "a.jpg");
    ASSERT_EQ(result.unplaced.size(), 2u);
    EXPECT_EQ(result.unplaced[0].path, "out1.jpg");
    EXPECT_EQ(result.unplaced[1].path, "out2.jpg");
}

TEST(PlacedPhoto, CompactJsonInFieldOrder) {
    photos::PlacedPhoto p;
    p.file_name = "DJI_20260625110316.JPG";
    p.path = "/store/objects/o1/surveys/s1/photos/DJI_20260625110316.JPG";
    p.time = utc(2026, 6, 25, 8, 3, 16);
    p.flight = 1;
    p.seq = 42;
    p.lat = 55.04;
    p.lon = 37.0;
    // The whole text is compared, so renaming or reordering a field, adding whitespace or changing
    // the number or time format fails here.
    EXPECT_EQ(
        gj::write_compact(gj::to_json(p)),
        R"({"file_name":"DJI_20260625110316.JPG","path":"/store/objects/o1/surveys/s1/photos/DJI_20260625110316.JPG",)"
        R"("time":"2026-06-25T08:03:16Z","flight":1,"seq":42,"lat":55.04,"lon":37.0})");
}
