/*
 * Simulates one survey flight row by row and prints it in two log formats. generate() computes
 * each row from the row index and a seeded random stream and hands it to a callback; the two make
 * functions differ just in how that callback prints the row, so equal rows and seed describe the
 * same flight in both. The write functions build the whole text in memory before it goes to disk.
 * The mapping at the end must follow the column order of the semicolon format.
 */
#include "helpers_logs.hpp"

#include <fmt/format.h>

#include <cmath>
#include <fstream>

namespace gas_bench {

namespace {

// splitmix64: small, fast and the same on every platform.
struct Random {
    // Any seed works, zero included, since the state is advanced before it is mixed.
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps 53 bits, as many as a double holds exactly, so the result cannot round up to 1.
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }  // [0, 1)
};

// One reading before formatting. The flags do not alter the other fields: a row without a fix
// still carries its true position, and the formatters print zeros instead.
struct Row {
    std::size_t num;
    int year, month, day, hour, minute, second;
    double lat, lon, height, value, light, distance;
    int gps, rotation;
    bool no_fix, broken;
};

constexpr double kLat0 = 55.70, kLon0 = 37.50;
constexpr double kMetresPerDegLat = 111320.0;
// A degree of longitude shrinks with the cosine of the latitude, to about 62,700 m here. One
// factor serves the whole area.
const double kMetresPerDegLon = 111320.0 * std::cos(kLat0 * M_PI / 180.0);

// Plumes: centre offsets in metres from the area's corner, peak ppm·m, spread in metres.
struct Plume {
    double x, y, peak, spread;
};
constexpr Plume kPlumes[] = {{400, 600, 3000, 15}, {1500, 300, 900, 25}, {1200, 1700, 250, 30}};

// The order of the random draws is part of the output: adding, removing or moving one changes the
// values that follow for a given seed.
template <class Emit>
void generate(std::size_t rows, std::uint64_t seed, Emit&& emit) {
    Random rnd{seed};
    constexpr double kSide = 2000.0, kSpacing = 10.0, kStep = 5.0;
    // 2000 / 5 = 400 readings a line. With 200 lines the pattern starts over after 80,000 rows.
    const auto per_line = static_cast<std::size_t>(kSide / kStep);
    // 2024-05-01 08:00:00 local; one reading a second.
    const std::int64_t start_days = gas_core::days_from_civil({2024, 5, 1});
    for (std::size_t i = 0; i < rows; ++i) {
        Row r{};
        r.num = i + 1;
        // Seconds since midnight of the first day. Row index 57,600 gives 86,400, which rolls over
        // to 00:00:00 on 2 May.
        const std::int64_t t = 8 * 3600 + static_cast<std::int64_t>(i);
        const auto d = gas_core::civil_from_days(start_days + t / 86400);
        r.year = d.year, r.month = static_cast<int>(d.month), r.day = static_cast<int>(d.day);
        r.hour = static_cast<int>(t % 86400 / 3600), r.minute = static_cast<int>(t % 3600 / 60),
        r.second = static_cast<int>(t % 60);
        const std::size_t line = i / per_line % static_cast<std::size_t>(kSide / kSpacing);
        const std::size_t along = i % per_line;
        // Odd lines are flown backwards, so the track turns without a jump: i = 399 is at x =
        // 1995, y = 0, and i = 400 at x = 1995, y = 10, each with up to half a metre of noise.
        const double x = (line % 2 == 0 ? along : per_line - 1 - along) * kStep + (rnd.uniform() - 0.5);
        const double y = line * kSpacing + (rnd.uniform() - 0.5);
        r.lat = kLat0 + y / kMetresPerDegLat;
        r.lon = kLon0 + x / kMetresPerDegLon;
        r.height = 20.0 + 10.0 * rnd.uniform();
        double value = 5.0 + 40.0 * rnd.uniform();
        for (const auto& p : kPlumes) {
            const double dx = x - p.x, dy = y - p.y;
            // A Gaussian bump: the full peak at the centre, about 61% of it one spread away, so
            // the first plume adds some 1,820 at 15 m.
            value += p.peak * std::exp(-(dx * dx + dy * dy) / (2 * p.spread * p.spread));
        }
        if (rnd.next() % 5000 == 0) value *= 20;  // a lone spike
        r.value = std::round(value);
        r.light = std::round(300 + 900 * rnd.uniform());
        r.distance = std::round((r.height + 5 * rnd.uniform()) * 10) / 10;
        r.gps = 8 + static_cast<int>(rnd.next() % 10);
        r.rotation = rnd.next() % 4 == 0 ? 0 : 1;
        r.no_fix = i < 5;
        // The first five rows skip this draw, so a row is not both without a fix and broken.
        r.broken = i >= 5 && rnd.next() % 1000 == 0;
        emit(r);
    }
}

std::size_t write_text(const std::filesystem::path& path, const std::string& text) {
    // A bare file name has an empty parent, which create_directories must not be given.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps the CR LF already in the text from being translated again.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return text.size();
}

}  // namespace

