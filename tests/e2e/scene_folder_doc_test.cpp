// The guide to the scene folder, docs/scene-folder.md, against the code that reads a scene: every
// key a reader looks up is named in one of the guide's key tables, every key those tables name is
// one a reader looks up, every key of the sample scenes' inputs is named, and every split type the
// dispatcher serves has its row. A reader key added or removed, or a row dropped or made up, fails
// here with the key and where it is read. The refusals of "When a run fails" are held to runs of
// scenes made to be refused: the last console line and the failed check each row shows.

#include "e2e/e2e_testing.hpp"
#include "e2e/type_lists.hpp"
#include "split/split_variants.hpp"
#include "zano/locale_testing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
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
                const std::string where = std::string(folder) + "/" + entry.path().filename().string() + ":" +
                                          std::to_string(number);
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
    for (const char *key : {"split_type", "mIgnoreCaptureData", "_Vexlo", "SplitProcess", "points",
                            "videoName", "images", "batch", "x", "sweepLocations", "uuid", "upload"})
        EXPECT_TRUE(keys.count(key)) << key;
    EXPECT_FALSE(keys.count("floor_0")) << "a value, not a key";
}

// Shows that every key a reader looks up has its row in a key table of the guide.
TEST(SceneFolderGuide, NamesEveryKeyTheReadersRead) {
    const std::map<std::string, int> named = table_keys(guide());
    ASSERT_FALSE(named.empty()) << kGuide << " has no table headed \"Key\"";
    for (const auto &[key, where] : read_keys())
        EXPECT_TRUE(named.count(key))
            << "`" << key << "`, read at " << places(where) << ", is in no key table of " << kGuide;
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
            EXPECT_TRUE(names.count(name))
                << "`" << name << "` of examples/" << relative << " is not named in " << kGuide;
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
            EXPECT_TRUE(dispatched.count(name)) << kGuide << ":" << type_row.mLine << " has a row for "
                                                << name << ", which the dispatcher does not serve";
            documented.insert(name);
        }
    for (const std::string &type : dispatched)
        EXPECT_TRUE(documented.count(type))
            << type << " has no row in the table of split types of " << kGuide;
}

