// The photo scheme: the parts of a request path, and the answers read through the store's
// checked photo path.

#include "support/fixtures.hpp"
#include "support/survey_fixture.hpp"

#include <gas_app/schemes/photo.hpp>

#include <gtest/gtest.h>

#include <future>

namespace {

namespace fs = std::filesystem;
using gas_app::schemes::photo_parts;
using Parts = std::optional<std::array<std::string, 3>>;

// Fixes how a raw path is split into three parts. Escapes are decoded before the split, so "%2F"
// separates parts just as "/" does. Leading slashes and the query are dropped, and whatever
// follows the second separator belongs to the last part, slashes included.
TEST(PhotoParts, Decoding) {
    struct Case {
        const char* raw;
        Parts expected;
    };
    // Decoding makes one pass and leaves broken escapes as they stand: in "%%41" the first percent
    // sign has no two hex digits after it and stays, then "%41" becomes "A", giving "%A". A plus
    // sign is not turned into a space, and a byte that isn't valid UTF-8 becomes U+FFFD. "/o/s/"
    // has three parts with an empty name, while "/o/s" has too few and gives nullopt.
    const Case cases[] = {
        {"/o1/s1/a.jpg", std::array<std::string, 3>{"o1", "s1", "a.jpg"}},
        {"/o1%2Fs1%2Fa%20b.jpg", std::array<std::string, 3>{"o1", "s1", "a b.jpg"}},
        {"///o1%2fs1/a.jpg", std::array<std::string, 3>{"o1", "s1", "a.jpg"}},
        {"/o1/s1/a.jpg?x=1/2", std::array<std::string, 3>{"o1", "s1", "a.jpg"}},
        {"/o/s/%41", std::array<std::string, 3>{"o", "s", "A"}},
        {"/o/s/a%4", std::array<std::string, 3>{"o", "s", "a%4"}},
        {"/o/s/%G1", std::array<std::string, 3>{"o", "s", "%G1"}},
        {"/o/s/a%", std::array<std::string, 3>{"o", "s", "a%"}},
        {"/o/s/%%41", std::array<std::string, 3>{"o", "s", "%A"}},
        {"/o/s/a+b", std::array<std::string, 3>{"o", "s", "a+b"}},
        {"/o/s/%ff.jpg", std::array<std::string, 3>{"o", "s", "\xef\xbf\xbd.jpg"}},
        {"/o/s/x/y.jpg", std::array<std::string, 3>{"o", "s", "x/y.jpg"}},
        {"/o/s/", std::array<std::string, 3>{"o", "s", ""}},
        {"/o/s", std::nullopt},
        {"", std::nullopt},
        {"/", std::nullopt},
        {"?a/b/c", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(photo_parts(c.raw), c.expected);
    }
}

// Adds nothing to the shared fixture; it exists because TEST_F takes the suite's name from the
// class.
struct PhotoFixture : gas_test::SurveyFixture {};

TEST_F(PhotoFixture, PhotoResponse) {
    const auto photos = state->store.survey_dir(oid, sid).value() / "photos";
    gas_test::put_file(photos / "IMG_20240517180005.jpg", gas_test::jpeg_bytes("photo"));
    ASSERT_TRUE(fs::exists(photos / "IMG_20240517180005.jpg"));
    // A folder with a photo's name: its extension looks right and the path exists, so a check of
    // those two alone would not refuse it.
    fs::create_directories(photos / "folder.jpg");
#ifndef _WIN32  // mingw's runtime makes no symbolic links; "link.jpg" is then simply missing
    fs::create_symlink(dir.path() / "prefs.json", photos / "link.jpg");
#endif
    gas_test::put_file(dir.path() / "prefs.json", "secret");
    gas_test::put_file(photos / ".hidden.jpg", "h");

    using gas_app::schemes::photo_response;
    const std::string name = "IMG_20240517180005.jpg";
    // The body must equal the stored bytes and the headers must match exactly. The max-age of
    // 31536000 seconds is 365 days, so a client may go on using a photo for that long without
    // asking again.
    const gas_app::schemes::HttpResponse found{
        200,
        {{"Content-Type", "image/jpeg"}, {"Cache-Control", "max-age=31536000, immutable"}},
        gas_test::jpeg_bytes("photo")};
    for (const std::string& path : {"/" + oid + "/" + sid + "/" + name, "/" + oid + "%2F" + sid + "%2f" + name,
                                    "////" + oid + "/" + sid + "/" + name + "?v=1"}) {
        EXPECT_EQ(photo_response(state->store, path), found) << path;
    }
    const gas_app::schemes::HttpResponse none{};
    EXPECT_EQ(none.status, 404);
    // Getting three parts is not enough to be served. By the splitting rules above, "/x/" plus the
    // name asks for a photo called "x/IMG_20240517180005.jpg", the "%2E%2E" entry for one called
    // "../../survey.json", and the two entries with a plain ".." put it in the place of the object
    // id or the survey id. Each gets the same plain 404, so the answer doesn't tell the reason.
    for (const std::string& path : {
             std::string(),
             std::string("/"),
             "/" + oid + "/" + sid,
             "/" + oid + "/" + sid + "/",
             "/" + oid + "/" + sid + "/x/" + name,
             "/" + oid + "/" + sid + "/.hidden.jpg",
             "/" + oid + "/" + sid + "/a%5Cb.jpg",
             "/" + oid + "/" + sid + "/missing.jpg",
             "/" + oid + "/" + sid + "/folder.jpg",
             "/" + oid + "/" + sid + "/link.jpg",
             "/" + oid + "/" + sid + "/..",
             "/" + oid + "/" + sid + "/%2E%2E%2F%2E%2E%2Fsurvey.json",
             "/../" + sid + "/" + name,
             "/" + oid + "/..%2F" + sid + "/" + name,
             "/" + oid + "/" + sid + "/%00",
             "/" + oid + "/" + sid + "/" + name + "%00.png",
         }) {
        EXPECT_EQ(photo_response(state->store, path), none) << path;
    }
}

TEST_F(PhotoFixture, ServedOnAThreadOfItsOwn) {
    const auto photos = state->store.survey_dir(oid, sid).value() / "photos";
    gas_test::put_file(photos / "a.jpg", gas_test::jpeg_bytes("a"));
    std::promise<std::pair<gas_app::schemes::HttpResponse, std::thread::id>> answered;
    auto got = answered.get_future();
    // The separators are escaped here, so this also takes the decoding path through serve_photo.
    gas_app::schemes::serve_photo(state->store, "/" + oid + "%2F" + sid + "%2Fa.jpg",
                                  [&](gas_app::schemes::HttpResponse r) {
                                      // The id is taken inside the callback, because only there
                                      // does it name the thread that delivers the answer. The
                                      // promise then hands the response and the id over to the
                                      // waiting test thread together.
                                      answered.set_value({std::move(r), std::this_thread::get_id()});
                                  });
    ASSERT_EQ(got.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    auto [response, thread] = got.get();
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, gas_test::jpeg_bytes("a"));
    // A callback run directly inside serve_photo would report the test's own thread id and fail
    // here.
    EXPECT_TRUE(thread != std::this_thread::get_id());
}

}  // namespace
