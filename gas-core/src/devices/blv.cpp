// Reader of the BLV detector's log export.

#include <gas_core/devices/blv.hpp>

namespace gas_core::devices::blv {

Columns Columns::from_header(std::string_view) { return {}; }

std::expected<LogReadings, ParseError> parse(std::string_view, std::int32_t) {
    return std::unexpected(ParseError::empty());
}

bool looks_like(std::string_view) { return false; }

}  // namespace gas_core::devices::blv
