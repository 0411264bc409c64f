// The qoral command as users run it: the built program on scene folders of the tests' own, with
// its output, its exit status and the files it leaves.
#include "e2e_testing.hpp"
#include "split/readme_split_types.hpp"
#include "zano/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Shows that bad usage says what was wrong in one line, then prints the usage, on standard error,
// runs nothing and exits 2.
TEST(Qoral, BadUsageExitsTwo) {
    const ScratchFolder scratch;
    const struct {
        std::vector<std::string> mArgs;
        const char *mComplaint;
    } kCases[] = {
        {{}, "qoral: split or fusion expected"},
        {{"--log", "logs"}, "qoral: split or fusion expected"},
        {{"split"}, "qoral: one FOLDER expected, got 0"},
        {{"merge", "scene"}, "qoral: unknown command 'merge'"},
        {{"splitt", "scene"}, "qoral: unknown command 'splitt'"},
        {{"split", "a", "b"}, "qoral: one FOLDER expected, got 2"},
        {{"--help", "split", "a", "b"}, "qoral: one FOLDER expected, got 2"},
        {{"--log"}, "qoral: --log needs a folder after it"},
        {{"--bogus", "split", "scene"}, "qoral: unknown option '--bogus'"},
        {{"split", "-x", "scene"}, "qoral: unknown option '-x'"},
        {{"split", "scene", "--log"}, "qoral: --log needs a folder after it"},
        {{"scene", "split"}, "qoral: unknown command 'scene'"},
        // A name the process would refuse is refused before it is made; so is "--" with nothing after it.
        {{"split", ""}, "qoral: FOLDER needs a folder, not an empty name"},
        {{"fusion", "--", ""}, "qoral: FOLDER needs a folder, not an empty name"},
        {{"split", "--"}, "qoral: one FOLDER expected, got 0"},
        // What the user typed stays on the one line.
        {{"split\nfusion", "scene"}, "qoral: unknown command 'split fusion'"},
        // Separators alone leave no name once they go, as an empty FOLDER has none.
        {{"split", "/"}, "qoral: FOLDER needs a folder with a name, not '/'"},
        {{"fusion", "//"}, "qoral: FOLDER needs a folder with a name, not '//'"},
        {{"split", "\\"}, "qoral: FOLDER needs a folder with a name, not '\\'"},
        // A second log would silently take the place of the first.
        {{"--log", "logs", "split", "scene", "--log", "other"}, "qoral: --log given twice"},
    };
    for (const auto &bad : kCases) {
        const RESULT ran = qoral(bad.mArgs, scratch.path());
        EXPECT_EQ(ran.mStatus, 2) << bad.mComplaint;
        EXPECT_EQ(ran.mOut, "");
        EXPECT_EQ(ran.mErr.rfind(bad.mComplaint + std::string("\n") + kUsageHead, 0), 0u) << ran.mErr;
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.at("scene")));
    EXPECT_FALSE(std::filesystem::exists(scratch.at("logs")));
    EXPECT_FALSE(std::filesystem::exists(scratch.at("other")));
}

// Shows that an empty --log DIR is bad usage: a line naming the option, then the usage, on standard
// error, exit 2, and nothing run or made.
TEST(Qoral, EmptyLogFolderIsBadUsage) {
    const ScratchFolder scratch;
    make_scene(scratch.at("scene"), R"({"split_type":"SPLIT_V6"})");
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--log", "", "split", "scene"},
                                                 std::vector<std::string>{"fusion", "scene", "--log", ""}}) {
        const RESULT ran = qoral(args, scratch.path());
        EXPECT_EQ(ran.mStatus, 2);
        EXPECT_EQ(ran.mOut, "");
        EXPECT_EQ(
            ran.mErr.rfind("qoral: --log needs a folder, not an empty name\n" + std::string(kUsageHead), 0),
            0u)
            << ran.mErr;
    }
    EXPECT_EQ(std::filesystem::directory_iterator(scratch.at("scene"))->path().filename(), "data.json");
    EXPECT_FALSE(std::filesystem::exists(scratch.at("console.log")));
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

// Shows that the folder reaches the process exactly as given: a relative folder is read from the
// current folder (its broken data.json fails in the parser), and one ending in a separator is
// refused before anything is read.
TEST(Qoral, FolderIsPassedAsGiven) {
    const ScratchFolder scratch;
    make_scene(scratch.at("scene"), "{");
    const RESULT relative = qoral({"split", "./scene"}, scratch.path());
    EXPECT_EQ(relative.mStatus, 1);
    EXPECT_EQ(relative.mOut,
              scratch.at("scene") +
                  "/data.json : not a valid JSON document, reading stopped at line 1, column 2\n");
    EXPECT_NE(relative.mErr.find(" in dependencies/__ZANO__/zano_serialization"), std::string::npos)
        << relative.mErr;
    // The separators at the end go, as "scene/" is the form shell completion gives.
    for (const char *trailing : {"scene/", "scene//", "scene\\"}) {
        const RESULT completed = qoral({"split", trailing}, scratch.path());
        EXPECT_EQ(completed.mStatus, 1) << trailing;
        EXPECT_EQ(completed.mOut,
                  "scene/data.json : not a valid JSON document, reading stopped at line 1, column 2\n")
            << trailing;
        EXPECT_EQ(completed.mErr, relative.mErr) << trailing;
    }
    make_scene(scratch.at("-scene"), nullptr);
    const RESULT dashed = qoral({"split", "--", "-scene"}, scratch.path());
    EXPECT_EQ(dashed.mStatus, 1);
    EXPECT_EQ(dashed.mOut, "\nbad 'split_type' in data.json\n");
}

// Shows that a scene folder that is not there is said to be missing, for both processes, and
// that nothing is made in its place.
TEST(Qoral, MissingSceneFolderIsSaidToBeMissing) {
    const ScratchFolder scratch;
    for (const char *process : {"split", "fusion"}) {
        const RESULT ran = qoral({process, "nowhere"}, scratch.path());
        EXPECT_EQ(ran.mStatus, 1) << process;
        EXPECT_EQ(last_line(ran.mOut), "nowhere/ : the scene folder is missing\n") << ran.mOut;
        EXPECT_TRUE(is_failure_line(ran.mErr, "scene_folder_found", "QORAL_Common/ConsistencyProc.cpp"))
            << ran.mErr;
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.at("nowhere")));
}

