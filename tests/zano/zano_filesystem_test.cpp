// Paths and files on Linux: the text rules of paths against a known current folder, the test
// of names read from input files, and every file operation in a fresh folder.
#include "zano_filesystem.hpp"

#include "failure_text.hpp"
#include "locale_testing.hpp"
#include "scratch_folder.hpp"
#include "text_testing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ZANO::ARGC;
using ZANO::Buffer;
using ZANO::Deque;
using ZANO::FileSystemProc;
using ZANO::String;
using zano_test::ScratchFolder;
using zano_test::std_of;
using zano_test::text_of;

const char *const kPaths = "dependencies/__ZANO__/zano_filesystem.cpp";
const char *const kPosix = "dependencies/__ZANO__/zano_filesystem_posix.cpp";

std::vector<std::string> items_of(const Deque<String<char>> &deque) {
    std::vector<std::string> ret;
    for (std::int64_t i = 0; i < deque.length(); i++)
        ret.push_back(std_of(deque.get(deque.find_pos(i))));
    return ret;
}

std::string loaded(const std::string &path) {
    const ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-2>> rax = FileSystemProc::load_file(text_of(path));
    return rax.size() == 0 ? std::string()
                           : std::string(reinterpret_cast<const char *>(rax.mBuffer), rax.size());
}

void save(const std::string &path, const std::string &content) {
    FileSystemProc::save_file(text_of(path), zano_test::bytes_of(content));
}

std::vector<std::string> names_in(const std::string &folder) {
    std::vector<std::string> ret;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        ret.push_back(entry.path().filename().string());
    std::sort(ret.begin(), ret.end());
    return ret;
}

// The first of cases for which differs (case) holds, counted from 1, or 0: for cases walked in a
// child, whose exit code is all it tells.
template <class CASES, class DIFFERS> int first_differing(const CASES &cases, DIFFERS &&differs) {
    int at = 0;
    for (const auto &c : cases) {
        at++;
        if (differs(c))
            return at;
    }
    return 0;
}

// Whether two answers of a probe are the same reason, or both none.
bool same_reason(const char *answer, const char *expected) {
    return answer == nullptr || expected == nullptr ? answer == expected : std::string(answer) == expected;
}

// The current folder is "w" inside a fresh folder for the length of a test.
class CurrentFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char *const saved = ::getcwd(nullptr, 0);
        mSaved = saved;
        std::free(saved);
        std::filesystem::create_directory(mScratch.at("w"));
        ASSERT_EQ(::chdir(mScratch.at("w").c_str()), 0);
        char *const now = ::getcwd(nullptr, 0);
        mWork = std::string(now) + "/";
        std::free(now);
    }

    void TearDown() override { EXPECT_EQ(::chdir(mSaved.c_str()), 0); }

    ScratchFolder mScratch;
    std::string mSaved;
    std::string mWork;
};

TEST(Paths, SplitsIntoComponents) {
    const struct {
        const char *in;
        std::vector<std::string> parts;
    } kCases[] = {
        {"C:/a/b/", {"C:", "a", "b"}},
        {"/a/b", {"a", "b"}},
        {"\\a", {"a"}},
        {"\\", {}},
        {"", {}},
        {".\\a\\..\\b", {".", "a", "..", "b"}},
        {"a b/c d", {"a b", "c d"}},
    };
    for (const auto &c : kCases)
        EXPECT_EQ(items_of(FileSystemProc::decouple_path_name(String<char>(c.in))), c.parts) << c.in;
    EXPECT_TRUE(items_of(FileSystemProc::decouple_path_name(String<char>())).empty());
}

TEST(Paths, RefusesTwoSeparatorsInARow) {
    for (const char *path : {"a//b", "//server/x", "a/\\b", "/a/b//"}) {
        EXPECT_TRUE(zano_test::is_check(
            zano_test::failure_text([&] { FileSystemProc::decouple_path_name(String<char>(path)); }),
            "rbx == r1x.varify_ending_item ()", "decouple_path_name", kPaths))
            << path;
        EXPECT_TRUE(zano_test::is_check(
            zano_test::failure_text([&] { FileSystemProc::absolute_path(String<char>(path)); }),
            "rbx == r1x.varify_ending_item ()", "decouple_path_name", kPaths))
            << path;
    }
}

TEST_F(CurrentFolder, ResolvesAgainstTheCurrentFolder) {
    const std::string parent = std::filesystem::path(mWork).parent_path().parent_path().string() + "/";
    std::string climb;
    for (int i = 0; i < 64; i++)
        climb += "../";
    const struct {
        std::string in;
        std::string out;
    } kCases[] = {
        {".", mWork},
        {"./a/../b", mWork + "b/"},
        {".\\a\\.\\c", mWork + "a/c/"},
        {"..", parent},
        {"../x", parent + "x/"},
        {climb + "x", "/x/"},
        {"/x/../../y", "/y/"},
        {"/", "/"},
        {"/..", "/"},
        {"/data/./a/../b", "/data/b/"},
        {"data/scene", "data/scene/"},
        {"data/../../x", "../x/"},
        {"", ""},
        // A relative path that climbs back to where it began names the current folder, as "." does.
        {"capture/..", mWork},
        {"capture/./..", mWork},
        {"capture/x/../..", mWork},
        {"nothere\\..", mWork},
        {".../..", mWork},
    };
    for (const auto &c : kCases)
        EXPECT_EQ(std_of(FileSystemProc::absolute_path(text_of(c.in))), c.out) << c.in;
    EXPECT_EQ(std_of(FileSystemProc::working_path()), mWork);
}

TEST_F(CurrentFolder, WorkingPathAtTheRootHasOneSeparator) {
    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_EQ(std_of(FileSystemProc::working_path()), "/");
    EXPECT_EQ(std_of(FileSystemProc::absolute_path(String<char>("./a"))), "/a/");
}

TEST(Paths, CutsNameAndFolder) {
    const struct {
        const char *in;
        const char *name;
        const char *folder;
    } kCases[] = {
        {"/w/scene", "scene", "/w"}, {"/w/scene/", "", "/w/scene"}, {"scene", "scene", ""},
        {"/scene", "scene", ""},     {"a\\b/c", "c", "a\\b"},
    };
    for (const auto &c : kCases) {
        EXPECT_EQ(std_of(FileSystemProc::path_name(String<char>(c.in))), c.name) << c.in;
        EXPECT_EQ(std_of(FileSystemProc::path_folder(String<char>(c.in))), c.folder) << c.in;
    }
    // An empty text with storage has an empty name; a string without storage is refused.
    EXPECT_EQ(std_of(FileSystemProc::path_name(String<char>(4))), "");
    EXPECT_TRUE(
        zano_test::is_check(zano_test::failure_text([] { FileSystemProc::path_folder(String<char>()); }),
                            "mString.size () > 0", "raw", "dependencies/__ZANO__/zano_string.hpp"));
}

TEST(Paths, NamesOfAnyLength) {
    const std::string name(5000, 'n');
    const std::string path = "/" + name + "/" + name + "x";
    EXPECT_EQ(std_of(FileSystemProc::path_name(text_of(path))), name + "x");
    EXPECT_EQ(std_of(FileSystemProc::path_folder(text_of(path))), "/" + name);
    EXPECT_EQ(std_of(FileSystemProc::absolute_path(text_of(path))), path + "/");
    EXPECT_EQ(items_of(FileSystemProc::decouple_path_name(text_of(path))),
              (std::vector<std::string>{name, name + "x"}));
}

