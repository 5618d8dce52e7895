// Coordinate systems: the two text readers, the datum table and the conversion to WGS 84,
// judged against PROJ's cs2cs where it is installed.

#include "crs/crs_internal.hpp"

#include <support/matchers.hpp>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace gas_core::crs {
namespace {

namespace fs = std::filesystem;

constexpr double kKrassF = 0.003352329869259135;
constexpr double kGskF = 0.003352819752979053;

// Longitudes are compared around the circle: cs2cs folds them into -180..180.
double angle_gap(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---------------------------------------------------------------- PROJ strings

struct ProjCase {
    const char* text;
    const char* error;  // nullptr: the text is read
    Crs expected{};
};

Crs tm(double lat_0, double lon_0, double k_0, double x_0, double y_0, double a, double f) {
    Crs c;
    c.kind = CrsKind::TransverseMercator;
    c.lat_0 = lat_0;
    c.lon_0 = lon_0;
    c.k_0 = k_0;
    c.x_0 = x_0;
    c.y_0 = y_0;
    c.a = a;
    c.f = f;
    return c;
}

Crs with_shift(Crs c, std::array<double, 7> s) {
    c.dx = s[0];
    c.dy = s[1];
    c.dz = s[2];
    c.rx = s[3];
    c.ry = s[4];
    c.rz = s[5];
    c.ds = s[6];
    return c;
}

Crs geographic(double a, double f) {
    Crs c;
    c.a = a;
    c.f = f;
    return c;
}

constexpr std::array<double, 7> kSk42Shift{23.57, -140.95, -79.8, 0, -0.35, -0.79, -0.22};
constexpr std::array<double, 7> kSk95Shift{24.47, -130.89, -81.56, 0, 0, -0.13, -0.22};

TEST(CrsFromProj, ReadsOrRejectsWithItsText) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::string projection_text = " — поддерживаются только поперечная Меркатора и широта-долгота";
    const ProjCase cases[] = {
        // The example the front end shows: the sk42 shift once the rotations change sign.
        {"+proj=tmerc +lat_0=0 +lon_0=38.48333 +k=1 +x_0=2250000 +y_0=-5712900.566 +ellps=krass "
         "+towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22",
         nullptr, with_shift(tm(0, 38.48333, 1, 2250000, -5712900.566, 6378245, kKrassF), kSk42Shift)},
        {"++proj=tmerc +lon_0=39", nullptr, tm(0, 39, 1, 0, 0, kWgs84A, kWgs84F)},
        {"proj=etmerc lon_0=39", nullptr, tm(0, 39, 1, 0, 0, kWgs84A, kWgs84F)},
        {"+proj=longlat +ellps=GRS80", nullptr, geographic(6378137, 0.003352810681182319)},
        {"+proj=latlong +ellps=GSK2011 +lon_0=zz", nullptr, geographic(6378136.5, kGskF)},
        {"+proj=tmerc +proj=longlat", nullptr, geographic(kWgs84A, kWgs84F)},
        // A bare radius is a sphere; rf without a is not read.
        {"+proj=tmerc +a=6378245", nullptr, tm(0, 0, 1, 0, 0, 6378245, 0)},
        {"+proj=tmerc +a=6378245 +rf=298.3", nullptr, tm(0, 0, 1, 0, 0, 6378245, kKrassF)},
        {"+proj=tmerc +rf=bad", nullptr, tm(0, 0, 1, 0, 0, kWgs84A, kWgs84F)},
        // ellps wins over a and rf, which are then not read at all.
        {"+proj=tmerc +ellps=krass +a=zzz +rf=1", nullptr, tm(0, 0, 1, 0, 0, 6378245, kKrassF)},
        // k_0 wins over k; k alone sets the scale.
        {"+proj=tmerc +k=0.5 +k_0=0.9996", nullptr, tm(0, 0, 0.9996, 0, 0, kWgs84A, kWgs84F)},
        {"+proj=tmerc +k=0.5", nullptr, tm(0, 0, 0.5, 0, 0, kWgs84A, kWgs84F)},
        // Translation only; numbers beyond the seventh are ignored.
        {"+proj=tmerc +towgs84=1,2,3", nullptr, with_shift(tm(0, 0, 1, 0, 0, kWgs84A, kWgs84F), {1, 2, 3, 0, 0, 0, 0})},
        {"+proj=tmerc +towgs84=1,2,3,4,5,6,7,8,9", nullptr,
         with_shift(tm(0, 0, 1, 0, 0, kWgs84A, kWgs84F), {1, 2, 3, -4, -5, -6, 7})},
        // Any Unicode white space separates; a later key replaces an earlier one.
        {"+proj=tmerc\u00a0+lon_0=1\u3000+lon_0=2\t+x_0=3\n", nullptr, tm(0, 2, 1, 3, 0, kWgs84A, kWgs84F)},
        // Other keys are not read; numbers may be signed, exponents or non-finite words.
        {"+proj=tmerc +units=km +datum=WGS84 +no_defs +x_0=+1e400 +y_0=-2.5E3 +lat_0=.5", nullptr,
         tm(0.5, 0, 1, inf, -2500, kWgs84A, kWgs84F)},

        {"", "нет +proj"},
        {" \t ", "нет +proj"},
        {"+ellps=krass +lon_0=39", "нет +proj"},
        {"+PROJ=tmerc", "нет +proj"},
        {"+proj=merc", "проекция merc"},
        {"+proj", "проекция "},
        {"+ellps=bessel", "эллипсоид bessel"},
        {"+proj=tmerc +ellps=wgs84", "эллипсоид wgs84"},
        {"+proj=tmerc +towgs84=", "+towgs84="},
        {"+proj=tmerc +towgs84=1,x,3", "+towgs84=1,x,3"},
        {"+proj=tmerc +towgs84=1,,3", "+towgs84=1,,3"},
        {"+proj=tmerc +a=6378245 +rf=bad", "+rf=bad"},
        {"+proj=tmerc +a=", "+a="},
        {"+proj=tmerc +lon_0=39°", "+lon_0=39°"},
        {"+proj=tmerc +lon_0= 39", "+lon_0="},
        {"+proj=tmerc +x_0=1.2.3", "+x_0=1.2.3"},
        {"+proj=tmerc +y_0=0x10", "+y_0=0x10"},
        {"+proj=tmerc +k=bad +k_0=1", "+k=bad"},
        // The order of the checks: ellipsoid, towgs84, proj, then the projection's numbers.
        {"+proj=merc +ellps=bessel +towgs84=x", "эллипсоид bessel"},
        {"+proj=merc +towgs84=x", "+towgs84=x"},
        {"+proj=merc +lon_0=x", "проекция merc"},
        {"+proj=tmerc +lat_0=a +lon_0=b", "+lat_0=a"},
        // Bytes that are not UTF-8 are shown as U+FFFD.
        {"+proj=\xff", "проекция \xEF\xBF\xBD"},
    };
    for (const ProjCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = Crs::from_proj(c.text);
        if (c.error == nullptr) {
            ASSERT_THAT(got, IsOk());
            EXPECT_EQ(*got, c.expected);
        } else {
            ASSERT_FALSE(got.has_value());
            std::string expected = c.error;
            if (expected.starts_with("проекция ")) expected += projection_text;
            EXPECT_EQ(got.error().detail, expected);
        }
    }
}

TEST(CrsFromProj, NonFiniteWordsAreNumbers) {
    const auto got = Crs::from_proj("+proj=tmerc +lat_0=nan +lon_0=-Infinity +k=INF");
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(std::isnan(got->lat_0));
    EXPECT_EQ(got->lon_0, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(got->k_0, std::numeric_limits<double>::infinity());
}

TEST(CrsError, DisplayNamesTheSystem) {
    EXPECT_EQ(CrsError{"нет +proj"}.message(), "Система координат не распознана: нет +proj");
}

// ---------------------------------------------------------------- WKT

TEST(CrsFromWkt, ReadsPrjFilesWrittenByProj) {
    struct Case {
        const char* file;
        Crs expected;
    };
    const Case cases[] = {
        // No TOWGS84 in any of them: the datum comes from the ellipsoid and the names.
        {"pulkovo42_gk7_gdal.prj", Crs::gauss_kruger(DatumName::Sk42, 7)},
        {"pulkovo42_gk7_esri.prj", Crs::gauss_kruger(DatumName::Sk42, 7)},
        {"pulkovo42_gk7_wkt2.prj", Crs::gauss_kruger(DatumName::Sk42, 7)},
        {"pulkovo95_gk7_esri.prj", Crs::gauss_kruger(DatumName::Sk95, 7)},
        {"gsk2011_gk7_esri.prj", Crs::gauss_kruger(DatumName::Gsk2011, 7)},
        {"wgs84_utm37_gdal.prj", tm(0, 39, 0.9996, 500000, 0, kWgs84A, kWgs84F)},
        {"wgs84_gdal.prj", Crs::wgs84()},
        {"pulkovo42_geographic_esri.prj", with_shift(geographic(6378245, kKrassF), kSk42Shift)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = read_text(fs::path(GAS_TEST_DATA) / "crs" / c.file);
        ASSERT_FALSE(text.empty());
        const auto got = Crs::from_wkt(text);
        ASSERT_THAT(got, IsOk());
        EXPECT_EQ(*got, c.expected);
    }
    const auto laea = Crs::from_wkt(read_text(fs::path(GAS_TEST_DATA) / "crs" / "etrs89_laea_esri.prj"));
    ASSERT_FALSE(laea.has_value());
    EXPECT_EQ(laea.error().detail, "проекция в .prj не поперечная Меркатора");
}

// GDAL (gdalsrsinfo, from PROJ strings) names Krassovsky's ellipsoid "Krassovsky, 1942": the
// number in the name is no semi-major axis.
TEST(CrsFromWkt, ReadsPrjFilesWrittenByGdal) {
    struct Case {
        const char* file;
        Crs expected;
    };
    const Case cases[] = {
        {"krass1942_gk7_gdal.prj", Crs::gauss_kruger(DatumName::Sk42, 7)},
        // No TOWGS84 (WKT 2 without a bound system): the SK-42 shift from the ellipsoid.
        {"krass1942_gk7_wkt2.prj", Crs::gauss_kruger(DatumName::Sk42, 7)},
        {"krass1942_geographic_gdal.prj", with_shift(geographic(6378245, kKrassF), kSk42Shift)},
        {"gsk2011_custom_gk7_gdal.prj", Crs::gauss_kruger(DatumName::Gsk2011, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = read_text(fs::path(GAS_TEST_DATA) / "crs" / c.file);
        ASSERT_FALSE(text.empty());
        const auto got = Crs::from_wkt(text);
        ASSERT_THAT(got, IsOk());
        EXPECT_EQ(*got, c.expected);
    }
}

TEST(CrsFromWkt, InlineCases) {
    const char* krass_geo = R"(GEOGCS["x",DATUM["d",SPHEROID["Krasovsky",6378245.0,298.3]]])";
    struct Case {
        std::string text;
        const char* error;
        Crs expected{};
    };
    const Case cases[] = {
        {krass_geo, nullptr, with_shift(geographic(6378245, kKrassF), kSk42Shift)},
        {R"(GEOGCS["x",DATUM["d",SPHEROID["Krassovsky, 1942",6378245,298.3]]])", nullptr,
         with_shift(geographic(6378245, kKrassF), kSk42Shift)},
        // A keyword inside a name is part of the name.
        {R"(PROJCS["x TOWGS84[1,2,3] ""PARAMETER[""central_meridian"",5]",SPHEROID["x",6378137,298.257223563],)"
         R"(PROJECTION["Transverse_Mercator"],PARAMETER["central_meridian",21]])",
         nullptr, tm(0, 21, 1, 0, 0, kWgs84A, kWgs84F)},
        // A name with GSK turns the SK-42 guess off; an SK-95 name wins over it.
        {R"(GEOGCS["GSK",DATUM["d",SPHEROID["Krasovsky",6378245.0,298.3]]])", nullptr, geographic(6378245, kKrassF)},
        {R"(GEOGCS["sk-95",DATUM["d",SPHEROID["x",6378245.4,298.3]]])", nullptr,
         with_shift(geographic(6378245.4, kKrassF), kSk95Shift)},
        {R"(GEOGCS["Pulkovo 1995",SPHEROID["x",1,2]])", nullptr, with_shift(geographic(1, 0.5), kSk95Shift)},
        {R"(GEOGCS["x",SPHEROID["x",6378246.5,298.3]])", nullptr, geographic(6378246.5, kKrassF)},
        // An explicit shift: position-vector rotations become coordinate-frame ones.
        {R"(GEOGCS["x",SPHEROID["x",6378245,298.3],TOWGS84[1, 2, 3, 4, 5, 6, 7]])", nullptr,
         with_shift(geographic(6378245, kKrassF), {1, 2, 3, -4, -5, -6, 7})},
        {R"(GEOGCS["x",SPHEROID["x",6378245,298.3],TOWGS84[]])", nullptr, geographic(6378245, kKrassF)},
        // One number or a zero inverse flattening is a sphere; ELLIPSOID when SPHEROID is absent.
        {R"(GEOGCS["x",SPHEROID["x",6371000]])", nullptr, geographic(6371000, 0)},
        {R"(GEOGCS["x",ellipsoid["x",6371000,0]])", nullptr, geographic(6371000, 0)},
        // Only a text that begins with PROJCS[ or PROJCRS[ is projected.
        {std::string(" PROJCS[\"x\",") + krass_geo + "]", nullptr,
         with_shift(geographic(6378245, kKrassF), kSk42Shift)},
        {std::string("\xEF\xBB\xBFPROJCS[\"x\",") + krass_geo + "]", nullptr,
         with_shift(geographic(6378245, kKrassF), kSk42Shift)},
        // Parameters: first name, then second name, then the default; lower case is fine.
        {R"(projcs["x",SPHEROID["x",6378137,298.257223563],PROJECTION["Transverse_Mercator"],)"
         R"(PARAMETER["central_meridian", 27 ],PARAMETER["False_Easting",bad],PARAMETER["FALSE EASTING",5e5],)"
         R"(PARAMETER["Scale factor at natural origin",0.9996,SCALEUNIT["unity",1]],PARAMETER["False_Northing",-1])",
         nullptr, tm(0, 27, 0.9996, 500000, -1, kWgs84A, kWgs84F)},
        // A parameter whose value has no closing "]" or "," is skipped.
        {R"(PROJCS["x",SPHEROID["x",6378137,298.257223563]],GAUSS-KRUGER,PARAMETER["FALSE_NORTHING",7)", nullptr,
         tm(0, 0, 1, 0, 0, kWgs84A, kWgs84F)},

        {"", "в .prj нет эллипсоида"},
        {R"(GEOGCS["x",SPHEROID["x"]])", "в .prj нет эллипсоида"},
        {R"(GEOGCS["x",SPHEROID["x",6378137,298)", "в .prj нет эллипсоида"},
        {R"(ELLIPSOID["x",6378137,298.257223563],SPHEROID["x",6378137)", "в .prj нет эллипсоида"},
        // SPHEROID present but without numbers: ELLIPSOID is not tried.
        {R"(GEOGCS["x",SPHEROID[],ELLIPSOID["x",6378137,298.257223563]])", "в .prj нет эллипсоида"},
        {R"(PROJCS["x",SPHEROID["x",6378137,298.257223563],PROJECTION["Mercator_1SP"]])",
         "проекция в .prj не поперечная Меркатора"},
        {"PROJCS[\xff SPHEROID[1]", "проекция в .prj не поперечная Меркатора"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = Crs::from_wkt(c.text);
        if (c.error == nullptr) {
            ASSERT_THAT(got, IsOk());
            EXPECT_EQ(*got, c.expected);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error().detail, c.error);
        }
    }
}

TEST(CrsHelpers, BracketNumbersAndLists) {
    using Numbers = std::optional<std::vector<double>>;
    // Quoted texts are names, whatever they hold: commas, brackets, digits, the keyword.
    EXPECT_EQ(bracket_numbers(R"(A,SPHEROID["K 1940", 6378245 ,298.3,AUTHORITY["EPSG","7024"]],B)", "SPHEROID["),
              Numbers({6378245, 298.3}));
    EXPECT_EQ(bracket_numbers(R"(SPHEROID["Krassovsky, 1942",6378245,"298.3"])", "SPHEROID["),
              Numbers(std::vector<double>{6378245}));
    EXPECT_EQ(bracket_numbers(R"(SPHEROID["a ""1,2"" ]b",6378245,298.3])", "SPHEROID["), Numbers({6378245, 298.3}));
    EXPECT_EQ(bracket_numbers(R"(DATUM["SPHEROID[1,2]",SPHEROID["x",3,4]])", "SPHEROID["), Numbers({3, 4}));
    EXPECT_EQ(bracket_numbers(R"(SPHEROID["x",1,2)", "SPHEROID["), std::nullopt);
    EXPECT_EQ(bracket_numbers(R"(SPHEROID["x]",1,2)", "SPHEROID["), std::nullopt);
    EXPECT_EQ(bracket_numbers("SPHEROID[1,2", "SPHEROID["), std::nullopt);
    EXPECT_EQ(bracket_numbers("ELLIPSOID[1]", "SPHEROID["), std::nullopt);
    EXPECT_EQ(bracket_numbers("X[]", "X["), Numbers(std::vector<double>{}));
    EXPECT_EQ(parse_list(" 1, -2.5 ,3e2"), Numbers({1, -2.5, 300}));
    EXPECT_EQ(parse_list(""), std::nullopt);
    EXPECT_EQ(parse_list("1,"), std::nullopt);
    EXPECT_EQ(parse_list("1;2"), std::nullopt);
}

// ---------------------------------------------------------------- datums and zones

TEST(CrsDatums, TableAndNames) {
    const Datum& sk42 = datum(DatumName::Sk42);
    EXPECT_EQ(sk42.a, 6378245.0);
    EXPECT_EQ(sk42.f, 1 / 298.3);
    const Datum& gsk = datum(DatumName::Gsk2011);
    EXPECT_EQ(gsk.f, 1 / 298.2564151);
    for (DatumName d : {DatumName::Sk42, DatumName::Sk95, DatumName::Gsk2011}) {
        EXPECT_EQ(datum_name_from_text(datum_name_text(d)), d);
    }
    EXPECT_EQ(datum_name_from_text("SK42"), std::nullopt);
    EXPECT_EQ(datum_name_text(DatumName::Gsk2011), "gsk2011");
}

TEST(CrsDatums, GaussKrugerZones) {
    const Crs z7 = Crs::gauss_kruger(DatumName::Sk42, 7);
    EXPECT_EQ(z7.kind, CrsKind::TransverseMercator);
    EXPECT_EQ(z7.lon_0, 39);
    EXPECT_EQ(z7.x_0, 7500000);
    // A zone number that would overflow 32-bit arithmetic stays exact in double.
    const Crs big = Crs::gauss_kruger(DatumName::Sk95, 4294967295u);
    EXPECT_EQ(big.lon_0, 6.0 * 4294967295.0 - 3);
    EXPECT_EQ(big.x_0, 4294967295.0 * 1e6 + 500000);

    // The false origin of zone 7 is the equator at 39 degrees before any datum change.
    Crs plain = z7;
    plain.a = kWgs84A;
    plain.f = kWgs84F;
    plain.dx = plain.dy = plain.dz = plain.rx = plain.ry = plain.rz = plain.ds = 0;
    const LonLat origin = plain.to_wgs84(7500000, 0);
    EXPECT_NEAR(origin.lon, 39, 1e-12);
    EXPECT_EQ(origin.lat, 0);
}

// cs2cs values (PROJ 9.1, the datums' shifts and ellipsoids given as explicit strings); they
// let the conversion be checked where PROJ is not installed.
TEST(CrsConvert, MatchesStoredReferenceValues) {
    struct Case {
        DatumName datum;
        double x, y, lon, lat;
    };
    const Case cases[] = {
        {DatumName::Sk42, 7500000, 0, 38.999102202277, -0.000797748620},
        {DatumName::Sk42, 7400000, 6200000, 37.398955605397, 55.911776769678},
        {DatumName::Sk95, 7500000, 0, 38.998984010800, -0.000737598711},
        {DatumName::Sk95, 7400000, 6200000, 37.398977998276, 55.911794185667},
        {DatumName::Gsk2011, 7500000, 0, 39.0, 0.0},
        {DatumName::Gsk2011, 7400000, 6200000, 37.400775303626, 55.912714693205},
    };
    for (const Case& c : cases) {
        const LonLat p = Crs::gauss_kruger(c.datum, 7).to_wgs84(c.x, c.y);
        EXPECT_NEAR(p.lon, c.lon, 1e-11);
        EXPECT_NEAR(p.lat, c.lat, 1e-11);
    }
}

TEST(CrsConvert, PlainWgs84PassesEveryPairUnchanged) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Converter convert(Crs::wgs84());
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{
             {37.123456789012345, 55.987654321}, {-0.0, 1e300}, {720.5, -95}, {nan, 5e-324}}) {
        const LonLat p = convert(x, y);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(p.lon), std::bit_cast<std::uint64_t>(x));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(p.lat), std::bit_cast<std::uint64_t>(y));
    }
}

