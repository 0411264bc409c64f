#pragma once
// Reading the text of a failed check in tests.

#include "zano_core.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zano_test {

// The text of the ZANO::Exception that proc throws; empty when it throws none.
template <class PROC> std::string failure_text(PROC &&proc) {
    try {
        proc();
    } catch (const ZANO::Exception &e) {
        return e.what();
    }
    return {};
}

// "dynamic_assert failed : <expression> : at <signature> in <file> ,<line>", with the
// expression exactly as given, a signature that contains `signature`, and our own line.
inline ::testing::AssertionResult is_check(const std::string &text, const std::string &expression,
                                           const std::string &signature, const std::string &file) {
    const std::string head = "dynamic_assert failed : " + expression + " : at ";
    if (text.compare(0, head.size(), head) != 0)
        return ::testing::AssertionFailure() << "expected \"" << head << "...\", got \"" << text << "\"";
    const std::string tail = " in " + file + " ,";
    const auto in = text.rfind(tail);
    if (in == std::string::npos || in < head.size())
        return ::testing::AssertionFailure() << "no \"" << tail << "\" in \"" << text << "\"";
    const std::string line = text.substr(in + tail.size());
    if (line.empty() || line[0] == '0' || line.find_first_not_of("0123456789") != std::string::npos)
        return ::testing::AssertionFailure() << "bad line \"" << line << "\" in \"" << text << "\"";
    if (text.substr(head.size(), in - head.size()).find(signature) == std::string::npos)
        return ::testing::AssertionFailure()
               << "signature without \"" << signature << "\" in \"" << text << "\"";
    return ::testing::AssertionSuccess();
}

// The expression of a check's text, or a note that the text is no check's: for checks whose
// signature and file belong to another component.
inline std::string expression_of(const std::string &text) {
    const std::string head = "dynamic_assert failed : ";
    const auto end = text.find(" : at ");
    if (text.compare(0, head.size(), head) != 0 || end == std::string::npos)
        return "not a check: " + text;
    return text.substr(head.size(), end - head.size());
}

inline const char *const kCore = "dependencies/__ZANO__/zano_core.hpp";
inline const char *const kBasic = "dependencies/__ZANO__/zano_basic.hpp";
inline const char *const kExtend = "dependencies/__ZANO__/zano_extend.hpp";

} // namespace zano_test
