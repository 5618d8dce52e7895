#pragma once
// What the sections of the certificate builder share.

#include <gas_report/build.hpp>
#include <gas_report/format.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace gas_report::build::detail {

struct Context {
    const ReportInput& input;
    ReportZone zone;
};

// The value of a label/value row: trimmed, "—" when nothing is left.
std::string or_dash(std::string_view value);

// Running text: justified, not bold.
blocks::Paragraph running(std::string text);
// A table caption or a card title: left, bold.
blocks::Paragraph caption(std::string text);

// "4. Результаты": the flights table, the summary, the map, the hotspots and the rings.
void results(const Context& context, std::vector<Block>& out);
// "5. Карточки очагов": a page break and one card per hotspot up to the limit.
void cards(const Context& context, std::vector<Block>& out);

}  // namespace gas_report::build::detail
