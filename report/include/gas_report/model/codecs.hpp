#pragma once
// The JSON form of a certificate document, the preview answer (see `gas_core/base/json.hpp`
// for how a table gives a type its codec): "kind" first in every block, absent optionals as
// null, pairs as two-element arrays, images as {"width", "height", "source"} without their
// bytes, fractions in their shortest 32-bit form ("0.06"). Written only.

#include <gas_report/model/model.hpp>

#include <gas_core/base/json.hpp>

namespace gas_report {

constexpr auto json_names(const Align*) {
    return gas_core::json::names("Align", "enum Align", &align_name, Align::Left, Align::Center, Align::Right,
                                 Align::Justify);
}

constexpr auto json_fields(const Image*) {
    namespace j = gas_core::json;
    return j::record<Image>("ReportImage", j::required("width", &Image::width), j::required("height", &Image::height),
                            j::required("source", &Image::source));
}

}  // namespace gas_report

namespace gas_report::blocks {

using gas_core::json::record;
using gas_core::json::required;

constexpr auto json_fields(const Approval*) {
    return record<Approval>("Approval", required("lines", &Approval::lines));
}
constexpr auto json_fields(const Title*) {
    return record<Title>("Title", required("text", &Title::text), required("subtitle", &Title::subtitle));
}
constexpr auto json_fields(const PlaceDate*) {
    return record<PlaceDate>("PlaceDate", required("place", &PlaceDate::place), required("date", &PlaceDate::date));
}
constexpr auto json_fields(const Heading*) { return record<Heading>("Heading", required("text", &Heading::text)); }
constexpr auto json_fields(const Paragraph*) {
    return record<Paragraph>("Paragraph", required("text", &Paragraph::text), required("align", &Paragraph::align),
                             required("bold", &Paragraph::bold));
}
constexpr auto json_fields(const Note*) { return record<Note>("Note", required("text", &Note::text)); }
constexpr auto json_fields(const Fields*) { return record<Fields>("Fields", required("rows", &Fields::rows)); }
constexpr auto json_fields(const Table*) {
    return record<Table>("Table", required("headers", &Table::headers), required("rows", &Table::rows),
                         required("widths", &Table::widths));
}
constexpr auto json_fields(const Picture*) {
    return record<Picture>("Picture", required("image", &Picture::image), required("caption", &Picture::caption),
                           required("width_frac", &Picture::width_frac));
}
constexpr auto json_fields(const PicturePair*) {
    return record<PicturePair>("PicturePair", required("left", &PicturePair::left),
                               required("right", &PicturePair::right));
}
constexpr auto json_fields(const Signatures*) {
    return record<Signatures>("Signatures", required("rows", &Signatures::rows));
}

// The twelve kinds in their fixed order (found through the kinds' namespace, the variant's
// own being std).
constexpr auto json_variant(const Block*) {
    namespace j = gas_core::json;
    return j::tagged<Block>("Block", "kind", j::alternative<Approval>("approval"), j::alternative<Title>("title"),
                            j::alternative<PlaceDate>("place_date"), j::alternative<Heading>("heading"),
                            j::alternative<Paragraph>("paragraph"), j::alternative<Note>("note"),
                            j::alternative<Fields>("fields"), j::alternative<Table>("table"),
                            j::alternative<Picture>("picture"), j::alternative<PicturePair>("picture_pair"),
                            j::alternative<Signatures>("signatures"), j::alternative<PageBreak>("page_break"));
}

}  // namespace gas_report::blocks

namespace gas_report {

constexpr auto json_fields(const Document*) {
    namespace j = gas_core::json;
    return j::record<Document>("ReportDocument", j::required("title", &Document::title),
                               j::required("blocks", &Document::blocks), j::required("left_out", &Document::left_out));
}

}  // namespace gas_report