// Shows which names stay inside their folder: each check refuses, with the line naming the input
// file and the name, what leaves it (a single name also any separator); the view of a name's
// units refuses what its text refuses, with the same check, ASCII or not; a well-formed name
// beyond ASCII is checked as its narrow text is, and passes the test of its bytes.
TEST(InputNames, RefusesNamesThatLeaveTheirFolder) {
    const String<char> source("/w/data.json");
    const struct {
        const char *name;
        bool path_ok;
        bool name_ok;
    } kCases[] = {
        {"../x", false, false},
        {"a/../../b", false, false},
        {"/etc/x", false, false},
        {"C:x", false, false},
        {"c:\\x", false, false},
        {"a\\..\\b", false, false},
        {"\\\\server\\x", false, false},
        {"..", false, false},
        {"images/a.jpg", true, false},
        {"a/b", true, false},
        {"a.jpg", true, true},
        {"a..b", true, true},
        {"...", true, true},
        {"1:x", true, true},
        {"caf\xC3\xA9.jpg", true, true},
        {"\xE5\x8C\x97/\xE4\xBA\xAC.jpg", true, false},
        {"../caf\xC3\xA9", false, false},
        {"\xE5\x8C\x97\\..\\..\\x", false, false},
        {"", true, true},
    };
    for (const auto &c : kCases) {
        const String<ZANO::STRU8> name = zano_test::u8s(c.name);
        std::string path_failure;
        std::string view_failure;
        std::string name_failure;
        std::string utf8_failure;
        String<char> narrow;
        zano_test::captured_output([&] {
            path_failure = zano_test::failure_text([&] { FileSystemProc::check_inner_path(source, name); });
            view_failure = zano_test::failure_text([&] {
                FileSystemProc::check_inner_path(source,
                                                 name.empty() ? Buffer<ZANO::STRU8, ARGC<-4>>() : name.raw());
            });
            name_failure =
                zano_test::failure_text([&] { narrow = FileSystemProc::check_inner_name(source, name); });
            utf8_failure = zano_test::failure_text([&] { FileSystemProc::check_utf8_name(source, name); });
        });
        if (c.path_ok) {
            EXPECT_EQ(path_failure, "") << c.name;
            EXPECT_EQ(view_failure, "") << c.name;
        } else {
            EXPECT_TRUE(zano_test::is_check(path_failure, "name_stays_inside", "check_input_name", kPaths))
                << c.name;
            EXPECT_TRUE(zano_test::is_check(view_failure, "name_stays_inside", "check_input_name", kPaths))
                << c.name;
        }
        EXPECT_EQ(name_failure.empty(), c.name_ok) << c.name;
        // The checked name comes back in the process code page, UTF-8 in the C locale.
        if (c.name_ok) {
            EXPECT_EQ(std_of(narrow), c.name);
        }
        EXPECT_EQ(utf8_failure, "") << c.name;
    }
    // The refusal names the input file and the value before it fails.
    const std::string printed = zano_test::captured_output([&] {
        EXPECT_FALSE(zano_test::failure_text([&] {
                         FileSystemProc::check_inner_path(source, zano_test::u8s("../x"));
                     }).empty());
    });
    EXPECT_EQ(printed, "/w/data.json : the name '../x' leaves its folder\n");
    const String<ZANO::STRU8> refused = zano_test::u8s("a/../../b");
    EXPECT_EQ(zano_test::captured_output([&] {
                  zano_test::failure_text([&] { FileSystemProc::check_inner_path(source, refused.raw()); });
              }),
              "/w/data.json : the name 'a/../../b' leaves its folder\n");
    EXPECT_EQ(zano_test::failure_text(
                  [&] { FileSystemProc::check_inner_path(source, Buffer<ZANO::STRU8, ARGC<-4>>()); }),
              "");
}

// Shows that a name in UTF-8 whose bytes are not well-formed is refused before anything reads
// it, by each of the three checks, with the input file and its bytes shown.
TEST(InputNames, RefusesNamesThatAreNotUtf8) {
    const String<char> source("/w/capture/data.zunth");
    const struct {
        const char *bytes;
        const char *shown;
    } kMalformed[] = {
        {"P0_00\xFF.jpg", "P0_00\\xFF.jpg"},
        {"P0_00\xC0\xAF.jpg", "P0_00\\xC0\\xAF.jpg"},
        {"P0_00\xED\xA0\x80.jpg", "P0_00\\xED\\xA0\\x80.jpg"},
        {"P0_00\xE2\x82.jpg", "P0_00\\xE2\\x82.jpg"},
        {"..\xC0\xAF\xC0\xAF", "..\\xC0\\xAF\\xC0\\xAF"},
    };
    using CHECK = std::function<void(const String<char> &, const String<ZANO::STRU8> &)>;
    const CHECK kChecks[] = {[](const String<char> &file, const String<ZANO::STRU8> &name) {
                                 FileSystemProc::check_inner_path(file, name);
                             },
                             [](const String<char> &file, const String<ZANO::STRU8> &name) {
                                 static_cast<void>(FileSystemProc::check_inner_name(file, name));
                             },
                             &FileSystemProc::check_utf8_name};
    for (const auto &c : kMalformed) {
        for (const CHECK &check : kChecks) {
            std::string failure;
            const std::string printed = zano_test::captured_output(
                [&] { failure = zano_test::failure_text([&] { check(source, zano_test::u8s(c.bytes)); }); });
            EXPECT_EQ(printed,
                      std::string("/w/capture/data.zunth : the name '") + c.shown + "' is not UTF-8\n");
            EXPECT_TRUE(zano_test::is_check(failure, "name_is_utf8", "check_utf8_name", kPaths)) << failure;
        }
    }
}

// Shows that a well-formed name holding a character the code page lacks is refused by both checks
// before any look-up, the line showing what the page cannot spell as its bytes, under code page
// 936 (whose best fit would read U+00E2 as 'a') and Latin-1 (whose conversion would empty the
// name); a name the page spells passes and comes back in the page's bytes.
TEST(InputNames, RefusesNamesTheCodePageCannotSpell) {
    const String<char> source("/w/results/upload.part1.json");
    const struct {
        const char *mLocale;
        const char *mSource;
        const char *mCharmap;
        const char *mName;
        // Null where the page spells the name: the bytes it comes back as.
        const char *mShown;
        const char *mNarrow;
    } kCases[] = {
        {"zh_CN.GBK", "zh_CN", "GBK", "P0_03\xC3\xA2.jpg", "P0_03\\xC3\\xA2.jpg", nullptr},
        {"zh_CN.GBK", "zh_CN", "GBK", "\xC2\xB9.jpg", "\\xC2\\xB9.jpg", nullptr},
        {"zh_CN.GBK", "zh_CN", "GBK", "\xF0\x9F\x98\x80\\a.jpg", "\\xF0\\x9F\\x98\\x80\\\\a.jpg", nullptr},
        {"zh_CN.GBK", "zh_CN", "GBK", "\xE4\xB8\xAD.jpg", nullptr, "\xD6\xD0.jpg"},
        {"en_US.ISO-8859-1", "en_US", "ISO-8859-1", "P0_00\xC5\x91.jpg", "P0_00\\xC5\\x91.jpg", nullptr},
        {"en_US.ISO-8859-1", "en_US", "ISO-8859-1", "\xC3\xA9\xE4\xB8\xAD.jpg", "\xE9\\xE4\\xB8\\xAD.jpg",
         nullptr},
        {"en_US.ISO-8859-1", "en_US", "ISO-8859-1", "P0_03\xC3\xA2.jpg", nullptr, "P0_03\xE2.jpg"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(std::string(c.mLocale) + " " + c.mName);
        zano_test::NarrowLocale locale;
        if (!locale.use(c.mLocale, c.mSource, c.mCharmap))
            GTEST_SKIP() << "no " << c.mLocale << " locale and localedef could not build one";
        // The platform's conversions take the locale the environment names.
        const zano_test::ScopedVariable all("LC_ALL", c.mLocale);
        for (const bool single : {false, true}) {
            std::string failure;
            String<char> narrow;
            const std::string printed = zano_test::captured_output([&] {
                failure = zano_test::failure_text([&] {
                    if (single)
                        narrow = FileSystemProc::check_inner_name(source, zano_test::u8s(c.mName));
                    else
                        FileSystemProc::check_inner_path(source, zano_test::u8s(c.mName));
                });
            });
            if (c.mShown == nullptr) {
                EXPECT_EQ(failure, "");
                EXPECT_EQ(printed, "");
                if (single) {
                    EXPECT_EQ(std_of(narrow), c.mNarrow);
                }
                continue;
            }
            EXPECT_EQ(printed, std::string("/w/results/upload.part1.json : the name '") + c.mShown +
                                   "' holds a character the locale's code page lacks\n");
            EXPECT_TRUE(zano_test::is_check(failure, "name_in_code_page", "narrow_name", kPaths)) << failure;
        }
    }
}

TEST(Files, LoadsAndSavesWholeFiles) {
    const ScratchFolder scratch;
    const std::string bytes("a\0b\xFF\r\n", 6);
    save(scratch.at("a.bin"), bytes);
    EXPECT_EQ(loaded(scratch.at("a.bin")), bytes);
    save(scratch.at("a.bin"), "x");
    EXPECT_EQ(loaded(scratch.at("a.bin")), "x");
    save(scratch.at("empty"), "");
    EXPECT_EQ(zano_test::read_text(scratch.at("empty")), "");
    EXPECT_EQ(loaded(scratch.at("empty")), "");
    // '\' separates on input.
    std::filesystem::create_directory(scratch.at("sub"));
    save(scratch.path() + "sub\\b.txt", "b");
    EXPECT_EQ(zano_test::read_text(scratch.at("sub/b.txt")), "b");
    EXPECT_EQ(loaded(scratch.path() + "sub\\b.txt"), "b");
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"a.bin", "empty", "sub"}));
}

