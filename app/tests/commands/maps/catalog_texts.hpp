#pragma once
// Catalog texts for the tests of the catalog and the maps state.

#include <string>

namespace gas_app::commands::maps::fixtures {

inline std::string region_json(const std::string& id, const std::string& extra = "") {
    return R"({"id":")" + id + R"(","name":"Н","district":"Д","file":")" + id +
           R"(.pmtiles","size":10,"sha256":"AB","bounds":[1,2,3,4])" + extra + "}";
}

inline std::string catalog_json(const std::string& built, const std::string& regions) {
    return R"({"version":1,"built":")" + built + R"(","regions":[)" + regions + "]}";
}

}  // namespace gas_app::commands::maps::fixtures