namespace {

using zano_test::ScratchFolder;

// What a refusal's case does to its scene's file: nothing, replace the first mFrom in it by mTo,
// write it as mTo, or remove it.
enum class CHANGE { kNone, kReplace, kWrite, kRemove };

// A refusal of the table of "When a run fails" on a scene the generator makes: the start of its
// row, the scene, one change to it and what the run prints, with /data/scene for the scene folder
// as the guide writes it.
struct REFUSAL {
    const char *mRow;
    // make_scene.py's options, apart by blanks.
    const char *mScene;
    CHANGE mChange;
    const char *mFile;
    const char *mFrom;
    std::string mTo;
    const char *mLastLine;
    // The failed check's expression and its source.
    const char *mCheck;
    const char *mSource;
    // The locale the run takes where the refusal needs one, else the tests' own.
    const zano_test::CODE_PAGE_LOCALE *mLocale = nullptr;
};

const std::string kTinyBuffer = "<?xml version=\"1.0\"?>\n<_Vexlo>\n  <SplitProcess>\n"
                                "    <mFileWriterBufferSize value=\"64\"/>\n  </SplitProcess>\n</_Vexlo>\n";

using enum CHANGE;

const REFUSAL kRefusals[] = {
    {"No `data.json`, or no known `split_type`", "--type 12 --points 1", kReplace, "data.json",
     "\"SPLIT_V12\"", "\"split_v12\"", "bad 'split_type' in data.json", "false",
     "QORAL_Split/SplitProcess.cpp"},
    {"A JSON file that does not parse", "--type 12 --points 1", kWrite, "data.json", "", "{\n",
     "/data/scene/data.json : not a valid JSON document, reading stopped at line 2, column 1",
     "rax[0] == STRU8 ('\\\"')", "dependencies/__ZANO__/zano_serialization.cpp"},
    {"No `capture/data.zunth`", "--type 12 --points 1", kRemove, "capture/data.zunth", "", "",
     "/data/scene/capture/data.zunth : No such file or directory", "me != nullptr",
     "dependencies/__ZANO__/zano_filesystem_posix.cpp"},
    {"No `extras/vision.txt`", "--type 28 --panoramas 1", kRemove, "extras/vision.txt", "", "",
     "/data/scene/extras/vision.txt : No such file or directory", "me != nullptr",
     "dependencies/__ZANO__/zano_filesystem_posix.cpp"},
    {"A file the capture names is missing", "--type 12 --points 3", kRemove, "capture/P1_05.jpg", "", "",
     "missing file : /data/scene/capture/P1_05.jpg", "false", "QORAL_Common/ConsistencyProc.cpp"},
    {"The first point's depth map", "--type 20 --points 1", kRemove, "capture/P0_depth.png", "", "",
     "/data/scene/capture/P0_depth.png : No such file or directory", "!rax.empty ()",
     "dependencies/__ZANO__/zano_images_codec.cpp"},
    {"A first source or the first depth map is empty", "--type 12 --points 1", kWrite, "capture/P0_02.jpg",
     "", "", "/data/scene/capture/P0_02.jpg : not a readable image", "!rax.empty ()",
     "dependencies/__ZANO__/zano_images_codec.cpp"},
    {"A name that leaves its folder", "--type 12 --points 1", kReplace, "capture/data.zunth", "\"P0_02.jpg\"",
     "\"../../x.jpg\"", "/data/scene/capture/data.zunth : the name '../../x.jpg' leaves its folder",
     "name_stays_inside", "dependencies/__ZANO__/zano_filesystem.cpp"},
    {"A name whose bytes are not UTF-8", "--type 12 --points 1", kReplace, "capture/data.zunth",
     "\"P0_00.jpg\"", "\"P0_00\xFF.jpg\"",
     "/data/scene/capture/data.zunth : the name 'P0_00\\xFF.jpg' is not UTF-8", "name_is_utf8",
     "dependencies/__ZANO__/zano_filesystem.cpp"},
    {"A name with a character the locale's code page lacks", "--type 12 --points 1", kReplace,
     "capture/data.zunth", "\"P0_00.jpg\"", "\"P0_00\xC3\xA2.jpg\"",
     "/data/scene/capture/data.zunth : the name 'P0_00\\xC3\\xA2.jpg' holds a character the locale's code "
     "page lacks",
     "name_in_code_page", "dependencies/__ZANO__/zano_filesystem.cpp", &zano_test::kCodePageLocales[2]},
    {"A first source of a size without calibration", "--type 12 --points 1 --first-size 1000x800", kNone, "",
     "", "", "bad resolution : /data/scene/capture/P0_02.jpg", "false", "QORAL_Split/SplitToolkit.cpp"},
    // The sample's image regions name the point's first view, whose calibration stays empty.
    {"Type 17: a first source of a size without calibration", "--type 17 --points 1 --first-size 1000x800",
     kNone, "", "", "", "missing file : /data/scene/", "false", "QORAL_Common/ConsistencyProc.cpp"},
    {"A point without `index`", "--type 12 --points 1", kReplace, "capture/data.zunth", "\"index\": 0,", "",
     "CON_mCaptureDatazunth", "r8x != VAR_NONE", "QORAL_Split/SplitToolkit.cpp"},
    {"A type-2 point `name`", "--type 2 --points 1", kReplace, "capture/data.zunth", "\"P0.jpg\"", "\"P0\"",
     "CON_mCaptureDatazunth", "lb >= 0 && lb < size ()", "dependencies/__ZANO__/zano_string.hpp"},
    {"`hdr` other than 0 or 1", "--type 12 --points 1", kReplace, "capture/data.zunth", "\"hdr\": 0",
     "\"hdr\": 2", "CON_mCaptureDatazunth", "false", "QORAL_Split/SplitProcess_Panoramic.hpp"},
    {"A video whose `pointName` names no point", "--type 12 --points 1", kReplace, "capture/data.zunth",
     "\"pointName\": \"P0\"", "\"pointName\": \"X\"", "CON_mCaptureDatazunth", "jx != VAR_NONE",
     "QORAL_Split/SplitProcess_Panoramic.hpp"},
    {"A negative floor `index`", "--type 12 --points 3", kReplace, "capture/data.zunth", "\"index\": 1,",
     "\"index\": -1,", "CON_mCaptureDatazunth", "r21x >= 0", "QORAL_Split/SplitToolkit.hpp"},
    {"A depth map of the wrong size", "--type 20 --points 1 --max-depth-dist 50 --depth-size 3000x1500",
     kNone, "", "", "", "CON_mPanoramaResolution", "mPanoramaResolution[0] == LENGTH (2048)",
     "QORAL_Split/SplitProcess_Depth.cpp"},
    {"A capture without points in a depth type", "--type 20 --points 0", kNone, "", "", "",
     "CON_mPanoramaResolution", "mPanoramaSplitDepthmapFile.length () > 0",
     "QORAL_Split/SplitProcess_Depth.cpp"},
    {"An empty or absent raw-image name", "--type 14 --points 1", kReplace, "capture/data.zunth",
     "\"D0_raw.jpg\"", "\"\"", "ACT_mImageMap", "!r1x.empty ()", "QORAL_Split/SplitProcess_Depth.cpp"},
    {"A vision location without `uuid`", "--type 28 --panoramas 1", kReplace, "extras/vision.txt",
     "\"5b0c0000-5b1e-4c0d-9a7e-000000000000\"", "\"\"", "CON_mPanorama_mExtrasVisionTxt",
     "!mPanorama1[ix].mName.empty ()", "QORAL_Split/SplitProcess_Skybox.cpp"},
    {"A name so long", "--type 28 --panoramas 1", kReplace, "extras/vision.txt",
     "5b0c0000-5b1e-4c0d-9a7e-000000000000", std::string(8200, 'u'), "CON_mPanoramaSplitFile",
     "mWrite < mStream.size ()", "dependencies/__ZANO__/zano_stream.hpp"},
    {"A name so long", "--type 2 --points 1", kReplace, "capture/data.zunth", "\"P0.jpg\"",
     "\"" + std::string(8200, 'n') + ".jpg\"", "CON_mPanoramaSplitFile", "mWrite < mStream.size ()",
     "dependencies/__ZANO__/zano_stream.hpp"},
    {"A name so long", "--type 3 --points 1", kReplace, "capture/data.zunth", "\"IMG_0000.jpg\"",
     "\"" + std::string(8200, 'n') + ".jpg\"", "CON_mPanoramaSplitFile", "mWrite < mStream.size ()",
     "dependencies/__ZANO__/zano_stream.hpp"},
    {"A name so long", "--type 14 --points 1", kReplace, "capture/data.zunth", "\"D0_raw.jpg\"",
     "\"D" + std::string(8200, 'r') + "_raw.jpg\"", "ACT_mImageMap", "mWrite < mStream.size ()",
     "dependencies/__ZANO__/zano_stream.hpp"},
    {"A name so long", "--type 14 --points 1", kReplace, "data.json", "\"normal\"",
     "\"" + std::string(8200, 'p') + "\"", "ACT_mImageMap", "mWrite < mStream.size ()",
     "dependencies/__ZANO__/zano_stream.hpp"},
    {"A task file larger than `mFileWriterBufferSize`", "--type 12 --points 1", kWrite, "setting.xml", "",
     kTinyBuffer, "ACT_mSplitDataJson", "mWrite < mStream.size ()", "dependencies/__ZANO__/zano_stream.hpp"},
};

// Makes the case's scene at folder; false where its change finds nothing to change.
bool make_refused_scene(const REFUSAL &refusal, const std::string &folder, const std::string &cwd) {
    std::istringstream words(refusal.mScene);
    const std::vector<std::string> options{std::istream_iterator<std::string>(words),
                                           std::istream_iterator<std::string>()};
    if (e2e_test::make_scene(folder, options, cwd) != 0)
        return false;
    const std::string path = folder + "/" + refusal.mFile;
    std::string text = refusal.mTo;
    switch (refusal.mChange) {
    case kNone:
        return true;
    case kRemove:
        return std::filesystem::remove(path);
    case kReplace: {
        text = read_text(path);
        const auto at = text.find(refusal.mFrom);
        if (at == std::string::npos)
            return false;
        text.replace(at, std::strlen(refusal.mFrom), refusal.mTo);
        break;
    }
    case kWrite:
        break;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return true;
}

// The line of a console text that starts with head, or else its last line that is not empty.
std::string line_of(const std::string &text, const std::string &head = "") {
    std::istringstream lines(text);
    std::string ret;
    for (std::string line; std::getline(lines, line);) {
        if (!head.empty() && line.rfind(head, 0) == 0)
            return line;
        if (!line.empty())
            ret = line;
    }
    return ret;
}

std::string replaced(std::string text, const std::string &from, const std::string &to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The expression and the source of a failed check's line, "dynamic_assert failed : CHECK : at
// SIGNATURE in SOURCE ,LINE".
std::pair<std::string, std::string> failed_check(const std::string &line) {
    const std::string head = "dynamic_assert failed : ";
    const auto at = line.find(" : at ");
    const auto in = line.rfind(" in ");
    const auto comma = line.rfind(" ,");
    if (line.rfind(head, 0) != 0 || at == std::string::npos || in == std::string::npos || comma < in)
        return {};
    return {line.substr(head.size(), at - head.size()), line.substr(in + 4, comma - in - 4)};
}

} // namespace

// Shows that each refusal of the guide's table of "When a run fails" is what a run on such a scene
// prints: its last console line, and the check and source of the failed check, are those of the
// row.
TEST(SceneFolderGuide, RefusalsAreWhatTheRunsPrint) {
    const std::vector<TABLE_ROW> rows = rows_under(guide(), "Refusal");
    ASSERT_FALSE(rows.empty()) << kGuide << " has no table headed \"Refusal\"";
    const ScratchFolder scratch;
    int n = 0;
    for (const REFUSAL &refusal : kRefusals) {
        SCOPED_TRACE(std::string(refusal.mRow) + " (" + refusal.mScene + ", " + refusal.mFile + ")");
        const std::string folder = scratch.at("scene" + std::to_string(n++));
        ASSERT_TRUE(make_refused_scene(refusal, folder, scratch.path()));
        zano_test::NarrowLocale locale;
        const zano_test::CODE_PAGE_LOCALE *const page = refusal.mLocale;
        if (page != nullptr && !locale.use(page->mName, page->mSource, page->mCharmap)) {
            std::cout << "no " << page->mName << " locale, and localedef could not build one: row not run\n";
            continue;
        }
        const e2e_test::RESULT ran =
            page != nullptr ? e2e_test::qoral_under_locale(page->mName, {"split", folder}, scratch.path())
                            : e2e_test::qoral({"split", folder}, scratch.path());
        EXPECT_EQ(ran.mStatus, 1) << ran.mOut << ran.mErr;
        const std::string last = replaced(line_of(ran.mOut), folder, "/data/scene");
        EXPECT_EQ(last, refusal.mLastLine) << ran.mOut;
        const auto [check, source] = failed_check(line_of(ran.mErr, "dynamic_assert failed : "));
        EXPECT_EQ(check, refusal.mCheck) << ran.mErr;
        EXPECT_EQ(source, refusal.mSource) << ran.mErr;

        const auto row = std::find_if(rows.begin(), rows.end(), [&](const TABLE_ROW &it) {
            return it.mCells.size() >= 3 && it.mCells[0].rfind(refusal.mRow, 0) == 0;
        });
        if (row == rows.end()) {
            ADD_FAILURE() << "no row of the table of refusals of " << kGuide << " starts so";
            continue;
        }
        const std::vector<std::string> lines = backticked(row->mCells[1]);
        EXPECT_NE(std::find(lines.begin(), lines.end(), refusal.mLastLine), lines.end())
            << kGuide << ":" << row->mLine << " does not show the last console line " << refusal.mLastLine;
        // The row's checks and the sources it names them in; a row may give either alone ("a check of
        // the JSON reader in `zano_serialization.cpp`"), and what it gives is the run's.
        std::set<std::string> checks;
        std::set<std::string> sources;
        for (const std::string &name : backticked(row->mCells[2]))
            (std::regex_match(name, std::regex(R"rx(\w+\.[ch]pp)rx")) ? sources : checks).insert(name);
        EXPECT_TRUE(checks.empty() || checks.count(refusal.mCheck) == 1)
            << kGuide << ":" << row->mLine << " does not show the check " << refusal.mCheck;
        const std::string file = std::filesystem::path(refusal.mSource).filename().string();
        EXPECT_TRUE(sources.empty() || sources.count(file) == 1)
            << kGuide << ":" << row->mLine << " names another source than " << file;
    }
}

namespace {

// The lines of a log, each "[hh:mm:ss][LEVEL] : text" and CR LF, as their levels and texts; a line
// of another form is a level "?".
std::vector<std::pair<std::string, std::string>> log_lines(const std::string &log) {
    static const std::regex kLine(R"rx(\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]\[([A-Z]+)\] : (.*)\r)rx");
    std::vector<std::pair<std::string, std::string>> ret;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        ret.emplace_back(std::regex_match(line, match, kLine) ? std::make_pair(match[1].str(), match[2].str())
                                                              : std::make_pair(std::string("?"), line));
    }
    return ret;
}

} // namespace

// Shows what a failed run logs with --log, as "When a run fails" and the README tell: the console
// lines, each with its level (the scene line and the time line WARN, the refused file ERROR), and
// not the failed check, which standard error alone holds; the next run keeps the log as
// console.old.log, in place of the one before.
TEST(SceneFolderGuide, LogHoldsTheConsoleLinesButNotTheFailedCheck) {
    const ScratchFolder scratch;
    const std::string folder = scratch.at("scene");
    ASSERT_EQ(e2e_test::make_scene(folder, {"--type", "12", "--points", "3"}, scratch.path()), 0);
    const e2e_test::RESULT ended = e2e_test::qoral({"--log", "logs", "split", folder}, scratch.path());
    ASSERT_EQ(ended.mStatus, 0) << ended.mErr;
    const std::string ended_log = read_text(scratch.at("logs/console.log"));
    std::set<std::string> warnings;
    for (const auto &[level, text] : log_lines(ended_log)) {
        EXPECT_NE(level, "?") << text;
        if (level == "WARN")
            warnings.insert(text.substr(0, text.find(' ')));
    }
    EXPECT_EQ(warnings, (std::set<std::string>{"in", "total"})) << ended_log;

    std::filesystem::remove(folder + "/capture/P1_05.jpg");
    const e2e_test::RESULT failed = e2e_test::qoral({"--log", "logs", "split", folder}, scratch.path());
    EXPECT_EQ(failed.mStatus, 1);
    const std::string failed_log = read_text(scratch.at("logs/console.log"));
    std::string texts;
    for (const auto &[level, text] : log_lines(failed_log))
        texts += text + "\n";
    EXPECT_EQ(texts, failed.mOut);
    EXPECT_EQ(log_lines(failed_log).back(),
              std::make_pair(std::string("ERROR"), "missing file : " + folder + "/capture/P1_05.jpg"));
    EXPECT_EQ(failed.mErr.rfind("dynamic_assert failed : false : ", 0), 0u) << failed.mErr;
    EXPECT_EQ(failed_log.find("dynamic_assert"), std::string::npos) << failed_log;
    EXPECT_EQ(read_text(scratch.at("logs/console.old.log")), ended_log);

    EXPECT_EQ(e2e_test::qoral({"--log", "logs", "split", folder}, scratch.path()).mStatus, 1);
    EXPECT_EQ(read_text(scratch.at("logs/console.old.log")), failed_log);
    std::set<std::string> kept;
    for (const auto &entry : std::filesystem::directory_iterator(scratch.at("logs")))
        kept.insert(entry.path().filename().string());
    EXPECT_EQ(kept, (std::set<std::string>{"console.log", "console.old.log"}));
}

namespace {

// The types the guide's table of split types against inputs says read alike, by type: those whose
// rows say the same in every column but the first, a cell "as N" standing for type N's cell.
std::map<std::int64_t, std::set<std::int64_t>> alike_types(const std::string &document) {
    std::map<std::int64_t, std::vector<std::string>> cells;
    for (const TABLE_ROW &row : rows_under(document, "Split type")) {
        const std::vector<std::string> names = backticked(row.mCells[0]);
        if (names.size() == 1 && names[0].rfind("SPLIT_V", 0) == 0)
            cells[std::stoll(names[0].substr(7))] =
                std::vector<std::string>(row.mCells.begin() + 1, row.mCells.end());
    }
    static const std::regex kAs(R"rx(as ([0-9]+))rx");
    const auto resolved = [&cells](std::int64_t type, std::size_t column) {
        std::smatch as;
        // A chain longer than the table would be a loop.
        for (std::size_t hops = 0; hops <= cells.size(); hops++) {
            const std::string &cell = cells[type].size() > column ? cells[type][column] : "";
            if (!std::regex_match(cell, as, kAs))
                return cell;
            type = std::stoll(as[1]);
        }
        return std::string("a loop of \"as\"");
    };
    std::map<std::vector<std::string>, std::set<std::int64_t>> by_inputs;
    for (const auto &[type, row] : cells) {
        std::vector<std::string> inputs;
        for (std::size_t column = 0; column < row.size(); column++)
            inputs.push_back(resolved(type, column));
        by_inputs[inputs].insert(type);
    }
    std::map<std::int64_t, std::set<std::int64_t>> ret;
    for (const auto &[inputs, types] : by_inputs)
        for (const std::int64_t type : types)
            ret[type] = types;
    return ret;
}

std::string names_of(const std::set<std::int64_t> &types) {
    std::string ret;
    for (const std::int64_t type : types)
        ret += (ret.empty() ? "" : ", ") + std::to_string(type);
    return ret;
}

} // namespace

// Shows that every list of split types in the guide names only types the dispatcher serves, and
// names types that read alike together: a list with a type the table of split types against
// inputs says reads as another ("as 20") names both, so a type added as a copy of another joins
// every list of its sibling or the list fails here.
TEST(SceneFolderGuide, ListsOfTypesNameAlikeTypesTogether) {
    const std::string document = guide();
    const std::set<std::int64_t> served = e2e_test::served_types();
    const std::map<std::int64_t, std::set<std::int64_t>> alike = alike_types(document);
    // The samples of the table that a parse must find: a broken one would pass every list.
    ASSERT_EQ(alike.count(26), 1u);
    EXPECT_EQ(alike.at(26), (std::set<std::int64_t>{12, 26}));
    const std::vector<e2e_test::TYPE_LIST> lists = e2e_test::type_lists(document, served);
    EXPECT_GT(lists.size(), 50u);
    for (const e2e_test::TYPE_LIST &list : lists) {
        const std::set<std::int64_t> named(list.mTypes.begin(), list.mTypes.end());
        for (const std::int64_t type : list.mTypes) {
            EXPECT_EQ(served.count(type), 1u) << kGuide << ":" << list.mLine << " names type " << type
                                              << ", which the dispatcher does not serve";
            if (named.size() < 2 || alike.count(type) == 0)
                continue;
            for (const std::int64_t other : alike.at(type))
                EXPECT_EQ(named.count(other), 1u)
                    << kGuide << ":" << list.mLine << " lists " << names_of(named) << ": " << type
                    << " without " << other
                    << ", which the table of split types against inputs says reads alike";
        }
    }
}

namespace {

// The numbers N of each name<N> in text ("SPLIT_V12", "split-v12"), with the line of each.
std::vector<std::pair<std::int64_t, int>> numbered_names(const std::string &text, const std::string &name) {
    std::vector<std::pair<std::int64_t, int>> ret;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        number++;
        for (auto at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
            auto end = at + name.size();
            while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])))
                end++;
            if (end > at + name.size())
                ret.emplace_back(std::stoll(line.substr(at + name.size(), end - at - name.size())), number);
        }
    }
    return ret;
}

