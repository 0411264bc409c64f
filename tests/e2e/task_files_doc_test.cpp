// docs/task-files.md against runs of every sample scene: each example block is the bytes its run
// wrote, the table of files names every file the runs write and no other, with the split types
// that write it, and the section of each JSON file names every member the written files hold.
//
// What the test reads of the document:
// - an example is a fenced block right after a line "<!-- example: SAMPLE FILE [crlf] [first-lines]
//   -->": SAMPLE a folder of examples/, FILE a path in it after the run. The block's lines joined
//   by "\n" (by "\r\n" with crlf) are the file's bytes; with first-lines they are its first lines.
//   The line end before the closing fence is the block's own.
// - the table of files is the one whose header is "| File | Kind | Written by |": a path pattern
//   in backticks, its kind (folder, JSON, text, copy) and who writes it: the split type numbers
//   in the cell, "every split type", and "fusion" for the fusion.
// - the removed files are the backticked cells of the table whose header is "| Removed file |",
//   the steps those of the table whose header is "| Console line | Writes |".
// - a file's section runs from the heading that is its pattern in backticks to the next heading
//   of its level or higher; its members are the first cells of its table rows that are one
//   backticked name.
// Patterns: a part in angle brackets ("<view>", "<k>") stands for one or more characters other
// than "/"; every other character stands for itself.

#include "e2e_testing.hpp"
#include "split/split_variants.hpp"
#include "type_lists.hpp"
#include "zano/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>

namespace {

using namespace e2e_test;
using zano_test::read_text;
using zano_test::ScratchFolder;

using split_test::kSplitTypes;
constexpr const char *kFusionSample = "fusion-sample";
// Upload lists put into one scene before its split: those the document does not name as removed
// must stay.
constexpr const char *kSeededLists[] = {"1", "2", "2a", "2b", "2c", "3",  "4", "5",
                                        "6", "7", "8",  "9",  "10", "11", "12"};
constexpr const char *kSeededScene = "split-v12";

bool matches(const std::string &pattern, const std::string &text) {
    std::string expression;
    for (std::size_t i = 0; i < pattern.size(); i++) {
        const std::size_t close = pattern.find('>', i);
        if (pattern[i] == '<' && close != std::string::npos) {
            expression += "[^/]+";
            i = close;
        } else {
            expression +=
                std::string(std::strchr(".^$|()[]{}*+?\\", pattern[i]) != nullptr ? "\\" : "") + pattern[i];
        }
    }
    return std::regex_match(text, std::regex(expression));
}

std::string trimmed(const std::string &text) {
    const auto begin = text.find_first_not_of(' ');
    const auto end = text.find_last_not_of(' ');
    return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

// The text inside one pair of backticks, or empty.
std::string backticked(const std::string &cell) {
    const std::string text = trimmed(cell);
    if (text.size() < 3 || text.front() != '`' || text.back() != '`' || text.find('`', 1) != text.size() - 1)
        return "";
    return text.substr(1, text.size() - 2);
}

std::vector<std::string> cells_of(const std::string &row) {
    std::vector<std::string> ret;
    std::stringstream in(row.substr(1));
    for (std::string cell; std::getline(in, cell, '|');)
        ret.push_back(cell);
    return ret;
}

// ---- The document.

struct EXAMPLE {
    std::string mSample;
    std::string mFile;
    bool mCrlf = false;
    bool mFirstLines = false;
    std::string mBlock;
};

struct FILE_ROW {
    std::string mPattern;
    std::string mKind;
    std::set<std::string> mWriters;
};

struct DOCUMENT {
    std::vector<EXAMPLE> mExamples;
    std::vector<FILE_ROW> mFiles;
    std::vector<std::string> mRemoved;
    std::vector<std::string> mSteps;
    // The members of each file's section, by the file's pattern.
    std::map<std::string, std::vector<std::string>> mMembers;
    // The rows of the table of the split task's blocks: the samples of the row's split types and
    // the blocks' names, in order; and the document's lines those rows stand on.
    std::vector<std::pair<std::set<std::string>, std::vector<std::string>>> mBlocks;
    std::set<int> mBlockLines;
};

// Who a sample's run stands for, as a "Written by" cell names it.
std::string writer_of(const std::string &sample) {
    return sample == kFusionSample ? "the fusion" : "split type " + sample.substr(std::strlen("split-v"));
}

// The samples a "Written by" cell names.
std::set<std::string> writers_of(const std::string &cell) {
    std::set<std::string> ret;
    if (cell.find("every split type") != std::string::npos)
        for (const std::int64_t type : kSplitTypes)
            ret.insert("split-v" + std::to_string(type));
    const std::regex number("[0-9]+");
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), number); it != std::sregex_iterator(); ++it)
        ret.insert("split-v" + it->str());
    if (cell.find("fusion") != std::string::npos)
        ret.insert(kFusionSample);
    return ret;
}

