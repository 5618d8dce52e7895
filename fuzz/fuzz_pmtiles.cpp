// Feeds arbitrary archives to the PMTiles reader: it opens or refuses them with its message,
// and every lookup gives a tile, no tile or an error, the same each time, within the limits.

#include <calvetrum_maps/pmtiles/pmtiles.hpp>

#include "pmtiles/pmtiles_internal.hpp"

#include <gas_core/base/files.hpp>
#include <gas_core/base/text.hpp>

#include "check.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

using gas_fuzz::check;

// The archive under test goes through a file, as the reader only opens paths; it is removed
// when the run ends.
struct Scratch {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("fuzz_pmtiles-" + std::to_string(::getpid()) + ".pmtiles");
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

const std::filesystem::path& scratch() {
    static const Scratch s;
    return s.path;
}

void check_lookup(const calvetrum_maps::Pmtiles& archive, std::uint8_t z, std::uint32_t x, std::uint32_t y) {
    const auto first = archive.tile(z, x, y);
    if (first && *first) check((*first)->size() <= calvetrum_maps::max_tile_bytes);
    if (!first) check(!first.error().message().empty() && gas_core::text::is_valid_utf8(first.error().message()));
    // The leaf cache must not change an answer.
    check(archive.tile(z, x, y) == first);
    check(calvetrum_maps::cached_leaves(archive) <= calvetrum_maps::leaf_cache_capacity);
    check(calvetrum_maps::cached_leaf_bytes(archive) <= calvetrum_maps::leaf_cache_bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // Most random headers fail the magic; give the rest of the file a chance.
    if (bytes.size() >= 8) bytes.replace(0, 8, std::string("PMTiles\x03", 8));
    {
        std::FILE* f = std::fopen(scratch().c_str(), "wb");
        check(f != nullptr);
        check(bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
        std::fclose(f);
    }
    auto archive = calvetrum_maps::Pmtiles::open(scratch());
    if (!archive) {
        const std::string text = archive.error().message();
        check(gas_core::text::is_valid_utf8(text) &&
              text.find(gas_core::files::path_utf8(scratch())) != std::string::npos);
        return 0;
    }
    const auto& a = **archive;
    for (std::uint8_t z = 0; z <= 3; ++z)
        for (std::uint32_t x = 0; x < (1u << z); ++x)
            for (std::uint32_t y = 0; y < (1u << z); ++y) check_lookup(a, z, x, y);
    check_lookup(a, 31, 0x7fffffff, 0x7fffffff);
    check_lookup(a, 14, 9876, 5123);
    check(!a.tile(32, 0, 0).value().has_value());
    return 0;
}
