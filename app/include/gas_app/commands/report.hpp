#pragma once
// The report commands: `report_preview` answers the certificate as a document for the page
// to draw; `report_export` renders it as a PDF or DOCX file at the path the user chose and
// answers {"left_out": [...]}: the pictures the file lacks because they are no usable JPEG
// ("map" for the map snapshot, otherwise photo file names), as the document names them.

#include <gas_app/bridge.hpp>
#include <gas_app/state.hpp>

#include <gas_report/build/build.hpp>
#include <gas_report/build/options.hpp>
#include <gas_report/model/model.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gas_app::commands::report {

// The argument `format`: "pdf" or "docx", case counting ({"pdf": null} reads the same).
enum class ReportFormat { Pdf, Docx };
std::string_view format_name(ReportFormat format);

// The answer of `report_export`: the pictures the file lacks (see above).
struct ExportAnswer {
    std::vector<std::string> left_out;
};

// The map picture of the preview: a bare frame header of a 16 × 9 JPEG, so the document
// gets a map picture of that aspect, which the page replaces by its own snapshot.
extern const std::string_view kMapPlaceholder;

// Standard Base64 with padding, strictly: the RFC 4648 alphabet only, a length that is a
// multiple of four, exactly the padding the data needs, zero unused bits, nothing else (no
// white space). None for any other text.
std::optional<std::string> decode_base64(std::string_view text);

// The map snapshot the page sends: the Base64 after the first comma of its data URL (the
// whole text when there is no comma), decoded. None when that is not strict Base64.
std::optional<std::string> decode_snapshot(std::string_view text);

// How much of a photo the certificate needs: the export embeds whole files, which the
// builder decodes once to check them; the preview only probes the frame header, since
// picture bytes never reach its JSON, and the loader checks the file itself.
enum class PhotoBytes { Whole, Head };

// Reads a stored photo of the survey through the store's checked photo path: only a plain
// file name inside the survey's photos folder, only a regular file; nothing on any failure.
// With `Head`, the file is decoded piece by piece from the disk (`jpeg::decodes`, the
// verdict kept for later previews by path, size, modification time and head); a photo that passes
// gives its first 64 KiB when they hold the JPEG frame header, else the whole file, and one
// that fails gives empty bytes, so the preview leaves out and names what the export would.
gas_report::PhotoLoader photo_loader(const gas_core::Store& store, std::string object_id, std::string survey_id,
                                     PhotoBytes bytes = PhotoBytes::Whole);

// Gathers the site, the survey, its fresh analysis, the display offset and the version,
// and builds the certificate (with `Head`, probing pictures only: the preview). The error is
// the first store failure's message.
gas_core::Result<gas_report::Document> make(const Shell& shell, const AppState& state, std::string_view object_id,
                                            std::string_view survey_id, const gas_report::ReportOptions& options,
                                            std::optional<gas_report::Bytes> map_jpeg,
                                            PhotoBytes photos = PhotoBytes::Whole);

// "Не удалось сохранить акт: {}" with the reason.
std::string save_failure(std::string_view reason);

// Writes the file so that the user's earlier file at `path` is replaced only by a whole new
// one: the bytes go into a temporary file beside it (a short name of its own, whatever the
// length of the target's), which is then renamed over it; on any failure the temporary file
// is removed and the earlier file stays. The folder must exist. A path holding a NUL is
// refused before anything is written. The error is "Не удалось сохранить акт: {}" with the
// system's text, or "в пути есть нулевой символ".
gas_core::Result<void> save(const std::filesystem::path& path, std::string_view bytes);

// `report_preview` and `report_export`: both run without the lock.
void add_commands(CommandTable& table);

}  // namespace gas_app::commands::report
