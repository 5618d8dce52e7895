// The field tables write what the records' own writers wrote before them, byte for byte,
// and the quick writer walks them to the same bytes as the general one.

#include "codecs/samples.hpp"

#include <gas_core/analysis/codecs.hpp>
#include <gas_core/base/json.hpp>
#include <gas_core/base/json_fast.hpp>
#include <gas_core/import/codecs.hpp>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace gj = gas_core::json;

namespace {

// The compact texts the hand-written writers gave for the samples.
const std::map<std::string, std::string>& before() {
    static const std::map<std::string, std::string>
        texts =
            {
                {"Unit", R"~("LelM")~"},
                {"Measurement/full",
                 R"~({"seq":123456789012,"time":"2024-05-01T08:00:00.250Z","lat":55.7512345,"lon":37.6154321,"height":24.3,"value":1.5e-07,"unit":"LelM","signal":812.0,"range":0.0,"satellites":11,"scanning":false})~"},
                {"Measurement/bare",
                 R"~({"seq":0,"time":"1970-01-01T00:00:00Z","lat":-0.0,"lon":180.0,"height":null,"value":1e+21,"unit":"PpmM","signal":null,"range":null,"satellites":null,"scanning":null})~"},
                // The mapping trial's answer, [count, first readings, warnings], as its command wrote it.
                {"LogSample",
                 R"~([2,[{"seq":123456789012,"time":"2024-05-01T08:00:00.250Z","lat":55.7512345,"lon":37.6154321,"height":24.3,"value":1.5e-07,"unit":"LelM","signal":812.0,"range":0.0,"satellites":11,"scanning":false}],["кв. \"7\" \\ a\tb\u0001 �� end"]])~"},
                {"CsvMapping/full",
                 R"~({"delimiter":"§","skip_rows":3,"time":1,"time_format":"%d.%m.%Y %H:%M:%S","lat":2,"lon":3,"value":4,"unit":"LelM","height":5,"signal":6,"range":7,"satellites":8,"scanning":9})~"},
                {"CsvMapping/bare",
                 R"~({"delimiter":";","skip_rows":0,"time":1,"time_format":"","lat":2,"lon":3,"value":4,"unit":"PpmM","height":null,"signal":null,"range":null,"satellites":null,"scanning":null})~"},
                {"Format/blv", R"~({"kind":"blv"})~"},
                {"Format/csv",
                 R"~({"kind":"csv","delimiter":";","skip_rows":0,"time":1,"time_format":"","lat":2,"lon":3,"value":4,"unit":"PpmM","height":null,"signal":null,"range":null,"satellites":null,"scanning":null})~"},
                {"DeviceProfile",
                 R"~({"id":"blv-ch4-400","name":"BLV BL-CH4 400","format":{"kind":"blv"},"utc_offset_minutes":480})~"},
                {"CsvPreview", R"~({"delimiter":"\t","rows":[["a","кв. \"7\" \\ a\tb\u0001 �� end"],[]]})~"},
                {"AnalysisSettings/default",
                 R"~({"quality":{"min_signal":200.0,"min_satellites":null,"max_range":300.0,"min_height":3.0},"levels":{"elevated":100.0,"high":1000.0},"hotspots":{"join_distance_m":15.0,"min_points":2,"spike_ratio":5.0,"slant_offset_m":25.0}})~"},
                {"AnalysisSettings/tuned",
                 R"~({"quality":{"min_signal":null,"min_satellites":6,"max_range":250.5,"min_height":3.0},"levels":{"elevated":50.0,"high":5000.0},"hotspots":{"join_distance_m":7.25,"min_points":0,"spike_ratio":-1.0,"slant_offset_m":25.0}})~"},
                {"Level", R"~("elevated")~"},
                {"SiteObject",
                 R"~({"id":"o1","name":"кв. \"7\" \\ a\tb\u0001 �� end","location":"Москва","owner":"","notes":"n","created":"2024-05-01T08:00:00.000000005Z"})~"},
                {"SurveyDetails",
                 R"~({"customer":"ООО «Газ»","basis":"","carrier":"","device_serial":"","conditions":"","team":"","conclusion":"line\nbreak"})~"},
                {"Survey/full",
                 R"~({"id":"s20240501120000000","object_id":"o1","date":"2024-05-01","title":"кв. \"7\" \\ a\tb\u0001 �� end","created":"0001-01-01T00:00:00.999999999Z","flights":[{"stored":"f1.csv","original":"C:\\logs\\f1.csv","profile":{"id":"blv-ch4-400","name":"BLV BL-CH4 400","format":{"kind":"blv"},"utc_offset_minutes":480}},{"stored":"f2.csv","original":"","profile":{"id":"p2","name":"Свой","format":{"kind":"csv","delimiter":"§","skip_rows":3,"time":1,"time_format":"%d.%m.%Y %H:%M:%S","lat":2,"lon":3,"value":4,"unit":"LelM","height":5,"signal":6,"range":7,"satellites":8,"scanning":9},"utc_offset_minutes":-600}}],"photos":["IMG_20240501120000.jpg","b.jpg"],"settings":{"quality":{"min_signal":null,"min_satellites":6,"max_range":250.5,"min_height":3.0},"levels":{"elevated":50.0,"high":5000.0},"hotspots":{"join_distance_m":7.25,"min_points":0,"spike_ratio":-1.0,"slant_offset_m":25.0}},"details":{"customer":"ООО «Газ»","basis":"","carrier":"","device_serial":"","conditions":"","team":"","conclusion":"line\nbreak"}})~"},
                {"Survey/default",
                 R"~({"id":"","object_id":"","date":"1970-01-01","title":"","created":"1970-01-01T00:00:00Z","flights":[],"photos":[],"settings":{"quality":{"min_signal":200.0,"min_satellites":null,"max_range":300.0,"min_height":3.0},"levels":{"elevated":100.0,"high":1000.0},"hotspots":{"join_distance_m":15.0,"min_points":2,"spike_ratio":5.0,"slant_offset_m":25.0}},"details":{"customer":"","basis":"","carrier":"","device_serial":"","conditions":"","team":"","conclusion":""}})~"},
                {"SurveyBrief",
                 R"~({"id":"s1","date":"-0044-03-15","title":"t","flights":18446744073709551615,"photos":0})~"},
                {"ObjectEntry",
                 R"~({"object":{"id":"","name":"","location":"","owner":"","notes":"","created":"1970-01-01T00:00:00Z"},"surveys":[{"id":"","date":"1970-01-01","title":"","flights":0,"photos":0}]})~"},
                {"Preferences/default",
                 R"~({"requisites":{"organization":"","department":"","address":"","contacts":"","executor_name":"","executor_position":"","approver_name":"","approver_position":""},"display_utc_offset_minutes":180,"default_settings":{"quality":{"min_signal":200.0,"min_satellites":null,"max_range":300.0,"min_height":3.0},"levels":{"elevated":100.0,"high":1000.0},"hotspots":{"join_distance_m":15.0,"min_points":2,"spike_ratio":5.0,"slant_offset_m":25.0}},"profiles":[]})~"},
                {"Preferences/full",
                 R"~({"requisites":{"organization":"Орг","department":"Отдел","address":"Адрес","contacts":"т.","executor_name":"И. И.","executor_position":"инж.","approver_name":"П. П.","approver_position":"нач."},"display_utc_offset_minutes":-720,"default_settings":{"quality":{"min_signal":null,"min_satellites":6,"max_range":250.5,"min_height":3.0},"levels":{"elevated":50.0,"high":5000.0},"hotspots":{"join_distance_m":7.25,"min_points":0,"spike_ratio":-1.0,"slant_offset_m":25.0}},"profiles":[{"id":"p2","name":"Свой","format":{"kind":"csv","delimiter":"§","skip_rows":3,"time":1,"time_format":"%d.%m.%Y %H:%M:%S","lat":2,"lon":3,"value":4,"unit":"LelM","height":5,"signal":6,"range":7,"satellites":8,"scanning":9},"utc_offset_minutes":-600}]})~"},
                {"Track",
                 R"~({"id":"t1","name":"Трасса","source":"трасса.kml","lines":[[[37.1,55.2],[37.15,55.25]],[]],"points":[[-0.0,1e-07]]})~"},
                {"Track/empty", R"~({"id":"","name":"","source":"","lines":[],"points":[]})~"},
                {"TrackOptions/auto", R"~({"crs":{"kind":"auto"},"swap_axes":false})~"},
                {"TrackOptions/wgs84", R"~({"crs":{"kind":"wgs84"},"swap_axes":true})~"},
                {"TrackOptions/gk",
                 R"~({"crs":{"kind":"gauss_kruger","datum":"gsk2011","zone":7},"swap_axes":false})~"},
                {"TrackOptions/gk-guess",
                 R"~({"crs":{"kind":"gauss_kruger","datum":"sk95","zone":null},"swap_axes":false})~"},
                {"TrackOptions/proj",
                 R"~({"crs":{"kind":"proj","definition":"+proj=tmerc +lon_0=39"},"swap_axes":false})~"},
                {"PlacedPhoto",
                 R"~({"file_name":"","path":"","time":"1970-01-01T00:00:00Z","flight":0,"seq":0,"lat":0.1,"lon":-0.2})~"},
                {"ImportReport/empty",
                 R"~({"flights":[],"failed":[],"unknown":[],"photos_added":0,"photos_outside":0,"photos_duplicate":0,"warnings":[],"already_loaded":[]})~"},
                {"ImportReport/full",
                 R"~({"flights":[["a.csv",10],["кв. \"7\" \\ a\tb\u0001 �� end",0]],"failed":[["b.csv","b.csv: не читается"]],"unknown":["/x/c.csv"],"photos_added":1,"photos_outside":2,"photos_duplicate":3,"warnings":["a.csv: w"],"already_loaded":["d.csv"]})~"},
                {"QualityClass", R"~("poor_fix")~"},
                {"FlightSummary/full",
                 R"~({"file_name":"кв. \"7\" \\ a\tb\u0001 �� end","device":"BLV BL-CH4 400","started":"2024-05-01T08:00:00Z","ended":"2024-05-01T09:00:00.100Z","records":100,"valid":90,"weak_signal":1,"no_reflection":2,"too_far":3,"poor_fix":4,"on_ground":0,"max_ppm_m":4321.0,"track_m":1234.5678,"max_height":44.4,"scanning_share":0.5})~"},
                {"FlightSummary/bare",
                 R"~({"file_name":"","device":"BLV BL-CH4 400","started":null,"ended":null,"records":100,"valid":90,"weak_signal":1,"no_reflection":2,"too_far":3,"poor_fix":4,"on_ground":0,"max_ppm_m":null,"track_m":0.0,"max_height":null,"scanning_share":null})~"},
                {"Hotspot/full",
                 R"~({"number":1,"lat":55.75,"lon":37.62,"peak_ppm_m":1234.5,"peak_time":"2024-05-01T08:00:00.001Z","peak_flight":2,"peak_seq":77,"mean_ppm_m":400.0,"points":12,"first_time":"2024-05-01T07:59:50Z","last_time":"2024-05-01T08:00:10.000000500Z","extent_m":14.2,"uncertainty_m":3.5,"level":"high","track_distance_m":0.0,"located":"beams","slant_points":9,"views":3})~"},
                {"Hotspot/bare",
                 R"~({"number":1,"lat":55.75,"lon":37.62,"peak_ppm_m":1234.5,"peak_time":"2024-05-01T08:00:00.001Z","peak_flight":2,"peak_seq":77,"mean_ppm_m":400.0,"points":12,"first_time":"2024-05-01T07:59:50Z","last_time":"2024-05-01T08:00:10.000000500Z","extent_m":14.2,"uncertainty_m":null,"level":"elevated","track_distance_m":null,"located":"nadir","slant_points":0,"views":0})~"},
                {"Point/zero",
                 R"~({"seq":0,"t":0,"lat":0.0,"lon":-0.0,"h":null,"v":123.4,"s":null,"r":null,"q":"ok","sc":null})~"},
                {"Point/plain",
                 R"~({"seq":4294967296,"t":1714550400123,"lat":55.7512345,"lon":-37.0000001,"h":30.1,"v":123.4,"s":500.0,"r":31.25,"q":"no_reflection","sc":true})~"},
                {"Point/slant",
                 R"~({"seq":4294967296,"t":-62135596800000,"lat":55.7512345,"lon":-37.0000001,"h":30.1,"v":1e-300,"s":500.0,"r":31.25,"q":"weak_signal","sc":false,"o":12.3})~"},
                {"Point/not-finite",
                 R"~({"seq":4294967296,"t":-62135596800000,"lat":55.7512345,"lon":-37.0000001,"h":30.1,"v":null,"s":500.0,"r":31.25,"q":"too_far","sc":false})~"},
                {"Point/on-ground",
                 R"~({"seq":4294967296,"t":-62135596800000,"lat":55.7512345,"lon":-37.0000001,"h":30.1,"v":123.4,"s":500.0,"r":31.25,"q":"on_ground","sc":false})~"},
                {"SurveyAnalysis/empty",
                 R"~({"flights":[],"search":{"hotspots":[],"spikes":[],"rings":[]},"photos":[],"photos_unplaced":0,"tracks":[],"bounds":null})~"},
                {"SurveyAnalysis/full",
                 R"~({"flights":[{"stored":"f1.csv","summary":{"file_name":"кв. \"7\" \\ a\tb\u0001 �� end","device":"BLV BL-CH4 400","started":"2024-05-01T08:00:00Z","ended":"2024-05-01T09:00:00.100Z","records":100,"valid":90,"weak_signal":1,"no_reflection":2,"too_far":3,"poor_fix":4,"on_ground":0,"max_ppm_m":4321.0,"track_m":1234.5678,"max_height":44.4,"scanning_share":0.5},"warnings":["f1.csv: строка 3","кв. \"7\" \\ a\tb\u0001 �� end"],"points":[{"seq":0,"t":0,"lat":0.0,"lon":-0.0,"h":null,"v":123.4,"s":null,"r":null,"q":"ok","sc":null},{"seq":4294967296,"t":1714550400123,"lat":55.7512345,"lon":-37.0000001,"h":30.1,"v":123.4,"s":500.0,"r":31.25,"q":"no_reflection","sc":true},{"seq":4294967296,"t":-62135596800000,"lat":55.7512345,"lon":-37.0000001,"h":30.1,"v":1e-300,"s":500.0,"r":31.25,"q":"weak_signal","sc":false,"o":12.3}]},{"stored":"","summary":{"file_name":"","device":"","started":null,"ended":null,"records":0,"valid":0,"weak_signal":0,"no_reflection":0,"too_far":0,"poor_fix":0,"on_ground":0,"max_ppm_m":null,"track_m":0.0,"max_height":null,"scanning_share":null},"warnings":[],"points":[]}],"search":{"hotspots":[{"number":1,"lat":55.75,"lon":37.62,"peak_ppm_m":1234.5,"peak_time":"2024-05-01T08:00:00.001Z","peak_flight":2,"peak_seq":77,"mean_ppm_m":400.0,"points":12,"first_time":"2024-05-01T07:59:50Z","last_time":"2024-05-01T08:00:10.000000500Z","extent_m":14.2,"uncertainty_m":3.5,"level":"high","track_distance_m":0.0,"located":"beams","slant_points":9,"views":3},{"number":1,"lat":55.75,"lon":37.62,"peak_ppm_m":1234.5,"peak_time":"2024-05-01T08:00:00.001Z","peak_flight":2,"peak_seq":77,"mean_ppm_m":400.0,"points":12,"first_time":"2024-05-01T07:59:50Z","last_time":"2024-05-01T08:00:10.000000500Z","extent_m":14.2,"uncertainty_m":null,"level":"elevated","track_distance_m":null,"located":"nadir","slant_points":0,"views":0}],"spikes":[{"flight":1,"seq":2,"ppm_m":300.5,"lat":55.1,"lon":37.2,"time":"2024-05-01T08:00:00Z"}],"rings":[{"flight":0,"seq":5,"time":"2024-05-01T08:00:01Z","lat":55.2,"lon":37.3,"radius_m":40.5,"peak_ppm_m":900.0,"points":4,"level":"background"}]},"photos":[{"file_name":"a.jpg","path":"/data/objects/o1/surveys/s1/photos/a.jpg","time":"2024-05-01T08:00:00Z","flight":0,"seq":7,"lat":55.3,"lon":37.4}],"photos_unplaced":2,"tracks":[{"id":"t1","name":"Трасса","source":"трасса.kml","lines":[[[37.1,55.2],[37.15,55.25]],[]],"points":[[-0.0,1e-07]]}],"bounds":[37.0,55.0,37.5,55.5]})~"},
            };
    // The reference matters to callers that take find() from one call and end() from another: both
    // iterators then belong to the same map. With a copy returned they would come from two
    // different maps, and comparing them would be undefined.
    return texts;
}

}  // namespace

