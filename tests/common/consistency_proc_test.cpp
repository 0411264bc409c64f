#include "ConsistencyProc.hpp"

#include "common/console_log.hpp"

#include "zano/failure_text.hpp"
#include "zano/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using QORAL::ConsistencyProc;
using qoral_test::ConsoleLog;
using zano_test::expression_of;
using zano_test::failure_text;
using zano_test::is_check;
using zano_test::ScratchFolder;

const char *const kConsistency = "QORAL_Common/ConsistencyProc.cpp";

ZANO::JsonParser parse_json(const std::string &text) { return ZANO::JsonParser(zano_test::bytes_of(text)); }

ZANO::String<ZANO::STRU8> u8s(const char *const &text) {
    return ZANO::String<ZANO::STRU8>(reinterpret_cast<const ZANO::STRU8 *>(text));
}

} // namespace

TEST(ConsistencyProc, CheckFileExistanceReportsMissingFiles) {
    const ScratchFolder folder;
    folder.put("there.txt", "x");
    std::filesystem::create_directory(folder.at("folder"));
    const ConsoleLog log(folder);
    EXPECT_EQ(
        zano_test::captured_output([&] { ConsistencyProc::check_file_existance(folder.text("there.txt")); }),
        "");
    // A folder is not a file: it is reported like a missing one.
    for (const char *name : {"missing.txt", "folder"}) {
        std::string text;
        const std::string printed = zano_test::captured_output(
            [&] { text = failure_text([&] { ConsistencyProc::check_file_existance(folder.text(name)); }); });
        EXPECT_TRUE(is_check(text, "false", "QORAL::ConsistencyProc::check_file_existance", kConsistency))
            << name;
        EXPECT_EQ(printed, "\nmissing file : " + folder.at(name) + "\n");
    }
    const std::vector<std::string> kExpected = {
        "[PRINT] : ", "[ERROR] : missing file : " + folder.at("missing.txt"),
        "[PRINT] : ", "[ERROR] : missing file : " + folder.at("folder")};
    EXPECT_EQ(log.lines(), kExpected);
}

// Shows that every check asks the file system again: a file removed after it passed fails the
// next check of the same path, and one put back passes again.
TEST(ConsistencyProc, CheckFileExistanceAsksEveryTime) {
    const ScratchFolder folder;
    std::string printed;
    const auto check = [&] {
        std::string text;
        printed = zano_test::captured_output([&] {
            text = failure_text([&] { ConsistencyProc::check_file_existance(folder.text("f.jpg")); });
        });
        return text;
    };
    for (int round = 0; round < 3; round++) {
        folder.put("f.jpg", "x");
        for (int again = 0; again < 2; again++) {
            EXPECT_EQ(check(), "") << round;
            EXPECT_EQ(printed, "") << round;
        }
        std::filesystem::remove(folder.at("f.jpg"));
        const std::string text = check();
        EXPECT_TRUE(is_check(text, "false", "QORAL::ConsistencyProc::check_file_existance", kConsistency))
            << text;
        EXPECT_EQ(printed, "\nmissing file : " + folder.at("f.jpg") + "\n") << round;
    }
}

// Shows that a file the system hides (behind a link loop, under a name too long, in a folder the
// user cannot search) is named with the system's reason after the empty line, not as missing, and
// the check fails as for a missing one. The superuser searches every folder, so there the checks
// run as nobody.
TEST(ConsistencyProc, CheckFileExistanceNamesAHiddenFileWithTheReason) {
    const ScratchFolder folder;
    std::filesystem::create_symlink("loop", folder.at("loop"));
    std::filesystem::create_directory(folder.at("closed"));
    folder.put("closed/x.jpg", "x");
    std::filesystem::permissions(folder.at("closed"), std::filesystem::perms::none);
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
    const struct {
        std::string mName;
        const char *mReason;
    } kCases[] = {
        {"loop/x.jpg", "Too many levels of symbolic links"},
        {std::string(300, 'n') + ".jpg", "File name too long"},
        {"closed/x.jpg", "Permission denied"},
    };
    for (const auto &c : kCases) {
        const int named = zano_test::exit_code_bound_by_permissions([&] {
            std::string text;
            const std::string printed = zano_test::captured_output([&] {
                text = failure_text([&] { ConsistencyProc::check_file_existance(folder.text(c.mName)); });
            });
            const bool failed = static_cast<bool>(
                is_check(text, "false", "QORAL::ConsistencyProc::check_file_existance", kConsistency));
            return failed && printed == "\n" + folder.at(c.mName) + " : " + c.mReason + "\n" ? 0 : 1;
        });
        EXPECT_EQ(named, 0) << c.mName;
    }
    std::filesystem::permissions(folder.at("closed"), std::filesystem::perms::owner_all);
}

