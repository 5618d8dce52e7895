#pragma once
// The survey certificate builder: one survey, its fresh analysis and the report options
// become a `Document`.

#include <gas_report/model.hpp>
#include <gas_report/options.hpp>

#include <gas_core/analysis/analysis.hpp>
#include <gas_core/store/records.hpp>
#include <gas_core/base/time.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace gas_report {

// Reads a stored photo of the survey by its file name; nothing when it cannot be read.
// The report command gives one that reads only through the store's checked photo path.
// The builder probes the bytes and keeps them in the picture for the file writers; the
// preview JSON never carries them, so a preview's loader may give just the head of the file
// as far as its frame header (`jpeg::frame` finds it there), which spares reading many
// megabytes of photos on every change of the report form.
using PhotoLoader = std::function<std::optional<Bytes>(std::string_view file_name)>;
// The current UTC time, asked once for "today" when the options give no date.
using Clock = std::function<gas_core::Instant()>;

// Everything the builder reads, gathered by the report command.
struct ReportInput {
    ReportOptions options;
    gas_core::SiteObject site;
    gas_core::Survey survey;
    gas_core::analysis::SurveyAnalysis analysis;  // fresh, of `survey`
    PhotoLoader photo_loader;                     // empty: no photo loads
    std::string version;                          // the program's version text
    std::int32_t display_offset_minutes = 180;    // of the preferences
    std::optional<Bytes> map_jpeg;                // the map picture, when there is one
    Clock clock = gas_core::now_utc;
};

namespace build {

// The certificate. Never fails: missing texts print "—" or are left out, and a map or
// photo that is not a usable JPEG is left out. Its only side effect is the photo loader.
Document build(const ReportInput& input);

// A picture from JPEG bytes: the frame header's size, `source` and the bytes. None, and the
// bytes dropped, unless the first frame is baseline, extended or progressive Huffman (C0,
// C1, C2) of 8-bit samples with a width and a height above zero: the PDF and DOCX readers
// show no other kind, and a certificate must not be reported saved with a picture that
// will not open.
std::optional<Image> image(Bytes bytes, std::string_view source);

}  // namespace build

}  // namespace gas_report
