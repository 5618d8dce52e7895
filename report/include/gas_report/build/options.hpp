#pragma once
// What the user fills in on the report screen for one certificate, as the preview and
// export commands receive it.

#include <gas_core/store/prefs.hpp>
#include <gas_core/base/time.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace gas_report {

// Texts are kept as they come; the builder trims them where it prints or tests them.
struct ReportOptions {
    std::string number;
    std::string place;
    std::optional<gas_core::Date> date;  // none: today in the report time zone
    gas_core::prefs::Requisites requisites;
    bool cards = true;
    std::uint64_t max_cards = 10;  // 0 counts as 1

    bool operator==(const ReportOptions&) const = default;
};

}  // namespace gas_report