// Pins the general path, to_json followed by write_compact, to stored literals, so a change in key
// order, null handling or number form shows up here. Nested records repeat their text inside their
// owners: renaming a Hotspot key alters Hotspot/full, Hotspot/bare and SurveyAnalysis/full
// together. An empty optional is usually written as null, but Point leaves the key "o" out
// altogether, as Point/plain and Point/slant show side by side.
TEST(CodecTables, WriteWhatTheRecordsWroteBefore) {
    // Counts the samples visited, because the lookup below runs only from sample to text. It
    // cannot notice a text whose sample is gone; the comparison after the walk does that.
    std::size_t seen = 0;
    // The lambda is generic because the samples have different types: its body is compiled anew
    // for each one, and the to_json overload is picked at compile time. A sample type without such
    // an overload therefore stops the build instead of failing the test. Capturing by reference
    // lets the count outlive the single calls.
    codec_samples::each([&](const std::string& name, const auto& value) {
        // Raised before the lookup, so a sample without a text is still counted. Were it raised
        // after the ASSERT, one unlisted sample and one orphaned text would show only the first
        // problem, as the early return would skip the count.
        ++seen;
        // find() is used rather than operator[], which the const map does not offer and which
        // would otherwise insert an empty text for an unknown name.
        const auto it = before().find(name);
        // Must come before it->second is read, since dereferencing end() is undefined. A failing
        // ASSERT returns from the enclosing function, which here is the lambda and not the test:
        // this sample is dropped, the walk can go on to the next, and the count at the end is
        // still checked. It also needs that function to return void, so the lambda must not return
        // a value.
        ASSERT_NE(it, before().end()) << name;
        // Whole strings are compared, so spelling counts as much as value. A whole double keeps
        // its fraction (812.0) while an integer has none (11), large and tiny values take an
        // exponent (1e+21, 1.5e-07), negative zero keeps its sign, and a double that is not finite
        // comes out as null in Point/not-finite. The flights count 18446744073709551615 in
        // SurveyBrief is 2^64 - 1, which would lose its last digits if it passed through a double.
        // EXPECT lets the remaining samples run after a mismatch.
        EXPECT_EQ(gj::write_compact(gj::to_json(value)), it->second) << name;
    });
    // Closes the other direction: with every visited name found and the names distinct, equal
    // counts mean that no text is left without a sample. Adding a sample thus needs a text in the
    // map, and removing one needs its text removed. For example, one text too many gives seen ==
    // size() - 1 and fails here although each lookup succeeded.
    EXPECT_EQ(seen, before().size());
}

// Compares the two writers with each other and never looks at the stored texts. An error common to
// both would pass here and is left to the test above; together the two tests tie the quick writer
// to the stored texts as well. A new sample is covered here without any further entry.
TEST(CodecTables, QuickWriterWritesWhatTheGeneralOneDoes) {
    // The same walk over the samples as above, so both writers meet the same edge cases: escapes,
    // empty lists, nulls, negative zero and the largest counts.
    codec_samples::each([&](const std::string& name, const auto& value) {
        // A new writer for each sample, so the text taken at the end holds this record alone and a
        // mismatch points to the sample named in the message.
        gj::fast::Writer w(0);
        // Writes straight from the record into w, with no JSON value built by the test in between,
        // unlike the to_json path it is compared with.
        gj::fast::write(w, value);
        // take() hands over the text gathered by the write above, so it has to come after it, and
        // it is called once per writer. The expected side is computed afresh rather than looked
        // up, which is why a sample missing from the map fails only the first test.
        EXPECT_EQ(w.take(), gj::write_compact(gj::to_json(value))) << name;
    });
}
