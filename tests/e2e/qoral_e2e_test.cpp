// The qoral command as users run it: the built program on scene folders of the tests' own, with
// its output, its exit status and the files it leaves.
#include "e2e_testing.hpp"
#include "split/readme_split_types.hpp"
#include "zano/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace e2e_test;
using zano_test::read_text;
using zano_test::ScratchFolder;

void make_scene(const std::string &folder, const char *const &data_json) {
    std::filesystem::create_directories(folder);
    if (data_json != nullptr)
        std::ofstream(folder + "/data.json", std::ios::binary) << data_json;
}

constexpr const char kUsageHead[] = "usage: qoral [--log DIR] split FOLDER\n";

// Shows that --help and -h print the usage on standard output and exit 0.
TEST(Qoral, HelpPrintsTheUsage) {
    const ScratchFolder scratch;
    for (const char *help : {"--help", "-h"}) {
        const RESULT ran = qoral({help}, scratch.path());
        EXPECT_EQ(ran.mStatus, 0) << help;
        EXPECT_EQ(ran.mOut.rfind(kUsageHead, 0), 0u) << ran.mOut;
        EXPECT_EQ(ran.mErr, "");
    }
}

// Shows that bad usage prints the usage on standard error, runs nothing and exits 2.
TEST(Qoral, BadUsageExitsTwo) {
    const ScratchFolder scratch;
    const std::vector<std::vector<std::string>> kCases = {{},
                                                          {"split"},
                                                          {"merge", "scene"},
                                                          {"split", "a", "b"},
                                                          {"--log"},
                                                          {"--bogus", "split", "scene"},
                                                          {"split", "scene", "--log"},
                                                          {"scene", "split"}};
    for (const auto &args : kCases) {
        const RESULT ran = qoral(args, scratch.path());
        EXPECT_EQ(ran.mStatus, 2) << args.size();
        EXPECT_EQ(ran.mOut, "");
        EXPECT_EQ(ran.mErr.rfind(kUsageHead, 0), 0u) << ran.mErr;
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.at("scene")));
}

// Shows that a scene without data.json prints the dispatcher's two lines, the failure as one line
// on standard error, and exits 1.
TEST(Qoral, SceneWithoutDataJsonFails) {
    const ScratchFolder scratch;
    make_scene(scratch.at("scene"), nullptr);
    const RESULT ran = qoral({"split", scratch.at("scene")}, scratch.path());
    EXPECT_EQ(ran.mStatus, 1);
    EXPECT_EQ(ran.mOut, "\nbad 'split_type' in data.json\n");
    EXPECT_TRUE(is_failure_line(ran.mErr, "false", "QORAL_Split/SplitProcess.cpp"));
    EXPECT_EQ(std::filesystem::directory_iterator(scratch.at("scene")),
              std::filesystem::directory_iterator());
}

// Shows that a split type whose variant this build lacks is refused, not run.
TEST(Qoral, SplitTypeNotInThisBuildFails) {
    const std::set<std::string> running = split_test::readme_split_types();
    std::string split_type;
    for (const char *candidate :
         {"SPLIT_V1",  "SPLIT_V2",  "SPLIT_V3",  "SPLIT_V6",  "SPLIT_V7",  "SPLIT_V8",  "SPLIT_V11", "SPLIT_V12",
          "SPLIT_V13", "SPLIT_V14", "SPLIT_V15", "SPLIT_V16", "SPLIT_V17", "SPLIT_V18", "SPLIT_V20", "SPLIT_V22",
          "SPLIT_V23", "SPLIT_V24", "SPLIT_V25", "SPLIT_V26", "SPLIT_V27", "SPLIT_V28", "SPLIT_V29", "SPLIT_V30"})
        if (running.count(candidate) == 0) {
            split_type = candidate;
            break;
        }
    if (split_type.empty())
        GTEST_SKIP() << "every split type tried runs in this build";
    const ScratchFolder scratch;
    make_scene(scratch.at("scene"), ("{\"split_type\":\"" + split_type + "\"}").c_str());
    const RESULT ran = qoral({"split", "scene"}, scratch.path());
    EXPECT_EQ(ran.mStatus, 1);
    EXPECT_EQ(ran.mOut, "split type " + split_type + " is not available in this build\n");
    EXPECT_TRUE(is_failure_line(ran.mErr, "split_type_available", "QORAL_Split/SplitProcess.cpp"));
}