TEST(Files, LoadAndSaveFailures) {
    const ScratchFolder scratch;
    EXPECT_TRUE(zano_test::is_check(zano_test::failure_text([&] { loaded(scratch.at("missing")); }),
                                    "me != nullptr", "load_file", kPosix));
    EXPECT_TRUE(zano_test::is_check(zano_test::failure_text([&] { loaded(scratch.path()); }), "me != nullptr",
                                    "load_file", kPosix));
    EXPECT_TRUE(zano_test::is_check(zano_test::failure_text([&] { save(scratch.at("no/such/file"), "x"); }),
                                    "me != nullptr", "save_file", kPosix));
    EXPECT_TRUE(
        zano_test::is_check(zano_test::failure_text([&] { FileSystemProc::load_file(String<char>()); }),
                            "mString.size () > 0", "raw", "dependencies/__ZANO__/zano_string.hpp"));
    // A buffer of the bound is refused before the file is touched.
    scratch.put("old", "old");
    const char one = 0;
    const ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-4>> huge(ZANO::ARGVP<ZANO::ARGC<0>>,
                                                         reinterpret_cast<const ZANO::STRU8(*)[]>(&one),
                                                         FileSystemProc::load_file_size());
    EXPECT_TRUE(zano_test::is_check(
        zano_test::failure_text([&] { FileSystemProc::save_file(scratch.text("old"), huge); }),
        "data.size () < load_file_size ()", "save_file", kPosix));
    EXPECT_EQ(zano_test::read_text(scratch.at("old")), "old");
    // A save into a path that is a folder fails, and leaves nothing beside it.
    std::filesystem::create_directory(scratch.at("dir"));
    EXPECT_TRUE(zano_test::is_check(zano_test::failure_text([&] { save(scratch.at("dir"), "x"); }),
                                    "replaced", "save_file", kPosix));
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"dir", "old"}));
}

// Shows that a head is the file's first bytes, all of a shorter file, and fails as a load does.
TEST(Files, LoadsTheHeadOfAFile) {
    const ScratchFolder scratch;
    scratch.put("a.bin", std::string("head\0tail", 9));
    const auto head = [&](const std::string &path, const std::int64_t &len) {
        const ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-2>> rax =
            FileSystemProc::load_file_head(text_of(path), len);
        return rax.size() == 0 ? std::string()
                               : std::string(reinterpret_cast<const char *>(rax.mBuffer), rax.size());
    };
    EXPECT_EQ(head(scratch.at("a.bin"), 5), std::string("head\0", 5));
    EXPECT_EQ(head(scratch.at("a.bin"), 100), std::string("head\0tail", 9));
    EXPECT_EQ(head(scratch.at("a.bin"), 0), "");
    EXPECT_TRUE(zano_test::is_check(zano_test::failure_text([&] { head(scratch.at("missing"), 4); }),
                                    "me != nullptr", "load_file", kPosix));
    EXPECT_TRUE(zano_test::is_check(zano_test::failure_text([&] { head(scratch.path(), 4); }),
                                    "me != nullptr", "load_file", kPosix));
    EXPECT_TRUE(zano_test::is_check(zano_test::failure_text([&] { head(scratch.at("a.bin"), -1); }),
                                    "len >= 0", "load_file_head", kPosix));
}

TEST(Files, SaveKeepsThePermissions) {
    const ScratchFolder scratch;
    scratch.put("f", "old");
    ASSERT_EQ(::chmod(scratch.at("f").c_str(), 0640), 0);
    save(scratch.at("f"), "new");
    struct stat info {};
    ASSERT_EQ(::stat(scratch.at("f").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(zano_test::read_text(scratch.at("f")), "new");
}

TEST(Files, SaveRefusesAReadOnlyFile) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes read-only files";
    const ScratchFolder scratch;
    scratch.put("f", "old");
    ASSERT_EQ(::chmod(scratch.at("f").c_str(), 0444), 0);
    EXPECT_TRUE(zano_test::is_check(zano_test::failure_text([&] { save(scratch.at("f"), "new"); }),
                                    "me != nullptr", "save_file", kPosix));
    EXPECT_EQ(zano_test::read_text(scratch.at("f")), "old");
}

// A save that fails part-way, in a child whose file size is limited: the old file stays whole.
// With SIGXFSZ ignored the write fails and the save cleans up after itself; with the default
// action the child dies in the middle of writing.
TEST(Files, FailedSaveLeavesTheOldFileWhole) {
    for (const bool ignore_signal : {true, false}) {
        const ScratchFolder scratch;
        const std::string old_content(3000, 'o');
        scratch.put("data.json", old_content);
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            const struct rlimit limit { 4096, 4096 };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            if (ignore_signal)
                ::signal(SIGXFSZ, SIG_IGN);
            const std::string failure =
                zano_test::failure_text([&] { save(scratch.at("data.json"), std::string(65536, 'n')); });
            ::_exit(failure.find("dynamic_assert failed : r4x") == 0 ? 3 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (ignore_signal) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 3);
            EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"data.json"}));
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        }
        EXPECT_EQ(zano_test::read_text(scratch.at("data.json")), old_content);
    }
}

TEST(Files, CopiesFiles) {
    const ScratchFolder scratch;
    std::string content(3 << 20, 0);
    for (std::size_t i = 0; i < content.size(); i++)
        content[i] = char(i * 7 + i / 4096);
    scratch.put("src", content);
    ASSERT_EQ(::chmod(scratch.at("src").c_str(), 0600), 0);
    FileSystemProc::copy_file(scratch.text("dst"), scratch.text("src"));
    EXPECT_EQ(zano_test::read_text(scratch.at("dst")), content);
    struct stat info {};
    ASSERT_EQ(::stat(scratch.at("dst").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_FALSE(FileSystemProc::identical_file(scratch.text("dst"), scratch.text("src")));

    scratch.put("taken", "mine");
    EXPECT_TRUE(zano_test::is_check(zano_test::failure_text([&] {
                                        FileSystemProc::copy_file(scratch.text("taken"), scratch.text("src"));
                                    }),
                                    "!r1x", "copy_file", kPosix));
    EXPECT_EQ(zano_test::read_text(scratch.at("taken")), "mine");
    // A missing source copies nothing and is no error.
    FileSystemProc::copy_file(scratch.text("none"), scratch.text("missing"));
    EXPECT_FALSE(std::filesystem::exists(scratch.at("none")));
    // An existing source that cannot become the target fails.
    EXPECT_TRUE(zano_test::is_check(zano_test::failure_text([&] {
                                        FileSystemProc::copy_file(scratch.text("no/dst"),
                                                                  scratch.text("src"));
                                    }),
                                    "copied", "copy_file", kPosix));
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"dst", "src", "taken"}));
}

TEST(Files, MovesFiles) {
    const ScratchFolder scratch;
    scratch.put("a", "a");
    scratch.put("b", "b");
    FileSystemProc::move_file(scratch.text("b"), scratch.text("a"));
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"b"}));
    EXPECT_EQ(zano_test::read_text(scratch.at("b")), "a");
    // A missing source is no error; the target was deleted first.
    FileSystemProc::move_file(scratch.text("b"), scratch.text("missing"));
    EXPECT_TRUE(names_in(scratch.path()).empty());
    scratch.put("a", "a");
    EXPECT_TRUE(zano_test::is_check(
        zano_test::failure_text([&] { FileSystemProc::move_file(scratch.text("no/b"), scratch.text("a")); }),
        "moved", "move_file", kPosix));
    EXPECT_EQ(zano_test::read_text(scratch.at("a")), "a");
    // A target that cannot be deleted.
    std::filesystem::create_directories(scratch.at("dir/inner"));
    EXPECT_TRUE(zano_test::is_check(
        zano_test::failure_text([&] { FileSystemProc::move_file(scratch.text("dir"), scratch.text("a")); }),
        "moved", "move_file", kPosix));
}

// Who runs a call in a child: the tests' own user, or one whom the folders' permissions bind.
enum class RUN_AS { TEST_USER, BOUND_BY_PERMISSIONS };

// A move of the file src over the file dst, the old dst holding "old" and src beginning with
// "new", run in a child as run_as says, its files limited to limit bytes (SIGXFSZ ignored), that
// expects the check expression to fail: both files are left as they were.
::testing::AssertionResult failed_move_keeps_both(const std::string &dst, const std::string &src,
                                                  const char *expression, RUN_AS run_as,
                                                  rlim_t limit = RLIM_INFINITY) {
    const auto move = [&] {
        const struct rlimit file_limit { limit, limit };
        ::setrlimit(RLIMIT_FSIZE, &file_limit);
        ::signal(SIGXFSZ, SIG_IGN);
        std::string failure;
        zano_test::captured_output([&] {
            failure = zano_test::failure_text([&] { FileSystemProc::move_file(text_of(dst), text_of(src)); });
        });
        return zano_test::expression_of(failure) == expression ? 3 : 1;
    };
    const int code = run_as == RUN_AS::TEST_USER ? zano_test::exit_code_in_child(move)
                                                 : zano_test::exit_code_bound_by_permissions(move);
    if (code != 3)
        return ::testing::AssertionFailure() << "the move's child ended " << code;
    const std::string moved_over = zano_test::read_text(dst);
    const std::string moved = zano_test::read_text(src);
    if (moved_over != "old" || !moved.starts_with("new"))
        return ::testing::AssertionFailure()
               << "the files hold \"" << moved_over << "\" and \"" << moved.substr(0, 8) << "\"";
    return ::testing::AssertionSuccess();
}

