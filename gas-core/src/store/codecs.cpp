/*
 * Writes a path as a JSON string and rebuilds it from one; a value the string codec refuses fails
 * with that codec's error.
 */
#include <gas_core/store/codecs.hpp>

#include <gas_core/store/store.hpp>

namespace gas_core::json {

Json Codec<store::PathText>::write(const store::PathText& p) { return store::path_text(p.path); }

Read<store::PathText> Codec<store::PathText>::read(const Json& j) {
    auto text = Codec<std::string>::read(j);
    if (!text) return std::unexpected(std::move(text).error());
    return store::PathText{store::path_from_text(*text)};
}

}  // namespace gas_core::json
