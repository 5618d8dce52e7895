// Feeds arbitrary bytes to the store's quick record readers and checks that they answer
// exactly what the general way answers: the same JSON value or the same message, and for the
// typed site and survey readers either nothing or the record the codec reads.

#include <gas_core/base/json.hpp>
#include <gas_core/store/record_files.hpp>
#include <gas_core/store/store.hpp>
#include <gas_core/base/text.hpp>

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
    if (gas_core::text::is_valid_utf8(text)) {
        if (auto survey = gas_core::store::quick_record<gas_core::store::Survey>(text)) {
            auto general = gas_core::json::read_text<gas_core::store::Survey>(text);
            if (!general || *general != *survey) __builtin_trap();
        }
        if (auto site = gas_core::store::quick_record<gas_core::store::SiteObject>(text)) {
            auto general = gas_core::json::read_text<gas_core::store::SiteObject>(text);
            if (!general || *general != *site) __builtin_trap();
        }
    }
    return 0;
}
