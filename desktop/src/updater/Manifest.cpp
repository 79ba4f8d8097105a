/*
 * Reads update manifests and fills in the addresses they are fetched from. parseManifest() checks
 * the JSON step by step and gives up with nothing at the first unusable member, so a Release
 * always has a version, an https address and a signature text. Checking that signature and
 * cleaning the notes are separate steps; parseManifest() returns both texts as they came.
 */
#include "updater/Manifest.h"

#include "commands/SurfaceText.h"

#include <nlohmann/json.hpp>

namespace vn::updater {

namespace {

using nlohmann::json;

constexpr std::string_view buildOs = "linux";
#if defined(__x86_64__)
constexpr std::string_view buildArch = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view buildArch = "aarch64";
#elif defined(__i386__)
constexpr std::string_view buildArch = "i686";
#elif defined(__arm__)
constexpr std::string_view buildArch = "armv7";
#else
#error "unknown architecture for update manifests"
#endif
// What replaces the application on this platform: its executable file.
constexpr std::string_view bundleType = "bin";

// Null for a missing member and for one that is not a string. The pointer leads into `object` and
// is valid only while that lives unchanged.
const std::string* stringMember(const json& object, const char* name)
{
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

bool isHttps(const std::string& url)
{
    constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size())
        return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i])
            return false;
    }
    return true;
}

void replaceAll(std::string& text, std::string_view placeholder, std::string_view value)
{
    // The search resumes behind the inserted value, so a value containing its own placeholder is
    // not expanded again and the loop ends.
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

} // namespace

std::string_view buildTarget()
{
    // Static because the returned view points into it.
    static const std::string target = std::string(buildOs) + "-" + std::string(buildArch);
    return target;
}

std::string endpointAddress(std::string_view endpoint, std::string_view currentVersion)
{
    std::string address(endpoint);
    replaceAll(address, "{{current_version}}", currentVersion);
    // Here the target is the system alone, unlike buildTarget(): on x86_64, "{{target}}-{{arch}}"
    // becomes "linux-x86_64".
    replaceAll(address, "{{target}}", buildOs);
    replaceAll(address, "{{arch}}", buildArch);
    replaceAll(address, "{{bundle_type}}", bundleType);
    return address;
}

std::optional<Release> parseManifest(std::string_view body, std::string_view target)
{
    json manifest = json::parse(body, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object())
        return std::nullopt;
    const std::string* versionText = stringMember(manifest, "version");
    auto version = versionText ? parseVersion(*versionText) : std::nullopt;
    if (!version)
        return std::nullopt;
    Release release{*version, std::nullopt, {}, {}};
    // Null counts as absent, but any other type rejects the whole manifest. `pub_date` is checked
    // and not kept.
    for (const char* optional : {"notes", "pub_date"}) {
        auto it = manifest.find(optional);
        if (it != manifest.end() && !it->is_null() && !it->is_string())
            return std::nullopt;
    }
    if (const std::string* notes = stringMember(manifest, "notes"))
        release.notes = *notes;

    // Once `platforms` exists, its entry for `target` must supply both address and signature;
    // top-level values are no fallback.
    const json* entry = &manifest;
    if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
        if (!platforms->is_object())
            return std::nullopt;
        auto it = platforms->find(std::string(target));
        if (it == platforms->end() || !it->is_object())
            return std::nullopt;
        entry = &*it;
    }
    const std::string* url = stringMember(*entry, "url");
    const std::string* signature = stringMember(*entry, "signature");
    if (!url || !signature || !isHttps(*url))
        return std::nullopt;
    release.url = *url;
    release.signature = *signature;
    return release;
}

std::optional<std::string> cleanReleaseNotes(std::string_view notes)
{
    std::string cleaned = filterAndCut(notes, maxReleaseNotesScalars, nullptr, LineFeeds::Keep);
    // Tested after filtering, since notes made up of removed characters become empty only then.
    if (isBlank(cleaned))
        return std::nullopt;
    return cleaned;
}

} // namespace vn::updater