// The documents that list split types, and the text the generator prints as its usage.
std::vector<std::pair<std::string, std::string>> type_documents(const std::string &cwd) {
    std::vector<std::pair<std::string, std::string>> ret;
    for (const char *document :
         {"README.md", "docs/scene-folder.md", "docs/task-files.md", "examples/README.md"})
        ret.emplace_back(document, read_text(source_dir() + "/" + document));
    const e2e_test::RESULT usage = e2e_test::run_program(
        "/usr/bin/env", {"python3", source_dir() + "/scripts/make_scene.py", "--help"}, cwd);
    EXPECT_EQ(usage.mStatus, 0) << usage.mErr;
    ret.emplace_back("scripts/make_scene.py --help", usage.mOut);
    return ret;
}

} // namespace

// Shows that the lists of split types of the documents and of the generator's usage name only
// types the dispatcher serves: every run of numbers said to be types, every SPLIT_V<N> and every
// sample folder split-v<N>.
TEST(SplitTypeLists, DocumentsNameOnlyServedTypes) {
    const ScratchFolder scratch;
    const std::set<std::int64_t> served = e2e_test::served_types();
    for (const auto &[document, text] : type_documents(scratch.path())) {
        std::size_t found = 0;
        for (const e2e_test::TYPE_LIST &list : e2e_test::type_lists(text, served)) {
            found += list.mSaid;
            for (const std::int64_t type : list.mTypes)
                EXPECT_TRUE(!list.mSaid || served.count(type) == 1)
                    << document << ":" << list.mLine << " names type " << type
                    << ", which the dispatcher does not serve";
        }
        for (const char *name : {"SPLIT_V", "split-v"}) {
            for (const auto &[type, line] : numbered_names(text, name)) {
                found++;
                EXPECT_EQ(served.count(type), 1u) << document << ":" << line << " names " << name << type
                                                  << ", which the dispatcher does not serve";
            }
        }
        EXPECT_GT(found, 0u) << document << " names no type: the lists are not found";
    }
}

