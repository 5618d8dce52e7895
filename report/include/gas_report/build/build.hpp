#pragma once
// The survey certificate builder: one survey, its fresh analysis and the report options
// become a `Document`.

#include <gas_report/build/options.hpp>
#include <gas_report/model/model.hpp>

#include <gas_core/analysis/analysis.hpp>
#include <gas_core/store/records.hpp>
#include <gas_core/base/time.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace gas_report {

// Reads a stored photo of the survey by its file name; nothing when it cannot be read (the
// photo is then left out without a word, as one deleted from disk).
// The builder checks the bytes and keeps them in the picture for the file writers. The
// preview JSON never carries them, so a preview's loader (with `PictureCheck::Probe`) may
// give just the head of the file as far as its frame header (`jpeg::frame` finds it there),
// which spares reading many megabytes of photos on every change of the report form; it then
// has checked the whole file itself, and gives empty bytes for one that fails the check.
using PhotoLoader = std::function<std::optional<Bytes>(std::string_view file_name)>;
// The current UTC time, asked once for "today" when the options give no date.
using Clock = std::function<gas_core::Instant()>;

// How far the builder checks a picture before taking it. `Decode` (the export) decodes each
// distinct picture once (`jpeg::usable`). `Probe` (the preview) reads only its frame header
// (`jpeg::embeddable`): the map is then the preview's bare placeholder and the photo loader
// has done the decoding check itself.
enum class PictureCheck { Decode, Probe };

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
    PictureCheck pictures = PictureCheck::Decode;
    Clock clock = gas_core::now_utc;
};

namespace build {

// The certificate. Never fails: missing texts print "—" or are left out, and a map or
// photo that is not a usable JPEG is left out and named in `left_out`. Its only side effect
// is the photo loader, asked once for each photo it needs however many cards show it.
Document build(const ReportInput& input);

}  // namespace build

}  // namespace gas_report
