/*
 * Pins the exact JSON text of a Measurement and the names a Unit can be read from. Whole strings
 * are compared, so a change in key order, number form or the handling of nulls shows up here.
 */
#include <gas_core/devices/measurement.hpp>
#include <gas_core/devices/codecs.hpp>

#include <support/matchers.hpp>
#include <gtest/gtest.h>

namespace gj = gas_core::json;
using gas_core::Measurement;
using gas_core::Unit;

TEST(Measurement, AbsentOptionalsAreWrittenAsNull) {
    Measurement m;
    m.seq = 7;
    m.time = gas_core::Instant{1714564800, 0};
    m.lat = 55.75;
    m.lon = 37.5;
    m.value = 120.0;
    // Doubles keep a fraction even when whole, as in 120.0, while the integer seq does not.
    EXPECT_EQ(gj::write_compact(gj::to_json(m)),
              R"({"seq":7,"time":"2024-05-01T12:00:00Z","lat":55.75,"lon":37.5,"height":null,"value":120.0,)"
              R"("unit":"PpmM","signal":null,"range":null,"satellites":null,"scanning":null})");
}

TEST(Measurement, PresentOptionalsKeepFieldOrder) {
    Measurement m;
    m.height = 12.5;
    m.unit = Unit::LelM;
    m.signal = 900.0;
    m.range = 30.0;
    m.satellites = 9;
    m.scanning = true;
    EXPECT_EQ(gj::write_compact(gj::to_json(m)),
              R"({"seq":0,"time":"1970-01-01T00:00:00Z","lat":0.0,"lon":0.0,"height":12.5,"value":0.0,)"
              R"("unit":"LelM","signal":900.0,"range":30.0,"satellites":9,"scanning":true})");
    EXPECT_EQ(m.ppm_m(), 0.0);
    m.value = 2.0;
    // One LelM counts as 500 ppm_m. The zero value checked before could not show this factor.
    EXPECT_EQ(m.ppm_m(), 1000.0);
}

TEST(Unit, ReadsExactlyTheTwoNames) {
    EXPECT_EQ(gj::read_text<Unit>(R"("PpmM")"), Unit::PpmM);
    EXPECT_EQ(gj::read_text<Unit>(R"("LelM")"), Unit::LelM);
    // Names are matched with their case, and the error quotes the text as it was given.
    auto r = gj::read_text<Unit>(R"("ppmm")");
    ASSERT_FALSE(r);
    EXPECT_THAT(r, FailsWith("unknown variant `ppmm`, expected one of `PpmM` or `LelM`"));
    EXPECT_FALSE(gj::read_text<Unit>(R"("PPMM")"));
    EXPECT_FALSE(gj::read_text<Unit>("1"));
}
