/*
 * Checks the JSON arguments of a command and converts them to C++ values, or returns a German
 * message that names the argument and the command. Dispatcher runs check against the declared
 * parameters before a handler starts; a handler such as notifyNative then fetches its values
 * through the require functions. Those test presence and type again, so they also work on
 * arguments that never went through check. Lookups in both stages go through find, so they agree
 * on what counts as missing.
 */
#include "commands/Args.h"

#include <cmath>
#include <limits>

namespace vn::args {

namespace {

std::string quoted(std::string_view text)
{
    std::string out(1, '\'');
    out.append(text);
    out += '\'';
    return out;
}

std::string argumentError(std::string_view key, std::string_view command, std::string_view reason)
{
    return "Ungültiges Argument " + quoted(key) + " für Befehl " + quoted(command) + ": " + std::string(reason);
}

std::string_view expectation(ArgType type)
{
    switch (type) {
    case ArgType::String: return "erwartet eine Zeichenkette.";
    case ArgType::Number: return "erwartet eine Zahl.";
    case ArgType::Bytes: return "erwartet eine Liste von Bytewerten (0 bis 255).";
    }
    return "falscher Typ.";
}

// The result points into `args` and is valid only while that object lives unchanged. A non-object
// gives null like an absent key, so the require functions report a missing argument for it. A key
// holding JSON null is found, and is then rejected as the wrong type, not as missing.
const Json* find(const Json& args, std::string_view key)
{
    if (!args.is_object())
        return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

bool isByte(const Json& value)
{
    // nlohmann also answers true to is_number_integer for unsigned values, so those are compared
    // first in their own type. 255 passes; 256, -1 and the float 7.0 do not.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= 255;
    if (value.is_number_integer()) {
        auto n = value.get<std::int64_t>();
        return n >= 0 && n <= 255;
    }
    return false;
}

bool matches(const Json& value, ArgType type)
{
    switch (type) {
    case ArgType::String: return value.is_string();
    case ArgType::Number: return value.is_number();
    case ArgType::Bytes:
        // A non-empty byte array arrives from parseCommandArgs as binary and passes without a look
        // at its elements. An empty array stays an array and passes because the loop below finds
        // nothing to reject.
        if (value.is_binary())
            return true;
        if (!value.is_array())
            return false;
        for (const auto& element : value) {
            if (!isByte(element))
                return false;
        }
        return true;
    }
    return false;
}

} // namespace

std::string unknownCommand(std::string_view command) { return "Befehl " + quoted(command) + " nicht gefunden."; }

std::string notAnObject(std::string_view command)
{
    return "Ungültige Argumente für Befehl " + quoted(command) + ": erwartet ein JSON-Objekt.";
}

std::string notJson(std::string_view command)
{
    return "Ungültige Argumente für Befehl " + quoted(command) + ": kein gültiges JSON.";
}

std::string missing(std::string_view key, std::string_view command) { return argumentError(key, command, "fehlt."); }

std::string wrongType(std::string_view key, std::string_view command, ArgType expected)
{
    return argumentError(key, command, expectation(expected));
}

Result<void> check(const Json& args, const std::vector<Param>& params, std::string_view command)
{
    if (!args.is_object())
        return fail(notAnObject(command));
    // Each declared parameter is required, and the declaration order decides which failure is
    // reported. Keys in `args` that no parameter names are ignored.
    for (const auto& param : params) {
        const Json* value = find(args, param.name);
        if (!value)
            return fail(missing(param.name, command));
        if (!matches(*value, param.type))
            return fail(wrongType(param.name, command, param.type));
    }
    return {};
}

Result<std::string> requireString(const Json& args, std::string_view key, std::string_view command)
{
    const Json* value = find(args, key);
    if (!value)
        return fail(missing(key, command));
    if (!value->is_string())
        return fail(wrongType(key, command, ArgType::String));
    return value->get<std::string>();
}

Result<double> requireNumber(const Json& args, std::string_view key, std::string_view command)
{
    const Json* value = find(args, key);
    if (!value)
        return fail(missing(key, command));
    if (!value->is_number())
        return fail(wrongType(key, command, ArgType::Number));
    return value->get<double>();
}

Result<std::int64_t> requireInteger(const Json& args, std::string_view key, std::string_view command)
{
    const Json* value = find(args, key);
    if (!value)
        return fail(missing(key, command));
    if (value->is_number_integer() && !value->is_number_unsigned())
        return value->get<std::int64_t>();
    // Unsigned values need their own upper bound: 9223372036854775808 is one more than int64
    // holds, so it falls through to the error at the end.
    if (value->is_number_unsigned()) {
        auto n = value->get<std::uint64_t>();
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(n);
    } else if (value->is_number_float()) {
        // Whole floats count as integers: 1e3 gives 1000, while 2.5 fails the trunc test. The
        // range is tested before the cast because converting a double that int64 cannot hold is
        // undefined behaviour.
        double d = value->get<double>();
        // 2^63 is exactly representable; anything at or above it does not fit.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
    }
    return fail(argumentError(key, command, "erwartet eine ganze Zahl."));
}

Result<std::vector<std::uint8_t>> requireBytes(const Json& args, std::string_view key, std::string_view command)
{
    const Json* value = find(args, key);
    if (!value)
        return fail(missing(key, command));
    if (!matches(*value, ArgType::Bytes))
        return fail(wrongType(key, command, ArgType::Bytes));
    if (value->is_binary()) {
        const auto& binary = value->get_binary();
        return std::vector<std::uint8_t>(binary.begin(), binary.end());
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value->size());
    // matches has already limited each element to 0..255, so the narrowing loses nothing.
    for (const auto& element : *value)
        bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
    return bytes;
}

} // namespace vn::args
