// The DOCX archive through libzip, entirely in memory. libzip writes the archive into a
// source of our own that appends to the output string, reserved for the whole archive up
// front: the pictures are copied once, into their place in the file, and nothing is read
// back (a plain buffer source would copy every picture twice more).

#include "docx/zip.hpp"

#include <zip.h>

#include <algorithm>
#include <cstring>

namespace gas_report::docx {

namespace {

// The archive's bytes as libzip writes them, and the read side libzip may ask for.
struct Target {
    Bytes data;
    std::uint64_t write_at = 0;
    std::uint64_t read_at = 0;
    zip_error_t error;
};

zip_int64_t target_callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto& t = *static_cast<Target*>(user);
    switch (cmd) {
        case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_WRITABLE;
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &t.error);
            if (!st) return -1;
            zip_stat_init(st);
            st->size = t.data.size();
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&t.error, data, len);
        case ZIP_SOURCE_OPEN: t.read_at = 0; return 0;
        case ZIP_SOURCE_READ: {
            const std::uint64_t n =
                std::min<std::uint64_t>(len, t.data.size() - std::min<std::uint64_t>(t.read_at, t.data.size()));
            if (n > 0) std::memcpy(data, t.data.data() + t.read_at, n);
            t.read_at += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t at = zip_source_seek_compute_offset(t.read_at, t.data.size(), data, len, &t.error);
            if (at < 0) return -1;
            t.read_at = static_cast<std::uint64_t>(at);
            return 0;
        }
        case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(t.read_at);
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_COMMIT_WRITE:
        case ZIP_SOURCE_REMOVE:
        case ZIP_SOURCE_FREE: return 0;
        case ZIP_SOURCE_BEGIN_WRITE:
            t.data.clear();
            t.write_at = 0;
            return 0;
        case ZIP_SOURCE_ROLLBACK_WRITE: t.data.clear(); return 0;
        case ZIP_SOURCE_WRITE: {
            const auto* bytes = static_cast<const char*>(data);
            // Writes go at the end, except when libzip goes back to fill in a local header.
            const std::uint64_t inside = std::min<std::uint64_t>(len, t.data.size() - t.write_at);
            std::memcpy(t.data.data() + t.write_at, bytes, inside);
            t.data.append(bytes + inside, len - inside);
            t.write_at += len;
            return static_cast<zip_int64_t>(len);
        }
        case ZIP_SOURCE_SEEK_WRITE: {
            const zip_int64_t at = zip_source_seek_compute_offset(t.write_at, t.data.size(), data, len, &t.error);
            if (at < 0) return -1;
            t.write_at = static_cast<std::uint64_t>(at);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: return static_cast<zip_int64_t>(t.write_at);
        default: zip_error_set(&t.error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

// The DOS date of 1980-01-01 (year 0 from 1980, month 1, day 1) and the time 00:00:00.
constexpr zip_uint16_t kDosDate = 0x0021;
constexpr zip_uint16_t kDosTime = 0;

}  // namespace

gas_core::Result<Bytes> zip(std::span<const ZipEntry> entries) {
    Target target;
    zip_error_init(&target.error);
    std::size_t estimate = 22;
    for (const auto& e : entries) estimate += e.data.size() + 2 * e.name.size() + 128;
    target.data.reserve(estimate);

    zip_error_t error;
    zip_error_init(&error);
    std::string failure;
    zip_source_t* source = zip_source_function_create(target_callback, &target, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_TRUNCATE, &error) : nullptr;
    if (!archive) {
        failure = zip_error_strerror(&error);
        if (source) zip_source_free(source);
    } else {
        for (const auto& entry : entries) {
            zip_source_t* data = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            const zip_int64_t index = data ? zip_file_add(archive, entry.name.c_str(), data, 0) : -1;
            if (index < 0) {
                if (data) zip_source_free(data);
                failure = zip_strerror(archive);
                break;
            }
            const auto i = static_cast<zip_uint64_t>(index);
            const int method = entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
            if (zip_set_file_compression(archive, i, method, entry.deflate ? 6 : 0) != 0 ||
                zip_file_set_dostime(archive, i, kDosTime, kDosDate, 0) != 0) {
                failure = zip_strerror(archive);
                break;
            }
        }
        // Closing writes the archive into the target; the archive frees the source.
        if (failure.empty() && zip_close(archive) != 0) failure = zip_strerror(archive);
        if (!failure.empty()) zip_discard(archive);
    }
    zip_error_fini(&error);
    zip_error_fini(&target.error);
    if (!failure.empty()) return std::unexpected(std::move(failure));
    return std::move(target.data);
}

}  // namespace gas_report::docx
