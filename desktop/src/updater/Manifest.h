#pragma once

#include "updater/Version.h"

#include <optional>
#include <string>
#include <string_view>

namespace vn::updater {

// What an update manifest offers the running platform. The manifest is a JSON object with a
// `version` (semantic version), optional `notes` and `pub_date` texts, and either a `platforms`
// object with an entry {url, signature} per target ("linux-x86_64") or `url` and `signature` once
// at the top level. `signature` is Base64 of the minisign signature file of the download.
struct Release {
    Version version;
    std::optional<std::string> notes;
    std::string url;
    std::string signature;
};

// Nothing for a manifest this program cannot read, one without an entry for `target`, and one
// whose download address is not https.
std::optional<Release> parseManifest(std::string_view body, std::string_view target);

// The manifest's release notes as the page may show them: the line feed and every character from
// U+0020 on except U+007F to U+009F are kept, then the first 2000 scalar values; nothing when the
// result is empty or white space only.
std::optional<std::string> cleanReleaseNotes(std::string_view notes);

inline constexpr std::size_t maxReleaseNotesScalars = 2000;

// The update target of this build, "<os>-<arch>" as manifests name it.
std::string_view buildTarget();

// The endpoint with its placeholders {{current_version}}, {{target}}, {{arch}} and {{bundle_type}}
// filled in.
std::string endpointAddress(std::string_view endpoint, std::string_view currentVersion);

} // namespace vn::updater
