// The guide to the scene folder, docs/scene-folder.md, against the code that reads a scene: every
// key a reader looks up is named in one of the guide's key tables, every key those tables name is
// one a reader looks up, every key of the sample scenes' inputs is named, and every split type the
// dispatcher serves has its row. A reader key added or removed, or a row dropped or made up, fails
// here with the key and where it is read.

#include "e2e/e2e_testing.hpp"
#include "split/split_variants.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using e2e_test::dispatched_split_types;
using e2e_test::source_dir;
using zano_test::read_text;

constexpr const char *kGuide = "docs/scene-folder.md";

// Where each key is read: "QORAL_Split/SplitToolkit.cpp:79" and so on.
using READ_KEYS = std::map<std::string, std::vector<std::string>>;

// The keys the readers of QORAL_Split/ and QORAL_Common/ look up. Every JSON and XML document the
// code reads is an input of a run (the scene's files and, for the fusion, the stages' upload lists
// and "project.json"); the writers name their members through TaskFileWriter's own calls, so no
// source is left out of the walk. A key is read by
//   child("key"_u8) and child(String<STRU8>("key")), the lookups of both document readers;
//   list_of(document, "key"_u8) and capture_file(entry, "key"_u8), the toolkit's lookups;
//   setting_xml_body(folder, "section"_u8, ...), the section of "setting.xml" a process reads;
//   a Plain<STRU8> constant, as the image-region list's name or the axes of a pose, which is
//   then passed to child() by name.
// Comment lines are skipped: they quote keys in their own words.
READ_KEYS walk_read_keys() {
    static const std::regex kCalls[] = {
        std::regex(R"rx(\bchild\(\s*"([^"]+)"_u8\s*\))rx"),
        std::regex(R"rx(\bchild\(\s*(?:ZANO::)?String<(?:ZANO::)?STRU8>\(\s*"([^"]+)"\s*\)\s*\))rx"),
        std::regex(R"rx(\b(?:list_of|capture_file)\([^;"]*,\s*"([^"]+)"_u8\s*\))rx"),
        std::regex(R"rx(\bsetting_xml_body\([^;"]*,\s*"([^"]+)"_u8)rx"),
    };
    static const std::regex kConstant(R"rx(Plain<(?:ZANO::)?STRU8>\s+\w+(?:\[\])?\s*=\s*([^;]*);)rx");
    static const std::regex kLiteral(R"rx("([^"]+)"_u8)rx");
    static const std::regex kComment(R"rx(^\s*//)rx");
    READ_KEYS ret;
    for (const char *folder : {"QORAL_Split", "QORAL_Common"}) {
        for (const auto &entry : std::filesystem::directory_iterator(source_dir() + "/" + folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".hpp")
                continue;
            std::istringstream lines(read_text(entry.path().string()));
            std::string line;
            for (int number = 1; std::getline(lines, line); number++) {
                if (std::regex_search(line, kComment))
                    continue;
                const std::string where =
                    std::string(folder) + "/" + entry.path().filename().string() + ":" + std::to_string(number);
                for (const std::regex &call : kCalls)
                    for (std::sregex_iterator it(line.begin(), line.end(), call), end; it != end; ++it)
                        ret[(*it)[1]].push_back(where);
                std::smatch constant;
                if (!std::regex_search(line, constant, kConstant))
                    continue;
                const std::string value = constant[1];
                for (std::sregex_iterator it(value.begin(), value.end(), kLiteral), end; it != end; ++it)
                    ret[(*it)[1]].push_back(where);
            }
        }
    }
    return ret;
}

// The walk is the same for every test of this file: it is made once.
const READ_KEYS &read_keys() {
    static const READ_KEYS keys = walk_read_keys();
    return keys;
}

// The cells of a table line "| a | b |", trimmed.
std::vector<std::string> cells_of(const std::string &line) {
    std::vector<std::string> ret;
    std::string cell;
    for (std::size_t i = 1; i < line.size(); i++) {
        if (line[i] == '|' && line[i - 1] != '\\') {
            ret.push_back(std::regex_replace(cell, std::regex(R"rx(^\s+|\s+$)rx"), ""));
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return ret;
}

std::vector<std::string> backticked(const std::string &text) {
    static const std::regex kName("`([^`]+)`");
    std::vector<std::string> ret;
    for (std::sregex_iterator it(text.begin(), text.end(), kName), end; it != end; ++it)
        ret.push_back((*it)[1]);
    return ret;
}

struct TABLE_ROW {
    std::vector<std::string> mCells;
    int mLine;
};

// The rows of the guide's tables whose header's first cell is heading, without the header and its
// rule.
std::vector<TABLE_ROW> rows_under(const std::string &document, const std::string &heading) {
    std::vector<TABLE_ROW> ret;
    std::istringstream lines(document);
    std::string line;
    bool inside = false;
    for (int number = 1; std::getline(lines, line); number++) {
        if (line.rfind("|", 0) != 0) {
            inside = false;
            continue;
        }
        const std::vector<std::string> cells = cells_of(line);
        if (cells.empty() || std::regex_match(cells[0], std::regex("[-: ]+")))
            continue;
        if (!inside) {
            inside = cells[0] == heading;
            continue;
        }
        ret.push_back(TABLE_ROW{cells, number});
    }
    return ret;
}

// The keys the key tables name: every backticked name of a row's first cell ("`awb` > `Rgain`"
// names both), with the guide's line of each.
std::map<std::string, int> table_keys(const std::string &document) {
    std::map<std::string, int> ret;
    for (const TABLE_ROW &row : rows_under(document, "Key"))
        for (const std::string &name : backticked(row.mCells[0]))
            ret.emplace(name, row.mLine);
    return ret;
}

// The member names of a JSON text, at any depth: each string that a colon follows.
std::set<std::string> json_member_names(const std::string &text) {
    std::set<std::string> ret;
    for (std::size_t i = 0; i < text.size(); i++) {
        if (text[i] != '"')
            continue;
        std::string name;
        std::size_t j = i + 1;
        for (; j < text.size() && text[j] != '"'; j++) {
            if (text[j] == '\\')
                j++;
            name += text[j];
        }
        std::size_t k = j + 1;
        while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k])))
            k++;
        if (k < text.size() && text[k] == ':')
            ret.insert(name);
        i = j;
    }
    return ret;
}