// Shows that a move the system refuses takes nothing away: where the source cannot leave its
// folder (one the user may not write, or an append-only source), the target stays too.
TEST(Files, FailedMoveKeepsBothFiles) {
    const ScratchFolder scratch;
    std::filesystem::create_directory(scratch.at("closed"));
    std::filesystem::create_directory(scratch.at("open"));
    scratch.put("closed/src", "new");
    scratch.put("open/dst", "old");
    scratch.put("open/appended", "new");
    std::filesystem::permissions(scratch.at("closed"), std::filesystem::perms(0555));
    std::filesystem::permissions(scratch.at("open"), std::filesystem::perms(0777));
    std::filesystem::permissions(scratch.path(), std::filesystem::perms(0755));
    EXPECT_TRUE(failed_move_keeps_both(scratch.at("open/dst"), scratch.at("closed/src"), "moved",
                                       RUN_AS::BOUND_BY_PERMISSIONS));
    const zano_test::ScopedFileFlag append_only(scratch.at("open/appended"), FS_APPEND_FL);
    if (!append_only.set())
        GTEST_SKIP() << "no append-only flag here (chattr +a needs the superuser and a file system with it)";
    EXPECT_TRUE(failed_move_keeps_both(scratch.at("open/dst"), scratch.at("open/appended"), "moved",
                                       RUN_AS::TEST_USER));
}

// Shows that a move across file systems keeps the old target until the copy is whole: a copy that
// fails part-way (a file limit) leaves the target and the source as they were, and no temporary.
TEST(Files, MoveAcrossFileSystemsKeepsTheTargetUntilTheCopyIsWhole) {
    const ScratchFolder scratch;
    char other_folder[] = "/dev/shm/zano_move.XXXXXX";
    struct stat here {};
    struct stat there {};
    if (::mkdtemp(other_folder) == nullptr || ::stat(scratch.path().c_str(), &here) != 0 ||
        ::stat(other_folder, &there) != 0 || here.st_dev == there.st_dev) {
        ::rmdir(other_folder);
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    }
    const std::string src = std::string(other_folder) + "/src";
    std::ofstream(src, std::ios::binary) << "new" + std::string(65536, 'n');
    scratch.put("dst", "old");
    EXPECT_TRUE(failed_move_keeps_both(scratch.at("dst"), src, "copied", RUN_AS::TEST_USER, 4096));
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"dst"}));
    FileSystemProc::move_file(scratch.text("dst"), text_of(src));
    EXPECT_EQ(zano_test::read_text(scratch.at("dst")).size(), 65539u);
    EXPECT_FALSE(std::filesystem::exists(src));
    ::rmdir(other_folder);
}

// Shows that a move between two names of one file leaves the file at the target, and that a move
// of an entry onto itself, by any spelling, leaves it where it is.
TEST(Files, MoveBetweenNamesOfOneFile) {
    const ScratchFolder scratch;
    scratch.put("a", "a");
    std::filesystem::create_hard_link(scratch.at("a"), scratch.at("b"));
    FileSystemProc::move_file(scratch.text("b"), scratch.text("a"));
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"b"}));
    EXPECT_EQ(zano_test::read_text(scratch.at("b")), "a");
    std::filesystem::create_hard_link(scratch.at("b"), scratch.at("c"));
    for (const std::string &same : {scratch.at("b"), scratch.path() + "./b", scratch.path() + "x/../b"}) {
        std::filesystem::create_directories(scratch.at("x"));
        FileSystemProc::move_file(text_of(same), scratch.text("b"));
        EXPECT_EQ(zano_test::read_text(scratch.at("b")), "a") << same;
    }
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"b", "c", "x"}));
}

TEST(Files, ErasesAndFinds) {
    const ScratchFolder scratch;
    scratch.put("f", "f");
    std::filesystem::create_directory(scratch.at("dir"));
    EXPECT_TRUE(FileSystemProc::find_file(scratch.text("f")));
    EXPECT_FALSE(FileSystemProc::find_file(scratch.text("dir")));
    EXPECT_FALSE(FileSystemProc::find_file(scratch.text("F")));
    EXPECT_FALSE(FileSystemProc::find_file(String<char>(1)));
    // A path without storage, which a load refuses ("mString.size () > 0"), is simply no file.
    EXPECT_FALSE(FileSystemProc::find_file(String<char>()));
    FileSystemProc::erase_file(scratch.text("f"));
    FileSystemProc::erase_file(scratch.text("f"));
    FileSystemProc::erase_file(scratch.text("dir"));
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"dir"}));
}

// Links are followed as stat follows them; every entry but a folder is a file, and a name
// under a file is nothing.
TEST(Files, FindsEveryEntryButAFolder) {
    const ScratchFolder scratch;
    scratch.put("f", "f");
    std::filesystem::create_directory(scratch.at("dir"));
    std::filesystem::create_symlink(scratch.at("f"), scratch.at("to_file"));
    std::filesystem::create_symlink(scratch.at("dir"), scratch.at("to_dir"));
    std::filesystem::create_symlink(scratch.at("gone"), scratch.at("dangling"));
    ASSERT_EQ(::mkfifo(scratch.at("fifo").c_str(), 0600), 0);
    const struct {
        const char *mName;
        bool mFile;
        bool mFolder;
    } kCases[] = {{"f", true, false},          {"dir", false, true},    {"dir/", false, true},
                  {"to_file", true, false},    {"to_dir", false, true}, {"dangling", false, false},
                  {"fifo", true, false},       {"f/x", false, false},   {"gone/f", false, false},
                  {"dir\\..\\f", true, false}, {"dir\\", false, true}};
    for (const auto &c : kCases) {
        EXPECT_EQ(FileSystemProc::find_file(scratch.text(c.mName)), c.mFile) << c.mName;
        EXPECT_EQ(FileSystemProc::find_directory(scratch.text(c.mName)), c.mFolder) << c.mName;
    }
    // A file removed is not found on the next test, and one put back is.
    std::filesystem::remove(scratch.at("f"));
    EXPECT_FALSE(FileSystemProc::find_file(scratch.text("f")));
    EXPECT_FALSE(FileSystemProc::find_file(scratch.text("to_file")));
    scratch.put("f", "again");
    EXPECT_TRUE(FileSystemProc::find_file(scratch.text("f")));
}

TEST(Files, TellsIdenticalFiles) {
    const ScratchFolder scratch;
    scratch.put("f", "same");
    scratch.put("g", "same");
    std::filesystem::create_directory(scratch.at("dir"));
    ASSERT_EQ(::link(scratch.at("f").c_str(), scratch.at("hard").c_str()), 0);
    EXPECT_TRUE(FileSystemProc::identical_file(scratch.text("f"), scratch.text("dir/../f")));
    EXPECT_TRUE(FileSystemProc::identical_file(scratch.text("f"), text_of(scratch.path() + ".\\f")));
    EXPECT_TRUE(FileSystemProc::identical_file(scratch.text("hard"), scratch.text("f")));
    EXPECT_FALSE(FileSystemProc::identical_file(scratch.text("f"), scratch.text("g")));
    EXPECT_FALSE(FileSystemProc::identical_file(scratch.text("f"), scratch.text("missing")));
    EXPECT_FALSE(FileSystemProc::identical_file(scratch.text("dir"), scratch.text("dir")));
}

TEST_F(CurrentFolder, BuildsFolders) {
    FileSystemProc::build_directory(mScratch.text("a/b\\c"));
    EXPECT_TRUE(std::filesystem::is_directory(mScratch.at("a/b/c")));
    FileSystemProc::build_directory(mScratch.text("a/b/c/"));
    FileSystemProc::build_directory(String<char>("./rel/x"));
    EXPECT_TRUE(std::filesystem::is_directory(mWork + "rel/x"));
    // A level that is a file stops the build, and the failure says so.
    mScratch.put("file", "f");
    EXPECT_TRUE(zano_test::is_check(
        zano_test::failure_text([&] { FileSystemProc::build_directory(mScratch.text("file/x")); }),
        "folder_built", "build_directory", kPosix));
    EXPECT_TRUE(zano_test::is_check(
        zano_test::failure_text([&] { FileSystemProc::build_directory(mScratch.text("x//y")); }),
        "rbx == r1x.varify_ending_item ()", "decouple_path_name", kPaths));
}