TEST(CrsConvert, NonsenseGivesNonFiniteValuesNotACrash) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const char* systems[] = {
        "+proj=tmerc +a=6378245 +rf=0",  // infinite flattening
        "+proj=tmerc +a=0",
        "+proj=tmerc +k=0",
        "+proj=longlat +a=nan",
        "+proj=tmerc +ellps=krass +lat_0=nan",
    };
    for (const char* s : systems) {
        SCOPED_TRACE(s);
        const auto crs = Crs::from_proj(s);
        ASSERT_TRUE(crs.has_value());
        const LonLat p = crs->to_wgs84(7500000, 6200000);
        EXPECT_FALSE(std::isfinite(p.lon) && std::isfinite(p.lat) && std::abs(p.lat) <= 90 && std::abs(p.lon) <= 360)
            << p.lon << " " << p.lat;
    }
    const Crs gk = Crs::gauss_kruger(DatumName::Sk42, 7);
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{nan, 0}, {0, inf}, {inf, inf}, {1e308, 1e308}}) {
        const LonLat p = gk.to_wgs84(x, y);
        EXPECT_FALSE(std::isfinite(p.lon) && std::isfinite(p.lat)) << x << " " << y;
    }
}

// Deterministic sample points: millimetre values, so the decimal text handed to cs2cs reads
// back to exactly the double converted here.
std::vector<std::array<double, 2>> sample_points(double x_centre, double x_half_width, double y_low, double y_high,
                                                 int count, std::uint64_t seed) {
    std::vector<std::array<double, 2>> points;
    std::uint64_t state = seed;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
    };
    for (int i = 0; i < count; ++i) {
        const double x = x_centre + (2 * next() - 1) * x_half_width;
        const double y = y_low + next() * (y_high - y_low);
        points.push_back({std::round(x * 1000) / 1000, std::round(y * 1000) / 1000});
    }
    return points;
}