// Shows that a file where the scene folder should be is said not to be a folder, for both
// processes, and is left as it was.
TEST(Qoral, FileForASceneFolderIsSaidNotToBeAFolder) {
    const ScratchFolder scratch;
    std::ofstream(scratch.at("scene")) << "f";
    for (const char *given : {"scene", "scene/"}) {
        for (const char *process : {"split", "fusion"}) {
            const RESULT ran = qoral({process, given}, scratch.path());
            EXPECT_EQ(ran.mStatus, 1) << process << " " << given;
            EXPECT_EQ(last_line(ran.mOut), "scene : not a folder\n") << ran.mOut;
            EXPECT_TRUE(is_failure_line(ran.mErr, "scene_folder_found", "QORAL_Common/ConsistencyProc.cpp"))
                << ran.mErr;
        }
    }
    EXPECT_EQ(read_text(scratch.at("scene")), "f");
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
    // A '\' separates in DIR as it does in every path the library takes.
    const RESULT deeper = qoral({"--log", "logs\\deeper", "split", "scene"}, scratch.path());
    EXPECT_EQ(deeper.mStatus, 1) << deeper.mErr;
    EXPECT_EQ(deeper.mOut, ran.mOut);
    EXPECT_EQ(count_of(read_text(scratch.at("logs/deeper/console.log")), "\r\n"), 2u);
}

// Shows that a log folder that cannot be written, or cannot be made, is said so in one line on
// standard error, exit 1, before the run starts and with nothing on standard output.
TEST(Qoral, UnwritableLogFolderStopsBeforeTheRun) {
    const ScratchFolder scratch;
    make_scene(scratch.at("scene"), R"({"split_type":"SPLIT_V4"})");
    std::ofstream(scratch.at("file")) << "f";
    const struct {
        const char *mFolder;
        const char *mFailure;
    } kCases[] = {
        // Nobody, the superuser included, makes files among a process's entries.
        {"/proc/self", "cannot write the log in /proc/self : "},
        {"file/logs", "cannot write the log in file/logs : Not a directory\n"},
        {"file", "cannot write the log in file : Not a directory\n"},
        {"file\\logs", "cannot write the log in file\\logs : Not a directory\n"},
    };
    for (const auto &log : kCases) {
        const RESULT ran = qoral({"--log", log.mFolder, "split", "scene"}, scratch.path());
        EXPECT_EQ(ran.mStatus, 1) << log.mFolder;
        EXPECT_EQ(ran.mOut, "") << log.mFolder;
        EXPECT_EQ(ran.mErr.rfind(log.mFailure, 0), 0u) << ran.mErr;
        EXPECT_EQ(ran.mErr.find('\n'), ran.mErr.size() - 1) << ran.mErr;
    }
    EXPECT_EQ(read_text(scratch.at("file")), "f");
    EXPECT_EQ(std::filesystem::directory_iterator(scratch.at("scene"))->path().filename(), "data.json");
}

// Shows that a FOLDER or DIR that climbs back to where it began ("capture/..") names the current
// folder, as "." does: the split, the fusion and the log run there, whether the folder it climbs
// from is there or not.
TEST(Qoral, PathThatClimbsBackNamesTheCurrentFolder) {
    const ScratchFolder scratch;
    const std::string scene = scratch.at("scene");
    make_scene(scene, R"({"split_type":"SPLIT_V6"})");
    std::filesystem::create_directories(scene + "/capture/x");
    for (const char *folder : {"capture/..", "capture/./..", "capture/x/../..", "nothere/..", ".../.."}) {
        std::filesystem::remove_all(scene + "/caches");
        const RESULT split = qoral({"split", folder}, scene);
        EXPECT_EQ(split.mStatus, 0) << folder << ": " << split.mErr;
        EXPECT_EQ(split.mErr, "") << folder;
        EXPECT_TRUE(std::filesystem::exists(scene + "/caches/split_data.json")) << folder;
    }
    const RESULT fusion = qoral({"fusion", "capture/.."}, scene);
    EXPECT_EQ(fusion.mStatus, 0) << fusion.mErr;
    EXPECT_TRUE(std::filesystem::exists(scene + "/results/upload.json"));
    // The log too, with the folder it climbs from missing, then there.
    for (const char *made : {"", "zz"}) {
        if (*made != 0)
            std::filesystem::create_directory(scene + "/" + made);
        std::filesystem::remove(scene + "/console.log");
        const RESULT logged = qoral({"--log", "zz/..", "split", "."}, scene);
        EXPECT_EQ(logged.mStatus, 0) << logged.mErr;
        EXPECT_EQ(count_of(read_text(scene + "/console.log"), "all done\r\n"), 1u) << made;
    }
}

// The split of scene with --log dir, run in the scratch folder, ended with its log in log.
::testing::AssertionResult logs_in(const ScratchFolder &scratch, const std::string &dir,
                                   const std::string &scene, const std::string &log) {
    const RESULT ran = qoral({"--log", dir, "split", scene}, scratch.path());
    if (ran.mStatus != 0)
        return ::testing::AssertionFailure() << "exit " << ran.mStatus << ": " << ran.mErr;
    if (count_of(read_text(scratch.at(log + "/console.log")), "] : all done\r\n") != 1)
        return ::testing::AssertionFailure() << "no log of the run in " << log;
    return ::testing::AssertionSuccess();
}

