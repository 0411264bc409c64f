#pragma once
// Building strings from test data and reading them back, and the expression of a failed check.

#include "zano_string.hpp"

#include "failure_text.hpp"

#include <cstdint>
#include <string>
#include <utility>

namespace zano_test {

// The expression text of the check that proc fails; "" when it passes, "other: ..." for a text
// that is not a failed check.
template <class PROC> std::string failed_expression(PROC &&proc) {
    const std::string text = failure_text(std::forward<PROC>(proc));
    const std::string head = "dynamic_assert failed : ";
    const auto end = text.find(" : at ");
    if (text.empty())
        return text;
    if (text.compare(0, head.size(), head) != 0 || end == std::string::npos)
        return "other: " + text;
    return text.substr(head.size(), end - head.size());
}

// A string holding exactly these units (a NUL among them ends its text).
template <class T, class S> ZANO::String<T> string_of(const S &units) {
    ZANO::String<T> ret(std::int64_t(units.size()));
    for (std::int64_t i = 0; i < std::int64_t(units.size()); i++)
        ret.get(i) = T(units[std::size_t(i)]);
    return ret;
}

inline ZANO::String<ZANO::STRU8> u8s(const std::string &bytes) { return string_of<ZANO::STRU8>(bytes); }
inline ZANO::String<char> as(const std::string &bytes) { return string_of<char>(bytes); }
inline ZANO::String<char16_t> ws(const std::u16string &units) { return string_of<char16_t>(units); }

// The text of a string, up to its first NUL.
template <class T>
std::basic_string<std::conditional_t<sizeof(T) == 1, char, char16_t>> text_of(const ZANO::String<T> &string) {
    std::basic_string<std::conditional_t<sizeof(T) == 1, char, char16_t>> ret;
    for (const T &unit : string)
        ret.push_back(static_cast<std::conditional_t<sizeof(T) == 1, char, char16_t>>(unit));
    return ret;
}

// The units a writer wrote.
template <class T> std::string written(const ZANO::TextWriter<T> &writer) {
    const ZANO::Buffer<T, ZANO::ARGC<-4>> view = writer.raw();
    return std::string(reinterpret_cast<const char *>(view.mBuffer), std::size_t(view.size()));
}

} // namespace zano_test
