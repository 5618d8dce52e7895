#include <gas_app/desktop.hpp>

namespace gas_app::desktop {

bool is_page_address(const AppContext& context, std::string_view uri) {
    const auto below = [&](const std::string& origin) {
        return !origin.empty() && uri.size() > origin.size() && uri.starts_with(origin) && uri[origin.size()] == '/';
    };
    return below(context.page_origin) || below(context.dev_server);
}

}  // namespace gas_app::desktop
