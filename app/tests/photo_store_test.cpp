// The photo scheme's answers, read through the store's checked photo path.

#include "fake_shell.hpp"
#include "fixtures.hpp"

#include <gas_app/schemes/photo.hpp>
#include <gas_app/program.hpp>
#include <gas_app/state.hpp>

#include <gtest/gtest.h>

#include <future>

namespace {

using gas_core::json::Json;
namespace fs = std::filesystem;

// Members are built in the order they are declared: the data folder takes its path from the
// temporary directory, the state is made from that folder, and the command table gets a raw
// pointer to the state. Teardown runs in reverse, so the table goes before the state it points to
// and the directory goes last. Keep this order when adding members.
struct PhotoFixture : testing::Test {
    gas_test::TempDir dir;
    gas_test::FakeShell shell;
    gas_app::DataFolder data{dir.path()};
    std::unique_ptr<gas_app::AppState> state = std::move(*gas_app::AppState::create(data));
    std::unique_ptr<gas_app::CommandTable> table = gas_app::program_table(shell, data, state.get());
    std::string oid, sid;

    PhotoFixture() {
        oid = Json::parse(*table->call("object_create", {{"name", "Объект"}}))["id"];
        sid = Json::parse(*table->call("survey_create", {{"objectId", oid}, {"date", "2024-05-17"}, {"title", "t"}}))["id"];
    }
};

TEST_F(PhotoFixture, PhotoResponse) {
    const auto photos = state->store.survey_dir(oid, sid).value() / "photos";
    gas_test::put_file(photos / "IMG_20240517180005.jpg", gas_test::jpeg_bytes("photo"));
    ASSERT_TRUE(fs::exists(photos / "IMG_20240517180005.jpg"));
    fs::create_directories(photos / "folder.jpg");
#ifndef _WIN32  // mingw's runtime makes no symbolic links; "link.jpg" is then simply missing
    // The link is made before its target is written, which a symbolic link allows. Once the target
    // has content, a 404 for the link can't be put down to a dangling link.
    fs::create_symlink(dir.path() / "prefs.json", photos / "link.jpg");
#endif
    gas_test::put_file(dir.path() / "prefs.json", "secret");
    gas_test::put_file(photos / ".hidden.jpg", "h");

    using gas_app::schemes::photo_response;
    const std::string name = "IMG_20240517180005.jpg";
    const gas_app::schemes::HttpResponse found{
        200, {{"Content-Type", "image/jpeg"}, {"Cache-Control", "max-age=31536000, immutable"}}, gas_test::jpeg_bytes("photo")};
    for (const std::string& path : {"/" + oid + "/" + sid + "/" + name, "/" + oid + "%2F" + sid + "%2f" + name,
                                    "////" + oid + "/" + sid + "/" + name + "?v=1"}) {
        EXPECT_EQ(photo_response(state->store, path), found) << path;
    }
    const gas_app::schemes::HttpResponse none{};
    // Pins the default response as a 404, since the loop below uses it as the expected value for
    // each refused path.
    EXPECT_EQ(none.status, 404);
    // The escaped entries matter after decoding: "%5C" becomes a backslash, "%2E%2E%2F" becomes
    // "../", and "%00" becomes a NUL byte. The last entry starts with the name of a real photo, so
    // code that cut the name at the NUL would wrongly answer 200.
    for (const std::string& path : {
             std::string(), std::string("/"), "/" + oid + "/" + sid, "/" + oid + "/" + sid + "/",
             "/" + oid + "/" + sid + "/x/" + name, "/" + oid + "/" + sid + "/.hidden.jpg",
             "/" + oid + "/" + sid + "/a%5Cb.jpg", "/" + oid + "/" + sid + "/missing.jpg",
             "/" + oid + "/" + sid + "/folder.jpg", "/" + oid + "/" + sid + "/link.jpg",
             "/" + oid + "/" + sid + "/..", "/" + oid + "/" + sid + "/%2E%2E%2F%2E%2E%2Fsurvey.json",
             "/../" + sid + "/" + name, "/" + oid + "/..%2F" + sid + "/" + name, "/" + oid + "/" + sid + "/%00",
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
    gas_app::schemes::serve_photo(state->store, "/" + oid + "%2F" + sid + "%2Fa.jpg",
                                           [&](gas_app::schemes::HttpResponse r) {
                                               answered.set_value({std::move(r), std::this_thread::get_id()});
                                           });
    // The wait is bounded so that an answer that never comes fails the test. The assertion has to
    // precede get(), which would otherwise block without limit.
    ASSERT_EQ(got.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    auto [response, thread] = got.get();
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, gas_test::jpeg_bytes("a"));
    EXPECT_TRUE(thread != std::this_thread::get_id());
}

}  // namespace
