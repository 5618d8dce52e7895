/*
 * Runs each address through is_page_address twice, once with just the page origin set and once
 * with a development server added, to show that the second setting admits that server's pages and
 * nothing else in the table.
 */
#include <gas_app/desktop.hpp>

#include <gtest/gtest.h>

namespace {

using gas_app::desktop::AppContext;
using gas_app::desktop::is_page_address;

TEST(PageAddress, OnlyThePagesOwnOrigin) {
    AppContext release;
    release.page_origin = "app://localhost";
    AppContext debug = release;
    debug.dev_server = "http://localhost:5183";
    struct Case {
        const char* uri;
        bool in_release;
        bool in_debug;
    };
    const Case cases[] = {
        {"app://localhost/index.html", true, true},
        {"app://localhost/", true, true},
        {"app://localhost", false, false},
        {"app://localhost.evil/index.html", false, false},
        {"app://localhostx/index.html", false, false},
        {"app://other/index.html", false, false},
        {"file:///etc/passwd", false, false},
        {"https://example.org/", false, false},
        {"photo://localhost/o1/s1/a.jpg", false, false},
        {"about:blank", false, false},
        {"http://localhost:5183/index.html", false, true},
        {"http://localhost:51830/index.html", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(is_page_address(release, c.uri), c.in_release);
        EXPECT_EQ(is_page_address(debug, c.uri), c.in_debug);
    }
}

}  // namespace