DOCUMENT read_document(const std::string &text) {
    DOCUMENT ret;
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const std::regex marker("<!-- example: (\\S+) (\\S+)((?: \\S+)*) -->");
    const std::regex heading("(#+) (.*)");
    std::string table;
    std::string section;
    std::size_t section_level = 0;
    for (std::size_t i = 0; i < lines.size(); i++) {
        const std::string &line = lines[i];
        std::smatch match;
        if (std::regex_match(line, match, marker)) {
            EXAMPLE example;
            example.mSample = match[1];
            example.mFile = match[2];
            std::stringstream words(match[3]);
            for (std::string word; words >> word;) {
                EXPECT_TRUE(word == "crlf" || word == "first-lines") << line;
                example.mCrlf |= word == "crlf";
                example.mFirstLines |= word == "first-lines";
            }
            EXPECT_TRUE(i + 1 < lines.size() && lines[i + 1] == "```") << "no block after " << line;
            std::size_t end = i + 2;
            while (end < lines.size() && lines[end].rfind("```", 0) != 0)
                end++;
            for (std::size_t k = i + 2; k < end; k++)
                example.mBlock += (k > i + 2 ? "\n" : "") + lines[k];
            ret.mExamples.push_back(example);
            i = end;
            continue;
        }
        if (line.rfind("```", 0) == 0) {
            while (++i < lines.size() && lines[i].rfind("```", 0) != 0) {
            }
            continue;
        }
        if (std::regex_match(line, match, heading)) {
            const std::size_t level = match[1].length();
            const std::string pattern = backticked(match[2]);
            if (!pattern.empty()) {
                section = pattern;
                section_level = level;
                ret.mMembers[section];
            } else if (level <= section_level) {
                section.clear();
                section_level = 0;
            }
            continue;
        }
        if (line.rfind("|", 0) != 0) {
            table.clear();
            continue;
        }
        const std::vector<std::string> cells = cells_of(line);
        if (table.empty()) {
            table = trimmed(cells.empty() ? "" : cells[0]);
            continue;
        }
        if (table == "Split type" && cells.size() >= 2) {
            // "Common (`sfm`), StitchMainProcess, ...": the names without what is in brackets.
            const std::string names = std::regex_replace(cells[1], std::regex(R"rx(\s*\([^)]*\))rx"), "");
            std::vector<std::string> blocks;
            std::stringstream parts(names);
            for (std::string part; std::getline(parts, part, ',');)
                blocks.push_back(trimmed(part));
            ret.mBlocks.emplace_back(writers_of(cells[0]), blocks);
            ret.mBlockLines.insert(static_cast<int>(i + 1));
            continue;
        }
        const std::string first = backticked(cells[0]);
        if (first.empty())
            continue;
        if (table == "File" && cells.size() >= 3)
            ret.mFiles.push_back(FILE_ROW{first, trimmed(cells[1]), writers_of(cells[2])});
        else if (table == "Removed file")
            ret.mRemoved.push_back(first);
        else if (table == "Console line")
            ret.mSteps.push_back(first);
        else if (!section.empty())
            ret.mMembers[section].push_back(first);
    }
    return ret;
}

// ---- The runs.

struct RUN {
    std::string mFolder;
    // The bytes of the scene's files before the run.
    std::set<std::string> mSources;
    // Files and folders (ending in "/") after the run, with the files' bytes.
    std::map<std::string, std::string> mAfter;
    // The files the run made or changed, and the folders it made.
    std::set<std::string> mWritten;
    std::set<std::string> mNewFolders;
    std::set<std::string> mGone;
    // The console lines of the steps that write or check files, and the whole standard output.
    std::set<std::string> mSteps;
    std::string mOut;
};

