#pragma once

#include "commands/Dispatcher.h"
#include "util/Result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Argument checking for command bodies. Every message names the argument and the command.
namespace vn::args {

std::string unknownCommand(std::string_view command);
std::string notAnObject(std::string_view command);
std::string notJson(std::string_view command);
std::string missing(std::string_view key, std::string_view command);
std::string wrongType(std::string_view key, std::string_view command, ArgType expected);

// Checks every parameter of `params` against `args` (must be an object); the first failure wins.
Result<void> check(const Json& args, const std::vector<Param>& params, std::string_view command);

Result<std::string> requireString(const Json& args, std::string_view key, std::string_view command);
Result<double> requireNumber(const Json& args, std::string_view key, std::string_view command);
// A number that is a whole value within the range of int64.
Result<std::int64_t> requireInteger(const Json& args, std::string_view key, std::string_view command);
// Accepts an array of integers 0..255 or the binary value parseCommandArgs makes of one.
Result<std::vector<std::uint8_t>> requireBytes(const Json& args, std::string_view key, std::string_view command);

} // namespace vn::args
