#pragma once
// The configuration built into the program: its identity, its one window and the settings of
// the self-updater. Nothing of it is read from a file, the command line or the environment;
// the updater's address and key are set when the program is built.

#include <string_view>

namespace gas_app::config {

struct Identity {
    std::string_view product_name;
    // The per-user application data folder is named after it.
    std::string_view identifier;
    std::string_view version;
};

struct WindowSettings {
    std::string_view label;
    std::string_view title;
    std::string_view start_page;
    int width;  // logical pixels at start
    int height;
    int min_width;
    int min_height;
};

struct UpdaterSettings {
    // The HTTPS address of the signed update manifest.
    std::string_view endpoint;
    // Base64 of the signing tool's two-line public-key file (152 characters).
    std::string_view public_key;
};

struct AppConfig {
    Identity identity;
    WindowSettings window;
    UpdaterSettings updater;
};

const AppConfig& app_config();

}  // namespace gas_app::config
