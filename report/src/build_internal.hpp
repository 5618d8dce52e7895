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

// "4. Результаты": the flights table, the summary, the map, the hotspots and the rings;
// a map picture that is no usable JPEG goes into the document's `left_out`.
void results(const Context& context, Document& document);
// "5. Карточки очагов": a page break and one card per hotspot up to the limit; photos that
// were read but are no usable JPEG go into the document's `left_out`.
void cards(const Context& context, Document& document);

}  // namespace gas_report::build::detail
