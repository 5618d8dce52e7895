#pragma once
// The certificate as a PDF file: A4 pages laid out block by block, a page footer on every
// page, PT Sans Regular and Bold embedded whole, the JPEG pictures embedded unchanged and
// each once, however often it is shown. Every text is set as `printable` gives it.

#include <gas_report/model/model.hpp>

namespace gas_report::pdf {

// The bytes of the complete file. A pure function of the document and the built-in fonts:
// no error result, nothing outside the answer touched, safe on any thread.
Bytes render(const Document& document);

}  // namespace gas_report::pdf
