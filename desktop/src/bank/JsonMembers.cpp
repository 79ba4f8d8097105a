/*
 * Looks up JSON members without throwing: a missing key, a non-object or a non-string value simply
 * gives null or nothing.
 */
#include "bank/JsonMembers.h"

namespace vn::bank {

// The pointer leads into `object`, so it must not outlive it or be kept across changes.
const nlohmann::json* memberOf(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> textMember(const nlohmann::json& object, const char* key)
{
    const auto* value = memberOf(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::string> nestedText(const nlohmann::json& object, const char* outer, const char* inner)
{
    const auto* value = memberOf(object, outer);
    return value ? textMember(*value, inner) : std::nullopt;
}

}
