#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vn::updater {

// A semantic version (semver.org 2.0.0). Build metadata is kept for the text but never compared.
struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> prerelease;
    std::string build;

    // The canonical text, e.g. "1.0.12-beta.1+linux".
    std::string text() const;
};

// Strict semantic version; one leading "v" is allowed and dropped. Nothing for anything else.
std::optional<Version> parseVersion(std::string_view text);

// Precedence: negative when a < b, zero when equal, positive when a > b.
int compareVersions(const Version& a, const Version& b);

} // namespace vn::updater
