#pragma once
// The JSON form of an import's report (see `json.hpp` for how a table gives a type its codec).

#include <gas_core/base/json.hpp>
#include <gas_core/import/import.hpp>

namespace gas_core::import {

// Written only, inside the import command's answer: pairs as JSON arrays of two.
constexpr auto json_fields(const ImportReport*) {
    using R = ImportReport;
    return json::record<R>(
        "ImportReport", json::required("flights", &R::flights), json::required("failed", &R::failed),
        json::required("unknown", &R::unknown), json::required("photos_added", &R::photos_added),
        json::required("photos_outside", &R::photos_outside), json::required("photos_duplicate", &R::photos_duplicate),
        json::required("warnings", &R::warnings), json::required("already_loaded", &R::already_loaded));
}

}  // namespace gas_core::import