// Shows that a run of separators inside FOLDER or DIR is taken as one, as every Unix tool takes
// it, and that those at the end of DIR go as those at the end of FOLDER do.
TEST(Qoral, RunOfSeparatorsIsOne) {
    const ScratchFolder scratch;
    make_scene(scratch.at("d/x"), R"({"split_type":"SPLIT_V6"})");
    for (const std::string &folder :
         {std::string("d//x"), std::string("d/\\x"), scratch.path() + "/d//x//"}) {
        const RESULT ran = qoral({"split", folder}, scratch.path());
        EXPECT_EQ(ran.mStatus, 0) << folder << ": " << ran.mErr;
        EXPECT_EQ(count_of(ran.mOut, "\nall done\n"), 1u) << folder;
    }
    const struct {
        const char *mDir;
        const char *mLog;
    } kCases[] = {{"logs//a", "logs/a"}, {"logs\\\\b", "logs/b"}, {"logs//", "logs"}, {"logs/c//", "logs/c"}};
    for (const auto &c : kCases)
        EXPECT_TRUE(logs_in(scratch, c.mDir, "d/x", c.mLog)) << c.mDir;
}

// Shows that ".." is resolved in the text, as the shell's cd resolves it: a link before ".." is not
// followed back, in FOLDER as in DIR; and that the log folder's probe, its making and the log take
// that one form of DIR, so that a missing folder before ".." is no error either.
TEST(Qoral, DotDotIsResolvedInTheText) {
    const ScratchFolder scratch;
    make_scene(scratch.at("s"), R"({"split_type":"SPLIT_V6"})");
    make_scene(scratch.at("far/s"), R"({"split_type":"SPLIT_V4"})");
    std::filesystem::create_directory(scratch.at("far/inner"));
    std::filesystem::create_directory_symlink(scratch.at("far/inner"), scratch.at("lnk"));
    const RESULT split = qoral({"split", "lnk/../s"}, scratch.path());
    EXPECT_EQ(split.mStatus, 0) << split.mErr;
    EXPECT_TRUE(std::filesystem::exists(scratch.at("s/caches/split_data.json")));
    EXPECT_FALSE(std::filesystem::exists(scratch.at("far/s/caches")));
    const struct {
        const char *mDir;
        const char *mLog;
    } kCases[] = {{"lnk/../d", "d"}, {"x/../e", "e"}, {"lnk/..", "."}};
    for (const auto &c : kCases)
        EXPECT_TRUE(logs_in(scratch, c.mDir, "s", c.mLog)) << c.mDir;
    EXPECT_FALSE(std::filesystem::exists(scratch.at("far/d")));
    EXPECT_FALSE(std::filesystem::exists(scratch.at("x")));
    EXPECT_FALSE(std::filesystem::exists(scratch.at("far/console.log")));
}

// Shows that a log folder whose log names the system would refuse as too long is refused before
// the run with the system's reason, though a shorter name fits there: DIR/console.old.log, the
// longer of the two, reaches the limit (4,096 bytes with its end) at a DIR of 4,080 bytes.
TEST(Qoral, LogFolderWhoseLogNamesAreTooLongIsRefused) {
    const ScratchFolder scratch;
    make_scene(scratch.at("scene"), R"({"split_type":"SPLIT_V6"})");
    // A relative DIR of length bytes, of components no longer than a name may be.
    const auto folder_of_length = [](std::size_t length) {
        std::string ret;
        while (ret.size() + 201 < length)
            ret += std::string(200, 'd') + "/";
        return ret + std::string(length - ret.size(), 'e');
    };
    for (const std::size_t length : {4080, 4083, 4084, 4094}) {
        const std::string dir = folder_of_length(length);
        ASSERT_EQ(dir.size(), length);
        const RESULT ran = qoral({"--log", dir, "split", "scene"}, scratch.path());
        EXPECT_EQ(ran.mStatus, 1) << length;
        EXPECT_EQ(ran.mOut, "") << length;
        EXPECT_EQ(ran.mErr, "cannot write the log in " + dir + " : File name too long\n") << length;
        EXPECT_FALSE(std::filesystem::exists(scratch.at("d" + std::string(199, 'd')))) << length;
    }
    const std::string fits = folder_of_length(4079);
    const RESULT ran = qoral({"--log", fits, "split", "scene"}, scratch.path());
    EXPECT_EQ(ran.mStatus, 0) << ran.mErr;
    // Read, and removed, by their paths from the scratch folder: from the root they are too long.
    const RESULT log = run_program("/bin/cat", {fits + "/console.log"}, scratch.path());
    EXPECT_EQ(count_of(log.mOut, "] : all done\r\n"), 1u) << log.mErr;
    EXPECT_EQ(run_program("/bin/rm", {"-r", fits.substr(0, 200)}, scratch.path()).mStatus, 0);
}

// Shows that a current folder removed since it was entered (one that cannot be read) holds no
// setting file, as one without any: a scene named by its path from the root splits and fuses as
// from any other folder, with nothing said about the current folder. A log folder or a FOLDER
// that resolving would read it for, or a log folder that would be made in it, is named as typed
// in one line with the system's reason, and nothing runs.
TEST(Qoral, RemovedCurrentFolderStopsOnlyWhatNeedsIt) {
    const ScratchFolder scratch;
    const std::string folder = sample_scene(scratch, "split-v12");
    const struct {
        std::vector<std::string> mArgs;
        int mStatus;
        const char *mErr;
    } kCases[] = {
        {{"split", folder}, 0, ""},
        {{"fusion", folder}, 0, ""},
        {{"--log", "./d", "split", folder}, 1, "cannot write the log in ./d : No such file or directory\n"},
        {{"--log", "d", "split", folder}, 1, "cannot write the log in d : No such file or directory\n"},
        {{"--log", "../d", "split", folder}, 1, "cannot write the log in ../d : No such file or directory\n"},
        {{"split", ".."}, 1, ".. : No such file or directory\n"},
    };
    for (const auto &c : kCases) {
        const std::string label = c.mArgs[0] + " " + c.mArgs[1];
        const RESULT ran = run_in_removed_folder(kQoral, c.mArgs, scratch.path());
        EXPECT_EQ(ran.mStatus, c.mStatus) << label << ran.mOut;
        EXPECT_EQ(ran.mErr, c.mErr) << label;
        // A refused run prints nothing on standard output; one that ends, nothing of the folder.
        if (c.mStatus != 0) {
            EXPECT_EQ(ran.mOut, "") << label;
            continue;
        }
        EXPECT_EQ(ran.mOut.find("\n. : "), std::string::npos) << ran.mOut;
        EXPECT_EQ(count_of(ran.mOut, "\nall done\n"), 1u) << ran.mOut;
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.at("gone")));
}

