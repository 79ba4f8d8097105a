/*
 * Carries either a value or an error text, so that callers test ok() before they touch either one.
 * Outcome keeps both in one variant and tells them apart by index, not by type. Status does the
 * same for work without a result, where an absent error means success. Reading the side that is
 * not held trips an assertion.
 */
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vn::bank {

// A value or the one error text that reaches the page unchanged.
template <class T>
class [[nodiscard]] Outcome {
public:
    Outcome(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    static Outcome failure(std::string message) { return Outcome(Error { std::move(message) }); }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { assert(ok()); return std::get<0>(m_state); }
    const T& value() const { assert(ok()); return std::get<0>(m_state); }
    T release_value() { assert(ok()); return std::move(std::get<0>(m_state)); }
    const std::string& error() const { assert(!ok()); return std::get<1>(m_state); }

private:
    // Wrapping the message keeps this constructor distinct from Outcome(T) when T is itself
    // std::string, as in signProviderToken.
    struct Error { std::string message; };
    explicit Outcome(Error error) : m_state(std::in_place_index<1>, std::move(error.message)) {}
    std::variant<T, std::string> m_state;
};

// Success without a value, or an error text.
class [[nodiscard]] Status {
public:
    Status() = default;
    static Status failure(std::string message) { Status s; s.m_error = std::move(message); return s; }
    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { assert(!ok()); return *m_error; }

private:
    std::optional<std::string> m_error;
};

}