TEST(ConsistencyProc, NearZeroAndMatrixPairs) {
    const struct {
        double x;
        bool near;
    } kCases[] = {
        {0.0, true},      {-0.0, true},      {1e-9, false}, {-1e-9, false},
        {9.99e-10, true}, {-9.99e-10, true}, {1.0, false},  {std::numeric_limits<double>::infinity(), false}};
    for (const auto &c : kCases)
        EXPECT_EQ(ConsistencyProc::near_zero(c.x), c.near) << c.x;
    EXPECT_EQ(expression_of(failure_text([] { ConsistencyProc::near_zero(std::nan("")); })),
              "ret >= _ARG1 (0)");

    const auto m = ZANO::Matrix<double>::make_translation(1, 2, 3);
    const auto pair = ConsistencyProc::matrix_and_inverse(m);
    EXPECT_EQ(pair[0].get(0, 3), 1.0);
    EXPECT_EQ(pair[1].get(0, 3), -1.0);
    EXPECT_EQ(pair[1].get(2, 3), -3.0);
    EXPECT_EQ(
        expression_of(failure_text([] { ConsistencyProc::matrix_and_inverse(ZANO::Matrix<double>()); })),
        "r1x != REAL (0)");
}

TEST(ConsistencyProc, IdentifiersBecomeBits) {
    // Whole integers as numbers or strings are identifiers; everything else reads as -1, which
    // is a key like any other.
    const ZANO::JsonParser items =
        parse_json(R"(["7", 7, 3, 7.5, true, null, "x", [1], {"a": 1}, " 4", 9, 11, "-2"])");
    ZANO::Set<std::int64_t> mapping;
    mapping.add(7, 0);
    mapping.add(3, 5);
    mapping.add(-1, 2);
    mapping.add(9, -1);
    mapping.add(-2, 1);
    ZANO::BitSet<> group(8);
    ConsistencyProc::compute_read_array_from_json(items.list(), mapping, group);
    const bool kBits[] = {true, true, true, false, false, true, false, false};
    for (std::int64_t i = 0; i < 8; i++)
        EXPECT_EQ(bool(group.get(i)), kBits[i]) << i;

    ZANO::BitSet<> untouched(8);
    ConsistencyProc::compute_read_array_from_json(parse_json("[]").list(), mapping, untouched);
    ConsistencyProc::compute_read_array_from_json(ZANO::JsonParser().list(), mapping, untouched);
    for (std::int64_t i = 0; i < 8; i++)
        EXPECT_FALSE(bool(untouched.get(i))) << i;

    // A mapped bit outside the set fails; the bits before it stay set.
    mapping.add(12, 8);
    ZANO::BitSet<> partial(8);
    EXPECT_TRUE(is_check(failure_text([&] {
                             ConsistencyProc::compute_read_array_from_json(parse_json("[3, 12, 7]").list(),
                                                                           mapping, partial);
                         }),
                         "ix >= 0 && ix < group.size ()", "compute_read_array_from_json", kConsistency));
    EXPECT_TRUE(bool(partial.get(5)));
    EXPECT_FALSE(bool(partial.get(0)));
    ZANO::BitSet<> none;
    EXPECT_EQ(expression_of(failure_text([&] {
                  ConsistencyProc::compute_read_array_from_json(parse_json("[3]").list(), mapping, none);
              })),
              "ix >= 0 && ix < group.size ()");
}

TEST(ConsistencyProc, TimeCostText) {
    const struct {
        std::int64_t ticks;
        const char *text;
    } kCases[] = {
        {5000000, "0m:0.500s"},
        {37250420000, "1h:2m:5.042s"},
        {35999990000, "59m:59.999s"},
        {72000000000, "2h:0m:0.000s"},
        {600000000, "1m:0.000s"},
        {36600000000, "1h:1m:0.000s"},
        {10000, "0m:0.001s"},
        {9999, "0m:0.000s"},
        {3600000000000, "100h:0m:0.000s"},
        // An end before the beginning: every part truncated toward zero, each with its own sign.
        {-15000000, "0m:-1.-500s"},
        {-612340000, "-1m:-1.-2-3-4s"},
    };
    const ZANO::TimePoint begin = ZANO::TimePoint::from_ticks(17000000000000000);
    for (const auto &c : kCases) {
        const ZANO::TimePoint end = ZANO::TimePoint::from_ticks(17000000000000000 + c.ticks);
        EXPECT_EQ(zano_test::std_of(ConsistencyProc::build_time_cost_string(begin, end)), c.text) << c.ticks;
    }
}