// The command's own files in its folder: the program and its two libraries.
constexpr std::array<const char *, 3> kCommandFiles = {"qoral", "libQORAL_Split.so", "libQORAL_Runtime.so"};

// The codec module beside them, which the library loads at its first decode.
constexpr const char kCodecModule[] = "libzano_codecs.so";

// What copy_command takes with the command and its two libraries.
enum class CODEC_MODULE { LEFT_BEHIND, COPIED };

// The command and its two libraries copied to folder, which is made; the codec module stays
// behind unless it is asked for. Their run paths are $ORIGIN alone: the copies find each other.
void copy_command(const std::string &folder, CODEC_MODULE codec_module = CODEC_MODULE::LEFT_BEHIND) {
    const std::filesystem::path bin = std::filesystem::path(kQoral).parent_path();
    std::filesystem::create_directories(folder);
    for (const char *name : kCommandFiles)
        std::filesystem::copy_file(bin / name, folder + "/" + name);
    if (codec_module == CODEC_MODULE::COPIED)
        std::filesystem::copy_file(bin / kCodecModule, folder + "/" + kCodecModule);
}

// How a test runs qoral: as itself, or as a user whom the folders' permissions bind.
using RUN = std::function<RESULT(const std::vector<std::string> &, const std::string &)>;

const RUN kAsTheTestUser = [](const std::vector<std::string> &args, const std::string &cwd) {
    return qoral(args, cwd);
};

// qoral run by a user whom the folders' permissions bind: nobody, through setpriv, where the tests
// run as the superuser, who may search and write every folder; the user itself otherwise. The
// folders it is to reach must let nobody in. So must the command's own, which a folder above the
// build tree (a home or a temporary folder of mode 700) may not: nobody runs a copy of it, with
// the codec module, made in a scratch folder of its own that all may search.
class BoundByPermissions {
public:
    BoundByPermissions() : mCommand(), mProgram(kQoral) {
        if (::geteuid() != 0)
            return;
        copy_command(mCommand.at("bin"), CODEC_MODULE::COPIED);
        std::filesystem::permissions(mCommand.path(), std::filesystem::perms(0755));
        std::filesystem::permissions(mCommand.at("bin"), std::filesystem::perms(0755));
        mProgram = mCommand.at("bin/qoral");
    }

    // The runs of this object, for a helper that takes how to run.
    RUN run() const {
        return
            [this](const std::vector<std::string> &args, const std::string &cwd) { return qoral(args, cwd); };
    }

    RESULT qoral(const std::vector<std::string> &args, const std::string &cwd) const {
        return run_as_user(mProgram, args, cwd);
    }

    // The same under the file-creation mask given (octal), set for qoral alone: the files the test
    // reads its output from keep the test's own.
    RESULT qoral_under_umask(const std::string &mask, const std::vector<std::string> &args,
                             const std::string &cwd) const {
        std::vector<std::string> shell = {"-c", "umask " + mask + " && exec \"$0\" \"$@\"", mProgram};
        shell.insert(shell.end(), args.begin(), args.end());
        return run_as_user("/bin/sh", shell, cwd);
    }

private:
    RESULT run_as_user(const std::string &program, const std::vector<std::string> &args,
                       const std::string &cwd) const {
        if (::geteuid() != 0)
            return run_program(program, args, cwd);
        std::vector<std::string> as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups", program};
        as_nobody.insert(as_nobody.end(), args.begin(), args.end());
        return run_program("/usr/bin/setpriv", as_nobody, cwd);
    }

    ScratchFolder mCommand;
    std::string mProgram;
};

