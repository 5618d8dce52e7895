/*
 * Turns a GLib error into valid UTF-8 text and writes failure lines to stderr.
 */
#include "glib_error.hpp"

#include <cstdio>

namespace gas_platform_gtk {

std::string GlibError::text() const {
    if (!error_ || !error_->message || !*error_->message) return "система не сообщила причину";
    gchar* valid = g_utf8_make_valid(error_->message, -1);
    std::string out(valid);
    g_free(valid);
    return out;
}

void report_on_stderr(std::string_view text) {
    // The precision bounds the read, since a string_view need not end in a null byte.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

}  // namespace gas_platform_gtk