// Shows that the probe for a new file makes the folder with its missing parents and says why no
// file can be made there in the words of the first call refused: a level under a parent that
// cannot be written is "Permission denied", not the missing folder the file then meets. Nothing
// is printed, and nothing is left but the folders made. The superuser writes every folder, so
// there the probes run as nobody.
TEST(Files, NewFileRefusalNamesTheFirstRefusedCall) {
    const ScratchFolder scratch;
    scratch.put("file", "f");
    std::filesystem::create_directory(scratch.at("read-only"));
    std::filesystem::permissions(scratch.at("read-only"), std::filesystem::perms(0555));
    std::filesystem::permissions(scratch.path(), std::filesystem::perms::all);
    const struct {
        const char *mFolder;
        const char *mReason;
    } kCases[] = {
        {"new/deeper", nullptr},
        {"new\\deeper\\still", nullptr},
        {"new/deeper/", nullptr},
        {"read-only/sub", "Permission denied"},
        {"read-only/sub/logs", "Permission denied"},
        {"read-only", "Permission denied"},
        {"file", "Not a directory"},
        {"file/logs", "Not a directory"},
    };
    const int failed = zano_test::exit_code_bound_by_permissions([&] {
        return first_differing(kCases, [&](const auto &c) {
            const char *reason = nullptr;
            const std::string printed = zano_test::captured_output(
                [&] { reason = FileSystemProc::new_file_refusal(scratch.text(c.mFolder)); });
            return !same_reason(reason, c.mReason) || !printed.empty();
        });
    });
    EXPECT_EQ(failed, 0) << (failed > 0 && failed <= int(std::size(kCases)) ? kCases[failed - 1].mFolder
                                                                            : "");
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"file", "new", "read-only"}));
    EXPECT_EQ(names_in(scratch.at("new/deeper")), (std::vector<std::string>{"still"}));
    EXPECT_EQ(names_in(scratch.at("new/deeper/still")), (std::vector<std::string>{}));
    EXPECT_EQ(names_in(scratch.at("read-only")), (std::vector<std::string>{}));
    EXPECT_EQ(zano_test::read_text(scratch.at("file")), "f");
}

// Shows that a look the system refuses (a folder on the way that cannot be searched, a link loop,
// a name too long) is told from an entry that is not there, which find_file and find_directory
// answer alike; and that the probe of a caller that takes a missing file for a default answers as
// find_file where the system tells, but names what it hides with the system's reason and fails,
// so that a hidden file is never taken for a missing one. The superuser searches every folder,
// so there the probes run as nobody.
TEST(Files, FindRefusalTellsAHiddenEntryFromAMissingOne) {
    const ScratchFolder scratch;
    scratch.put("file", "f");
    std::filesystem::create_directory(scratch.at("dir"));
    std::filesystem::create_directory(scratch.at("closed"));
    scratch.put("closed/x", "x");
    std::filesystem::create_symlink("loop", scratch.at("loop"));
    std::filesystem::permissions(scratch.at("closed"), std::filesystem::perms::none);
    std::filesystem::permissions(scratch.path(), std::filesystem::perms(0755));
    // What find_file says, and why it cannot see what is there.
    const struct {
        std::string mPath;
        bool mFound;
        const char *mReason;
    } kCases[] = {
        {"file", true, nullptr},
        {"dir", false, nullptr},
        {"missing", false, nullptr},
        {"file/x", false, nullptr},
        {"closed", false, nullptr},
        {"closed/x", false, "Permission denied"},
        {"closed\\x", false, "Permission denied"},
        {"closed/x/y", false, "Permission denied"},
        {"loop", false, "Too many levels of symbolic links"},
        {"loop/x", false, "Too many levels of symbolic links"},
        {std::string(300, 'n'), false, "File name too long"},
    };
    // The probe: find_file's answer without a line, or the line of the reason and its check.
    const auto probe_differs = [&](const auto &c) {
        bool found = !c.mFound;
        std::string failure;
        const std::string printed = zano_test::captured_output([&] {
            failure = zano_test::failure_text(
                [&] { found = FileSystemProc::find_file_or_refuse(scratch.text(c.mPath)); });
        });
        if (c.mReason == nullptr)
            return found != c.mFound || !failure.empty() || !printed.empty();
        return printed != scratch.at(c.mPath) + " : " + c.mReason + "\n" ||
               !zano_test::is_check(failure, "found_or_absent", "check_absent", kPosix);
    };
    const int failed = zano_test::exit_code_bound_by_permissions([&] {
        return first_differing(kCases, [&](const auto &c) {
            const char *reason = nullptr;
            const std::string printed = zano_test::captured_output(
                [&] { reason = FileSystemProc::find_refusal(scratch.text(c.mPath)); });
            return !same_reason(reason, c.mReason) || !printed.empty() ||
                   FileSystemProc::find_file(scratch.text(c.mPath)) != c.mFound || probe_differs(c);
        });
    });
    EXPECT_EQ(failed, 0) << (failed > 0 && failed <= int(std::size(kCases)) ? kCases[failed - 1].mPath : "");
    std::filesystem::permissions(scratch.at("closed"), std::filesystem::perms::owner_all);
}

// Shows that the calls for which a missing entry is no error (a copy or a move of a missing
// source, the listing of a missing folder) still take nothing for one, but name one the system
// hides (a link loop or a folder on the way, a name too long, a folder that cannot be listed) with
// the system's reason and fail, before anything is changed: the move's target stays. The
// superuser lists and searches every folder, so there the calls run as nobody.
TEST(Files, MissingSourceOrFolderIsNoErrorButAHiddenOneIs) {
    const ScratchFolder scratch;
    scratch.put("file", "f");
    scratch.put("kept", "k");
    std::filesystem::create_directory(scratch.at("closed"));
    scratch.put("closed/x", "x");
    std::filesystem::create_directory(scratch.at("unlisted"));
    scratch.put("unlisted/x", "x");
    std::filesystem::create_symlink("loop", scratch.at("loop"));
    std::filesystem::permissions(scratch.at("closed"), std::filesystem::perms::none);
    std::filesystem::permissions(scratch.at("unlisted"), std::filesystem::perms(0311));
    std::filesystem::permissions(scratch.path(), std::filesystem::perms(0755));
    const std::string too_long(300, 'n');
    Deque<String<char>> files;
    Deque<String<char>> folders;
    const auto list = [&](const char *folder) {
        return [&, folder] { FileSystemProc::enum_directory(scratch.text(folder), files, folders); };
    };
    // The call, and the path it names with the system's reason (none: no line, no failure).
    const struct {
        std::function<void()> mCall;
        std::string mNamed;
        const char *mReason;
    } kCases[] = {
        {[&] { FileSystemProc::copy_file(scratch.text("copy"), scratch.text("missing")); }, "", nullptr},
        {[&] { FileSystemProc::copy_file(scratch.text("copy"), scratch.text("loop/x")); }, "loop/x",
         "Too many levels of symbolic links"},
        {[&] { FileSystemProc::copy_file(scratch.text("copy"), scratch.text("closed/x")); }, "closed/x",
         "Permission denied"},
        {[&] { FileSystemProc::replace_by_copy(scratch.text("kept"), scratch.text("file/x")); }, "", nullptr},
        {[&] { FileSystemProc::replace_by_copy(scratch.text("kept"), scratch.text(too_long)); }, too_long,
         "File name too long"},
        {[&] { FileSystemProc::move_file(scratch.text("copy"), scratch.text("missing")); }, "", nullptr},
        {[&] { FileSystemProc::move_file(scratch.text("kept"), scratch.text("loop/x")); }, "loop/x",
         "Too many levels of symbolic links"},
        {[&] { FileSystemProc::move_file(scratch.text("kept"), scratch.text("closed/x")); }, "closed/x",
         "Permission denied"},
        {list("missing"), "", nullptr},
        {list("file"), "", nullptr},
        {list("loop"), "loop", "Too many levels of symbolic links"},
        {list("loop/x"), "loop/x", "Too many levels of symbolic links"},
        {list("closed/x"), "closed/x", "Permission denied"},
        {list("unlisted"), "unlisted", "Permission denied"},
    };
    const int failed = zano_test::exit_code_bound_by_permissions([&] {
        return first_differing(kCases, [&](const auto &c) {
            std::string failure;
            const std::string printed =
                zano_test::captured_output([&] { failure = zano_test::failure_text(c.mCall); });
            if (!files.empty() || !folders.empty())
                return true;
            if (c.mReason == nullptr)
                return !failure.empty() || !printed.empty();
            return printed != scratch.at(c.mNamed) + " : " + c.mReason + "\n" ||
                   !zano_test::is_check(failure, "found_or_absent", "check_absent", kPosix);
        });
    });
    EXPECT_EQ(failed, 0) << failed;
    std::filesystem::permissions(scratch.at("closed"), std::filesystem::perms::owner_all);
    std::filesystem::permissions(scratch.at("unlisted"), std::filesystem::perms::owner_all);
    EXPECT_EQ(names_in(scratch.path()),
              (std::vector<std::string>{"closed", "file", "kept", "loop", "unlisted"}));
    EXPECT_EQ(zano_test::read_text(scratch.at("kept")), "k");
}