std::map<std::string, std::string> tree_of(const std::string &folder) {
    std::map<std::string, std::string> ret;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        if (entry.is_directory())
            ret[name + "/"] = "";
        else
            ret[name] = read_text(entry.path().string());
    }
    return ret;
}

RUN run_sample(const ScratchFolder &scratch, const std::string &sample) {
    RUN ret;
    ret.mFolder = sample_scene(scratch, sample);
    if (sample == kSeededScene) {
        std::filesystem::create_directories(ret.mFolder + "/caches");
        for (const char *part : kSeededLists)
            scratch.put(sample + "/caches/upload.part" + part + ".json", "{\"upload\":[]}");
    }
    const std::map<std::string, std::string> before = tree_of(ret.mFolder);
    for (const auto &[name, bytes] : before)
        if (name.back() != '/')
            ret.mSources.insert(bytes);
    const RESULT ran = qoral({sample == kFusionSample ? "fusion" : "split", ret.mFolder}, scratch.path());
    EXPECT_EQ(ran.mStatus, 0) << sample << "\n" << ran.mOut << ran.mErr;
    ret.mAfter = tree_of(ret.mFolder);
    ret.mOut = ran.mOut;
    std::stringstream out(ran.mOut);
    for (std::string line; std::getline(out, line);)
        if (line.rfind("ACT_", 0) == 0)
            ret.mSteps.insert(line);
    for (const auto &[name, bytes] : ret.mAfter) {
        const auto was = before.find(name);
        if (name.back() == '/' && was == before.end())
            ret.mNewFolders.insert(name);
        else if (name.back() != '/' && (was == before.end() || was->second != bytes))
            ret.mWritten.insert(name);
    }
    for (const auto &[name, bytes] : before)
        if (ret.mAfter.count(name) == 0)
            ret.mGone.insert(name);
    return ret;
}

// The runs of every sample scene of the tests' list of split types and of the fusion's, made once
// for the tests of this file.
const std::map<std::string, RUN> &sample_runs() {
    static const std::map<std::string, RUN> runs = [] {
        ::setenv("TZ", "UTC", 1);
        const ScratchFolder scratch;
        std::map<std::string, RUN> ret;
        for (const std::int64_t type : kSplitTypes)
            ret["split-v" + std::to_string(type)] = run_sample(scratch, "split-v" + std::to_string(type));
        ret[kFusionSample] = run_sample(scratch, kFusionSample);
        return ret;
    }();
    return runs;
}

// ---- JSON members.

// The keys of a JSON text at every depth, from position at; false when the text is no JSON.
bool collect_keys(const std::string &text, std::size_t &at, std::set<std::string> &keys);

void skip_blanks(const std::string &text, std::size_t &at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        at++;
}

bool read_string(const std::string &text, std::size_t &at, std::string &value) {
    if (at >= text.size() || text[at] != '"')
        return false;
    value.clear();
    for (at++; at < text.size() && text[at] != '"'; at++) {
        if (text[at] == '\\')
            at++;
        if (at < text.size())
            value += text[at];
    }
    return at++ < text.size();
}

bool collect_keys(const std::string &text, std::size_t &at, std::set<std::string> &keys) {
    skip_blanks(text, at);
    if (at >= text.size())
        return false;
    std::string value;
    if (text[at] == '"')
        return read_string(text, at, value);
    if (text[at] != '{' && text[at] != '[') {
        const std::size_t begin = at;
        while (at < text.size() && std::string(",]} \t\r\n").find(text[at]) == std::string::npos)
            at++;
        return at > begin;
    }
    const char close = text[at] == '{' ? '}' : ']';
    at++;
    skip_blanks(text, at);
    if (at < text.size() && text[at] == close)
        return ++at, true;
    for (;;) {
        if (close == '}') {
            skip_blanks(text, at);
            if (!read_string(text, at, value))
                return false;
            keys.insert(value);
            skip_blanks(text, at);
            if (at >= text.size() || text[at++] != ':')
                return false;
        }
        if (!collect_keys(text, at, keys))
            return false;
        skip_blanks(text, at);
        if (at >= text.size())
            return false;
        if (text[at] == close)
            return ++at, true;
        if (text[at++] != ',')
            return false;
    }
}