// Shows that a log folder that cannot be made under a parent the user may not write is said so
// with the reason of its making ("Permission denied"), not that of the folder then missing, and
// that nothing is made or run.
TEST(Qoral, LogFolderUnderAReadOnlyParentNamesTheRefusal) {
    if (::geteuid() == 0 && !std::filesystem::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs setpriv, to run qoral as another user than the superuser";
    const ScratchFolder scratch;
    const BoundByPermissions bound;
    make_scene(scratch.at("scene"), R"({"split_type":"SPLIT_V4"})");
    std::filesystem::create_directory(scratch.at("read-only"));
    std::filesystem::permissions(scratch.at("read-only"), std::filesystem::perms(0555));
    std::filesystem::permissions(scratch.path(), std::filesystem::perms(0755));
    for (const std::string folder : {"read-only/logs", "read-only/logs/deeper", "read-only"}) {
        const RESULT ran = bound.qoral({"--log", folder, "split", "scene"}, scratch.path());
        EXPECT_EQ(ran.mStatus, 1) << folder;
        EXPECT_EQ(ran.mOut, "") << folder;
        EXPECT_EQ(ran.mErr, "cannot write the log in " + folder + " : Permission denied\n");
    }
    EXPECT_TRUE(std::filesystem::is_empty(scratch.at("read-only")));
}

// Shows that a scene folder the user cannot search is named with the system's reason: under a
// parent that lets nobody in, the folder itself, for both processes; a folder without search
// permission, its data.json, rather than a missing one and a "bad 'split_type'".
TEST(Qoral, SceneFolderTheUserCannotSearchIsNamedWithTheReason) {
    if (::geteuid() == 0 && !std::filesystem::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs setpriv, to run qoral as another user than the superuser";
    const ScratchFolder scratch;
    const BoundByPermissions bound;
    make_scene(scratch.at("closed/scene"), R"({"split_type":"SPLIT_V12"})");
    make_scene(scratch.at("unsearchable"), R"({"split_type":"SPLIT_V12"})");
    std::filesystem::permissions(scratch.at("closed"), std::filesystem::perms::none);
    std::filesystem::permissions(scratch.at("unsearchable"), std::filesystem::perms(0644));
    std::filesystem::permissions(scratch.path(), std::filesystem::perms(0755));
    for (const char *process : {"split", "fusion"}) {
        const RESULT ran = bound.qoral({process, "closed/scene"}, scratch.path());
        EXPECT_EQ(ran.mStatus, 1) << process;
        EXPECT_EQ(last_line(ran.mOut), "closed/scene/ : Permission denied\n") << ran.mOut;
        EXPECT_TRUE(is_failure_line(ran.mErr, "scene_folder_found", "QORAL_Common/ConsistencyProc.cpp"))
            << ran.mErr;
    }
    const RESULT split = bound.qoral({"split", "unsearchable"}, scratch.path());
    EXPECT_EQ(split.mStatus, 1);
    EXPECT_EQ(split.mOut, "unsearchable/data.json : Permission denied\n");
    EXPECT_TRUE(
        is_failure_line(split.mErr, "me != nullptr", "dependencies/__ZANO__/zano_filesystem_posix.cpp"));
    // Let the scratch folder go as any user may.
    std::filesystem::permissions(scratch.at("closed"), std::filesystem::perms::owner_all);
    std::filesystem::permissions(scratch.at("unsearchable"), std::filesystem::perms::owner_all);
}

// The files of a folder and their bytes, by their path inside it.
std::map<std::string, std::string> files_of(const std::string &folder) {
    std::map<std::string, std::string> ret;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            ret[std::filesystem::relative(entry.path(), folder).string()] = read_text(entry.path().string());
    return ret;
}

// What a folder holds, by each entry's path inside it: a file's bytes, "<folder>" for a folder and
// "-> target" for a link, so that a move or a removal shows.
std::map<std::string, std::string> entries_of(const std::string &folder) {
    std::map<std::string, std::string> ret;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        if (entry.is_symlink())
            ret[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            ret[name] = "<folder>";
        else
            ret[name] = read_text(entry.path().string());
    }
    return ret;
}

// The split of the scene s with --log dir, run by run in the scratch folder, refused before the
// run because the log's rotation could not keep the log there: exit 1, nothing on standard
// output, one line on standard error naming dir with the reason, and nothing in dir moved.
::testing::AssertionResult log_folder_refused(const ScratchFolder &scratch, const RUN &run,
                                              const std::string &dir, const std::string &reason) {
    const std::map<std::string, std::string> before = entries_of(scratch.at(dir));
    const RESULT ran = run({"--log", dir, "split", "s"}, scratch.path());
    const std::string line = "cannot write the log in " + dir + " : " + reason + "\n";
    if (ran.mStatus != 1 || !ran.mOut.empty() || ran.mErr != line)
        return ::testing::AssertionFailure()
               << "exit " << ran.mStatus << ", standard error \"" << ran.mErr << "\", not \"" << line << "\"";
    if (entries_of(scratch.at(dir)) != before)
        return ::testing::AssertionFailure() << "the entries of " << dir << " changed";
    return ::testing::AssertionSuccess();
}

// The split of the scene s with --log dir, run by run in the scratch folder, ended with the run's
// log in dir/console.log, a file of the log's own, and the earlier one in console.old.log.
::testing::AssertionResult logs_after(const ScratchFolder &scratch, const RUN &run, const std::string &dir,
                                      const std::string &earlier) {
    const RESULT ran = run({"--log", dir, "split", "s"}, scratch.path());
    if (ran.mStatus != 0)
        return ::testing::AssertionFailure() << "exit " << ran.mStatus << ": " << ran.mErr;
    const std::string log = scratch.at(dir + "/console.log");
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(log)) ||
        std::filesystem::hard_link_count(log) != 1)
        return ::testing::AssertionFailure() << log << " is not a file of the log's own";
    if (count_of(read_text(log), "] : all done\r\n") != 1)
        return ::testing::AssertionFailure() << "no log of the run in " << log;
    if (read_text(scratch.at(dir + "/console.old.log")) != earlier)
        return ::testing::AssertionFailure() << "the earlier log is gone from " << dir;
    return ::testing::AssertionSuccess();
}

// A scene the split runs through, and a scratch folder all may search, for runs as another user.
void shared_scene(const ScratchFolder &scratch) {
    make_scene(scratch.at("s"), R"({"split_type":"SPLIT_V6"})");
    std::filesystem::permissions(scratch.at("s"), std::filesystem::perms(0777));
    std::filesystem::permissions(scratch.path(), std::filesystem::perms(0755));
}

// A log folder dir that all may write, holding console.old.log with earlier.
void log_folder(const ScratchFolder &scratch, const std::string &dir, const std::string &earlier) {
    std::filesystem::create_directory(scratch.at(dir));
    std::filesystem::permissions(scratch.at(dir), std::filesystem::perms(0777));
    scratch.put(dir + "/console.old.log", earlier);
}