TEST(ConsistencyProc, DataJsonPresentAbsentOrMalformed) {
    const ScratchFolder folder;
    const ZANO::String<char> working = folder.text("");
    const ZANO::JsonParser absent = ConsistencyProc::load_data_json(working);
    EXPECT_FALSE(absent.exist());
    EXPECT_EQ(absent.child(u8s("split_type")).value<std::int64_t>(-7), -7);

    folder.put("data.json", R"({"split_type": "SPLIT_V7", "has_vision_txt": true})");
    const ZANO::JsonParser present = ConsistencyProc::load_data_json(working);
    EXPECT_TRUE(present.exist());
    EXPECT_EQ(
        zano_test::std_of(present.child(u8s("split_type")).value<ZANO::String<char>>(ZANO::String<char>())),
        "SPLIT_V7");
    EXPECT_TRUE(present.child(u8s("has_vision_txt")).value<bool>(false));

    // The parser's own checks leave the loader; no document comes back.
    for (const char *content : {"", "{\"split_type\": ", "{} {}", "  \n"}) {
        folder.put("data.json", content);
        EXPECT_FALSE(failure_text([&] { ConsistencyProc::load_data_json(working); }).empty())
            << "'" << content << "'";
    }
    std::filesystem::remove(folder.at("data.json"));
    std::filesystem::create_directory(folder.at("data.json"));
    EXPECT_FALSE(ConsistencyProc::load_data_json(working).exist());
}

namespace {

// Whether the probe's current folder stays, or is removed once the probe stands in it.
enum class Current { Kept, Removed };

// A working folder, a current folder and an executable folder of the test's own, with a copy
// of the probe in the last, so that each of the three setting files can be placed apart.
class SettingScene {
public:
    SettingScene()
        : mFolder(), mWork(mFolder.at("work/")), mCurrent(mFolder.at("current/")), mExe(mFolder.at("exe/")) {
        for (const std::string &path : {mWork, mCurrent, mExe})
            std::filesystem::create_directory(path);
        copy_probe_to(mExe);
    }

    // The probe started from folder has folder as its executable's folder.
    static void copy_probe_to(const std::string &folder) {
        std::filesystem::copy_file(QORAL_SETTING_PROBE, folder + "setting_probe");
        std::filesystem::permissions(folder + "setting_probe", std::filesystem::perms::owner_all);
    }

    const std::string &work() const { return mWork; }
    const std::string &current() const { return mCurrent; }
    const std::string &exe() const { return mExe; }

    static void put(const std::string &folder, const std::string &content) {
        std::ofstream(folder + "setting.xml", std::ios::binary) << content;
    }

