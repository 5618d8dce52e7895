// The DOCX archive through libzip, entirely in memory: the archive is written into a buffer
// source that is kept past zip_close and read back whole.

#include <gas_report/docx.hpp>

#include <zip.h>

#include <cstdio>
#include <memory>

namespace gas_report::docx {

namespace {

// zip_source_free drops one reference and destroys the source only when the last one goes, so this
// owner can share the source with the archive.
struct SourceFree {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};
using Source = std::unique_ptr<zip_source_t, SourceFree>;

// Declared before the buffer in zip(), so it runs after the buffer's release, and every return
// path clears the error.
struct ErrorFini {
    zip_error_t* e;
    ~ErrorFini() { zip_error_fini(e); }
};

// Copies the message, because the pointer libzip returns belongs to the error object.
std::string error_text(zip_error_t* error) { return zip_error_strerror(error); }

// The DOS date of 1980-01-01 (year 0 from 1980, month 1, day 1) and the time 00:00:00.
constexpr zip_uint16_t kDosDate = 0x0021;
constexpr zip_uint16_t kDosTime = 0;

}  // namespace

std::expected<Bytes, std::string> zip(std::span<const ZipEntry> entries) {
    zip_error_t error;
    zip_error_init(&error);
    ErrorFini fini{&error};

    Source buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) return std::unexpected(error_text(&error));
    // The archive frees its source on close; the extra reference keeps the bytes readable.
    zip_source_keep(buffer.get());
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    if (!archive) return std::unexpected(error_text(&error));
    // The error lives inside the archive, so its text has to be copied before zip_discard frees
    // both.
    const auto fail = [&](zip_error_t* e) {
        std::string text = zip_error_strerror(e);
        zip_discard(archive);
        return std::unexpected(std::move(text));
    };
    for (const auto& entry : entries) {
        // The final 0 leaves the bytes with the caller. libzip reads them only while closing, so
        // the entries' data must stay alive until zip_close returns.
        zip_source_t* data = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        if (!data) return fail(zip_get_error(archive));
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, 0);
        if (index < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it is
            // still ours to free.
            zip_source_free(data);
            return fail(zip_get_error(archive));
        }
        const auto i = static_cast<zip_uint64_t>(index);
        const int method = entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
        if (zip_set_file_compression(archive, i, method, entry.deflate ? 6 : 0) != 0 ||
            zip_file_set_dostime(archive, i, kDosTime, kDosDate, 0) != 0) {
            return fail(zip_get_error(archive));
        }
    }
    // A failed close leaves the archive open, so it is discarded; a successful one frees it, and
    // `archive` must not be used afterwards.
    if (zip_close(archive) != 0) return fail(zip_get_error(archive));

    zip_source_t* s = buffer.get();
    if (zip_source_open(s) != 0) return std::unexpected(error_text(zip_source_error(s)));
    Bytes out;
    // Seeking to the end and asking the position gives the size; the read then needs the position
    // back at 0.
    bool ok = zip_source_seek(s, 0, SEEK_END) == 0;
    const zip_int64_t size = ok ? zip_source_tell(s) : -1;
    ok = ok && size >= 0 && zip_source_seek(s, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize(static_cast<std::size_t>(size));
        // A short read counts as a failure, so no truncated archive is returned.
        ok = zip_source_read(s, out.data(), static_cast<zip_uint64_t>(size)) == size;
    }
    std::string text = ok ? std::string() : error_text(zip_source_error(s));
    zip_source_close(s);
    if (!ok) return std::unexpected(std::move(text));
    return out;
}

}  // namespace gas_report::docx
