#include "app/LinkPolicy.h"

#include "assets/AppConfig.h"

#include <array>
#include <string>

namespace vn::app {

bool isExternalAddress(std::string_view uri)
{
    auto colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    std::string scheme;
    for (char c : uri.substr(0, colon))
        scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    static constexpr std::array<std::string_view, 4> allowed{"http", "https", "mailto", "tel"};
    for (auto name : allowed) {
        if (scheme == name)
            return uri.size() > colon + 1;
    }
    return false;
}

bool isTrustedPage(std::string_view pageUri, std::string_view devUrl)
{
    std::string prefix(config::origin);
    prefix += '/';
    if (pageUri.starts_with(prefix))
        return true;
    return !devUrl.empty() && pageUri.starts_with(devUrl);
}

Navigation windowNavigation(std::string_view uri, std::string_view devUrl)
{
    // about:blank and about:srcdoc show nothing from elsewhere (the web view uses them for new
    // frames); anything else outside the app either goes to the system or nowhere.
    if (isTrustedPage(uri, devUrl) || uri == "about:blank" || uri == "about:srcdoc")
        return Navigation::Allow;
    return isExternalAddress(uri) ? Navigation::OpenOutside : Navigation::Refuse;
}

} // namespace vn::app
