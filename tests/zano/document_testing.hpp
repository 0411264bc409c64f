#pragma once
// Parsing documents from test texts, and the expression texts of the checks both readers share.

#include "zano_serialization.hpp"

#include "scratch_folder.hpp"

#include <string>

namespace zano_test {

inline ZANO::JsonParser parse_json(const std::string &text) { return ZANO::JsonParser(bytes_of(text)); }
inline ZANO::XmlParser parse_xml(const std::string &text) { return ZANO::XmlParser(bytes_of(text)); }

// What the tokenizer under both readers refuses: a fixed text that does not follow, anything
// after the document, a quoted text without its quotation marks, a control unit inside one, an
// escape letter that is none, and nesting beyond the limit.
inline const char *const kFixed = "get (0) == data[i]";
inline const char *const kEnd = "mRis[0] == STRU8 ('\\0')";
inline const char *const kQuote = "rax[0] == STRU8 ('\\\"')";
inline const char *const kControl = "!r2x";
inline const char *const kEscape = "ix != VAR_NONE";
inline const char *const kNesting = "mSelf <= DEFAULT_RECURSIVE_SIZE::compile ()";

} // namespace zano_test
