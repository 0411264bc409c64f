#include "FileCheckRun.hpp"

#include "ConsistencyProc.hpp"

#include "common/console_log.hpp"

#include "zano/failure_text.hpp"
#include "zano/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using QORAL::ConsistencyProc;
using QORAL::FileCheckBatch;
using QORAL::FileCheckRun;
using qoral_test::ConsoleLog;
using zano_test::failure_text;
using zano_test::is_check;
using zano_test::ScratchFolder;

const char *const kConsistency = "QORAL_Common/ConsistencyProc.cpp";

// Whether check_file_existance passes for the file of folder, its lines kept from the output.
bool check_passes(const ScratchFolder &folder, const char *const &name) {
    bool failed = false;
    zano_test::captured_output([&] {
        failed = !failure_text([&] { ConsistencyProc::check_file_existance(folder.text(name)); }).empty();
    });
    return !failed;
}

} // namespace

// Within a run a path found once is not tested again, so a file removed behind the run's back
// still passes; a missing one is tested each time, and everything is forgotten when the
// outermost run ends.
TEST(FileCheckRun, TestsEachFoundPathOnce) {
    const ScratchFolder folder;
    folder.put("there.txt", "x");
    const ConsoleLog log(folder);
    const auto passes = [&](const char *const name) { return check_passes(folder, name); };
    {
        const FileCheckRun run;
        EXPECT_FALSE(passes("later.txt"));
        folder.put("later.txt", "y");
        EXPECT_TRUE(passes("later.txt"));
        EXPECT_TRUE(passes("there.txt"));
        std::filesystem::remove(folder.at("there.txt"));
        {
            const FileCheckRun inner;
            EXPECT_TRUE(passes("there.txt"));
        }
        EXPECT_TRUE(passes("there.txt"));
    }
    EXPECT_FALSE(passes("there.txt"));
    EXPECT_TRUE(passes("later.txt"));
}

// A batch tests its paths in the order added, each once, and skips what the run found before;
// the first missing path stops it with the lines of a single check, and neither it nor the
// paths after it are kept. Outside a run every path is tested every time.
TEST(FileCheckBatch, TestsInOrderOncePerRun) {
    const ScratchFolder folder;
    const ConsoleLog log(folder);
    const auto passes = [&](const char *const name) { return check_passes(folder, name); };
    const auto batch = [&](const std::vector<std::string> &names, std::string &printed) {
        std::string text;
        printed = zano_test::captured_output([&] {
            text = failure_text([&] {
                FileCheckBatch checks;
                for (const std::string &name : names)
                    checks.add(folder.text(name.c_str()));
                checks.run();
            });
        });
        return text;
    };
    // Enough paths that the run's table grows several times while the batch adds them.
    std::vector<std::string> names;
    for (int i = 0; i < 3000; i++) {
        names.push_back("f" + std::to_string(i));
        folder.put(names.back(), "x");
    }
    std::string printed;
    {
        const FileCheckRun run;
        folder.put("seen", "x");
        EXPECT_TRUE(passes("seen"));
        std::filesystem::remove(folder.at("seen"));
        std::vector<std::string> listed = {"seen", "f0", "f1", "f0"};
        listed.insert(listed.end(), names.begin(), names.begin() + 2000);
        listed.push_back("gap");
        listed.insert(listed.end(), names.begin() + 2000, names.end());
        const std::string text = batch(listed, printed);
        EXPECT_TRUE(is_check(text, "false", "QORAL::ConsistencyProc::check_file_existance", kConsistency)) << text;
        EXPECT_EQ(printed, "\nmissing file : " + folder.at("gap") + "\n");
        // What was found before the gap is kept; what came after it was never tested.
        for (const char *name : {"f0", "f1999", "f2000", "f2999"})
            std::filesystem::remove(folder.at(name));
        EXPECT_TRUE(passes("f0"));
        EXPECT_TRUE(passes("f1999"));
        EXPECT_FALSE(passes("f2000"));
        EXPECT_FALSE(passes("f2999"));
        EXPECT_FALSE(passes("gap"));
        folder.put("gap", "x");
        EXPECT_EQ(batch({"f1", "gap", "f2500", "gap"}, printed), "");
        EXPECT_EQ(printed, "");
        std::filesystem::remove(folder.at("gap"));
        EXPECT_EQ(batch({"gap", "f1998"}, printed), "");
        // A batch dropped before it runs (its filling failed) leaves nothing counted as found.
        folder.put("dropped", "x");
        {
            FileCheckBatch checks;
            for (int i = 0; i < 40; i++)
                checks.add(folder.text("dropped"));
        }
        std::filesystem::remove(folder.at("dropped"));
        EXPECT_FALSE(passes("dropped"));
    }
    // Outside a run nothing is kept.
    EXPECT_EQ(batch({"f1", "f1"}, printed), "");
    std::filesystem::remove(folder.at("f1"));
    EXPECT_FALSE(batch({"f2", "f1", "f3"}, printed).empty());
    EXPECT_EQ(printed, "\nmissing file : " + folder.at("f1") + "\n");
    EXPECT_EQ(batch({}, printed), "");
    const std::vector<std::string> lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "[ERROR] : missing file : " + folder.at("f1"));
}

// Two processes of one host on two threads each have their own run: what one found is
// neither trusted nor forgotten by the other.
TEST(FileCheckRun, EachThreadHasItsOwn) {
    const ScratchFolder folder;
    folder.put("there.txt", "x");
    const ConsoleLog log(folder);
    const auto passes = [&](const char *const name) { return check_passes(folder, name); };
    const FileCheckRun run;
    EXPECT_TRUE(passes("there.txt"));
    std::filesystem::remove(folder.at("there.txt"));
    bool other_passed = true;
    bool other_passed_again = false;
    std::thread other([&] {
        const FileCheckRun other_run;
        other_passed = passes("there.txt");
        folder.put("there.txt", "y");
        other_passed_again = passes("there.txt");
        std::filesystem::remove(folder.at("there.txt"));
    });
    other.join();
    EXPECT_FALSE(other_passed);
    EXPECT_TRUE(other_passed_again);
    // This thread's run still has it, and the other's end took nothing of it.
    EXPECT_TRUE(passes("there.txt"));
}