const FILE_ROW *row_of(const DOCUMENT &document, const std::string &file) {
    for (const FILE_ROW &row : document.mFiles)
        if (row.mKind != "folder" && matches(row.mPattern, file))
            return &row;
    return nullptr;
}

// The names of the members of a JSON object's text, in order, with the keys at every depth below
// them put into below; empty when the text is no object.
std::vector<std::string> top_members(const std::string &text, std::set<std::string> &below) {
    std::vector<std::string> ret;
    std::size_t at = 0;
    skip_blanks(text, at);
    if (at >= text.size() || text[at++] != '{')
        return {};
    for (std::string name;;) {
        skip_blanks(text, at);
        if (!read_string(text, at, name))
            return ret;
        skip_blanks(text, at);
        if (at >= text.size() || text[at++] != ':' || !collect_keys(text, at, below))
            return {};
        ret.push_back(name);
        skip_blanks(text, at);
        if (at >= text.size() || text[at++] != ',')
            return ret;
    }
}

std::vector<std::string> top_members(const std::string &text) {
    std::set<std::string> below;
    return top_members(text, below);
}

std::vector<std::string> members_of(const DOCUMENT &document, const std::string &pattern) {
    const auto section = document.mMembers.find(pattern);
    return section == document.mMembers.end() ? std::vector<std::string>() : section->second;
}