TEST(Files, ListsFoldersSortedByByteOrder) {
    const ScratchFolder scratch;
    for (const char *name : {"b", "a", "B", "a.txt", "_", ".hidden"})
        scratch.put(name, name);
    std::filesystem::create_directory(scratch.at("sub"));
    std::filesystem::create_directory(scratch.at("Sub"));
    const std::string base = scratch.path().substr(0, scratch.path().size() - 1);
    for (const std::string &folder : {base, scratch.path(), base + "\\"}) {
        Deque<String<char>> files;
        Deque<String<char>> folders;
        files.add(String<char>("kept"));
        FileSystemProc::enum_directory(text_of(folder), files, folders);
        const std::string at = folder.back() == '/' || folder.back() == '\\' ? folder : folder + "/";
        EXPECT_EQ(items_of(files), (std::vector<std::string>{"kept", at + ".hidden", at + "B", at + "_",
                                                             at + "a", at + "a.txt", at + "b"}));
        EXPECT_EQ(items_of(folders), (std::vector<std::string>{at + "Sub", at + "sub"}));
    }
    Deque<String<char>> files;
    Deque<String<char>> folders;
    FileSystemProc::enum_directory(scratch.text("missing"), files, folders);
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(folders.empty());
}

// The console keeps its stream in the holder for values that are never copied.
static_assert(!std::is_copy_constructible_v<ZANO::StreamLoader>);
static_assert(std::is_base_of_v<ZANO::AutoRef<ZANO::SPECIALIZATION<ZANO::StreamLoader, ZANO::ARGC<0>>>,
                                ZANO::AutoRef<ZANO::StreamLoader>>);

TEST(StreamLoader, AppendsAfterOldContentAndReadsFromTheStart) {
    const ScratchFolder scratch;
    { ZANO::StreamLoader created(scratch.text("new.log")); }
    EXPECT_EQ(zano_test::read_text(scratch.at("new.log")), "");
    scratch.put("f.log", "abcd");
    ZANO::StreamLoader stream(scratch.text("f.log"));
    stream.write(zano_test::bytes_of("ef"));
    stream.write(zano_test::bytes_of(""));
    stream.write(zano_test::bytes_of("g"));
    stream.flush();
    EXPECT_EQ(zano_test::read_text(scratch.at("f.log")), "abcdefg");
    ZANO::STRU8 units[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-5>> view(ZANO::ARGVP<ZANO::ARGC<0>>, &units, 10);
    stream.read(view);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(units), 10), std::string("abcdefg\0\0\0", 10));
    stream.read(view);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(units), 10), std::string(10, '\0'));

    const ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-4>> huge(ZANO::ARGVP<ZANO::ARGC<0>>, &units,
                                                         FileSystemProc::load_file_size());
    EXPECT_TRUE(zano_test::is_check(zano_test::failure_text([&] { stream.write(huge); }),
                                    "data.size () < load_file_size ()", "write", kPosix));
    EXPECT_TRUE(
        zano_test::is_check(zano_test::failure_text([&] { ZANO::StreamLoader bad(scratch.text("no/f")); }),
                            "me != nullptr", "Implement", kPosix));
}

// Shows that an append the system refuses (a file size limit, in a child) prints the file, named
// from the root as the system names it, and the system's reason before its check fails, and that
// the bytes which fit stay in the file.
TEST(StreamLoader, RefusedAppendNamesItsFile) {
    const ScratchFolder scratch;
    const std::string file = std::filesystem::canonical(scratch.path()).string() + "/f.log";
    EXPECT_EQ(zano_test::exit_code_in_child([&] {
                  // Room for the captured line too, which goes through a file.
                  const struct rlimit limit { 4096, 4096 };
                  ::setrlimit(RLIMIT_FSIZE, &limit);
                  ::signal(SIGXFSZ, SIG_IGN);
                  ZANO::StreamLoader stream(text_of(file));
                  stream.write(zano_test::bytes_of(std::string(4096, 'a')));
                  std::string failure;
                  const std::string printed = zano_test::captured_output([&] {
                      failure = zano_test::failure_text([&] { stream.write(zano_test::bytes_of("e")); });
                  });
                  return printed == file + " : File too large\n" &&
                                 zano_test::is_check(failure, "r2x == data.size ()", "write", kPosix)
                             ? 3
                             : 1;
              }),
              3);
    EXPECT_EQ(zano_test::read_text(file), std::string(4096, 'a'));
}

// Shows that an append the file takes only in part (a file size limit, in a child) is taken
// back: the file holds the earlier appends whole and nothing of the refused one, which fails as
// before.
TEST(StreamLoader, PartialAppendIsTakenBack) {
    const ScratchFolder scratch;
    EXPECT_EQ(zano_test::exit_code_in_child([&] {
                  const struct rlimit limit { 4096, 4096 };
                  ::setrlimit(RLIMIT_FSIZE, &limit);
                  ::signal(SIGXFSZ, SIG_IGN);
                  ZANO::StreamLoader stream(scratch.text("f.log"));
                  stream.write(zano_test::bytes_of(std::string(4000, 'a')));
                  std::string failure;
                  zano_test::captured_output([&] {
                      failure = zano_test::failure_text(
                          [&] { stream.write(zano_test::bytes_of(std::string(200, 'b'))); });
                  });
                  return zano_test::is_check(failure, "r2x == data.size ()", "write", kPosix) ? 3 : 1;
              }),
              3);
    EXPECT_EQ(zano_test::read_text(scratch.at("f.log")), std::string(4000, 'a'));
}

// Shows that the stream opens its file once, for appending: a file made write-only (under umask
// 0444, by a user whom that binds) takes what is written, and reads as zeros; a file renamed once
// open, another put at its name, is still the one appended to and read.
TEST(StreamLoader, OpensItsFileOnceForAppending) {
    const ScratchFolder scratch;
    std::filesystem::permissions(scratch.path(), std::filesystem::perms(0777));
    EXPECT_EQ(
        zano_test::exit_code_bound_by_permissions([&] {
            ::umask(0444);
            ZANO::StreamLoader stream(scratch.text("write-only.log"));
            stream.write(zano_test::bytes_of("line"));
            ZANO::STRU8 units[4] = {1, 1, 1, 1};
            stream.read(ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-5>>(ZANO::ARGVP<ZANO::ARGC<0>>, &units, 4));
            return std::string(reinterpret_cast<const char *>(units), 4) == std::string(4, '\0') ? 3 : 1;
        }),
        3);
    std::filesystem::permissions(scratch.at("write-only.log"), std::filesystem::perms(0600));
    EXPECT_EQ(zano_test::read_text(scratch.at("write-only.log")), "line");
    scratch.put("f.log", "abc");
    ZANO::StreamLoader stream(scratch.text("f.log"));
    std::filesystem::rename(scratch.at("f.log"), scratch.at("g.log"));
    scratch.put("f.log", "other");
    stream.write(zano_test::bytes_of("d"));
    ZANO::STRU8 units[5] = {1, 1, 1, 1, 1};
    stream.read(ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-5>>(ZANO::ARGVP<ZANO::ARGC<0>>, &units, 5));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(units), 5), std::string("abcd\0", 5));
    EXPECT_EQ(zano_test::read_text(scratch.at("g.log")), "abcd");
    EXPECT_EQ(zano_test::read_text(scratch.at("f.log")), "other");
}

// Shows that a save of the bytes a file holds already leaves the file as it is: the same file,
// the same time of change; other bytes of the same size do replace it.
TEST(Files, SaveOfTheSameBytesLeavesTheFile) {
    const ScratchFolder scratch;
    save(scratch.at("f"), "same");
    struct stat before {};
    ASSERT_EQ(::stat(scratch.at("f").c_str(), &before), 0);
    save(scratch.at("f"), "same");
    struct stat after {};
    ASSERT_EQ(::stat(scratch.at("f").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    save(scratch.at("f"), "sane");
    EXPECT_EQ(zano_test::read_text(scratch.at("f")), "sane");
    save(scratch.at("f"), "");
    EXPECT_EQ(zano_test::read_text(scratch.at("f")), "");
    save(scratch.at("f"), "");
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"f"}));
}