// Shows that the lists that name every split type name each type the dispatcher serves: the
// counts of types in the README and the guide, the sections of the sample scenes'
// examples/README.md, and the types the generator takes.
TEST(SplitTypeLists, ListsOfEveryTypeNameEachServedType) {
    const ScratchFolder scratch;
    const std::set<std::int64_t> served = e2e_test::served_types();
    ASSERT_FALSE(served.empty());
    static const std::regex kCount(R"rx(one of (?:the )?([0-9]+) (?:variants|names))rx");
    for (const char *document : {"README.md", "docs/scene-folder.md"}) {
        const std::string text = read_text(source_dir() + "/" + document);
        int counts = 0;
        for (std::sregex_iterator it(text.begin(), text.end(), kCount), end; it != end; ++it, counts++)
            EXPECT_EQ(std::stoul((*it)[1]), served.size())
                << document << " says \"" << it->str() << "\" of the " << served.size() << " split types";
        EXPECT_EQ(counts, 1) << document << ": the count of split types is not found";
    }

    // A sample's section is a heading that names its folder ("## split-v14, split-v22").
    std::set<std::int64_t> sections;
    std::istringstream samples(read_text(source_dir() + "/examples/README.md"));
    for (std::string line; std::getline(samples, line);)
        if (line.rfind("## ", 0) == 0)
            for (const auto &[type, number] : numbered_names(line, "split-v"))
                sections.insert(type);
    EXPECT_EQ(names_of(sections), names_of(served)) << "the sections of examples/README.md";

    const e2e_test::RESULT usage = e2e_test::run_program(
        "/usr/bin/env", {"python3", source_dir() + "/scripts/make_scene.py", "--help"}, scratch.path());
    std::smatch choices;
    ASSERT_TRUE(std::regex_search(usage.mOut, choices, std::regex(R"rx(--type \{([0-9,]+)\})rx")))
        << usage.mOut;
    std::set<std::int64_t> made;
    std::istringstream types(choices[1].str());
    for (std::string type; std::getline(types, type, ',');)
        made.insert(std::stoll(type));
    EXPECT_EQ(names_of(made), names_of(served)) << "the types scripts/make_scene.py --type takes";
}