std::string guide() { return read_text(source_dir() + "/" + kGuide); }

std::string places(const std::vector<std::string> &where) {
    std::string ret;
    for (std::size_t i = 0; i < where.size() && i < 3; i++)
        ret += (i > 0 ? ", " : "") + where[i];
    return where.size() > 3 ? ret + ", ..." : ret;
}

} // namespace

// Shows that the walk finds the readers at all: a broken pattern would pass every check below.
TEST(SceneFolderGuide, WalkFindsTheReadersKeys) {
    const READ_KEYS &keys = read_keys();
    for (const char *key : {"split_type", "mIgnoreCaptureData", "_Vexlo", "SplitProcess", "points", "videoName",
                            "images", "batch", "x", "sweepLocations", "uuid", "upload"})
        EXPECT_TRUE(keys.count(key)) << key;
    EXPECT_FALSE(keys.count("floor_0")) << "a value, not a key";
}

// Shows that every key a reader looks up has its row in a key table of the guide.
TEST(SceneFolderGuide, NamesEveryKeyTheReadersRead) {
    const std::map<std::string, int> named = table_keys(guide());
    ASSERT_FALSE(named.empty()) << kGuide << " has no table headed \"Key\"";
    for (const auto &[key, where] : read_keys())
        EXPECT_TRUE(named.count(key)) << "`" << key << "`, read at " << places(where) << ", is in no key table of "
                                      << kGuide;
}

// Shows that every key the guide's key tables name is one a reader looks up.
TEST(SceneFolderGuide, NamesOnlyKeysTheReadersRead) {
    const READ_KEYS &keys = read_keys();
    for (const auto &[key, line] : table_keys(guide()))
        EXPECT_TRUE(keys.count(key)) << kGuide << ":" << line << " names `" << key
                                     << "`, which no reader of QORAL_Split/ or QORAL_Common/ reads";
}

// Shows that every member of the sample scenes' input documents is named in the guide, so that a
// scene made after a sample holds nothing the guide leaves unsaid.
TEST(SceneFolderGuide, NamesEveryKeyOfTheSampleScenes) {
    const std::set<std::string> names = [] {
        const std::vector<std::string> all = backticked(guide());
        return std::set<std::string>(all.begin(), all.end());
    }();
    const std::regex inputs(R"rx((data\.json|project\.json|capture/data\.zunth|extras/[^/]+\.(txt|json)|)rx"
                            R"rx(caches/upload\.part[0-9a-z]+\.json))rx");
    int documents = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(source_dir() + "/examples")) {
        const std::string path = entry.path().string();
        const std::string relative = path.substr(path.find("/examples/") + 10);
        const std::string in_scene = relative.substr(relative.find('/') + 1);
        if (!entry.is_regular_file() || !std::regex_match(in_scene, inputs))
            continue;
        documents++;
        for (const std::string &name : json_member_names(read_text(path)))
            EXPECT_TRUE(names.count(name)) << "`" << name << "` of examples/" << relative << " is not named in "
                                           << kGuide;
    }
    EXPECT_GT(documents, 24);
}

// Shows that the table of split types has a row for each type the dispatcher serves, and no other.
TEST(SceneFolderGuide, TableOfSplitTypesHasEveryDispatchedType) {
    const std::set<std::string> dispatched = dispatched_split_types();
    std::set<std::string> listed;
    for (const std::int64_t type : split_test::kSplitTypes)
        listed.insert(split_test::split_type_name(type));
    ASSERT_EQ(dispatched, listed) << "the dispatcher's list against the tests' list of split types";
    std::set<std::string> documented;
    for (const TABLE_ROW &type_row : rows_under(guide(), "Split type"))
        for (const std::string &name : backticked(type_row.mCells[0])) {
            EXPECT_TRUE(dispatched.count(name)) << kGuide << ":" << type_row.mLine << " has a row for " << name
                                                << ", which the dispatcher does not serve";
            documented.insert(name);
        }
    for (const std::string &type : dispatched)
        EXPECT_TRUE(documented.count(type)) << type << " has no row in the table of split types of " << kGuide;
}
