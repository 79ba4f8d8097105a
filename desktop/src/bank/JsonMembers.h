#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vn::bank {

// The member `key` of a JSON object; null when `object` is no object or lacks the member.
const nlohmann::json* memberOf(const nlohmann::json& object, const char* key);
// The member `key` when it is a string.
std::optional<std::string> textMember(const nlohmann::json& object, const char* key);
// The string `inner` of the object member `outer`.
std::optional<std::string> nestedText(const nlohmann::json& object, const char* outer, const char* inner);

}
