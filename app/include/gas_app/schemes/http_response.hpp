#pragma once
// The whole answer to one request of a custom scheme (the page files, the photos, the map
// tiles), as the shell hands it to the web view.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gas_app::schemes {

struct HttpResponse {
    std::uint16_t status = 404;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool operator==(const HttpResponse&) const = default;
};

}  // namespace gas_app::schemes
