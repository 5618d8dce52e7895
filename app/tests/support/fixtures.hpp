#pragma once
// Small survey files written by the tests: BLV logs and named photos, and the mapping of a
// delimited log.

#include <gas_core/base/files.hpp>
#include <gas_core/base/json.hpp>
#include <gas_core/devices/codecs.hpp>
#include <gas_core/devices/devices.hpp>

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace gas_test {

// A BLV export of `rows` readings, one a second from the detector's local time
// "2024-05-17 {hour}:00:00", moving north-east, with a concentration peak in the middle.
inline std::string blv_log(int rows, int hour = 18, double lat0 = 55.75, double lon0 = 37.61) {
    std::string out = "Num,Time,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation\n";
    for (int i = 0; i < rows; ++i) {
        const int minute = (i / 60) % 60, second = i % 60, h = hour + i / 3600;
        const double value = (i == rows / 2) ? 2500.0 : 20.0 + i % 7;
        out += fmt::format("{},2024-05-17 {:02}:{:02}:{:02},{:.6f},{:.6f},30.0,{:.1f},600,35.0,12,0\n", i + 1, h,
                           minute, second, lon0 + i * 0.00001, lat0 + i * 0.00001, value);
    }
    return out;
}

// Bytes that start and end like a JPEG (the program never decodes photos).
inline std::string jpeg_bytes(const std::string& tag) { return "\xFF\xD8\xFF\xE0" + tag + "\xFF\xD9"; }

inline std::filesystem::path put_file(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    (void)gas_core::files::write_in_place(path, bytes);
    return path;
}

// The mapping dialog's answer for a delimited log with one heading row and its times as
// "%Y-%m-%d %H:%M:%S", the other columns as given.
inline gas_core::json::Json csv_mapping(char32_t delimiter, std::uint64_t time, std::uint64_t lat, std::uint64_t lon,
                                        std::uint64_t value) {
    gas_core::CsvMapping m;
    m.delimiter = delimiter;
    m.skip_rows = 1;
    m.time = time;
    m.time_format = "%Y-%m-%d %H:%M:%S";
    m.lat = lat;
    m.lon = lon;
    m.value = value;
    return gas_core::json::to_json(m);
}

}  // namespace gas_test
