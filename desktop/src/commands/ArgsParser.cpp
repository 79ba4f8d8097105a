/*
 * Parses command arguments in one pass: nlohmann's SAX parser calls ArgsBuilder for each token,
 * and the builder assembles the value itself. It keeps a stack of open containers, and add hangs
 * each new value on the innermost one or makes it the root. An array starts out collecting raw
 * bytes and falls back to ordinary elements at the first value that is not a byte. A callback that
 * returns false stops the parse, and parseCommandArgs then returns a discarded value instead of
 * the partial tree.
 */
#include "commands/ArgsParser.h"

#include "util/Base64.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vn {

namespace {

constexpr const char* bytesKey = "$bytes";
// No command nests deeper than a few levels; copying or comparing a value recurses once per level,
// so a deeper text is refused before it can exhaust a thread's stack.
constexpr std::size_t maxNesting = 64;

// Builds the value like nlohmann's DOM parser, except for byte arrays (see header).
class ArgsBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit ArgsBuilder(Json& root) : m_root(root) {}

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(number_integer_t value)
    {
        // nlohmann delivers literals with a minus sign here and the other integers to
        // number_unsigned. A -5 inside a byte array fails this range test, and add then turns the
        // array back into numbers.
        if (value >= 0 && value <= 255 && inByteArray())
            return addByte(static_cast<std::uint8_t>(value));
        return add(Json(value));
    }
    bool number_unsigned(number_unsigned_t value)
    {
        if (value <= 255 && inByteArray())
            return addByte(static_cast<std::uint8_t>(value));
        return add(Json(value));
    }
    bool number_float(number_float_t value, const string_t&) { return add(Json(value)); }
    bool string(string_t& value) { return add(Json(std::move(value))); }
    bool binary(binary_t& value) { return add(Json::binary(std::move(value))); }

    bool start_object(std::size_t)
    {
        // The stack holds the containers already open, so the 64th level is accepted and the 65th
        // stops the parse.
        if (m_stack.size() >= maxNesting)
            return false;
        // m_last points into the parent container. It stays valid while this object is open,
        // because the parent gains no other element until the object is closed.
        Json* object = add(Json::object()) ? m_last : nullptr;
        m_stack.push_back({object, false, {}});
        return object != nullptr;
    }
    bool key(string_t& name)
    {
        m_key = std::move(name);
        return true;
    }
    bool end_object()
    {
        // {"$bytes": "<Base64>"} is how the page bridge ships large byte arrays.
        Json* object = m_stack.back().value;
        // An object with further keys is kept as it is. Text that decodeBase64 rejects also leaves
        // the object unchanged, so a later check for bytes fails with a type error.
        if (object->size() == 1) {
            auto it = object->find(bytesKey);
            if (it != object->end() && it->is_string()) {
                if (auto bytes = decodeBase64<std::vector<std::uint8_t>>(it->get_ref<const std::string&>()))
                    *object = Json::binary(std::move(*bytes));
            }
        }
        m_stack.pop_back();
        return true;
    }
    bool start_array(std::size_t)
    {
        if (m_stack.size() >= maxNesting)
            return false;
        Json* array = add(Json::array()) ? m_last : nullptr;
        m_stack.push_back({array, true, {}});
        return array != nullptr;
    }
    bool end_array()
    {
        Frame& frame = m_stack.back();
        // [1,2,3] becomes a binary value of three bytes. An empty array has collected nothing and
        // stays a JSON array.
        if (frame.bytesOnly && !frame.bytes.empty())
            *frame.value = Json::binary(std::move(frame.bytes));
        m_stack.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Frame {
        Json* value;
        bool bytesOnly; // an array that so far holds only integers 0…255, kept in `bytes`
        std::vector<std::uint8_t> bytes;
    };

    bool inByteArray() const { return !m_stack.empty() && m_stack.back().bytesOnly; }

    bool addByte(std::uint8_t byte)
    {
        m_stack.back().bytes.push_back(byte);
        return true;
    }

    // The array turned out to hold other values: its bytes become ordinary numbers first.
    void spill(Frame& frame)
    {
        // For [1,2,300] the 300 arrives through add while 1 and 2 are still in `bytes`; appending
        // them first keeps the order. From then on bytesOnly is false, so later small numbers are
        // added as ordinary elements too.
        if (!frame.bytesOnly)
            return;
        frame.bytesOnly = false;
        for (std::uint8_t byte : frame.bytes)
            frame.value->push_back(Json(static_cast<std::uint64_t>(byte)));
        frame.bytes.clear();
        frame.bytes.shrink_to_fit();
    }

    bool add(Json value)
    {
        if (m_stack.empty()) {
            m_root = std::move(value);
            m_last = &m_root;
            return true;
        }
        Frame& frame = m_stack.back();
        if (frame.value->is_object()) {
            // A repeated key overwrites the earlier value, so the last one wins.
            m_last = &((*frame.value)[m_key] = std::move(value));
            return true;
        }
        spill(frame);
        frame.value->push_back(std::move(value));
        m_last = &frame.value->back();
        return true;
    }

    Json& m_root;
    Json* m_last = nullptr;
    std::vector<Frame> m_stack;
    string_t m_key;
};

} // namespace

Json parseCommandArgs(std::string_view text)
{
    Json root;
    ArgsBuilder builder(root);
    // The last two flags make text after the value an error and treat comments as syntax errors.
    bool ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true, false);
    if (!ok)
        return Json(Json::value_t::discarded);
    return root;
}

} // namespace vn
