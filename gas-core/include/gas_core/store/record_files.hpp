#pragma once
// Record files in their JSON form: written by the safe write in the stored (pretty) form,
// read through the quick reader where the text is exactly as the store writes it and through
// the general reader otherwise.

#include <gas_core/base/json.hpp>
#include <gas_core/store/codecs.hpp>
#include <gas_core/store/store.hpp>
#include <gas_core/tracks/codecs.hpp>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>

namespace gas_core::store {

template <class T>
constexpr std::uint64_t record_limit() {
    return std::numeric_limits<std::uint64_t>::max();
}
template <>
constexpr std::uint64_t record_limit<SiteObject>() {
    return kRecordLimit;
}
template <>
constexpr std::uint64_t record_limit<Survey>() {
    return kRecordLimit;
}

template <class T>
StoreResult<void> write_json(const fs::path& target, const T& record) {
    return write_record_text(target, json::write_stored(json::to_json(record)));
}

// Parses a record text; the same value and the same messages as `json::parse`, faster on
// the plain well-formed text the store writes.
// `known_valid_utf8` skips the encoding check for a text already checked.
json::Read<json::Json> parse_record_json(std::string_view text, bool known_valid_utf8 = false);

// The record read straight from text that is exactly in the form the store writes; none
// for any other text (which the general reader then handles). Only for the records a
// listing reads in bulk; for every other type always none. The text must be valid UTF-8.
template <class T>
std::optional<T> quick_record(std::string_view) {
    return std::nullopt;
}
template <>
std::optional<SiteObject> quick_record<SiteObject>(std::string_view text);
template <>
std::optional<Survey> quick_record<Survey>(std::string_view text);

template <class T>
StoreResult<T> read_json(const fs::path& path) {
    auto text = read_record_text(path, record_limit<T>());
    if (!text) return std::unexpected(std::move(text).error());
    if (auto quick = quick_record<T>(*text)) return std::move(*quick);
    auto parsed = parse_record_json(*text, /*known_valid_utf8=*/true);
    if (!parsed)
        return std::unexpected(StoreError::corrupt(files::path_utf8(path), std::move(parsed).error().message()));
    auto read = json::Codec<T>::read(*parsed);
    if (!read) return std::unexpected(StoreError::corrupt(files::path_utf8(path), std::move(read).error().message()));
    return std::move(*read);
}

}  // namespace gas_core::store
