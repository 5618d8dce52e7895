#pragma once
// The JSON form of a placed photo (see `json.hpp` for how a table gives a type its codec).

#include <gas_core/base/json.hpp>
#include <gas_core/photos/photos.hpp>

namespace gas_core::photos {

// The seven keys in field order. Written only.
constexpr auto json_fields(const PlacedPhoto*) {
    using P = PlacedPhoto;
    return json::record<P>("PlacedPhoto", json::required("file_name", &P::file_name), json::required("path", &P::path),
                           json::required("time", &P::time), json::required("flight", &P::flight),
                           json::required("seq", &P::seq), json::required("lat", &P::lat),
                           json::required("lon", &P::lon));
}

}  // namespace gas_core::photos
