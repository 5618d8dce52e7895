#include <gas_core/base/files.hpp>

#include "base/files_internal.hpp"

#include <gas_core/base/text.hpp>

#include <cerrno>
#include <cstdio>
#include <fstream>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace gas_core::files {

std::filesystem::path path_from_utf8(std::string_view utf8) {
#ifdef _WIN32
    const std::string valid = text::is_valid_utf8(utf8) ? std::string(utf8) : text::utf8_lossy(utf8);
    try {
        return std::filesystem::path(std::u8string(valid.begin(), valid.end()));
    } catch (...) {
        return {};
    }
#else
    return std::filesystem::path(std::string(utf8));
#endif
}

std::string path_utf8(const std::filesystem::path& path) {
#ifdef _WIN32
    // A lone surrogate in a Windows name has no UTF-8 form; it is shown as U+FFFD.
    std::string out;
    const std::wstring& wide = path.native();
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = static_cast<char16_t>(wide[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(wide[++i]) - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        text::append_utf8(out, c);
    }
    return out;
#else
    return text::utf8_lossy(path.native());
#endif
}

namespace {
thread_local bool g_fail_before_rename = false;

std::error_code last_errno() { return {errno, std::generic_category()}; }

// Writes and flushes the whole buffer to the operating system and then to the disk, so that
// the rename that follows never publishes a file whose blocks are still only in memory.
Result<void> write_and_sync(const std::filesystem::path& path, std::string_view bytes) {
#ifdef _WIN32
    FILE* f = _wfopen(path.c_str(), L"wb");
#else
    FILE* f = std::fopen(path.c_str(), "wb");
#endif
    if (!f) return std::unexpected(system_text(last_errno()));
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::error_code ec;
    if (!ok) ec = last_errno();
    if (ok && std::fflush(f) != 0) ok = false, ec = last_errno();
#ifdef _WIN32
    if (ok && _commit(_fileno(f)) != 0) ok = false, ec = last_errno();
#else
    if (ok && ::fsync(fileno(f)) != 0) ok = false, ec = last_errno();
#endif
    if (std::fclose(f) != 0 && ok) ok = false, ec = last_errno();
    if (!ok) return std::unexpected(system_text(ec));
    return {};
}

// Flushes a file that is already written (opened for update: Windows commits only files
// open for writing).
Result<void> sync_existing(const std::filesystem::path& path) {
#ifdef _WIN32
    FILE* f = _wfopen(path.c_str(), L"r+b");
#else
    FILE* f = std::fopen(path.c_str(), "r+b");
#endif
    if (!f) return std::unexpected(system_text(last_errno()));
    std::error_code ec;
#ifdef _WIN32
    const bool ok = _commit(_fileno(f)) == 0;
#else
    const bool ok = ::fsync(fileno(f)) == 0;
#endif
    if (!ok) ec = last_errno();
    std::fclose(f);
    if (!ok) return std::unexpected(system_text(ec));
    return {};
}
}  // namespace

std::string system_text(const std::error_code& ec) {
    return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

Result<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(system_text(last_errno()));
    std::string out;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > 0) {
        // Straight into the string: device logs of many megabytes are read on every analysis.
        out.resize_and_overwrite(static_cast<std::size_t>(size), [&](char* p, std::size_t n) {
            in.read(p, static_cast<std::streamsize>(n));
            return static_cast<std::size_t>(in.gcount());
        });
    }
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) out.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return std::unexpected(system_text(last_errno()));
    return out;
}

std::filesystem::path temp_path_for(const std::filesystem::path& target) {
    auto tmp = target;
    tmp += ".tmp";
    return tmp;
}

Result<void> write_safely(const std::filesystem::path& target, std::string_view bytes) {
    std::error_code ec;
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) return std::unexpected(system_text(ec));
    }
    const auto tmp = temp_path_for(target);
    GAS_TRY(write_and_sync(tmp, bytes));
    if (g_fail_before_rename) return std::unexpected(std::string("simulated crash before rename"));
    std::filesystem::rename(tmp, target, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        return std::unexpected(system_text(ec));
    }
    return {};
}

std::filesystem::path copy_temp_path_for(const std::filesystem::path& target) {
    auto name = target.filename().native();
    using Char = std::filesystem::path::value_type;
    name.insert(name.begin(), Char('.'));
    for (Char c : {Char('.'), Char('t'), Char('m'), Char('p')}) name.push_back(c);
    return target.parent_path() / name;
}

Result<void> copy_safely(const std::filesystem::path& source, const std::filesystem::path& target) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) return std::unexpected(system_text(ec));
    }
    const auto tmp = copy_temp_path_for(target);
    // A leftover of an earlier failed copy may be read-only (permissions are copied along).
    fs::remove(tmp, ec);
    // The system copies the bytes itself where it can (copy_file_range, sendfile), which
    // keeps the copy at disk speed.
    fs::copy_file(source, tmp, fs::copy_options::overwrite_existing, ec);
    auto fail = [&](Error text) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return std::unexpected(std::move(text));
    };
    if (ec) return fail(system_text(ec));
    // A read-only original (a camera card) would make its copy read-only too.
    fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    if (ec) return fail(system_text(ec));
    if (auto synced = sync_existing(tmp); !synced) return fail(std::move(synced).error());
    if (g_fail_before_rename) return std::unexpected(std::string("simulated crash before rename"));
    fs::rename(tmp, target, ec);
    if (ec) return fail(system_text(ec));
    return {};
}

Result<void> write_in_place(const std::filesystem::path& target, std::string_view bytes) {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(system_text(last_errno()));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return std::unexpected(system_text(last_errno()));
    return {};
}

void fail_before_rename_for_testing(bool enabled) { g_fail_before_rename = enabled; }

}  // namespace gas_core::files