// Runs cs2cs from `definition` to WGS 84 longitude and latitude; none when it cannot run.
std::optional<std::vector<std::array<double, 2>>> cs2cs(const std::string& definition,
                                                        const std::vector<std::array<double, 2>>& points,
                                                        bool degrees) {
    const fs::path dir =
        fs::temp_directory_path() / fmt::format("gas-crs-test-{}", std::hash<std::string>{}(definition));
    fs::create_directories(dir);
    const fs::path in = dir / "in.txt";
    const fs::path out = dir / "out.txt";
    {
        std::ofstream f(in);
        for (const auto& p : points) {
            f << (degrees ? fmt::format("{:.12f} {:.12f}\n", p[0], p[1]) : fmt::format("{:.3f} {:.3f}\n", p[0], p[1]));
        }
    }
    const std::string command = fmt::format("cs2cs -f %.13f {} +to +proj=longlat +datum=WGS84 < \"{}\" > \"{}\"",
                                            definition, in.string(), out.string());
    const int rc = std::system(command.c_str());
    std::vector<std::array<double, 2>> result;
    std::ifstream f(out);
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream fields(line);
        std::string lon, lat;
        fields >> lon >> lat;
        std::array<double, 2> r{};
        std::from_chars(lon.data(), lon.data() + lon.size(), r[0]);
        std::from_chars(lat.data(), lat.data() + lat.size(), r[1]);
        result.push_back(r);
    }
    fs::remove_all(dir);
    if (rc != 0 || result.size() != points.size()) return std::nullopt;
    return result;
}

