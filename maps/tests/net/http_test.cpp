/*
 * Checks that a status text joins the code with its reason, or with a placeholder for 599.
 */
#include <calvetrum_maps/net/http.hpp>

#include <gtest/gtest.h>

namespace calvetrum_maps::http {
namespace {

TEST(MapServerTexts, StatusTexts) {
    EXPECT_EQ(status_text(404), "404 Not Found");
    EXPECT_EQ(status_text(416), "416 Range Not Satisfiable");
    EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace calvetrum_maps::http
