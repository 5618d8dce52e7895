#pragma once
// The certificate as a DOCX file: an Office Open XML word-processing package (Transitional
// namespaces) in a ZIP archive built in memory. The layout is fixed: an upright A4 page,
// Times New Roman 12 pt, a centred "Страница {PAGE} из {NUMPAGES}" footer and one XML shape
// per block kind. Lengths are twips, font sizes half-points, picture extents EMU. Every text
// is written as `printable` gives it.

#include <gas_report/model/model.hpp>

#include <gas_core/base/result.hpp>

namespace gas_report::docx {

// The whole package. The only failure is an internal fault of the archive writer,
// "запись в память"; no document content can cause it.
gas_core::Result<Bytes> render(const Document& document);

}  // namespace gas_report::docx