bool have_cs2cs() {
    static const bool found = std::system("cs2cs </dev/null >/dev/null 2>&1") == 0;
    return found;
}

struct OracleCase {
    std::string name;
    Crs crs;           // ours
    std::string proj;  // the same system for cs2cs
    std::vector<std::array<double, 2>> points;
    bool degrees = false;
};

std::vector<OracleCase> oracle_cases() {
    std::vector<OracleCase> cases;
    // The datums as published seven-parameter sets; PROJ wants position-vector rotations.
    // GSK-2011 needs an explicit zero shift, or PROJ skips the change of ellipsoid.
    const std::pair<DatumName, const char*> datums[] = {
        {DatumName::Sk42, "+ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22"},
        {DatumName::Sk95, "+ellps=krass +towgs84=24.47,-130.89,-81.56,0,0,0.13,-0.22"},
        {DatumName::Gsk2011, "+ellps=GSK2011 +towgs84=0,0,0"},
    };
    std::uint64_t seed = 1;
    for (const auto& [name, shift] : datums) {
        for (int zone : {4, 7, 13, 22, 32}) {
            OracleCase c;
            c.name = fmt::format("{} zone {}", datum_name_text(name), zone);
            c.crs = Crs::gauss_kruger(name, static_cast<std::uint32_t>(zone));
            c.proj = fmt::format("+proj=tmerc +lat_0=0 +lon_0={} +k=1 +x_0={} +y_0=0 {}", 6 * zone - 3,
                                 zone * 1000000 + 500000, shift);
            const double centre = zone * 1e6 + 5e5;
            c.points = sample_points(centre, 330000, 4500000, 8300000, 150, seed++);
            // The equator, the far north and the southern hemisphere too.
            for (const auto& p : sample_points(centre, 300000, -6000000, 9300000, 30, seed++)) c.points.push_back(p);
            cases.push_back(std::move(c));
        }
    }
    struct Other {
        const char* definition;
        const char* for_proj;  // extra words for cs2cs
        double x_centre, x_half, y_low, y_high;
        bool degrees;
    };
    const Other others[] = {
        // The local system the front end shows as its example.
        {"+proj=tmerc +lat_0=0 +lon_0=38.48333 +k=1 +x_0=2250000 +y_0=-5712900.566 +ellps=krass "
         "+towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22",
         "", 2250000, 150000, 200000, 800000, false},
        // WGS 84 without shift: no geocentric step.
        {"+proj=tmerc +lat_0=45 +lon_0=10 +k_0=0.9996 +x_0=500000 +y_0=-200000 +ellps=WGS84", "", 500000, 300000,
         -1500000, 3000000, false},
        // Every parameter at once on an ellipsoid given by a and rf.
        {"+proj=etmerc +lat_0=-30.5 +lon_0=-75.25 +k=0.9999 +x_0=300000 +y_0=100000 +a=6378160 +rf=298.25 "
         "+towgs84=-57,1,-41,1.5,-0.7,0.3,2.5",
         "", 300000, 250000, -2000000, 2000000, false},
        // A sphere, and the GSK-2011 ellipsoid without shift: cs2cs needs the zero shift.
        {"+proj=tmerc +lon_0=60 +a=6371000", "+towgs84=0,0,0", 0, 300000, 5000000, 8000000, false},
        {"+proj=tmerc +lat_0=40 +lon_0=45 +x_0=8500000 +y_0=-4400000 +ellps=GSK2011", "+towgs84=0,0,0", 8500000, 300000,
         0, 4000000, false},
        // Geographic on Krassovsky with the SK-42 shift.
        {"+proj=longlat +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22", "", 90, 89, -70, 80, true},
    };
    for (const Other& o : others) {
        OracleCase c;
        c.name = o.definition;
        const auto crs = Crs::from_proj(o.definition);
        EXPECT_TRUE(crs.has_value()) << o.definition;
        if (!crs) continue;
        c.crs = *crs;
        c.proj = fmt::format("{} {}", o.definition, o.for_proj);
        c.points = sample_points(o.x_centre, o.x_half, o.y_low, o.y_high, 200, seed++);
        if (o.degrees) {
            for (auto& p : c.points) {
                p[0] = std::round(p[0] * 1e6) / 1e6;
                p[1] = std::round(p[1] * 1e6) / 1e6;
            }
        }
        c.degrees = o.degrees;
        cases.push_back(std::move(c));
    }
    return cases;
}

