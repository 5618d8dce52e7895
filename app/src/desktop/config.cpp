/*
 * Supplies the fixed identity, window and updater settings as one constexpr object, so callers
 * share a single immutable instance and an initializer that is not constant fails to compile.
 */
#include <gas_app/config.hpp>

namespace gas_app::config {

const AppConfig& app_config() {
    static constexpr AppConfig config{
        .identity = {.product_name = "Calvetrum Gas", .identifier = "com.calvetrum.gas", .version = GAS_APP_VERSION},
        .window = {.label = "main",
                   .title = "Calvetrum Gas",
                   .start_page = "index.html",
                   .width = 1440,
                   .height = 900,
                   .min_width = 1024,
                   .min_height = 600},
        .updater = {.endpoint = GAS_UPDATER_ENDPOINT, .public_key = GAS_UPDATER_PUBLIC_KEY},
    };
    return config;
}

}  // namespace gas_app::config
