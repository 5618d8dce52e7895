/*
 * Carries a delimiter through JSON as a string holding exactly one UTF-8 character; any other
 * value reads as an error.
 */
#include <gas_core/devices/codecs.hpp>

#include <gas_core/base/text.hpp>

namespace gas_core::json {

Json Codec<devices::Delimiter>::write(const devices::Delimiter& d) {
    std::string s;
    text::append_utf8(s, d.c);
    return s;
}

Read<devices::Delimiter> Codec<devices::Delimiter>::read(const Json& j) {
    if (!j.is_string()) return std::unexpected(invalid_type(j, "a character"));
    const auto& s = j.get_ref<const std::string&>();
    if (s.empty() || !text::is_valid_utf8(s)) return std::unexpected(invalid_value(j, "a character"));
    std::size_t pos = 0;
    const char32_t c = text::next_code_point(s, pos);
    // Bytes left after the first code point mean more than one character: ";;" stops at 1 of 2 and
    // is refused.
    if (pos != s.size()) return std::unexpected(invalid_value(j, "a character"));
    return devices::Delimiter{c};
}

}  // namespace gas_core::json
