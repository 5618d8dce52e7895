/*
 * Gives the names of alignments and block kinds and writes a document as compact JSON, after the
 * printable filter has run on a copy.
 */
#include <gas_report/model/model.hpp>

#include "model/printable.hpp"

#include <gas_report/model/codecs.hpp>

#include <array>
#include <tuple>

namespace gas_report {

std::string_view align_name(Align align) {
    switch (align) {
        case Align::Left: return "left";
        case Align::Center: return "center";
        case Align::Right: return "right";
        case Align::Justify: return "justify";
    }
    return "left";
}

std::string_view kind_name(const Block& block) {
    // Built from the variant's own list of alternatives, so a tag's position matches
    // block.index().
    static constexpr auto kinds =
        std::apply([](const auto&... a) { return std::array<std::string_view, sizeof...(a)>{a.tag...}; },
                   gas_core::json::variant_of<Block>.alternatives);
    return kinds[block.index()];
}

std::string Document::body() const { return gas_core::json::write_compact(gas_core::json::to_json(printable(*this))); }

}  // namespace gas_report