// Shows that the document tells what the runs of all sample scenes write: its examples are their
// bytes, its table names exactly the files they write with the split types that write them, the
// copies it names hold a scene file's bytes, it names exactly the upload lists the split removes and the
// steps the runs print, and its sections name every member of the JSON files and no member those files lack.
TEST(TaskFilesDocument, TellsWhatTheSampleRunsWrite) {
    ::setenv("TZ", "UTC", 1);
    // The runs are those of the tests' list: a type the dispatcher serves without its entry there
    // stops the test here instead of going unlooked at.
    std::set<std::string> listed;
    for (const std::int64_t type : kSplitTypes)
        listed.insert(split_test::split_type_name(type));
    ASSERT_EQ(listed, dispatched_split_types()) << "the tests' list of split types against the dispatcher's";
    const DOCUMENT document = read_document(read_text(source_dir() + "/docs/task-files.md"));
    ASSERT_FALSE(document.mExamples.empty());
    ASSERT_FALSE(document.mFiles.empty());
    const std::map<std::string, RUN> &runs = sample_runs();

    // The examples, byte for byte.
    for (const EXAMPLE &example : document.mExamples) {
        SCOPED_TRACE(example.mSample + " " + example.mFile);
        ASSERT_EQ(runs.count(example.mSample), 1u);
        const RUN &run = runs.at(example.mSample);
        EXPECT_EQ(run.mWritten.count(example.mFile), 1u) << "the run does not write it";
        const std::string bytes = run.mAfter.count(example.mFile) ? run.mAfter.at(example.mFile) : "";
        const std::string line_end = example.mCrlf ? "\r\n" : "\n";
        std::string block = example.mBlock;
        if (example.mCrlf)
            block = std::regex_replace(block, std::regex("\n"), "\r\n");
        if (example.mFirstLines)
            EXPECT_EQ(bytes.substr(0, block.size() + line_end.size()), block + line_end);
        else
            EXPECT_EQ(bytes, block);
    }

    // The files: every one a run writes is in the table with that run's type, every row's writers
    // write it, and every file has its section.
    for (const auto &[sample, run] : runs) {
        SCOPED_TRACE(sample);
        for (const std::string &file : run.mWritten) {
            const FILE_ROW *const row = row_of(document, file);
            EXPECT_NE(row, nullptr) << "no row of the table of files names " << file << ", which the run of "
                                    << writer_of(sample) << " wrote";
            if (row != nullptr) {
                EXPECT_EQ(row->mWriters.count(sample), 1u)
                    << "the row of " << row->mPattern << " does not name " << writer_of(sample)
                    << ", whose run wrote " << file;
                if (row->mKind == "copy") {
                    EXPECT_EQ(run.mSources.count(run.mAfter.at(file)), 1u)
                        << file << " is no copy of a scene file";
                }
            }
        }
        for (const std::string &folder : run.mNewFolders) {
            const auto row =
                std::find_if(document.mFiles.begin(), document.mFiles.end(), [&](const FILE_ROW &it) {
                    return it.mKind == "folder" && it.mPattern == folder;
                });
            EXPECT_TRUE(row != document.mFiles.end() && row->mWriters.count(sample) == 1)
                << "no folder row of " << folder << " names " << writer_of(sample) << ", whose run made it";
        }
    }
    for (const FILE_ROW &row : document.mFiles) {
        SCOPED_TRACE(row.mPattern);
        EXPECT_TRUE(row.mKind == "folder" || row.mKind == "JSON" || row.mKind == "text" ||
                    row.mKind == "copy");
        EXPECT_FALSE(row.mWriters.empty());
        if (row.mKind != "folder") {
            EXPECT_EQ(document.mMembers.count(row.mPattern), 1u) << "no section";
        }
        for (const std::string &sample : row.mWriters) {
            ASSERT_EQ(runs.count(sample), 1u) << sample;
            const RUN &run = runs.at(sample);
            const bool written =
                row.mKind == "folder"
                    ? run.mAfter.count(row.mPattern) == 1
                    : std::any_of(run.mWritten.begin(), run.mWritten.end(),
                                  [&](const std::string &file) { return row_of(document, file) == &row; });
            EXPECT_TRUE(written) << "the row of " << row.mPattern << " names " << writer_of(sample)
                                 << ", whose run "
                                 << (row.mKind == "folder" ? "leaves no such folder" : "writes no such file");
        }
    }
    std::set<std::string> removed;
    for (const std::string &name : runs.at(kSeededScene).mGone)
        removed.insert(name);
    EXPECT_EQ(removed, std::set<std::string>(document.mRemoved.begin(), document.mRemoved.end()));

    // The steps, both ways.
    std::set<std::string> steps;
    for (const auto &[sample, run] : runs)
        steps.insert(run.mSteps.begin(), run.mSteps.end());
    EXPECT_EQ(steps, std::set<std::string>(document.mSteps.begin(), document.mSteps.end()));

    // The members of the JSON files, both ways.
    std::map<std::string, std::set<std::string>> keys_of;
    for (const auto &[sample, run] : runs) {
        for (const std::string &file : run.mWritten) {
            const FILE_ROW *const row = row_of(document, file);
            if (row == nullptr || row->mKind != "JSON")
                continue;
            SCOPED_TRACE(sample + " " + file);
            std::set<std::string> keys;
            std::size_t at = 0;
            EXPECT_TRUE(collect_keys(run.mAfter.at(file), at, keys)) << "no JSON";
            const std::vector<std::string> members = members_of(document, row->mPattern);
            for (const std::string &key : keys) {
                EXPECT_TRUE(std::any_of(members.begin(), members.end(),
                                        [&](const std::string &member) { return matches(member, key); }))
                    << "member " << key << " is not named in the section of " << row->mPattern;
                keys_of[row->mPattern].insert(key);
            }
        }
    }
    for (const FILE_ROW &row : document.mFiles) {
        if (row.mKind != "JSON")
            continue;
        for (const std::string &member : members_of(document, row.mPattern)) {
            const std::set<std::string> &keys = keys_of[row.mPattern];
            EXPECT_TRUE(std::any_of(keys.begin(), keys.end(),
                                    [&](const std::string &key) { return matches(member, key); }))
                << row.mPattern << " names " << member << ", which no run writes";
        }
    }
}

