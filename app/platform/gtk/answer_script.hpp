#pragma once
// How a command's answer reaches the page by scripts of its own: the text cut into pieces that
// never end inside a character, each handed over as a call with the piece as a string literal.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gas_platform_gtk {

// The end of the piece of `text` from `from`, at most `size` bytes long (at least one
// character, when one starts there), never inside a UTF-8 sequence.
std::size_t piece_end(std::string_view text, std::size_t from, std::size_t size);

// The script `window.FUNCTION(TOKEN,"TEXT");` with `text` written as a string literal that the
// page reads back byte for byte.
std::string answer_script(std::string_view function, std::uint64_t token, std::string_view text);

}  // namespace gas_platform_gtk
