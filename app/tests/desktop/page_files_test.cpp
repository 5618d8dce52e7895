/*
 * Checks how the pages built into the program are found, typed, unpacked and answered. Lookup and
 * HTTP answers run on a small table compressed on the spot, with one entry that cannot be
 * unpacked. The content policy is checked as text, and the answers are checked to carry it. The
 * last test takes the program's real table and compares it with the source folder in both
 * directions, so it needs GAS_PAGES_ROOT to point at the files the table was built from.
 */
#include <gas_app/page_files.hpp>
#include <gas_app/run.hpp>

#include <gas_core/base/files.hpp>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

namespace {

using namespace gas_app::pages;

std::vector<unsigned char> brotli(std::string_view raw) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(raw.size()) + 16);
    // Goes in as the room available and comes back as the number of bytes written, which is why
    // the buffer is cut to it afterwards.
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                          reinterpret_cast<const uint8_t*>(raw.data()), &size, out.data());
    out.resize(size);
    return out;
}

// The entries in files point into the three vectors above it. Members are initialised in the order
// of declaration, so the vectors have to stay first, and the table is usable only while this
// object lives.
struct SmallTable {
    std::vector<unsigned char> index = brotli("<!doctype html><title>t</title>");
    std::vector<unsigned char> glyph = brotli("glyphs");
    std::vector<unsigned char> broken = {1, 2, 3};
    // Rows are in path order, as the last test demands of the real table. The last number is the
    // unpacked size: 31 for the index text, 6 for "glyphs".
    std::vector<PageFile> files{
        {"/broken.js", {broken.data(), broken.size()}, 10},
        {"/index.html", {index.data(), index.size()}, 31},
        {"/map/fonts/Noto Sans Regular/0-255.pbf", {glyph.data(), glyph.size()}, 6},
    };
    PageTable table() const { return files; }
};

TEST(PageFiles, LookupByPath) {
    SmallTable t;
    struct Case {
        const char* request;
        const char* found;  // null: not found
    };
    // The query and fragment are dropped and %20 becomes a space before the comparison, and both
    // "/" and an empty request mean the index. Beyond that the match is exact: another letter
    // case, a missing leading slash or a ".." step finds nothing.
    const Case cases[] = {
        {"/index.html", "/index.html"},
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html?v=2#top", "/index.html"},
        {"/map/fonts/Noto%20Sans%20Regular/0-255.pbf", "/map/fonts/Noto Sans Regular/0-255.pbf"},
        {"/Index.html", nullptr},
        {"/index.htm", nullptr},
        {"/../index.html", nullptr},
        {"index.html", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        const PageFile* f = find(t.table(), c.request);
        if (c.found) {
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->path, c.found);
        } else {
            EXPECT_EQ(f, nullptr);
        }
    }
}

TEST(PageFiles, MimeTypes) {
    struct Case {
        const char* path;
        const char* type;
    };
    // In the last row the dot belongs to a folder name, so the type has to come from the last path
    // segment, and a file without an extension gets the general binary type.
    const Case cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/index-abc.js", "text/javascript; charset=utf-8"},
        {"/assets/maplibre-gl-worker-abc.mjs", "text/javascript; charset=utf-8"},
        {"/assets/index-abc.css", "text/css; charset=utf-8"},
        {"/logo.svg", "image/svg+xml"},
        {"/map/sprites/light.png", "image/png"},
        {"/map/sprites/light.json", "application/json"},
        {"/map/fonts/Noto Sans Italic/256-511.pbf", "application/x-protobuf"},
        {"/map/fonts/OFL.txt", "text/plain; charset=utf-8"},
        {"/map/sprites/LICENSE-tangrams-icons.md", "text/plain; charset=utf-8"},
        {"/no.extension/file", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(mime_type(c.path), c.type) << c.path;
}

// Names are compared with their letter case, the first match wins, and an absent header gives an
// empty string.
std::string header(const HttpResponse& r, std::string_view name) {
    for (const auto& [k, v] : r.headers)
        if (k == name) return v;
    return {};
}

TEST(PageFiles, AnswersCarryThePolicy) {
    SmallTable t;
    auto ok = page_response(t.table(), "/");
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "<!doctype html><title>t</title>");
    EXPECT_EQ(header(ok, "Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(header(ok, "Content-Security-Policy"), content_security_policy());

    auto missing = page_response(t.table(), "/secret");
    EXPECT_EQ(missing.status, 404);
    EXPECT_TRUE(missing.body.empty());
    EXPECT_EQ(header(missing, "Content-Security-Policy"), content_security_policy());

    // Stored bytes that do not decode to their recorded size are never served.
    EXPECT_EQ(page_response(t.table(), "/broken.js").status, 500);
}

TEST(PageFiles, PolicyAllowsOnlyThePageAndTheTwoSchemes) {
    const std::string csp(content_security_policy());
    // The semicolon after script-src 'self' is part of the check: it shows that no further script
    // source follows. The parts without one may be followed by more.
    for (const char* part : {"default-src 'self'", "script-src 'self';", "worker-src 'self' blob:",
                             "connect-src 'self' photo: pmt:", "object-src 'none'", "base-uri 'none'"})
        EXPECT_NE(csp.find(part), std::string::npos) << part;
    // One word rules out both 'unsafe-inline' and 'unsafe-eval'; likewise "http" below covers
    // http: and https: sources.
    EXPECT_EQ(csp.find("unsafe"), std::string::npos);
    EXPECT_EQ(csp.find("http"), std::string::npos);
}

// The program's own table, as the build step wrote it, against the files it was made from.
TEST(PageFiles, ProgramTableDecodesToItsSourceFiles) {
    const std::filesystem::path root = GAS_PAGES_ROOT;
    const PageTable table = product_pages();
    ASSERT_FALSE(table.empty());
    ASSERT_NE(find(table, "/index.html"), nullptr);
    std::set<std::string> paths;
    for (const auto& f : table) {
        SCOPED_TRACE(std::string(f.path));
        paths.insert(std::string(f.path));
        auto decoded = content(f);
        ASSERT_TRUE(decoded);
        // The leading slash has to go: joining root with an absolute path would discard root.
        auto source = gas_core::files::read_file(root / std::string(f.path.substr(1)));
        ASSERT_TRUE(source);
        EXPECT_EQ(*decoded, *source);
        // Brotli can make a tiny or already packed file slightly larger, so up to 15 bytes of
        // growth are accepted.
        EXPECT_LT(f.compressed.size(), f.size + 16);
    }
    std::size_t on_disk = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file()) ++on_disk;
    // The loop proved that each table entry has a source file; equal counts prove the reverse,
    // that no file on disk is missing from the table.
    EXPECT_EQ(paths.size(), on_disk);
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                               [](const PageFile& a, const PageFile& b) { return a.path < b.path; }));
}

}  // namespace
