#pragma once
// The results and the hotspot cards of the certificate, the sections that show the analysis.

#include "build/build_internal.hpp"

namespace gas_report::build::detail {

// "4. Результаты": the flights table, the summary, the map, the hotspots and the rings;
// a map picture that is no usable JPEG goes into the document's `left_out`.
void results(const Context& context, Document& document);
// "5. Карточки очагов": a page break and one card per hotspot up to the limit; photos that
// were read but are no usable JPEG go into the document's `left_out`.
void cards(const Context& context, Document& document);

}  // namespace gas_report::build::detail
