/*
 * Exercises tracks::read, which turns a route file and a choice of coordinate system into lines
 * and points in degrees, and the JSON reader of that choice. Input comes from fixtures under kData
 * or from small files a test writes into its Scratch folder, with options built by the short
 * helpers. Converted coordinates are mostly checked against stored reference rows through expected
 * and expect_near, while refusals are compared as TrackError values, user text included. A file,
 * and the .prj of the same stem beside a shapefile, has to be on disk before read is called. Tests
 * share no mutable state: the fixtures are read or copied, not changed.
 */
#include <gas_core/base/files.hpp>
#include <gas_core/tracks/codecs.hpp>
#include <gas_core/tracks/tracks.hpp>

#include <support/matchers.hpp>
#include <support/paths.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <sstream>

namespace tracks = gas_core::tracks;
namespace json = gas_core::json;
using gas_core::crs::DatumName;
using tracks::Coord;
using tracks::TrackError;
using tracks::TrackOptions;

namespace {

const std::filesystem::path kData = std::filesystem::path(GAS_TEST_DATA) / "tracks";

// Takes the choice by value and moves it into the options, so each helper can pass a temporary.
// Axes stay as they are in the file unless swap is given.
TrackOptions options(tracks::CrsChoice crs, bool swap = false) { return TrackOptions{std::move(crs), swap}; }
TrackOptions auto_choice() { return options(tracks::CrsAuto{}); }
// With no zone the reader has to work it out from the coordinates, so an empty zone and an
// explicit one take different paths through read and are tested separately.
TrackOptions gk(DatumName datum, std::optional<std::uint32_t> zone = {}, bool swap = false) {
    return options(tracks::CrsGaussKruger{datum, zone}, swap);
}

// A scratch folder per test, removed afterwards.
class Scratch {
public:
    // Must run inside a test, since the folder is named after the current one. A second Scratch in
    // the same test would get the same path and wipe the first one's files.
    Scratch() {
        dir_ = std::filesystem::temp_directory_path() /
               ("tracks_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run may have left under the same name; otherwise copy
        // would throw on a file that is already there.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~Scratch() { std::filesystem::remove_all(dir_); }
    // Returns the path so that a call can stand directly inside tracks::read or a case table. The
    // check is an EXPECT because gtest's ASSERT macros need a function returning void.
    std::filesystem::path write(const std::string& name, std::string_view bytes) const {
        auto p = dir_ / gas_test::u8path(name);
        EXPECT_TRUE(gas_core::files::write_in_place(p, bytes));
        return p;
    }
    // Without an overwrite option copy_file throws when the target exists, so one test has to give
    // each copy a new name.
    std::filesystem::path copy(const std::string& fixture, const std::string& as) const {
        std::filesystem::copy_file(kData / fixture, dir_ / gas_test::u8path(as));
        return dir_ / gas_test::u8path(as);
    }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

// Rows "line|ring|point lon lat" of the expected values PROJ gave.
std::vector<Coord> expected(const std::string& kind, const std::string& file = "route_gk7_expected.txt") {
    auto text = gas_core::files::read_file(kData / file);
    // A missing reference file is reported here, and the empty text then gives no rows, so the
    // size check in expect_near fails as well instead of the test crashing.
    EXPECT_TRUE(text);
    std::istringstream in(text.value_or(""));
    std::vector<Coord> out;
    std::string k;
    double lon, lat;
    // Reading stops at the first row that is not a word and two numbers. Rows of the wanted kind
    // keep their order in the file, which matters because expect_near compares by index.
    while (in >> k >> lon >> lat)
        if (k == kind) out.push_back({lon, lat});
    return out;
}

// The tolerance is in degrees: 1e-8 of latitude is about one millimetre on the ground.
void expect_near(const std::vector<Coord>& got, const std::vector<Coord>& want, double tol = 1e-8) {
    // Guards the indexing below. A fatal failure here leaves this helper but not the calling test,
    // which carries on with its next statement.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].lon, want[i].lon, tol) << i;
        EXPECT_NEAR(got[i].lat, want[i].lat, tol) << i;
    }
}

// Text for the assertion messages. The error may be read only when the result holds one, so
// success gets a placeholder.
std::string failure(const gas_core::Result<tracks::Track, TrackError>& r) {
    return r ? std::string("no failure") : r.error().message();
}

// A DXF holding one point (x, y).
std::string entities_point(double x, double y) {
    // DXF text alternates a group code line with a value line; code 10 carries X and code 20
    // carries Y. std::to_string writes six decimals, so 6180829.014 becomes 6180829.014000 and the
    // millimetres survive.
    return "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n" + std::to_string(x) + "\n20\n" + std::to_string(y) +
           "\n0\nENDSEC\n0\nEOF\n";
}

// The refusal of a conversion that leaves its Gauss-Kruger zone.
std::string outside_zone(int zone, int west, int east) {
    // The edges are passed in rather than computed from the number. Zone 7 runs from 6 × 6 = 36 to
    // 42, but zone 31 runs from 180 to 186, which the message gives as -174.
    return "Точки трассы не попадают в зону " + std::to_string(zone) + " Гаусса — Крюгера (долготы от " +
           std::to_string(west) + "° до " + std::to_string(east) +
           "°) — проверьте номер зоны или отметьте «X в файле — северная координата (поменять оси местами)».";
}

constexpr const char* kOffEarth =
    "После перевода координаты вышли за пределы Земли — похоже, система координат указана неверно.";

}  // namespace

TEST(TrackRead, ShapefileWithPrjAgreesWithProj) {
    // Three routes to the same system: the .prj, the datum with a guessed zone, and the datum with
    // zone 7 spelled out. They must agree with one set of reference values.
    for (const auto& opts : {auto_choice(), gk(DatumName::Sk42), gk(DatumName::Sk42, 7)}) {
        auto t = tracks::read(kData / "route_gk7.shp", opts);
        ASSERT_TRUE(t) << failure(t);
        // The reader leaves the id empty; the name is the file name without its extension and the
        // source is the whole file name.
        EXPECT_EQ(t->id, "");
        EXPECT_EQ(t->name, "route_gk7");
        EXPECT_EQ(t->source, "route_gk7.shp");
        ASSERT_EQ(t->lines.size(), 1u);
        expect_near(t->lines[0], expected("line"));
    }
    // A shapefile holds one kind of geometry, so the points of the route lie in a file of their
    // own.
    auto valves = tracks::read(kData / "route_gk7_valves.shp", auto_choice());
    ASSERT_TRUE(valves) << failure(valves);
    expect_near(valves->points, expected("point"));
}

TEST(TrackRead, OtherDatumsAndZonesAgreeWithProj) {
    struct Case {
        const char* file;
        TrackOptions opts;
        const char* expected;
    };
    // The same file appears under several choices on purpose: the .prj, the named datum and a full
    // PROJ string must lead to the same reference rows. In the PROJ string, zone 13 shows as
    // central meridian 6 × 13 - 3 = 75 and false easting 13 × 1000000 + 500000 = 13500000.
    const Case cases[] = {
        {"route_sk95_gk7.shp", auto_choice(), "route_sk95_gk7_expected.txt"},
        {"route_sk95_gk7.shp", gk(DatumName::Sk95), "route_sk95_gk7_expected.txt"},
        {"route_gsk2011_gk7.shp", auto_choice(), "route_gsk2011_gk7_expected.txt"},
        {"route_gsk2011_gk7.shp", gk(DatumName::Gsk2011, 7), "route_gsk2011_gk7_expected.txt"},
        {"route_sk42_gk13.dxf", gk(DatumName::Sk42), "route_sk42_gk13_expected.txt"},
        {"route_sk42_gk13.dxf",
         options(tracks::CrsProj{"+proj=tmerc +lat_0=0 +lon_0=75 +k=1 +x_0=13500000 +y_0=0 +ellps=krass "
                                 "+towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22"}),
         "route_sk42_gk13_expected.txt"},
    };
    for (const auto& c : cases) {
        auto t = tracks::read(kData / c.file, c.opts);
        ASSERT_TRUE(t) << c.file << ": " << failure(t);
        ASSERT_EQ(t->lines.size(), 1u) << c.file;
        expect_near(t->lines[0], expected("line", c.expected));
    }
}

TEST(TrackRead, ShapefileWithoutPrjNeedsCrs) {
    // Automatic choice must ask for the system instead of assuming one, even though the
    // coordinates would allow a zone guess: the datum is still unknown.
    auto t = tracks::read(kData / "route_gk7_noprj.shp", auto_choice());
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error(), (TrackError{TrackError::Kind::NeedCrs,
                                     "В файле «route_gk7_noprj.shp» нет сведений о системе координат — укажите её."}));
    auto guessed = tracks::read(kData / "route_gk7_noprj.shp", gk(DatumName::Sk42));
    ASSERT_TRUE(guessed) << failure(guessed);
    expect_near(guessed->lines[0], expected("line"));
}

TEST(TrackRead, DxfInPlaneCoordinates) {
    // NeedCrs is a kind of its own, so a caller can tell a question it can answer from a file that
    // cannot be used.
    auto need = tracks::read(kData / "route_gk7.dxf", auto_choice());
    ASSERT_FALSE(need);
    EXPECT_EQ(need.error().kind, TrackError::Kind::NeedCrs);
    EXPECT_EQ(need.error().detail, "В файле «route_gk7.dxf» нет сведений о системе координат — укажите её.");

    auto t = tracks::read(kData / "route_gk7.dxf", gk(DatumName::Sk42));
    ASSERT_TRUE(t) << failure(t);
    ASSERT_EQ(t->lines.size(), 1u);
    expect_near(t->lines[0], expected("line"));
    expect_near(t->points, expected("point"));
}

TEST(TrackRead, WgsFormatsWrittenByGdal) {
    // Compared for exact equality, unlike the projected routes: degrees from these formats must
    // come through without any change to the numbers.
    const std::vector<Coord> pipe{{38.9, 55.7}, {38.95, 55.71}, {39.0, 55.75}, {39.1, 55.72}};
    for (const char* name : {"route.kml", "route_gdal.kmz", "route.geojson"}) {
        auto t = tracks::read(kData / name, auto_choice());
        ASSERT_TRUE(t) << name << ": " << failure(t);
        ASSERT_EQ(t->lines.size(), 2u) << name;
        EXPECT_EQ(t->lines[0], pipe) << name;
        EXPECT_EQ(t->points, (std::vector<Coord>{{39.05, 55.8}, {38.8, 55.65}})) << name;
    }
}

TEST(TrackRead, Failures) {
    Scratch s;
    struct Case {
        const char* what;
        std::filesystem::path path;
        TrackOptions opts;
        TrackError error;
    };
    using K = TrackError::Kind;
    // Kept in memory so that damaged copies can be made from a good file: one cut short, one with
    // a false point count.
    const std::string shp_bytes = gas_core::files::read_file(kData / "route_gk7.shp").value();
    // The one PolyLine record's point count sits at byte 100 + 8 + 40.
    auto with_point_count = [](std::string bytes, std::uint32_t n) {
        // Stores the count lowest byte first, the order the shapefile uses for this field. At 16
        // bytes a point, 0x7FFFFFF0 points would need about 34 GB, far more than the record holds,
        // and the product does not fit in 32 bits.
        for (int i = 0; i < 4; ++i) bytes[148 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        return bytes;
    };
    // Well-formed WKT whose projection is unsupported, so the refusal comes from the projection
    // and not from broken syntax.
    const std::string lambert =
        R"(PROJCS["x",GEOGCS["g",DATUM["d",SPHEROID["WGS 84",6378137,298.257223563]]],PROJECTION["Lambert_Conformal_Conic_2SP"]])";
    // Building this table writes all the files, so they lie in one folder together and need
    // distinct names. Where a shapefile needs a .prj, the comma operator writes that first and
    // yields the .shp path. The zone guess takes the millions of the easting: 500000 gives none,
    // 61500000 gives 61, above the limit of 60, and 6180829 gives 6, which is then refused because
    // the point falls outside zone 6.
    const std::vector<Case> cases = {
        {"txt",
         s.write("a.txt", "x"),
         auto_choice(),
         {K::Message, "Формат «.txt» не поддерживается: подойдут KML, KMZ, GeoJSON, SHP и DXF."}},
        {"no extension",
         s.write("route", "x"),
         auto_choice(),
         {K::Message, "Формат «.» не поддерживается: подойдут KML, KMZ, GeoJSON, SHP и DXF."}},
        {"missing file", s.dir() / "gone.kml", auto_choice(), {K::Io, "No such file or directory (os error 2)"}},
        {"empty kml",
         s.write("e.kml", "<kml></kml>"),
         options(tracks::CrsWgs84{}),
         {K::Message, "В файле нет ни линий, ни точек."}},
        {"empty dxf before the crs question",
         s.write("e.dxf", "0\nSECTION\n0\nEOF\n"),
         auto_choice(),
         {K::Message, "В файле нет ни линий, ни точек."}},
        {"broken kml", s.write("b.kml", "<coordinates>"), auto_choice(), {K::Message, "Битый KML"}},
        {"geojson not utf-8",
         s.write("g.geojson", "{\"type\":\"\xFF\"}"),
         auto_choice(),
         {K::Io, "текст не в кодировке UTF-8"}},
        {"geojson short lines removed",
         s.write("g2.json", R"({"type":"LineString","coordinates":[[1,2]]})"),
         auto_choice(),
         {K::Message, "В файле нет ни линий, ни точек."}},
        {"latitude first",
         s.write("lat.kml", "<coordinates>55.7,138.9 55.8,139</coordinates>"),
         auto_choice(),
         {K::Message, kOffEarth}},
        {"zone guess below one million",
         s.write("z.dxf", entities_point(500000, 6000000)),
         gk(DatumName::Sk42),
         {K::Message, "Номер зоны по координатам не определить — укажите его."}},
        {"zone guess beyond 60",
         s.write("z2.dxf", entities_point(61500000, 6000000)),
         gk(DatumName::Sk95),
         {K::Message, "Номер зоны по координатам не определить — укажите его."}},
        {"zone guess reads the second value with swapped axes",
         s.write("z3.dxf", entities_point(7500000, 500000)),
         gk(DatumName::Sk42, {}, true),
         {K::Message, "Номер зоны по координатам не определить — укажите его."}},
        {"bad proj",
         s.write("p.kml", "<coordinates>1,2 3,4</coordinates>"),
         options(tracks::CrsProj{"+proj=merc"}),
         {K::Message,
          "Система координат не распознана: проекция merc — поддерживаются только поперечная Меркатора и "
          "широта-долгота"}},
        // Plane metres read as degrees: refused before they wrap into a plausible place.
        {"plane metres through a .prj that starts with a byte-order mark",
         (s.write("bom.prj", "\xEF\xBB\xBF" + gas_core::files::read_file(kData / "route_gk7.prj").value()),
          s.copy("route_gk7_noprj.shp", "bom.shp")),
         auto_choice(),
         {K::Message, kOffEarth}},
        {"plane metres through a geographic PROJ string",
         kData / "route_gk7_noprj.shp",
         options(tracks::CrsProj{"+proj=longlat +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22"}),
         {K::Message, kOffEarth}},
        // A zone that does not fit the coordinates lands on the Earth but outside the zone.
        {"northing first without the swap: zone 6 guessed",
         s.write("nf.dxf", entities_point(6180829.014, 7500116.197)),
         gk(DatumName::Sk42),
         {K::Message, outside_zone(6, 30, 36)}},
        {"zone 8 given for coordinates of zone 7",
         kData / "route_gk7_noprj.shp",
         gk(DatumName::Sk42, 8),
         {K::Message, outside_zone(8, 42, 48)}},
        {"easting without its zone number",
         s.write("nz.dxf", entities_point(500116.197, 6180829.014)),
         gk(DatumName::Gsk2011, 7),
         {K::Message, outside_zone(7, 36, 42)}},
        // cs2cs: 43.2 E 55.5 N in zone 7 on SK-42, 1.2 degrees past the zone's edge.
        {"a point past the zone's margin",
         s.write("edge.dxf", entities_point(7765453.792, 6161014.886)),
         gk(DatumName::Sk42),
         {K::Message, outside_zone(7, 36, 42)}},
        {"zone 32 lies west of 180",
         s.write("z32.dxf", entities_point(32500000, 7300000)),
         gk(DatumName::Sk42, 31),
         {K::Message, outside_zone(31, 180, -174)}},
        {"lambert prj with auto",
         (s.write("l.prj", lambert), s.copy("route_gk7_noprj.shp", "l.shp")),
         auto_choice(),
         {K::Message, "Файл .prj: Система координат не распознана: проекция в .prj не поперечная Меркатора"}},
        {"kmz without kml", s.copy("no_kml.kmz", "n.kmz"), auto_choice(), {K::Message, "В архиве KMZ нет файла KML."}},
        {"not a shapefile",
         s.write("x.shp", "short"),
         options(tracks::CrsWgs84{}),
         {K::Message, "Это не шейп-файл (.shp)."}},
        {"truncated shapefile",
         s.write("t.shp", shp_bytes.substr(0, 150)),
         gk(DatumName::Sk42, 7),
         {K::Message, "В файле нет ни линий, ни точек."}},
        {"shapefile point count beyond its record",
         s.write("c.shp", with_point_count(shp_bytes, 0x7FFFFFF0)),
         gk(DatumName::Sk42, 7),
         {K::Message, "Это не шейп-файл (.shp)."}},
    };
    // Each case is compared by kind and text together, so a refusal for the wrong reason fails
    // too. A case that unexpectedly succeeds ends the whole test, since there is no error to read.
    for (const auto& c : cases) {
        auto r = tracks::read(c.path, c.opts);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error(), c.error) << c.what << ": " << r.error().message();
    }
    // For Io the detail holds just the cause and message() puts the lead-in before it, which is
    // why the Io cases above list bare causes.
    EXPECT_EQ((TrackError{K::Io, "x"}).message(), "Файл не читается: x");
}

// .prj files as GDAL writes them for systems given by PROJ strings, whose ellipsoid names
// hold commas and numbers ("Krassovsky, 1942"), agree with PROJ's cs2cs.
TEST(TrackRead, PrjNamesWrittenByGdalAgreeWithProj) {
    Scratch s;
    const std::filesystem::path crs_data = std::filesystem::path(GAS_TEST_DATA) / "crs";
    struct Case {
        const char* prj;
        const char* shp;
        const char* expected;
    };
    // The elements name Case because a range-for cannot deduce a type from nested bare braces.
    for (const Case& c :
         {Case{"krass1942_gk7_gdal.prj", "route_gk7_noprj.shp", "route_gk7_expected.txt"},
          Case{"krass1942_gk7_wkt2.prj", "route_gk7_noprj.shp", "route_gk7_expected.txt"},
          Case{"gsk2011_custom_gk7_gdal.prj", "route_gsk2011_gk7.shp", "route_gsk2011_gk7_expected.txt"}}) {
        // Adds the .prj name to failures reported inside expect_near, which knows nothing of the
        // case.
        SCOPED_TRACE(c.prj);
        // Every round reuses r.prj and r.shp, so the copies must replace those of the round
        // before; the shared stem is what pairs them.
        std::filesystem::copy_file(crs_data / c.prj, s.dir() / "r.prj",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(kData / c.shp, s.dir() / "r.shp", std::filesystem::copy_options::overwrite_existing);
        auto t = tracks::read(s.dir() / "r.shp", auto_choice());
        ASSERT_TRUE(t) << failure(t);
        ASSERT_EQ(t->lines.size(), 1u);
        expect_near(t->lines[0], expected("line", c.expected));
    }
}

// A route drawn a little past its zone's edge is still the zone's (cs2cs: 42.9 E 55.5 N).
TEST(TrackRead, ZoneMarginOfOneDegree) {
    Scratch s;
    // Zone 7 ends at 42 degrees, so 42.9 is 0.9 past the edge and accepted, while the 43.2 case in
    // Failures is 1.2 past it and refused. The pair holds the limit between those two values.
    auto t = tracks::read(s.write("edge.dxf", entities_point(7746512.018, 6159909.677)), gk(DatumName::Sk42));
    ASSERT_TRUE(t) << failure(t);
    EXPECT_NEAR(t->points[0].lon, 42.9, 1e-6);
    EXPECT_NEAR(t->points[0].lat, 55.5, 1e-6);
}

TEST(TrackRead, ExplicitChoiceIgnoresABrokenPrj) {
    Scratch s;
    const auto shp = s.copy("route_gk7_noprj.shp", "bad.shp");
    // Two ways for a .prj to be useless: bytes that are not valid UTF-8, and readable text naming
    // an unsupported projection.
    for (const std::string& prj : {std::string("PROJCS[\"\xCF\xF3\xEB\xEA\xEE\xE2\xEE\"]"),
                                   std::string(R"(PROJCS["x",PROJECTION["Lambert_Conformal_Conic_2SP"]])")}) {
        s.write("bad.prj", prj);
        // Shows that the .prj really is unusable; without this the success below would not prove
        // that an explicit choice leaves it aside.
        EXPECT_FALSE(tracks::read(shp, auto_choice()));
        auto t = tracks::read(shp, gk(DatumName::Sk42, 7));
        ASSERT_TRUE(t) << failure(t);
        expect_near(t->lines[0], expected("line"));
    }
    // A .prj that is not UTF-8 under "auto" is an unreadable file.
    s.write("bad.prj", "\xCF\xF3");
    // Only the kind is checked: undecodable text counts as a file that cannot be read, not as an
    // unknown coordinate system.
    auto r = tracks::read(shp, auto_choice());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, TrackError::Kind::Io);
}

TEST(TrackRead, NamesAndExtensions) {
    Scratch s;
    // Covers a name outside ASCII and, in the fixture, a KML that does not lie at the top of the
    // archive.
    auto kmz = tracks::read(s.copy("sub_folder.kmz", "Трасса 1.kmz"), auto_choice());
    ASSERT_TRUE(kmz) << failure(kmz);
    EXPECT_EQ(kmz->name, "Трасса 1");
    EXPECT_EQ(kmz->source, "Трасса 1.kmz");
    EXPECT_EQ(kmz->points, (std::vector<Coord>{{37.5, 55.5}}));

    // The extension is matched without regard to case.
    auto mixed = tracks::read(s.write("r.GeoJson", R"({"type":"Point","coordinates":[37,55]})"), auto_choice());
    ASSERT_TRUE(mixed) << failure(mixed);
    EXPECT_EQ(mixed->points, (std::vector<Coord>{{37, 55}}));

#ifdef _WIN32
    // Skipping returns from the test at this point, so on Windows the checks above have already
    // run and still count.
    GTEST_SKIP() << "a Windows file name is UTF-16 and cannot hold bytes that are not UTF-8";
#endif
    // A file name that is not valid text keeps its readable part.
    auto odd = tracks::read(s.write("a\xFF.kml", "<Point><coordinates>1,2</coordinates></Point>"), auto_choice());
    ASSERT_TRUE(odd) << failure(odd);
    // The byte FF cannot occur in UTF-8 and is replaced by U+FFFD, whose encoding is EF BF BD. The
    // letter before it and the extension are kept.
    EXPECT_EQ(odd->name, "a\xEF\xBF\xBD");
    EXPECT_EQ(odd->source, "a\xEF\xBF\xBD.kml");
}

TEST(TrackRead, SwapAxes) {
    Scratch s;
    // The same coordinates are refused in Failures, where 138.9 is taken as a latitude; with the
    // swap they become longitude 138.9, latitude 55.7.
    const auto lat_first = s.write("lat.kml", "<coordinates>55.7,138.9 55.8,139</coordinates>");
    auto t = tracks::read(lat_first, options(tracks::CrsAuto{}, true));
    ASSERT_TRUE(t) << failure(t);
    EXPECT_EQ(t->lines[0], (std::vector<Coord>{{138.9, 55.7}, {139, 55.8}}));

    // Northing first in a plane file: the guess reads the second value.
    auto plane =
        tracks::read(s.write("n.dxf", entities_point(6180829.014, 7500116.197)), gk(DatumName::Sk42, {}, true));
    ASSERT_TRUE(plane) << failure(plane);
    // The point has the coordinates of the route's third vertex, hence index 2. The guess must use
    // 7500116.197, giving zone 7; taking the first value, 6180829.014, would give zone 6.
    EXPECT_NEAR(plane->points[0].lon, expected("line")[2].lon, 1e-8);
    EXPECT_NEAR(plane->points[0].lat, expected("line")[2].lat, 1e-8);
}

TEST(TrackOptionsJson, Reader) {
    // A set value means the text must parse to it and the error is not looked at; an empty value
    // means parsing must fail with exactly that error.
    struct Case {
        const char* text;
        std::optional<TrackOptions> value;
        const char* error;
    };
    // The accepted texts also fix the defaults: a missing swap_axes means false, a null zone
    // equals an absent one, and unknown fields are ignored at both levels. The refused ones cover
    // missing fields, wrong types, unknown variants and a negative zone, whose type is unsigned.
    const Case cases[] = {
        {R"({"crs":{"kind":"auto"}})", auto_choice(), ""},
        {R"({"crs":{"kind":"wgs84","x":1},"swap_axes":true,"y":2})", options(tracks::CrsWgs84{}, true), ""},
        {R"({"crs":{"kind":"gauss_kruger","datum":"sk95","zone":null}})", gk(DatumName::Sk95), ""},
        {R"({"crs":{"kind":"gauss_kruger","datum":"gsk2011","zone":13}})", gk(DatumName::Gsk2011, 13), ""},
        {R"({"crs":{"kind":"proj","definition":"+proj=tmerc"}})", options(tracks::CrsProj{"+proj=tmerc"}), ""},
        {R"({"swap_axes":false})", std::nullopt, "missing field `crs`"},
        {R"({"crs":{}})", std::nullopt, "missing field `kind`"},
        {R"({"crs":"auto"})", std::nullopt, "invalid type: string \"auto\", expected internally tagged enum CrsChoice"},
        {R"({"crs":{"kind":"utm"}})", std::nullopt,
         "unknown variant `utm`, expected one of `auto`, `wgs84`, `gauss_kruger`, or `proj`"},
        {R"({"crs":{"kind":"gauss_kruger"}})", std::nullopt, "missing field `datum`"},
        {R"({"crs":{"kind":"gauss_kruger","datum":"sk63"}})", std::nullopt,
         "unknown variant `sk63`, expected one of `sk42`, `sk95`, or `gsk2011`"},
        {R"({"crs":{"kind":"gauss_kruger","datum":"sk42","zone":-1}})", std::nullopt,
         "invalid value: integer `-1`, expected u32"},
        {R"({"crs":{"kind":"proj"}})", std::nullopt, "missing field `definition`"},
        {R"({"crs":{"kind":"auto"},"swap_axes":1})", std::nullopt, "invalid type: integer `1`, expected a boolean"},
    };
    for (const auto& c : cases) {
        // The result must hold a value before it is dereferenced, and an error before that is
        // read, so both branches start with a fatal check.
        auto r = json::read_text<TrackOptions>(c.text);
        if (c.value) {
            ASSERT_THAT(r, IsOk()) << c.text;
            EXPECT_EQ(*r, *c.value) << c.text;
        } else {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error(), c.error) << c.text;
        }
    }
}