TEST(CrsConvert, AgreesWithCs2cs) {
    if (!have_cs2cs()) GTEST_SKIP() << "cs2cs (Debian proj-bin) is not installed";
    for (const OracleCase& c : oracle_cases()) {
        SCOPED_TRACE(c.name);
        const auto expected = cs2cs(c.proj, c.points, c.degrees);
        ASSERT_TRUE(expected.has_value()) << "cs2cs failed for " << c.proj;
        const Converter convert(c.crs);
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            const LonLat got = convert(c.points[i][0], c.points[i][1]);
            const auto& want = (*expected)[i];
            EXPECT_LT(angle_gap(got.lon, want[0]), 1e-9) << c.points[i][0] << " " << c.points[i][1];
            EXPECT_NEAR(got.lat, want[1], 1e-9) << c.points[i][0] << " " << c.points[i][1];
        }
    }
}

// The batch form runs the same steps lane by lane: the same values, bit for bit, also for
// pairs near the pole, at the false origin and beyond what the mathematics carries.
TEST(CrsConvert, BatchMatchesOnePairAtATime) {
    std::vector<OracleCase> cases = oracle_cases();
    for (OracleCase& c : cases) {
        c.points.push_back({c.crs.x_0, 9990000});
        c.points.push_back({c.crs.x_0, 0});
        c.points.push_back({std::numeric_limits<double>::quiet_NaN(), 1});
        c.points.push_back({1e300, 1e300});
        SCOPED_TRACE(c.name);
        const Converter convert(c.crs);
        // Any record with lon and lat fields; with swap_axes the pair is read latitude first.
        struct Vertex {
            double lat;
            int tag;
            double lon;
        };
        std::vector<LonLat> batch;
        std::vector<Vertex> swapped;
        for (const auto& p : c.points) {
            batch.push_back({p[0], p[1]});
            swapped.push_back({p[0], 7, p[1]});
        }
        convert.convert_in_place(batch);
        convert.convert_in_place(swapped, true);
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            const LonLat one = c.crs.to_wgs84(c.points[i][0], c.points[i][1]);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(batch[i].lon), std::bit_cast<std::uint64_t>(one.lon)) << i;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(batch[i].lat), std::bit_cast<std::uint64_t>(one.lat)) << i;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(swapped[i].lon), std::bit_cast<std::uint64_t>(one.lon)) << i;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(swapped[i].lat), std::bit_cast<std::uint64_t>(one.lat)) << i;
        }
    }
}

