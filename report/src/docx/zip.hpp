#pragma once
// The ZIP archive of the DOCX package, written in memory.

#include <gas_report/model/model.hpp>

#include <gas_core/base/result.hpp>

#include <span>
#include <string>
#include <string_view>

namespace gas_report::docx {

struct ZipEntry {
    std::string name;
    std::string_view data;
    bool deflate = true;  // Deflate at level 6, else stored
};

// A ZIP archive of the entries in order, each dated 1980-01-01 00:00:00; the error is the
// archive writer's text.
gas_core::Result<Bytes> zip(std::span<const ZipEntry> entries);

}  // namespace gas_report::docx
