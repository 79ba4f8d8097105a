#pragma once

#include <string_view>

namespace vn::app {

// Addresses the page may hand to the system's default handler: http, https, mailto and tel.
bool isExternalAddress(std::string_view uri);

// True when a page at `pageUri` belongs to the embedded front end (or the dev address in dev builds)
// and may therefore call commands.
bool isTrustedPage(std::string_view pageUri, std::string_view devUrl);

enum class Navigation {
    Allow,       // the embedded front end (or the dev address), or an empty page
    OpenOutside, // an external address: the system's default handler opens it instead
    Refuse,
};

// What becomes of a navigation of the window to `uri`: the window only ever shows the app.
Navigation windowNavigation(std::string_view uri, std::string_view devUrl);

} // namespace vn::app