// Shows that the sentence "Written by split types ..." of a file's section names the split types
// the file's row of the table of files gives, which the runs above hold to what the samples write.
TEST(TaskFilesDocument, WrittenBySentencesNameTheTypesOfTheTable) {
    const std::string text = read_text(source_dir() + "/docs/task-files.md");
    const DOCUMENT document = read_document(text);
    const std::string lead = "Written by split types";
    int sentences = 0;
    for (const TYPE_LIST &list : type_lists(text, served_types())) {
        const std::string before = list.mBefore.substr(0, list.mBefore.find_last_not_of(' ') + 1);
        if (before.size() < lead.size() ||
            before.compare(before.size() - lead.size(), lead.size(), lead) != 0)
            continue;
        sentences++;
        const std::string pattern = backticked(list.mHeading.substr(list.mHeading.find(' ') + 1));
        const auto row = std::find_if(document.mFiles.begin(), document.mFiles.end(),
                                      [&](const FILE_ROW &it) { return it.mPattern == pattern; });
        if (row == document.mFiles.end()) {
            ADD_FAILURE() << "docs/task-files.md:" << list.mLine << ": the section " << list.mHeading
                          << " is of no file of the table";
            continue;
        }
        std::set<std::string> named;
        for (const std::int64_t type : list.mTypes)
            named.insert("split-v" + std::to_string(type));
        EXPECT_EQ(named, row->mWriters)
            << "docs/task-files.md:" << list.mLine << " against the table's row of " << pattern;
    }
    EXPECT_GE(sentences, 5) << "the sentences \"" << lead << " ...\" are not found";
}

// Shows that the table of the split task's blocks gives each split type in one row, with the
// blocks its sample's run writes, in their order.
TEST(TaskFilesDocument, BlocksTableIsWhatEachTypeWrites) {
    const DOCUMENT document = read_document(read_text(source_dir() + "/docs/task-files.md"));
    ASSERT_FALSE(document.mBlocks.empty()) << "no table headed \"Split type\"";
    const std::map<std::string, RUN> &runs = sample_runs();
    std::multiset<std::string> rows_of;
    for (const auto &[samples, blocks] : document.mBlocks) {
        for (const std::string &sample : samples) {
            rows_of.insert(sample);
            const auto run = runs.find(sample);
            ASSERT_NE(run, runs.end()) << sample << " is no sample of a split type";
            const auto split_data = run->second.mAfter.find("caches/split_data.json");
            ASSERT_NE(split_data, run->second.mAfter.end()) << sample;
            EXPECT_EQ(top_members(split_data->second), blocks) << sample;
        }
    }
    for (const std::int64_t type : kSplitTypes)
        EXPECT_EQ(rows_of.count("split-v" + std::to_string(type)), 1u)
            << "split type " << type << " in the table of the split task's blocks";
}

// Shows that every list of split types of the document names only types the dispatcher serves,
// and names types that write alike together: two samples whose runs write files of the same rows
// with the same members are in the same lists, or the list fails here. The split task's blocks
// are left out of the likeness, and the rows of the table of blocks out of the lists, as that
// table holds them type by type (BlocksTableIsWhatEachTypeWrites): a type added as a copy of
// another with one block more or less joins every list of the other, and has a row of its own.
TEST(TaskFilesDocument, ListsOfTypesNameAlikeWritersTogether) {
    const std::string text = read_text(source_dir() + "/docs/task-files.md");
    const DOCUMENT document = read_document(text);
    const std::map<std::string, RUN> &runs = sample_runs();
    // What a sample writes: the members of the files of each row, those of the split task below
    // its blocks.
    std::map<std::map<std::string, std::set<std::string>>, std::set<std::int64_t>> by_writes;
    for (const std::int64_t type : kSplitTypes) {
        const RUN &run = runs.at("split-v" + std::to_string(type));
        std::map<std::string, std::set<std::string>> writes;
        for (const std::string &file : run.mWritten) {
            const FILE_ROW *const row = row_of(document, file);
            std::set<std::string> &members = writes[row != nullptr ? row->mPattern : file];
            std::size_t at = 0;
            if (file == "caches/split_data.json")
                top_members(run.mAfter.at(file), members);
            else if (row != nullptr && row->mKind == "JSON")
                collect_keys(run.mAfter.at(file), at, members);
        }
        by_writes[writes].insert(type);
    }
    std::map<std::int64_t, std::set<std::int64_t>> alike;
    for (const auto &[writes, types] : by_writes)
        for (const std::int64_t type : types)
            alike[type] = types;
    const std::set<std::int64_t> served = served_types();
    for (const TYPE_LIST &list : type_lists(text, served)) {
        const std::set<std::int64_t> named(list.mTypes.begin(), list.mTypes.end());
        const bool block_row = document.mBlockLines.count(list.mLine) == 1;
        for (const std::int64_t type : named) {
            EXPECT_EQ(served.count(type), 1u) << "docs/task-files.md:" << list.mLine << " names type " << type
                                              << ", which the dispatcher does not serve";
            if (block_row || named.size() < 2 || alike.count(type) == 0)
                continue;
            for (const std::int64_t other : alike.at(type))
                EXPECT_EQ(named.count(other), 1u)
                    << "docs/task-files.md:" << list.mLine << " lists " << type << " without " << other
                    << ", whose sample writes what " << type << "'s does but for the split task's blocks";
        }
    }
}

