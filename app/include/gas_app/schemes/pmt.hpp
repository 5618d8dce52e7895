#pragma once
// The `pmt` scheme: map tiles for the map view's two vector sources, "overview" (the map
// shipped with the program) and "detail" (the installed regional maps).

#include <gas_app/maps_state.hpp>
#include <gas_app/schemes/http_response.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace gas_app::schemes {

using commands::maps::Maps;

// The whole answer to one request path "/{source}/{z}/{x}/{y}" (query dropped, no
// percent-decoding): 404 for another shape, 400 for a number that is not one, 500 when the
// archive cannot be read, 200 with an empty body when no map holds the tile, else 200 with
// the tile's bytes (never gzipped). Every answer allows any origin.
HttpResponse tile_response(const Maps& maps, std::string_view raw_path);

// Answers one request on a thread of its own and returns at once; a thread that cannot be
// started answers 500 at once, so no request is left without an answer.
void serve_tile(const Maps& maps, std::string raw_path, std::function<void(HttpResponse)> respond);

}  // namespace gas_app::schemes
