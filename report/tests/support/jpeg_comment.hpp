#pragma once
// JPEG files made unlike each other without touching their pictures, for the tests and the
// benchmarks: a comment segment put right after the start-of-image marker.

#include <string>
#include <string_view>

namespace gas_test {

// The file with a comment segment (COM) holding `text` first, before every other segment;
// `text` is at most 65533 bytes, what a segment's length can count.
inline std::string with_comment(std::string_view jpeg, std::string_view text) {
    const std::size_t length = text.size() + 2;  // the length counts its own two bytes
    std::string out(jpeg.substr(0, 2));
    out += "\xFF\xFE";
    out.push_back(static_cast<char>(length >> 8));
    out.push_back(static_cast<char>(length & 0xFF));
    out += text;
    out += jpeg.substr(2);
    return out;
}

}  // namespace gas_test