// Shows that the split types the row of `expect_time` names, and no others, print the time their
// project.json expects on a console line of its own, "expect_time = N".
TEST(TaskFilesDocument, ExpectedTimeLineIsTheProjectFilesTime) {
    const std::string text = read_text(source_dir() + "/docs/task-files.md");
    int row_line = 0;
    std::stringstream lines(text);
    int number = 0;
    for (std::string line; row_line == 0 && std::getline(lines, line);) {
        number++;
        if (line.rfind("| `expect_time` |", 0) == 0)
            row_line = number;
    }
    std::set<std::int64_t> named;
    for (const TYPE_LIST &list : type_lists(text, served_types()))
        if (list.mLine == row_line && named.empty())
            named.insert(list.mTypes.begin(), list.mTypes.end());
    ASSERT_FALSE(named.empty()) << "no row of `expect_time` that starts with its split types";
    const std::regex printed_time("(?:^|\n)expect_time = ([0-9]+)\n");
    const std::regex project_time("\"expect_time\":([0-9]+)");
    for (const std::int64_t type : kSplitTypes) {
        const RUN &run = sample_runs().at("split-v" + std::to_string(type));
        std::smatch printed;
        const bool prints = std::regex_search(run.mOut, printed, printed_time);
        EXPECT_EQ(prints, named.count(type) == 1) << "split type " << type << "\n" << run.mOut;
        if (!prints)
            continue;
        std::smatch expected;
        ASSERT_EQ(run.mAfter.count("project.json"), 1u) << "split type " << type;
        ASSERT_TRUE(std::regex_search(run.mAfter.at("project.json"), expected, project_time)) << type;
        EXPECT_EQ(printed[1].str(), expected[1].str()) << "split type " << type;
    }
}

// Shows that a second split of a sample leaves each JSON file and motion-sensor text, which already
// holds what the run writes, as it was (the same file, not written again), and makes every copy
// again.
TEST(TaskFilesDocument, SecondRunLeavesWhatItWroteAndCopiesAgain) {
    ::setenv("TZ", "UTC", 1);
    const DOCUMENT document = read_document(read_text(source_dir() + "/docs/task-files.md"));
    const ScratchFolder scratch;
    const RUN first = run_sample(scratch, "split-v14");
    // A file's identity and the time it was last written.
    const auto identity = [&first](const std::string &file) {
        struct stat status = {};
        EXPECT_EQ(::stat((first.mFolder + "/" + file).c_str(), &status), 0) << file;
        return std::make_tuple(status.st_ino, status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
    };
    std::map<std::string, std::tuple<ino_t, time_t, long>> before;
    for (const std::string &file : first.mWritten)
        before[file] = identity(file);
    const RESULT again = qoral({"split", first.mFolder}, scratch.path());
    ASSERT_EQ(again.mStatus, 0) << again.mErr;
    std::set<std::string> kinds;
    for (const auto &[file, was] : before) {
        const FILE_ROW *const row = row_of(document, file);
        ASSERT_NE(row, nullptr) << file;
        kinds.insert(row->mKind);
        if (row->mKind == "copy")
            EXPECT_NE(std::get<0>(identity(file)), std::get<0>(was)) << file << " is not copied again";
        else
            EXPECT_EQ(identity(file), was) << file << " is written again";
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"JSON", "text", "copy"}));
}

} // namespace