// Saves bytes again over the file at path, named as name, and tells whether it stayed the file
// it was.
bool resave_keeps_the_file(const std::string &path, const std::string &bytes, const std::string &name) {
    struct stat before {};
    struct stat after {};
    if (::stat(path.c_str(), &before) != 0)
        return false;
    save(name, bytes);
    return ::stat(path.c_str(), &after) == 0 && after.st_ino == before.st_ino;
}

// Shows that the comparison takes files of every size whole, on both sides of its stack block
// (4096 bytes) and of its read block (1 MiB): the same bytes leave the file, a last byte that
// differs or a file one byte longer is written anew, and a path with backslashes names the same
// file as one with slashes.
TEST(Files, SaveComparesFilesOfEverySize) {
    const ScratchFolder scratch;
    const std::int64_t kSizes[] = {1, 4094, 4095, 4096, 4097, (std::int64_t(1) << 20) + 1};
    for (const std::int64_t size : kSizes) {
        const std::string bytes(std::size_t(size), 'b');
        save(scratch.at("f"), bytes);
        EXPECT_TRUE(resave_keeps_the_file(scratch.at("f"), bytes, scratch.at("f"))) << size;
        std::string last = bytes;
        last.back() = 'c';
        save(scratch.at("f"), last);
        EXPECT_EQ(zano_test::read_text(scratch.at("f")), last) << size;
        save(scratch.at("f"), bytes + "b");
        EXPECT_EQ(zano_test::read_text(scratch.at("f")).size(), bytes.size() + 1) << size;
    }
    std::filesystem::create_directory(scratch.at("d"));
    save(scratch.at("d") + "\\g", "g");
    EXPECT_EQ(zano_test::read_text(scratch.at("d/g")), "g");
    EXPECT_TRUE(resave_keeps_the_file(scratch.at("d/g"), "g", scratch.at("d/g")));
    EXPECT_TRUE(resave_keeps_the_file(scratch.at("d/g"), "g", scratch.at("d") + "\\g"));
}

// The number of a process that has ended.
pid_t ended_process() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Shows that the first save into a folder removes the temporaries that ended processes left
// there, and keeps those of running processes and every other name.
TEST(Files, SaveRemovesTemporariesOfEndedProcesses) {
    const ScratchFolder scratch;
    const std::string dead = std::to_string(ended_process());
    const std::string alive = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());
    const std::vector<std::string> kept = {".~zano-" + alive + "-0.tmp", ".~zano-" + own + "-7.tmp",
                                           ".~zano-" + dead + "-x.tmp", ".~zano-" + dead + "-1.tmpx",
                                           "~zano-" + dead + "-1.tmp"};
    for (const std::string &name : kept)
        scratch.put(name, "kept");
    scratch.put(".~zano-" + dead + "-0.tmp", std::string(4096, 'o'));
    scratch.put(".~zano-" + dead + "-12.tmp", "");
    save(scratch.at("f"), "f");
    std::vector<std::string> expected = kept;
    expected.push_back("f");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(scratch.path()), expected);
}

// What exit_code_as_first_process returns where no pid namespace can be made.
constexpr int kNoPidNamespace = 99;

// Runs proc as process 1 of a new pid namespace, as every run in a container is, and returns its
// exit code as exit_code_in_child does.
template <class PROC> int exit_code_as_first_process(PROC &&proc) {
    return zano_test::exit_code_in_child([&] {
        if (::unshare(CLONE_NEWPID) != 0)
            return kNoPidNamespace;
        return zano_test::exit_code_in_child([&] { return ::getpid() == 1 ? proc() : 1; });
    });
}

// A temporary at path as a writer holds it: made, then locked while the writer lives. The
// descriptor, or -1.
int held_temporary(const std::string &path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd != -1 && ::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Shows that where every run is process 1, as in containers, the first save of a run removes the
// temporary a dead process 1 left and keeps the one a live process 1 holds; the run after that
// writer has ended removes its temporary too.
TEST(Files, SaveTellsDeadTemporariesFromLiveOnesOfTheSameNumber) {
    const ScratchFolder scratch;
    const std::string dead = scratch.at(".~zano-1-0.locked.tmp");
    const std::string live = scratch.at(".~zano-1-1.locked.tmp");
    const int made = exit_code_as_first_process([&] { return held_temporary(dead) != -1 ? 0 : 1; });
    if (made == kNoPidNamespace)
        GTEST_SKIP() << "no pid namespace can be made here (it takes root)";
    ASSERT_EQ(made, 0);
    int ready[2] = {-1, -1};
    int release[2] = {-1, -1};
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    std::fflush(stdout);
    const pid_t holder = ::fork();
    ASSERT_NE(holder, -1);
    if (holder == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        ::_exit(exit_code_as_first_process([&] {
            if (held_temporary(live) == -1 || ::write(ready[1], "r", 1) != 1)
                return 1;
            // Until the test lets it go: the end of the pipe.
            char unit = 0;
            return ::read(release[0], &unit, 1) == 0 ? 0 : 1;
        }));
    }
    ::close(ready[1]);
    ::close(release[0]);
    char unit = 0;
    ASSERT_EQ(::read(ready[0], &unit, 1), 1);
    ::close(ready[0]);
    const auto save_as_first_process = [&](const char *const name) {
        return exit_code_as_first_process([&] {
            save(scratch.at(name), name);
            return 0;
        });
    };
    EXPECT_EQ(save_as_first_process("f"), 0);
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{".~zano-1-1.locked.tmp", "f"}));
    ::close(release[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(save_as_first_process("g"), 0);
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"f", "g"}));
}

// Shows that a locked temporary the sweep cannot open to test its lock (another user's, of mode
// 600) stays, whatever the number in its name: its writer may be alive in another pid namespace.
// The superuser opens every file, so there the save runs as nobody, in a folder all may write.
TEST(Files, SaveKeepsALockedTemporaryItCannotOpen) {
    const ScratchFolder scratch;
    const std::string name = ".~zano-" + std::to_string(ended_process()) + "-0.locked.tmp";
    scratch.put(name, "live");
    // Not even its owner may open it where the owner is not the superuser.
    ASSERT_EQ(::chmod(scratch.at(name).c_str(), ::geteuid() == 0 ? 0600 : 0), 0);
    std::filesystem::permissions(scratch.path(), std::filesystem::perms::all);
    EXPECT_EQ(zano_test::exit_code_bound_by_permissions([&] {
                  save(scratch.at("f"), "f");
                  return 0;
              }),
              0);
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{name, "f"}));
}

// Shows that entries others leave under the names a run's temporaries get first (foreseeable
// where every run is process 1: folders, a FIFO, a link) do not stop a save that needs a name for
// its rename: it finds a free one, and theirs stay as they are.
TEST(Files, SaveFindsAFreeNameWhereOthersHoldTheRunsNames) {
    const ScratchFolder scratch;
    scratch.put("f", "old");
    std::vector<std::string> expected = {"f"};
    // More than the names a run can have taken before it saves: its serials start at 0.
    for (int n = 0; n < 300; n++) {
        const std::string name = ".~zano-1-" + std::to_string(n) + ".locked.tmp";
        expected.push_back(name);
        if (n == 0)
            ASSERT_EQ(::mkfifo(scratch.at(name).c_str(), 0600), 0);
        else if (n == 1)
            ASSERT_EQ(::symlink("f", scratch.at(name).c_str()), 0);
        else
            std::filesystem::create_directory(scratch.at(name));
    }
    std::sort(expected.begin(), expected.end());
    const int saved = exit_code_as_first_process([&] {
        save(scratch.at("f"), "new");
        return 0;
    });
    if (saved == kNoPidNamespace)
        GTEST_SKIP() << "no pid namespace can be made here (it takes root)";
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(zano_test::read_text(scratch.at("f")), "new");
    EXPECT_EQ(names_in(scratch.path()), expected);
}

// Shows that the probe of a folder for a new file sweeps it as a save does: a temporary that a
// process killed in an earlier probe left there (named, where the file system takes no unnamed
// files) goes, and a live writer's stays.
TEST(Files, NewFileRefusalSweepsTheFolder) {
    const ScratchFolder scratch;
    const std::string dead = ".~zano-" + std::to_string(ended_process()) + "-0.locked.tmp";
    const std::string live = ".~zano-" + std::to_string(::getpid()) + "-1.locked.tmp";
    scratch.put(dead, "");
    const int held = held_temporary(scratch.at(live));
    ASSERT_NE(held, -1);
    EXPECT_EQ(FileSystemProc::new_file_refusal(text_of(scratch.path())), nullptr);
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{live}));
    ::close(held);
}