// Shows that a console.log that holds no byte, whatever it is (read-only, a link to an empty file
// elsewhere, another name of one), gives way to a fresh log of the run's own: the name goes, what
// it led to stays empty, and the earlier console.old.log stays. The run is made by a user whom the
// read-only file binds.
TEST(Qoral, EmptyLogOfAnyKindGivesWayToAFreshOne) {
    if (::geteuid() == 0 && !std::filesystem::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs setpriv, to run qoral as another user than the superuser";
    const ScratchFolder scratch;
    const BoundByPermissions bound;
    shared_scene(scratch);
    std::filesystem::create_directory(scratch.at("other"));
    enum class EMPTY_LOG { READ_ONLY, SYMBOLIC_LINK, HARD_LINK };
    const struct {
        const char *mDir;
        EMPTY_LOG mLog;
    } kCases[] = {{"read-only", EMPTY_LOG::READ_ONLY},
                  {"symbolic", EMPTY_LOG::SYMBOLIC_LINK},
                  {"hard", EMPTY_LOG::HARD_LINK}};
    const std::string earlier = "OLDER RUN LOG\r\n";
    for (const auto &c : kCases) {
        const std::string dir = c.mDir;
        log_folder(scratch, dir, earlier);
        const std::string log = scratch.at(dir + "/console.log");
        // The file a link leads to, which anyone may write.
        const std::string target = scratch.at("other/" + dir + ".txt");
        scratch.put("other/" + dir + ".txt", "");
        std::filesystem::permissions(target, std::filesystem::perms(0666));
        switch (c.mLog) {
        case EMPTY_LOG::READ_ONLY:
            scratch.put(dir + "/console.log", "");
            std::filesystem::permissions(log, std::filesystem::perms(0444));
            break;
        case EMPTY_LOG::SYMBOLIC_LINK:
            std::filesystem::create_symlink("../other/" + dir + ".txt", log);
            break;
        case EMPTY_LOG::HARD_LINK:
            std::filesystem::create_hard_link(target, log);
            break;
        }
        EXPECT_TRUE(logs_after(scratch, bound.run(), dir, earlier)) << dir;
        EXPECT_EQ(read_text(target), "") << dir;
    }
}

// Shows that a console.log made write-only (under umask 0444, by a user whom that binds) takes the
// run's lines: the log opens its file once, for appending.
TEST(Qoral, WriteOnlyLogHoldsTheRun) {
    if (::geteuid() == 0 && !std::filesystem::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs setpriv, to run qoral as another user than the superuser";
    const ScratchFolder scratch;
    const BoundByPermissions bound;
    make_scene(scratch.at("s"), nullptr);
    std::filesystem::permissions(scratch.path(), std::filesystem::perms(0755));
    std::filesystem::create_directory(scratch.at("logs"));
    std::filesystem::permissions(scratch.at("logs"), std::filesystem::perms(0777));
    const RESULT ran = bound.qoral_under_umask("0444", {"--log", "logs", "split", "s"}, scratch.path());
    EXPECT_EQ(ran.mStatus, 1) << ran.mErr;
    EXPECT_EQ(ran.mOut, "\nbad 'split_type' in data.json\n");
    const std::string log = scratch.at("logs/console.log");
    EXPECT_EQ(std::filesystem::status(log).permissions(), std::filesystem::perms(0222));
    std::filesystem::permissions(log, std::filesystem::perms(0600));
    EXPECT_TRUE(std::regex_match(read_text(log), std::regex("\\[[0-9:]{8}\\]\\[PRINT\\] : \r\n"
                                                            "\\[[0-9:]{8}\\]\\[ERROR\\] : "
                                                            "bad 'split_type' in data.json\r\n")))
        << read_text(log);
}

// Shows that a log folder with a folder at either of the log's names, where the log's rotation
// could not keep the log, is refused before the run with the name and the reason, and that nothing
// there is moved.
TEST(Qoral, LogFolderWithAFolderAtALogNameIsRefused) {
    const ScratchFolder scratch;
    make_scene(scratch.at("s"), R"({"split_type":"SPLIT_V6"})");
    for (const char *name : {"console.log", "console.old.log"}) {
        const std::string dir = std::string("at-") + name;
        std::filesystem::create_directories(scratch.at(dir + "/" + name + "/inner"));
        scratch.put(dir + "/" + (name == std::string("console.log") ? "console.old.log" : "console.log"),
                    "EARLIER\r\n");
        EXPECT_TRUE(log_folder_refused(scratch, kAsTheTestUser, dir, std::string(name) + " is a folder"));
    }
}

// Shows that a log folder whose log or earlier log is append-only or immutable (chattr +a, +i), or
// is itself append-only while it holds a log, is refused before the run with the name and the
// reason, and that nothing there is moved: no rotation could move or remove them.
TEST(Qoral, LogFolderWithAnAppendOnlyOrImmutableLogIsRefused) {
    const ScratchFolder scratch;
    make_scene(scratch.at("s"), R"({"split_type":"SPLIT_V6"})");
    const struct {
        const char *mDir;
        const char *mFlagged;
        int mFlag;
        const char *mReason;
    } kCases[] = {
        {"appended", "console.log", FS_APPEND_FL, "console.log is append-only"},
        {"immutable", "console.old.log", FS_IMMUTABLE_FL, "console.old.log is immutable"},
        {"appended-old", "console.old.log", FS_APPEND_FL, "console.old.log is append-only"},
        // The folder itself.
        {"folder", ".", FS_APPEND_FL, "console.log is in an append-only folder"},
    };
    for (const auto &c : kCases) {
        const std::string dir = c.mDir;
        std::filesystem::create_directory(scratch.at(dir));
        scratch.put(dir + "/console.log", "EARLIER\r\n");
        scratch.put(dir + "/console.old.log", "OLDER\r\n");
        const zano_test::ScopedFileFlag flag(scratch.at(dir + "/" + c.mFlagged), c.mFlag);
        if (!flag.set())
            GTEST_SKIP() << "no append-only or immutable flag here (chattr needs the superuser and a file "
                            "system with them)";
        EXPECT_TRUE(log_folder_refused(scratch, kAsTheTestUser, dir, c.mReason));
    }
}

// Shows that in a shared sticky folder (mode 1777) a log or earlier log of another user, which the
// log's rotation could not move, is refused before the run with the name and the reason, and
// nothing there is moved; where the kernel lets the user move it (the user owns the folder, or is
// the superuser), the run logs there.
TEST(Qoral, StickyLogFolderWithAnotherUsersLogIsRefused) {
    if (::geteuid() != 0 || !std::filesystem::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs the superuser and setpriv, to give a shared folder another user's log";
    const ScratchFolder scratch;
    const BoundByPermissions bound;
    shared_scene(scratch);
    const RUN as_nobody = bound.run();
    // A sticky folder of folder_owner's that all may write, holding an earlier log of the
    // superuser's and a log of log_owner's.
    const auto shared = [&](const std::string &dir, uid_t folder_owner, uid_t log_owner) {
        log_folder(scratch, dir, "ALICE OLD\r\n");
        std::filesystem::permissions(scratch.at(dir), std::filesystem::perms(01777));
        scratch.put(dir + "/console.log", "ALICE\r\n");
        EXPECT_EQ(::chown(scratch.at(dir).c_str(), folder_owner, folder_owner), 0);
        EXPECT_EQ(::chown(scratch.at(dir + "/console.log").c_str(), log_owner, log_owner), 0);
    };
    shared("theirs", 0, 0);
    EXPECT_TRUE(log_folder_refused(scratch, as_nobody, "theirs",
                                   "console.log is another user's, in a sticky folder"));
    shared("their-old", 0, 65534);
    EXPECT_TRUE(log_folder_refused(scratch, as_nobody, "their-old",
                                   "console.old.log is another user's, in a sticky folder"));
    shared("folder-of-mine", 65534, 0);
    EXPECT_TRUE(logs_after(scratch, as_nobody, "folder-of-mine", "ALICE\r\n"));
    shared("as-root", 65534, 65534);
    EXPECT_TRUE(logs_after(scratch, kAsTheTestUser, "as-root", "ALICE\r\n"));
}

// Shows that the scene line names the scene by its folder's own name, however FOLDER reaches it
// ("..", ".", "s/capture/.."), beside the path the process works in.
TEST(Qoral, SceneLineNamesTheResolvedFolder) {
    const ScratchFolder scratch;
    make_scene(scratch.at("s/capture"), nullptr);
    std::ofstream(scratch.at("s/data.json")) << R"({"split_type":"SPLIT_V6"})";
    const std::string full = std::filesystem::canonical(scratch.at("s")).string() + "/";
    const struct {
        const char *mCwd;
        const char *mFolder;
        std::string mPath;
    } kCases[] = {
        {"s/capture", "..", full},    {"s", ".", full},  {"", "s/capture/..", "s/"},
        {"", "s//capture/../", "s/"}, {"", "./s", full}, {"", "s", "s/"},
    };
    for (const auto &c : kCases) {
        const RESULT ran = qoral({"split", c.mFolder}, scratch.at(c.mCwd));
        EXPECT_EQ(ran.mStatus, 0) << c.mFolder << ": " << ran.mErr;
        EXPECT_NE(ran.mOut.find("\nin s (" + c.mPath + ")\n"), std::string::npos) << c.mFolder << "\n"
                                                                                  << ran.mOut;
    }
}

// Shows that a standard output whose reader has gone (`qoral split FOLDER | head -3`) changes
// nothing: the same status and the same files as a run whose output is read to the end.
TEST(Qoral, ClosedOutputChangesNothing) {
    const ScratchFolder scratch;
    const std::string source = std::string(std::getenv("QORAL_SOURCE_DIR")) + "/examples/split-v12";
    for (const char *name : {"read", "closed"})
        std::filesystem::copy(source, scratch.at(name), std::filesystem::copy_options::recursive);
    const RESULT read = qoral({"split", "read"}, scratch.path());
    const RESULT closed = run_program(kQoral, {"split", "closed"}, scratch.path(), true);
    EXPECT_EQ(read.mStatus, 0) << read.mErr;
    EXPECT_EQ(closed.mStatus, 0) << closed.mErr;
    EXPECT_EQ(closed.mErr, "");
    EXPECT_EQ(files_of(scratch.at("closed")), files_of(scratch.at("read")));
    // A failure keeps its status and its line on standard error too.
    make_scene(scratch.at("bad"), nullptr);
    const RESULT failed = run_program(kQoral, {"split", "bad"}, scratch.path(), true);
    EXPECT_EQ(failed.mStatus, 1);
    EXPECT_TRUE(is_failure_line(failed.mErr, "false", "QORAL_Split/SplitProcess.cpp"));
}

// Shows that the command and its two libraries run from any folder they are copied to together.
TEST(Qoral, RunsFromACopyOfItsFolder) {
    const ScratchFolder scratch;
    copy_command(scratch.at("copy"));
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

// Shows that the codec module is looked for beside the library: in a copy of the command's folder
// without it, or with a file of its name that is no module, the first decode stops the run with
// the module's path in that folder and the loader's reason as the last console line, then the
// check on standard error; with the module copied in too, the run ends.
TEST(Qoral, CodecModuleIsNamedInTheLibrarysFolder) {
    const ScratchFolder scratch;
    enum class BESIDE { NOTHING, NOT_A_MODULE, THE_MODULE };
    const auto split_in_copy = [&scratch](const std::string &name, BESIDE beside) {
        const std::string copy = scratch.at(name);
        copy_command(copy, beside == BESIDE::THE_MODULE ? CODEC_MODULE::COPIED : CODEC_MODULE::LEFT_BEHIND);
        if (beside == BESIDE::NOT_A_MODULE)
            std::ofstream(copy + "/" + kCodecModule, std::ios::binary) << "not a library";
        // A first source of the variant's calibration size, decoded whole for its format.
        const std::string scene = scratch.at(name + "-scene");
        EXPECT_EQ(e2e_test::make_scene(
                      scene,
                      {"--type", "12", "--points", "1", "--first-size", "2592x1944", "--first-format", "bmp"},
                      scratch.path()),
                  0);
        return run_program(copy + "/qoral", {"split", scene}, scratch.path());
    };
    const struct {
        const char *mName;
        BESIDE mBeside;
        const char *mReason;
    } kCases[] = {
        {"missing", BESIDE::NOTHING, "cannot open shared object file: No such file or directory"},
        {"not-a-module", BESIDE::NOT_A_MODULE, "file too short"},
    };
    for (const auto &c : kCases) {
        const RESULT ran = split_in_copy(c.mName, c.mBeside);
        EXPECT_EQ(ran.mStatus, 1) << c.mName;
        // The folder as the command finds its own, its links resolved.
        const std::string line = "\n" + std::filesystem::canonical(scratch.at(c.mName)).string() +
                                 "/libzano_codecs.so : " + c.mReason + "\n";
        EXPECT_TRUE(ran.mOut.ends_with(line)) << c.mName << "\n" << ran.mOut;
        EXPECT_TRUE(
            is_failure_line(ran.mErr, "rax != nullptr", "dependencies/__ZANO__/zano_images_codec.cpp"))
            << c.mName;
    }
    const RESULT whole = split_in_copy("whole", BESIDE::THE_MODULE);
    EXPECT_EQ(whole.mStatus, 0) << whole.mErr;
}

// Shows that no file of the command's folder asks the loader for a thread-local block of its own
// (no relocation for a module's number): the block the loader makes for a library loaded at run
// time is one that the sanitizers' leak checker misjudges at some addresses (16 bytes past a
// page), and then faults on at exit, "Tracer caught signal 11", whatever the run did.
TEST(Qoral, CommandsModulesKeepTheirThreadLocalsInTheStaticBlock) {
    const ScratchFolder scratch;
    const std::filesystem::path bin = std::filesystem::path(kQoral).parent_path();
    std::vector<const char *> files(kCommandFiles.begin(), kCommandFiles.end());
    files.push_back(kCodecModule);
    for (const char *name : files) {
        const RESULT relocations = run_program(
            "/usr/bin/env", {"readelf", "--relocs", "--wide", (bin / name).string()}, scratch.path());
        EXPECT_EQ(relocations.mStatus, 0) << name << relocations.mErr;
        for (const char *dynamic : {"R_X86_64_DTPMOD64", "R_X86_64_TLSDESC"})
            EXPECT_EQ(relocations.mOut.find(dynamic), std::string::npos) << name << " : " << dynamic;
    }
}

// Shows that the split of a scene of thousands of files and the fusion of thousands of listed
// files run on the host's thread alone: under a filter that kills a process making a thread,
// both exit 0.
TEST(Qoral, StartsNoThread) {
    const ScratchFolder scratch;
    const std::string folder = scratch.at("scene");
    ASSERT_EQ(e2e_test::make_scene(folder, {"--type", "12", "--points", "2000"}, scratch.path()), 0);
    const RESULT split = run_program(QORAL_THREADLESS, {kQoral, "split", folder}, scratch.path());
    EXPECT_EQ(split.mStatus, 0) << split.mErr;
    std::filesystem::create_directories(folder + "/results");
    std::string list = "{\"upload\":[";
    for (int i = 0; i < 5000; i++) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        std::ofstream(folder + "/results/" + name, std::ios::binary) << "x";
        list += (i > 0 ? ",{\"file\":\"" : "{\"file\":\"") + name + "\",\"clazz\":1}";
    }
    std::ofstream(folder + "/caches/upload.part1.json", std::ios::binary) << list << "]}";
    const RESULT fusion = run_program(QORAL_THREADLESS, {kQoral, "fusion", folder}, scratch.path());
    EXPECT_EQ(fusion.mStatus, 0) << fusion.mErr;
    EXPECT_EQ(count_of(read_text(folder + "/results/upload.json"), "\"file\""), 5000u);
}

// Shows that a split which must decode its first source, or its first depth map, stays on the
// host's thread whatever the file holds: under the filter that kills a process making a thread,
// each exits 0. The grey and four-channel sources are converted to colour after the decode, a
// loop the codecs would otherwise spread over a pool of threads.
TEST(Qoral, DecodesOnTheHostsThread) {
    const ScratchFolder scratch;
    // A first source of the variant's calibration size, so that the split goes on past it.
    const auto first_source = [](const char *format) {
        return std::vector<std::string>{"--type",       "12",        "--points",       "1",
                                        "--first-size", "2592x1944", "--first-format", format};
    };
    const struct {
        const char *mName;
        std::vector<std::string> mOptions;
    } kCases[] = {
        {"colour-bmp", first_source("bmp")},
        {"grey-bmp", first_source("grey-bmp")},
        {"bmp32", first_source("bmp32")},
        {"pgm", first_source("pgm")},
        {"grey-tiff", first_source("grey-tiff")},
        {"pfm", first_source("pfm")},
        {"depth-pgm", {"--type", "14", "--points", "1", "--depth-format", "pgm"}},
    };
    for (const auto &scene : kCases) {
        const std::string folder = scratch.at(scene.mName);
        ASSERT_EQ(e2e_test::make_scene(folder, scene.mOptions, scratch.path()), 0) << scene.mName;
        const RESULT split = run_program(QORAL_THREADLESS, {kQoral, "split", folder}, scratch.path());
        EXPECT_EQ(split.mStatus, 0) << scene.mName << "\n" << split.mErr;
    }
}

// Shows that a run that ends under a locale found through LOCPATH, as scripts/test builds the
// locales a plain user's machine lacks, leaves standard error empty under each leak checker's
// options the tests give it: glibc's block that the suppressions cover is not listed. The
// platform's conversions (a codeset neither UTF-8 nor code page 936) are the ones that leave it.
TEST(Qoral, RunUnderALocaleOfLocpathLeavesStandardErrorEmpty) {
    const ScratchFolder scratch;
    const std::string locales = scratch.at("locales");
    std::filesystem::create_directory(locales);
    const std::string build =
        "localedef -i en_US -f ISO-8859-1 '" + locales + "/en_US.ISO-8859-1' >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0)
        GTEST_SKIP() << "localedef could not build en_US.ISO-8859-1";
    const std::string folder = sample_scene(scratch, "split-v12");
    const zano_test::ScopedVariable locpath("LOCPATH", locales);
    const zano_test::ScopedVariable lc_all("LC_ALL", "en_US.ISO-8859-1");
    const char *const preset = std::getenv("LSAN_OPTIONS");
    const struct {
        const char *mName;
        std::string mOptions;
    } kOptions[] = {
        {"the test preset's", preset != nullptr ? preset : ""},
        {"those of a run under a locale", leak_suppressions()},
    };
    for (const auto &o : kOptions) {
        // Outside the test preset no options are set to check.
        if (o.mOptions.empty())
            continue;
        const zano_test::ScopedVariable lsan("LSAN_OPTIONS", o.mOptions);
        const RESULT ran = qoral({"split", folder}, scratch.path());
        EXPECT_EQ(ran.mStatus, 0) << o.mName << ran.mOut;
        EXPECT_EQ(ran.mErr, "") << o.mName;
    }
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