#ifndef _WIN32
// A route path, or the .prj beside a shapefile, that is a named pipe or a device is refused
// at once with the file text (opening a pipe would wait for a writer for ever, and a device
// such as /dev/zero never ends); a path with a NUL is refused rather than cut short.
TEST(TrackRead, OutsideFilesThatAreNotRegularFiles) {
    Scratch s;
    const auto fifo = s.dir() / "pipe.kml";
    // Nothing ever writes to this pipe, so a reader that opened it in the ordinary blocking way
    // would hang the test rather than fail it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto zero = s.dir() / "zero.geojson";
    // The link has a route's extension but leads to a device, so the check has to look at the
    // target and not at the name or the link.
    std::filesystem::create_symlink("/dev/zero", zero);
    // The shapefile itself is an ordinary file; under the automatic choice the refusal has to come
    // from the pipe standing in place of its .prj.
    const auto shp = s.copy("route_gk7_noprj.shp", "r.shp");
    ASSERT_EQ(::mkfifo((s.dir() / "r.prj").c_str(), 0600), 0);
    // Before the NUL lies a readable route: it must not be the one read.
    s.write("a", "<Point><coordinates>1,2</coordinates></Point>");
    // The length 7 is given because a string built from the literal alone would end at the NUL and
    // name just the file a.
    const auto nul = s.dir() / std::string("a\0b.kml", 7);
    // The expected text is taken from the same file layer instead of being spelled out, and must
    // exist before the table dereferences it.
    const auto nul_text = gas_core::files::refusal(nul);
    ASSERT_TRUE(nul_text);
    using K = TrackError::Kind;
    struct Case {
        std::filesystem::path path;
        TrackOptions opts;
        TrackError error;
    };
    const Case cases[] = {
        {fifo, auto_choice(), {K::Io, "это именованный канал, а не файл"}},
        {zero, auto_choice(), {K::Io, "это устройство, а не файл"}},
        {shp, auto_choice(), {K::Io, "это именованный канал, а не файл"}},
        {nul, auto_choice(), {K::Io, *nul_text}},
    };
    for (const auto& c : cases) {
        auto r = tracks::read(c.path, c.opts);
        ASSERT_FALSE(r) << c.path;
        EXPECT_EQ(r.error(), c.error) << c.path;
    }
}
#endif