// Shows that a copy killed in the middle of its bytes (by the signal of the file size limit, in a
// child) leaves no temporary, whether it was to replace an old copy, which stays whole, or to
// make the first.
TEST(Files, KilledCopyLeavesNoTemporary) {
    for (const bool replacing : {false, true}) {
        const ScratchFolder scratch;
        scratch.put("src", std::string(3 << 20, 'n'));
        if (replacing)
            scratch.put("dst", "old");
        const int code = zano_test::exit_code_in_child([&] {
            const struct rlimit limit { 1 << 20, 1 << 20 };
            const struct rlimit no_core { 0, 0 };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::setrlimit(RLIMIT_CORE, &no_core);
            FileSystemProc::replace_by_copy(scratch.text("dst"), scratch.text("src"));
            return 0;
        });
        EXPECT_EQ(code, 100 + SIGXFSZ) << replacing;
        EXPECT_EQ(names_in(scratch.path()),
                  replacing ? (std::vector<std::string>{"dst", "src"}) : (std::vector<std::string>{"src"}));
        if (replacing) {
            EXPECT_EQ(zano_test::read_text(scratch.at("dst")), "old");
        }
    }
}

// Shows that each refusal of the system prints one ERROR line with the path and the system's
// reason before the check fails as it did, and that a caller that names a failure of its own gets
// the reason of a load without a line.
TEST(Files, RefusalsNameThePathAndTheReason) {
    const ScratchFolder scratch;
    scratch.put("file", "f");
    std::filesystem::create_directory(scratch.at("dir"));
    ASSERT_EQ(::mkfifo(scratch.at("fifo").c_str(), 0600), 0);
    const struct {
        std::function<void()> mCall;
        std::string mPath;
        const char *mReason;
        const char *mCheck;
    } kCases[] = {
        {[&] { loaded(scratch.at("missing")); }, scratch.at("missing"), "No such file or directory",
         "me != nullptr"},
        {[&] { loaded(scratch.at("dir")); }, scratch.at("dir"), "not a regular file", "me != nullptr"},
        {[&] { loaded(scratch.at("fifo")); }, scratch.at("fifo"), "not a regular file", "me != nullptr"},
        {[&] { save(scratch.at("no/f"), "x"); }, scratch.at("no/f"), "No such file or directory",
         "me != nullptr"},
        {[&] { save(scratch.at("file/f"), "x"); }, scratch.at("file/f"), "Not a directory", "me != nullptr"},
        {[&] { save(scratch.at("dir"), "x"); }, scratch.at("dir"), "Is a directory", "replaced"},
        {[&] { FileSystemProc::build_directory(scratch.text("file/x")); }, scratch.at("file/x"),
         "Not a directory", "folder_built"},
        {[&] { FileSystemProc::copy_file(scratch.text("no/f"), scratch.text("file")); }, scratch.at("no/f"),
         "No such file or directory", "copied"},
        {[&] { FileSystemProc::copy_file(scratch.text("g"), scratch.text("fifo")); }, scratch.at("fifo"),
         "not a regular file", "copied"},
        {[&] { ZANO::StreamLoader log(scratch.text("dir")); }, scratch.at("dir"), "Is a directory",
         "me != nullptr"},
    };
    for (const auto &c : kCases) {
        std::string failure;
        const std::string printed =
            zano_test::captured_output([&] { failure = zano_test::failure_text(c.mCall); });
        EXPECT_EQ(printed, c.mPath + " : " + c.mReason + "\n") << c.mPath;
        EXPECT_EQ(zano_test::expression_of(failure), c.mCheck) << c.mPath;
    }
    // Callers that handle a failure themselves silence the line.
    const std::string quiet = zano_test::captured_output([&] {
        const ZANO::QuietFileErrors silence;
        EXPECT_FALSE(zano_test::failure_text([&] { loaded(scratch.at("missing")); }).empty());
    });
    EXPECT_EQ(quiet, "");
    const std::string asked = zano_test::captured_output([&] {
        EXPECT_STREQ(FileSystemProc::read_refusal(scratch.text("missing")), "No such file or directory");
        EXPECT_STREQ(FileSystemProc::read_refusal(scratch.text("dir")), "not a regular file");
        EXPECT_STREQ(FileSystemProc::read_refusal(scratch.text("fifo")), "not a regular file");
        EXPECT_STREQ(FileSystemProc::read_refusal(scratch.text("file/x")), "Not a directory");
        EXPECT_STREQ(FileSystemProc::read_refusal(scratch.text("dir\\..\\missing")),
                     "No such file or directory");
        EXPECT_EQ(FileSystemProc::read_refusal(scratch.text("file")), nullptr);
        EXPECT_EQ(FileSystemProc::read_refusal(scratch.text("dir\\..\\file")), nullptr);
    });
    EXPECT_EQ(asked, "");
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"dir", "fifo", "file"}));
}

// Shows that a copy over an old one that fails part-way (a file size limit in a child) keeps the
// old copy whole and leaves no temporary; a copy that succeeds replaces it and takes the source's
// permissions.
TEST(Files, ReplaceByCopyKeepsTheOldCopyUntilTheNewIsWhole) {
    const ScratchFolder scratch;
    const std::string old_copy(3000, 'o');
    scratch.put("dst", old_copy);
    scratch.put("src", std::string(65536, 'n'));
    EXPECT_EQ(zano_test::exit_code_in_child([&] {
                  const struct rlimit limit { 4096, 4096 };
                  ::setrlimit(RLIMIT_FSIZE, &limit);
                  ::signal(SIGXFSZ, SIG_IGN);
                  std::string failure;
                  const std::string printed = zano_test::captured_output([&] {
                      failure = zano_test::failure_text(
                          [&] { FileSystemProc::replace_by_copy(scratch.text("dst"), scratch.text("src")); });
                  });
                  return zano_test::expression_of(failure) == "copied" &&
                                 printed == scratch.at("dst") + " : File too large\n"
                             ? 3
                             : 1;
              }),
              3);
    EXPECT_EQ(zano_test::read_text(scratch.at("dst")), old_copy);
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"dst", "src"}));
    ASSERT_EQ(::chmod(scratch.at("src").c_str(), 0640), 0);
    FileSystemProc::replace_by_copy(scratch.text("dst"), scratch.text("src"));
    EXPECT_EQ(zano_test::read_text(scratch.at("dst")), std::string(65536, 'n'));
    struct stat info {};
    ASSERT_EQ(::stat(scratch.at("dst").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // A missing source copies nothing and leaves the old copy.
    FileSystemProc::replace_by_copy(scratch.text("dst"), scratch.text("missing"));
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"dst", "src"}));
}

// Shows that under code page 936 a trail byte of the value of '\\' stays in its character: paths
// split, cut and reach the system whole, while a lone '\\' still separates.
TEST(Paths, DoubleByteCharactersStayWhole) {
    zano_test::NarrowLocale locale;
    if (!locale.use("zh_CN.GBK", "zh_CN", "GBK"))
        GTEST_SKIP() << "no zh_CN.GBK locale and localedef could not build one (install the locales package)";
    // U+5341 and U+8868: trail bytes 0x5C.
    const std::string ten = "\xCA\xAE";
    const std::string ten_hidden = "\x81\x5C";
    const std::string name = "d" + ten_hidden;
    EXPECT_EQ(items_of(FileSystemProc::decouple_path_name(text_of("/a\\" + name + "/x" + ten_hidden))),
              (std::vector<std::string>{"a", name, "x" + ten_hidden}));
    EXPECT_EQ(std_of(FileSystemProc::path_name(text_of("a/" + name))), name);
    EXPECT_EQ(std_of(FileSystemProc::path_folder(text_of(name + "/" + ten))), name);
    EXPECT_EQ(std_of(FileSystemProc::path_folder(text_of(name))), "");
    EXPECT_EQ(std_of(FileSystemProc::absolute_path(text_of("/a/" + name + "/./b"))), "/a/" + name + "/b/");
    const String<char> source("/w/data.json");
    // A single name: the trail byte is no separator.
    const String<ZANO::STRU8> utf8 =
        ZANO::StringProc::cvt_uws_u8s(ZANO::StringProc::cvt_as_ws(text_of(name)));
    EXPECT_EQ(std_of(FileSystemProc::check_inner_name(source, utf8)), name);
    const ScratchFolder scratch;
    FileSystemProc::build_directory(text_of(scratch.at(name + "\\" + name)));
    save(scratch.at(name + "\\" + name + "\\f" + ten_hidden), "whole");
    EXPECT_EQ(zano_test::read_text(scratch.at(name + "/" + name + "/f" + ten_hidden)), "whole");
    EXPECT_TRUE(FileSystemProc::find_file(text_of(scratch.at(name + "/" + name + "/f" + ten_hidden))));
    Deque<String<char>> files;
    Deque<String<char>> folders;
    FileSystemProc::enum_directory(text_of(scratch.at(name + "/" + name)), files, folders);
    EXPECT_EQ(items_of(files), (std::vector<std::string>{scratch.at(name + "/" + name + "/f" + ten_hidden)}));
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{name}));
}

} // namespace
