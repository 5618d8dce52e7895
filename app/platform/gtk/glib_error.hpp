#pragma once
// The error slot of a GLib, GIO, GTK or WebKit call: every call that can fail gets one, so that
// its failure is told with the system's own words inside and the error is always let go of.

#include <glib.h>

#include <string>
#include <string_view>

namespace gas_platform_gtk {

class GlibError {
public:
    GlibError() = default;
    ~GlibError() { clear(); }
    GlibError(const GlibError&) = delete;
    GlibError& operator=(const GlibError&) = delete;

    // The call's `GError**` argument; an error an earlier call left here is let go of first.
    GError** out() {
        clear();
        return &error_;
    }
    bool matches(GQuark domain, int code) const { return error_ && g_error_matches(error_, domain, code); }
    // The failure's text as valid UTF-8 (a library may break its own rule); a call that said
    // it failed without setting an error gets a text that says so.
    std::string text() const;

private:
    void clear() {
        if (error_) g_error_free(error_);
        error_ = nullptr;
    }
    GError* error_ = nullptr;
};

// A failure that neither the page nor the window can be told of, as one line on the standard
// error stream.
void report_on_stderr(std::string_view text);

}  // namespace gas_platform_gtk
