#include <gas_report/model/model.hpp>

#include "model/printable.hpp"

#include <gas_core/base/json.hpp>

#include <charconv>
#include <cmath>
#include <type_traits>

namespace gas_report {

using gas_core::json::Json;

std::string_view align_name(Align align) {
    switch (align) {
        case Align::Left: return "left";
        case Align::Center: return "center";
        case Align::Right: return "right";
        case Align::Justify: return "justify";
    }
    return "left";
}

namespace {

constexpr std::string_view kKindNames[] = {"approval", "title",   "place_date",   "heading",
                                           "paragraph", "note",   "fields",       "table",
                                           "picture",  "picture_pair", "signatures", "page_break"};
static_assert(std::size(kKindNames) == std::variant_size_v<Block>);

// A 32-bit fraction as the JSON number of its shortest text: the float 0.06f is
// 0.0599999986588955 as a double, and the preview must read the value as it was written.
Json fraction(float value) {
    if (!std::isfinite(value)) return nullptr;
    char text[32];
    auto written = std::to_chars(text, text + sizeof text, value);
    double widened = 0.0;
    std::from_chars(text, written.ptr, widened);
    return widened;
}

Json image_json(const Image& image) {
    Json o = Json::object();
    o["width"] = image.width;
    o["height"] = image.height;
    o["source"] = image.source;
    return o;
}

Json captioned_json(const CaptionedImage& picture) { return Json::array({image_json(picture.first), picture.second}); }

Json pairs_json(const std::vector<TextPair>& rows) {
    Json out = Json::array();
    for (const auto& [first, second] : rows) out.push_back(Json::array({first, second}));
    return out;
}

Json strings_json(const std::vector<std::string>& texts) {
    Json out = Json::array();
    for (const auto& t : texts) out.push_back(t);
    return out;
}

void put_fields(Json& o, const blocks::Approval& b) { o["lines"] = strings_json(b.lines); }
void put_fields(Json& o, const blocks::Title& b) {
    o["text"] = b.text;
    o["subtitle"] = b.subtitle ? Json(*b.subtitle) : Json(nullptr);
}
void put_fields(Json& o, const blocks::PlaceDate& b) {
    o["place"] = b.place;
    o["date"] = b.date;
}
void put_fields(Json& o, const blocks::Heading& b) { o["text"] = b.text; }
void put_fields(Json& o, const blocks::Paragraph& b) {
    o["text"] = b.text;
    o["align"] = align_name(b.align);
    o["bold"] = b.bold;
}
void put_fields(Json& o, const blocks::Note& b) { o["text"] = b.text; }
void put_fields(Json& o, const blocks::Fields& b) { o["rows"] = pairs_json(b.rows); }
void put_fields(Json& o, const blocks::Table& b) {
    o["headers"] = strings_json(b.headers);
    Json rows = Json::array();
    for (const auto& row : b.rows) rows.push_back(strings_json(row));
    o["rows"] = std::move(rows);
    Json widths = Json::array();
    for (float w : b.widths) widths.push_back(fraction(w));
    o["widths"] = std::move(widths);
}
void put_fields(Json& o, const blocks::Picture& b) {
    o["image"] = image_json(b.image);
    o["caption"] = b.caption;
    o["width_frac"] = fraction(b.width_frac);
}
void put_fields(Json& o, const blocks::PicturePair& b) {
    o["left"] = captioned_json(b.left);
    o["right"] = b.right ? captioned_json(*b.right) : Json(nullptr);
}
void put_fields(Json& o, const blocks::Signatures& b) { o["rows"] = pairs_json(b.rows); }
void put_fields(Json&, const blocks::PageBreak&) {}

}  // namespace

std::string_view kind_name(const Block& block) { return kKindNames[block.index()]; }

std::string Document::body() const {
    const Document shown = printable(*this);
    Json out = Json::object();
    out["title"] = shown.title;
    Json list = Json::array();
    for (const auto& block : shown.blocks) {
        Json o = Json::object();
        o["kind"] = kind_name(block);
        std::visit([&](const auto& b) { put_fields(o, b); }, block);
        list.push_back(std::move(o));
    }
    out["blocks"] = std::move(list);
    out["left_out"] = strings_json(left_out);
    return gas_core::json::write_compact(out);
}

}  // namespace gas_report
