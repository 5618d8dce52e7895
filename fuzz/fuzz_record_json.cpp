// Feeds arbitrary bytes to the store's quick record reader and checks that it answers
// exactly what the general JSON parser answers: the same value or the same message.

#include <gas_core/json.hpp>
#include <gas_core/store.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto quick = gas_core::store::parse_record_json(text);
    auto general = gas_core::json::parse(text);
    if (quick.has_value() != general.has_value()) __builtin_trap();
    if (quick) {
        if (*quick != *general) __builtin_trap();
        if (gas_core::json::write_compact(*quick) != gas_core::json::write_compact(*general)) __builtin_trap();
    } else if (quick.error() != general.error()) {
        __builtin_trap();
    }
    return 0;
}