    // What the probe prints when started in cwd with the working folder and the settings asked.
    std::string probe(const std::string &cwd, const std::string &working,
                      const std::vector<std::string> &names, const std::string &probe_folder = std::string(),
                      Current current = Current::Kept) const {
        const std::string program = (probe_folder.empty() ? mExe : probe_folder) + "setting_probe";
        std::vector<std::string> args = {program, working, "SplitProcess"};
        args.insert(args.end(), names.begin(), names.end());
        int out[2] = {-1, -1};
        if (::pipe(out) != 0)
            return "no pipe";
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char *> argv;
            for (std::string &arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            if (::chdir(cwd.c_str()) == 0 && (current == Current::Kept || ::rmdir(cwd.c_str()) == 0))
                ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string ret;
        char chunk[4096];
        for (ssize_t n; (n = ::read(out[0], chunk, sizeof(chunk))) > 0;)
            ret.append(chunk, std::size_t(n));
        ::close(out[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ret += "exit status " + std::to_string(status);
        return ret;
    }

private:
    ScratchFolder mFolder;
    std::string mWork;
    std::string mCurrent;
    std::string mExe;
};

std::string split_setting(const std::string &attributes, const std::string &settings) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<_Vexlo" + attributes + ">\n  <SplitProcess" +
           attributes + ">" + settings + "</SplitProcess>\n</_Vexlo>\n";
}

} // namespace

TEST(ConsistencyProc, SettingsOfTheEarliestFolderWin) {
    const SettingScene scene;
    // Without classes the process element of the earliest file is taken whole.
    SettingScene::put(scene.work(), split_setting("", "<a v=\"work\"/>"));
    SettingScene::put(scene.current(), split_setting("", "<a v=\"current\"/><b v=\"current\"/>"));
    SettingScene::put(scene.exe(), split_setting("", "<a v=\"exe\"/><c v=\"exe\"/>"));
    EXPECT_EQ(scene.probe(scene.current(), scene.work(), {"a", "b", "c"}), "a=work\nb=<none>\nc=<none>\n");
    // Joined as objects, each setting comes from the earliest file that gives it.
    SettingScene::put(scene.work(), split_setting(" type=\"object\"", "<a v=\"work\"/>"));
    SettingScene::put(scene.current(),
                      split_setting(" type=\"object\"", "<a v=\"current\"/><b v=\"current\"/>"));
    SettingScene::put(scene.exe(), split_setting(" type=\"object\"", "<b v=\"exe\"/><c v=\"exe\"/>"));
    EXPECT_EQ(scene.probe(scene.current(), scene.work(), {"a", "b", "c", "d"}),
              "a=work\nb=current\nc=exe\nd=<none>\n");
    // Without a file in the working folder the current folder's comes first.
    std::filesystem::remove(scene.work() + "setting.xml");
    EXPECT_EQ(scene.probe(scene.current(), scene.work(), {"a", "b", "c"}), "a=current\nb=current\nc=exe\n");
    // Classes that disagree cannot be joined: the merge fails and the loader with it.
    SettingScene::put(scene.work(), split_setting("", "<a v=\"work\"/>"));
    EXPECT_EQ(expression_of(scene.probe(scene.current(), scene.work(), {"a"}).substr(8)),
              "mFoundNode[ix].mClazz == r2x");
}

TEST(ConsistencyProc, SettingFileReadOnceUnderEveryName) {
    const SettingScene scene;
    // A second "final" element of one name is refused by the merge, so a file read twice fails.
    const std::string once =
        "<_Vexlo type=\"object\"><SplitProcess type=\"final\"><a v=\"1\"/></SplitProcess></_Vexlo>";
    SettingScene::put(scene.work(), once);
    SettingScene::copy_probe_to(scene.work());
    EXPECT_EQ(scene.probe(scene.work(), scene.work(), {"a"}), "a=1\n");
    EXPECT_EQ(scene.probe(scene.current(), scene.work(), {"a"}, scene.work()), "a=1\n");
    EXPECT_EQ(scene.probe(scene.work(), scene.work(), {"a"}, scene.work()), "a=1\n");
    // Another spelling of the working folder, and a hard link from the current folder.
    EXPECT_EQ(scene.probe(scene.work(), scene.work() + "../work/", {"a"}), "a=1\n");
    std::filesystem::create_hard_link(scene.work() + "setting.xml", scene.current() + "setting.xml");
    EXPECT_EQ(scene.probe(scene.current(), scene.work(), {"a"}), "a=1\n");
    // A copy is another file: it is read and the merge refuses the second "final" element.
    std::filesystem::remove(scene.current() + "setting.xml");
    SettingScene::put(scene.current(), once);
    EXPECT_EQ(expression_of(scene.probe(scene.current(), scene.work(), {"a"}).substr(8)),
              "r2x != NODE_CLAZZ_FINAL");
}

TEST(ConsistencyProc, BrokenOrForeignSettingFilesAreSkipped) {
    const SettingScene scene;
    SettingScene::put(scene.work(), "<_Vexlo><SplitProcess><a v=\"work\"/></SplitProcess>");
    SettingScene::put(scene.current(), "<Other><SplitProcess><a v=\"other\"/></SplitProcess></Other>");
    SettingScene::put(scene.exe(), split_setting("", "<a v=\"exe\"/>"));
    EXPECT_EQ(scene.probe(scene.current(), scene.work(), {"a"}),
              scene.work() + "setting.xml : not a readable setting file, skipped\na=exe\n");
    // With nothing readable anywhere every setting reads as absent.
    std::filesystem::remove(scene.exe() + "setting.xml");
    EXPECT_EQ(scene.probe(scene.current(), scene.work(), {"a"}),
              scene.work() + "setting.xml : not a readable setting file, skipped\na=<none>\n");
}

// Shows that a setting file the system hides (a link loop in its place) is skipped as an
// unreadable one, with its WARN line, and the settings of the other folders still count.
TEST(ConsistencyProc, HiddenSettingFileIsSkippedWithItsWarning) {
    const SettingScene scene;
    std::filesystem::create_symlink("setting.xml", scene.work() + "setting.xml");
    SettingScene::put(scene.exe(), split_setting("", "<a v=\"exe\"/>"));
    EXPECT_EQ(scene.probe(scene.current(), scene.work(), {"a"}),
              scene.work() + "setting.xml : not a readable setting file, skipped\na=exe\n");
}

// Shows that a current folder that cannot be read (removed while the process stood in it) holds
// no setting file, as one without any: the other folders' settings are read and nothing is said.
TEST(ConsistencyProc, RemovedCurrentFolderHoldsNoSettingFile) {
    const SettingScene scene;
    SettingScene::put(scene.work(), split_setting(" type=\"object\"", "<a v=\"work\"/>"));
    SettingScene::put(scene.exe(), split_setting(" type=\"object\"", "<b v=\"exe\"/>"));
    EXPECT_EQ(scene.probe(scene.current(), scene.work(), {"a", "b"}, std::string(), Current::Removed),
              "a=work\nb=exe\n");
    EXPECT_FALSE(std::filesystem::exists(scene.current()));
}