// The geocentric-to-geodetic step and the forward projection as the interface gives them.
TEST(CrsMaths, GeocentricRoundTripAndForwardProjection) {
    const double a = 6378137, f = kWgs84F, e2 = f * (2 - f);
    for (double lat_deg : {-80.0, -45.0, 0.0, 30.0, 55.9, 89.0}) {
        const double phi = lat_deg * std::numbers::pi / 180, lambda = 0.7, h = 250;
        const double n = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
        const auto [lat, lon] =
            ecef_to_geodetic(a, f, (n + h) * std::cos(phi) * std::cos(lambda),
                             (n + h) * std::cos(phi) * std::sin(lambda), (n * (1 - e2) + h) * std::sin(phi));
        EXPECT_NEAR(lat, phi, 1e-13);
        EXPECT_NEAR(lon, lambda, 1e-15);
    }
    // Forward then inverse through a plain WGS 84 system returns the point.
    const Tm t(kWgs84A, kWgs84F);
    Crs plain = tm(0, 39, 1, 0, 0, kWgs84A, kWgs84F);
    for (double lat_deg : {0.0, 41.5, 55.9, 70.0}) {
        const auto [northing, easting] = t.forward(lat_deg * std::numbers::pi / 180, -0.04);
        const LonLat back = plain.to_wgs84(easting, northing);
        EXPECT_NEAR(back.lat, lat_deg, 1e-12);
        EXPECT_NEAR(back.lon, 39 - 0.04 * 180 / std::numbers::pi, 1e-12);
    }
    // The meridian arc to 90 degrees is a quarter of the rectifying circle.
    EXPECT_NEAR(t.forward(std::numbers::pi / 2, 0).first, t.big_a * std::numbers::pi / 2, 1e-6);
}

}  // namespace
}  // namespace gas_core::crs