std::string make_blv_log(std::size_t rows, std::uint64_t seed) {
    std::string out;
    out.reserve(80 + rows * 78);
    out += "Num,Time,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation\r\n";
    generate(rows, seed, [&](const Row& r) {
        if (r.broken) {
            // The date stays, the time is dashes and the other fields are empty, but the row still
            // has ten fields like the header.
            fmt::format_to(std::back_inserter(out), "{},{:04}-{:02}-{:02} --:--:--,,,,,,,,\r\n", r.num, r.year, r.month,
                           r.day);
            return;
        }
        fmt::format_to(std::back_inserter(out),
                       "{},{:04}-{:02}-{:02} {:02}:{:02}:{:02},{:.7f},{:.7f},{:.1f},{},{},{:.1f},{},{}\r\n", r.num,
                       r.year, r.month, r.day, r.hour, r.minute, r.second, r.no_fix ? 0.0 : r.lon,
                       r.no_fix ? 0.0 : r.lat, r.height, r.value, r.light, r.distance, r.no_fix ? 0 : r.gps,
                       r.rotation);
    });
    return out;
}

std::size_t write_blv_log(const std::filesystem::path& path, std::size_t rows, std::uint64_t seed) {
    return write_text(path, make_blv_log(rows, seed));
}

std::string make_mapped_log(std::size_t rows, std::uint64_t seed) {
    std::string out;
    out.reserve(120 + rows * 82);
    out += "Журнал прибора\r\nВремя;Широта;Долгота;Концентрация;Высота;Сигнал;Дальность;Спутники;Сканер\r\n";
    generate(rows, seed, [&](const Row& r) {
        if (r.broken) {
            fmt::format_to(std::back_inserter(out), "{:02}.{:02}.{:04} --:--:--;;;;;;;;\r\n", r.day, r.month, r.year);
            return;
        }
        std::string row =
            fmt::format("{:02}.{:02}.{:04} {:02}:{:02}:{:02};{:.7f};{:.7f};{};{:.1f};{};{:.1f};{};{}\r\n", r.day,
                        r.month, r.year, r.hour, r.minute, r.second, r.no_fix ? 0.0 : r.lat, r.no_fix ? 0.0 : r.lon,
                        r.value, r.height, r.light, r.distance, r.no_fix ? 0 : r.gps, r.rotation);
        for (char& c : row) {
            // The date fills the first ten characters, so its dots survive: "01.05.2024
            // 08:00:05;55.7000012" becomes "01.05.2024 08:00:05;55,7000012".
            if (c == '.' && &c > row.data() + 10) c = ',';  // decimal commas after the date
        }
        out += row;
    });
    return out;
}

std::size_t write_mapped_log(const std::filesystem::path& path, std::size_t rows, std::uint64_t seed) {
    return write_text(path, make_mapped_log(rows, seed));
}

gas_core::CsvMapping mapped_log_mapping() {
    // Columns count from zero in the order make_mapped_log prints them, latitude before longitude,
    // unlike the BLV export. Change both together.
    return gas_core::CsvMapping{.delimiter = U';',
                                .skip_rows = 2,
                                .time = 0,
                                .time_format = "%d.%m.%Y %H:%M:%S",
                                .lat = 1,
                                .lon = 2,
                                .value = 3,
                                .unit = gas_core::Unit::PpmM,
                                .height = 4,
                                .signal = 5,
                                .range = 6,
                                .satellites = 7,
                                .scanning = 8};
}

}  // namespace gas_bench
