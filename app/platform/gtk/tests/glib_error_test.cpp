// The error slot of the shell's GLib calls, against failures GLib makes itself.

#include "glib_error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using gas_platform_gtk::GlibError;

TEST(GlibError, CarriesTheSystemsTextOfTheFailure) {
    GlibError error;
    gchar* contents = nullptr;
    ASSERT_FALSE(g_file_get_contents("/nonexistent/Журнал полёта.csv", &contents, nullptr, error.out()));
    EXPECT_TRUE(error.matches(G_FILE_ERROR, G_FILE_ERROR_NOENT));
    EXPECT_NE(error.text().find("/nonexistent/Журнал полёта.csv"), std::string::npos) << error.text();
}

TEST(GlibError, TextIsAlwaysValidUtf8) {
    struct Case {
        const char* what;
        const char* message;
        std::string expected;
    };
    const Case cases[] = {
        {"Cyrillic kept", "Отказано в доступе", "Отказано в доступе"},
        {"a broken byte replaced, the rest kept", "Файл \xff не читается", "Файл \xEF\xBF\xBD не читается"},
        {"a cut-off letter replaced", "Нет места \xD0", "Нет места \xEF\xBF\xBD"},
        {"no message at all", "", "система не сообщила причину"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GlibError error;
        g_set_error_literal(error.out(), G_FILE_ERROR, G_FILE_ERROR_FAILED, c.message);
        EXPECT_EQ(error.text(), c.expected);
        EXPECT_TRUE(g_utf8_validate(error.text().c_str(), -1, nullptr));
    }
}

TEST(GlibError, ACallThatSetNoErrorStillGetsAReason) {
    GlibError error;
    EXPECT_EQ(error.text(), "система не сообщила причину");
    EXPECT_FALSE(error.matches(G_FILE_ERROR, G_FILE_ERROR_NOENT));
}

TEST(GlibError, OneSlotServesCallAfterCall) {
    // The first error is let go of when the slot is handed to the next call (the leak checker
    // would say otherwise), and the text is the last call's.
    GlibError error;
    gchar* contents = nullptr;
    ASSERT_FALSE(g_file_get_contents("/nonexistent/first.csv", &contents, nullptr, error.out()));
    ASSERT_FALSE(g_file_get_contents("/nonexistent/second.csv", &contents, nullptr, error.out()));
    EXPECT_EQ(error.text().find("first.csv"), std::string::npos);
    EXPECT_NE(error.text().find("second.csv"), std::string::npos);
}

}  // namespace
