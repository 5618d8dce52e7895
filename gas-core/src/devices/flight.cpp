// The per-file vocabulary shared by the log readers.

#include <gas_core/devices/flight.hpp>

#include "cell_numbers_internal.hpp"
#include "flight_internal.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace gas_core::devices {

void Skipped::broken(std::uint64_t line, std::string_view reason) {
    ++broken_rows;
    if (!first_reason) first_reason = fmt::format("строка {}: {}", line, reason);
}

// Empties the tally as it reports it, so a second call returns no warnings and a later broken row
// can set first_reason afresh. A zero count yields no text.
std::vector<std::string> Skipped::into_warnings() {
    std::vector<std::string> out;
    if (no_coordinates > 0) {
        out.push_back(
            fmt::format("Пропущено строк без координат: {} — прибор ещё не видел спутников.", no_coordinates));
    }
    if (broken_rows > 0) {
        out.push_back(fmt::format("Не удалось прочитать строк: {} (первая — {}).", broken_rows,
                                  first_reason.value_or(std::string())));
    }
    *this = Skipped{};
    return out;
}

std::string ParseError::message() const {
    switch (kind) {
        case Kind::Io: return fmt::format("Не удалось прочитать файл: {}", detail);
        case Kind::Empty: return "Файл пуст.";
        // Leaves the switch so that detail is returned as it stands, without a prefix.
        case Kind::Message: break;
    }
    return detail;
}

// Scans for the smallest time, so measurements need not be sorted. The empty check must come
// first, because min_element would then return end(), which cannot be dereferenced.
std::optional<Instant> Flight::started() const {
    if (measurements.empty()) return std::nullopt;
    return std::min_element(measurements.begin(), measurements.end(),
                            [](const Measurement& a, const Measurement& b) { return a.time < b.time; })
        ->time;
}

// Times 5, 9, 7 give 9, not the last element's 7.
std::optional<Instant> Flight::ended() const {
    if (measurements.empty()) return std::nullopt;
    return std::max_element(measurements.begin(), measurements.end(),
                            [](const Measurement& a, const Measurement& b) { return a.time < b.time; })
        ->time;
}

}  // namespace gas_core::devices

namespace gas_core::devices::detail {

std::string off_earth_reason(double lat, double lon) {
    return fmt::format("координаты вне Земли: {}, {}", plain_decimal(lat), plain_decimal(lon));
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The blank precedes every text but the first, so none trails.
        if (i) out += ' ';
        out += texts[i];
    }
    return out;
}

}  // namespace gas_core::devices::detail