// Shows that the folder reaches the process exactly as given: a relative folder is read from the
// current folder (its broken data.json fails in the parser), and one ending in a separator is
// refused before anything is read.
TEST(Qoral, FolderIsPassedAsGiven) {
    const ScratchFolder scratch;
    make_scene(scratch.at("scene"), "{");
    const RESULT relative = qoral({"split", "./scene"}, scratch.path());
    EXPECT_EQ(relative.mStatus, 1);
    EXPECT_EQ(relative.mOut, "");
    EXPECT_NE(relative.mErr.find(" in dependencies/__ZANO__/zano_serialization"), std::string::npos)
        << relative.mErr;
    const RESULT unnamed = qoral({"split", "scene/"}, scratch.path());
    EXPECT_EQ(unnamed.mStatus, 1);
    EXPECT_EQ(unnamed.mOut, "");
    EXPECT_TRUE(is_failure_line(unnamed.mErr, "!mWorkingName.empty ()", "QORAL_Split/SplitProcess.cpp"));
    const RESULT empty = qoral({"split", ""}, scratch.path());
    EXPECT_EQ(empty.mStatus, 1);
    EXPECT_TRUE(is_failure_line(empty.mErr, "!mWorkingName.empty ()", "QORAL_Split/SplitProcess.cpp"));
    const RESULT dashed = qoral({"split", "--", "-scene"}, scratch.path());
    EXPECT_EQ(dashed.mStatus, 1);
    EXPECT_EQ(dashed.mOut, "\nbad 'split_type' in data.json\n");
}

// Shows that --log keeps the same lines in DIR/console.log, made when missing, while the output
// stays as it is without the option.
TEST(Qoral, LogFolderGetsTheConsoleLines) {
    const ScratchFolder scratch;
    make_scene(scratch.at("scene"), R"({"split_type":"SPLIT_V4"})");
    const RESULT ran = qoral({"--log", "logs", "split", "scene"}, scratch.path());
    EXPECT_EQ(ran.mStatus, 1);
    EXPECT_EQ(ran.mOut, "\nbad 'split_type' in data.json\n");
    const std::string log = read_text(scratch.at("logs/console.log"));
    EXPECT_TRUE(std::regex_match(log, std::regex("\\[[0-9]{2}:[0-9]{2}:[0-9]{2}\\]\\[PRINT\\] : \r\n"
                                                 "\\[[0-9]{2}:[0-9]{2}:[0-9]{2}\\]\\[ERROR\\] : "
                                                 "bad 'split_type' in data.json\r\n")))
        << log;
}

// Shows that the command and its two libraries run from any folder they are copied to together.
TEST(Qoral, RunsFromACopyOfItsFolder) {
    const ScratchFolder scratch;
    const std::filesystem::path bin = std::filesystem::path(kQoral).parent_path();
    std::filesystem::create_directories(scratch.at("copy"));
    for (const char *name : {"qoral", "libQORAL_Split.so", "libQORAL_Runtime.so"})
        std::filesystem::copy_file(bin / name, scratch.at("copy/") + name);
    make_scene(scratch.at("scene"), nullptr);
    const RESULT ran = run_program(scratch.at("copy/qoral"), {"split", "scene"}, scratch.path());
    EXPECT_EQ(ran.mStatus, 1);
    EXPECT_EQ(ran.mOut, "\nbad 'split_type' in data.json\n");
    EXPECT_TRUE(is_failure_line(ran.mErr, "false", "QORAL_Split/SplitProcess.cpp"));
    // Without the library beside it, the command says which file it could not load.
    std::filesystem::remove(scratch.at("copy/libQORAL_Split.so"));
    const RESULT alone = run_program(scratch.at("copy/qoral"), {"split", "scene"}, scratch.path());
    EXPECT_EQ(alone.mStatus, 1);
    EXPECT_EQ(alone.mOut, "");
    EXPECT_NE(alone.mErr.find("libQORAL_Split.so"), std::string::npos) << alone.mErr;
    EXPECT_EQ(alone.mErr.find('\n'), alone.mErr.size() - 1) << alone.mErr;
}

// The library's dynamic symbol table defines the two factories and nothing else.
TEST(Qoral, LibraryExportsOnlyTheTwoFactories) {
    const std::string command = std::string("nm -D --defined-only ") + QORAL_SPLIT_LIBRARY + " 2>/dev/null";
    FILE *const pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[4096];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        names.insert(text.substr(text.rfind(' ') + 1));
    }
    if (::pclose(pipe) != 0 && names.empty())
        GTEST_SKIP() << "nm is not available";
    const std::set<std::string> expected = {"_ZN5QORAL19create_SplitProcessEv",
                                            "_ZN5QORAL20create_FusionProcessEv"};
    EXPECT_EQ(names, expected);
}

} // namespace
