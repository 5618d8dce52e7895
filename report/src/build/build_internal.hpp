#pragma once
// What the sections of the certificate builder share: the picture check, the context of one
// build and the small block makers.

#include "build/format.hpp"

#include <gas_report/build/build.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gas_report::build {

// A picture from JPEG bytes: the frame header's size, `source` and the bytes. None, and the
// bytes dropped, unless the frame is `jpeg::embeddable` and, with `Decode`, the whole file
// decodes: the PDF and DOCX readers show no other kind, a damaged picture makes them report
// the whole file damaged, and a certificate must not be reported saved with a picture that
// will not open.
std::optional<Image> image(Bytes bytes, std::string_view source, PictureCheck check = PictureCheck::Decode);

namespace detail {

struct Context {
    const ReportInput& input;
    ReportZone zone;
};

// The value of a label/value row: trimmed, "—" when nothing is left.
std::string or_dash(std::string_view value);

// Running text: justified, not bold.
blocks::Paragraph running(std::string text);
// A table caption or a card title: left, bold.
blocks::Paragraph caption(std::string text);

}  // namespace detail

}  // namespace gas_report::build
