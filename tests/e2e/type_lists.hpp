#pragma once
// The lists of split types in the project's documents, for the tests that hold them to the types
// the dispatcher serves. A list is a run of numbers joined by ", ", " and ", ", and " or " or "
// ("12, 14, 16 and 26"), outside code spans and fenced blocks, and each of its numbers stands
// alone (not "2-5", "4096x2048", "1.0" or "P0_02"). A run is said to be of types when "type" or
// "types" comes right before it, or when it stands in a column "Read by" or "Types" of a table;
// any other run is one of types only where every number in it is a split type.

#include "e2e_testing.hpp"

#include <cctype>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace e2e_test {

struct TYPE_LIST {
    std::vector<std::int64_t> mTypes;
    bool mSaid;
    // The document's line the run starts on, the heading of its section, and the text of its
    // paragraph or table row before it, with every code span blanked.
    int mLine;
    std::string mHeading;
    std::string mBefore;
};

// The split types of the dispatcher's list, by number.
inline std::set<std::int64_t> served_types() {
    std::set<std::int64_t> ret;
    for (const std::string &name : dispatched_split_types())
        ret.insert(std::stoll(name.substr(7)));
    return ret;
}

namespace type_lists_detail {

// A paragraph (its lines joined by blanks), a table row or a heading, with the document's line of
// each of its parts.
struct UNIT {
    std::string mText;
    std::vector<std::pair<std::size_t, int>> mLines;
    std::vector<std::string> mHeader;
    std::string mHeading;
};

inline std::vector<std::string> table_cells(const std::string &row) {
    std::vector<std::string> ret;
    std::stringstream in(row.substr(1));
    for (std::string cell; std::getline(in, cell, '|');) {
        const auto begin = cell.find_first_not_of(' ');
        const auto end = cell.find_last_not_of(' ');
        ret.push_back(begin == std::string::npos ? "" : cell.substr(begin, end - begin + 1));
    }
    return ret;
}

inline std::vector<UNIT> units_of(const std::string &document) {
    std::vector<UNIT> ret;
    std::istringstream lines(document);
    bool fenced = false;
    bool paragraph = false;
    std::vector<std::string> header;
    std::string heading;
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        number++;
        if (line.rfind("```", 0) == 0) {
            fenced = !fenced;
            paragraph = false;
            continue;
        }
        if (fenced)
            continue;
        if (line.rfind("|", 0) == 0) {
            paragraph = false;
            const std::vector<std::string> cells = table_cells(line);
            if (header.empty()) {
                header = cells;
            } else if (line.find_first_not_of("|-: ") != std::string::npos) {
                ret.push_back(UNIT{line, {{0, number}}, header, heading});
            }
            continue;
        }
        header.clear();
        if (line.find_first_not_of(' ') == std::string::npos) {
            paragraph = false;
            continue;
        }
        if (line.rfind("#", 0) == 0) {
            paragraph = false;
            heading = line;
            ret.push_back(UNIT{line, {{0, number}}, {}, heading});
            continue;
        }
        if (!paragraph) {
            ret.push_back(UNIT{"", {}, {}, heading});
            paragraph = true;
        }
        UNIT &unit = ret.back();
        if (!unit.mText.empty())
            unit.mText += ' ';
        unit.mLines.emplace_back(unit.mText.size(), number);
        unit.mText += line;
    }
    return ret;
}

// The text with every code span blanked, so that no number inside one counts.
inline std::string without_code(std::string text) {
    bool inside = false;
    for (char &unit : text) {
        const bool tick = unit == '`';
        if (inside || tick)
            unit = '\x01';
        if (tick)
            inside = !inside;
    }
    return text;
}

inline bool is_digit(char unit) { return std::isdigit(static_cast<unsigned char>(unit)) != 0; }

// The end of the number that starts at at, or npos where none stands alone there.
inline std::size_t number_end(const std::string &text, std::size_t at) {
    if (at >= text.size() || !is_digit(text[at]))
        return std::string::npos;
    if (at > 0 && std::string(" (\t").find(text[at - 1]) == std::string::npos)
        return std::string::npos;
    std::size_t end = at;
    while (end < text.size() && is_digit(text[end]))
        end++;
    if (end == text.size() || std::string(" ,);:|").find(text[end]) != std::string::npos)
        return end;
    if (text[end] == '.' && (end + 1 == text.size() || !is_digit(text[end + 1])))
        return end;
    return std::string::npos;
}

} // namespace type_lists_detail

// Every list of types of the document, and every run of numbers said to be types.
inline std::vector<TYPE_LIST> type_lists(const std::string &document, const std::set<std::int64_t> &types) {
    using namespace type_lists_detail;
    static const char *const kSeparators[] = {", and ", ", ", " and ", " or "};
    std::vector<TYPE_LIST> ret;
    for (const UNIT &unit : units_of(document)) {
        const std::string text = without_code(unit.mText);
        for (std::size_t at = 0; at < text.size(); at++) {
            std::size_t end = number_end(text, at);
            if (end == std::string::npos)
                continue;
            TYPE_LIST list{{}, false, 0, unit.mHeading, text.substr(0, at)};
            for (std::size_t next = at; next != std::string::npos;) {
                end = number_end(text, next);
                list.mTypes.push_back(std::stoll(text.substr(next, end - next)));
                next = std::string::npos;
                for (const char *separator : kSeparators) {
                    const std::string piece = separator;
                    if (text.compare(end, piece.size(), piece) == 0 &&
                        number_end(text, end + piece.size()) != std::string::npos) {
                        next = end + piece.size();
                        break;
                    }
                }
            }
            for (const auto &[offset, line] : unit.mLines)
                if (offset <= at)
                    list.mLine = line;
            std::string lead = list.mBefore.substr(0, list.mBefore.find_last_not_of(' ') + 1);
            for (char &unit_char : lead)
                unit_char = static_cast<char>(std::tolower(static_cast<unsigned char>(unit_char)));
            const auto ends_with = [&lead](const std::string &word) {
                return lead.size() >= word.size() &&
                       lead.compare(lead.size() - word.size(), word.size(), word) == 0;
            };
            list.mSaid = ends_with(" type") || ends_with(" types") || lead == "type" || lead == "types";
            if (!unit.mHeader.empty()) {
                std::size_t column = 0;
                for (std::size_t i = 1; i < at; i++)
                    column += text[i] == '|';
                if (column < unit.mHeader.size())
                    list.mSaid |= unit.mHeader[column] == "Read by" || unit.mHeader[column] == "Types";
            }
            bool all_types = true;
            for (const std::int64_t &type : list.mTypes)
                all_types &= types.count(type) == 1;
            if (list.mSaid || (all_types && list.mTypes.size() > 1))
                ret.push_back(list);
            at = end;
        }
    }
    return ret;
}

} // namespace e2e_test
