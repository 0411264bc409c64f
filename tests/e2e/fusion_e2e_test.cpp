// The fusion process through the qoral command, as users run it: the sample scene of examples/ and
// scenes of the tests' own, with the console lines and their levels, the exit status, the failure
// line and the files left.
#include "e2e_testing.hpp"
#include "split/fusion_testing.hpp"
#include "zano/locale_testing.hpp"
#include "zano/scratch_folder.hpp"
#include "zano_string_cp936.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace e2e_test;
using namespace fusion_test;
using zano_test::read_text;
using zano_test::ScratchFolder;

// A copy of the sample scene, its folder without the separator at the end.
std::string sample_scene(const ScratchFolder &scratch) {
    const std::string folder = scratch.at("fusion-sample");
    std::filesystem::copy(std::string(std::getenv("QORAL_SOURCE_DIR")) + "/examples/fusion-sample", folder,
                          std::filesystem::copy_options::recursive);
    return folder;
}

// What the sample's lists name, in part order: 1, 2A, 3, 10.
const ENTRIES kSampleManifest = {{"panorama\\/pano_0000.png", 1},
                                 {"panorama\\/pano_0001.png", 1},
                                 {"panorama\\/pano_0002.png", 1},
                                 {"model\\/mesh.obj", 3},
                                 {"model\\/mesh.mtl", 3},
                                 {"floorplan\\/floor_0.json", 5},
                                 {"thumbnail.png", 9}};

const std::vector<std::string> kSampleLists = {"CON_mUploadPart1", "CON_mUploadPart2A", "CON_mUploadPart3",
                                               "CON_mUploadPart10"};

PROJECT sample_project() {
    PROJECT p;
    p.mProtocol = "vexlo2_2022";
    p.mUuid = "3f2b8c1e-6d4a-4e7b-9a51-0c2d7e8f9a10";
    p.mSceneNum = "12";
    p.mDataSource = "sample";
    p.mCreateTime = "1747732680";
    return p;
}

// The level each line of a run is written at.
std::string level_of(const std::string &line) {
    if (line.empty())
        return "PRINT";
    if (line == "loading")
        return "DEBUG";
    if (line.rfind("in ", 0) == 0 || line.rfind("total time costs : ", 0) == 0)
        return "WARN";
    return "INFO";
}

// Shows the sample scene run to its end: every line at its level, in play order, and both files.
TEST(QoralFusion, SampleSceneRunsToTheEnd) {
    const ScratchFolder scratch;
    const std::string folder = sample_scene(scratch);
    ASSERT_EQ(read_text(folder + "/project.json"), project_text(sample_project()));
    const RESULT ran = qoral({"--log", scratch.at("log"), "fusion", folder}, scratch.path());
    EXPECT_EQ(ran.mStatus, 0);
    EXPECT_EQ(ran.mErr, "");
    EXPECT_EQ(run_lines_of(ran.mOut), run_lines("fusion-sample", folder + "/", kSampleLists)) << ran.mOut;
    EXPECT_EQ(read_text(folder + "/results/upload.json"), manifest_text(kSampleManifest));
    EXPECT_EQ(read_text(folder + "/project.json"), project_text(fused(sample_project())));
    // The log has each line of standard output, with its time and level.
    const std::vector<std::string> out = lines_of(ran.mOut);
    const std::vector<std::string> log = lines_of(read_text(scratch.at("log/console.log")));
    ASSERT_EQ(log.size(), out.size());
    for (std::size_t i = 0; i < out.size(); i++) {
        const std::string tail = "][" + level_of(out[i]) + "] : " + out[i] + "\r";
        EXPECT_EQ(log[i].size(), 9 + tail.size()) << log[i];
        EXPECT_EQ(log[i].substr(log[i].size() < tail.size() ? 0 : log[i].size() - tail.size()), tail)
            << log[i];
    }
}

// Shows that a scene named relative to the current folder is read and written there, and that a
// scene without lists or project file ends with an empty manifest and a project file made anew.
TEST(QoralFusion, BareSceneRelativeToTheCurrentFolder) {
    const ScratchFolder scratch;
    std::filesystem::create_directories(scratch.at("bare/results"));
    const RESULT ran = qoral({"fusion", "bare"}, scratch.path());
    EXPECT_EQ(ran.mStatus, 0);
    EXPECT_EQ(ran.mErr, "");
    EXPECT_EQ(run_lines_of(ran.mOut), run_lines("bare", "bare/", {})) << ran.mOut;
    EXPECT_EQ(read_text(scratch.at("bare/results/upload.json")).size(), 21u);
    EXPECT_EQ(read_text(scratch.at("bare/project.json")), project_text(fused(PROJECT())));
}

// Shows that a missing result file ends the run with its path, exit 1, and nothing written.
TEST(QoralFusion, MissingResultFileFails) {
    const ScratchFolder scratch;
    const std::string folder = sample_scene(scratch);
    std::filesystem::remove(folder + "/results/model/mesh.obj");
    std::filesystem::remove(folder + "/results/thumbnail.png");
    const RESULT ran = qoral({"fusion", folder}, scratch.path());
    EXPECT_EQ(ran.mStatus, 1);
    EXPECT_TRUE(is_failure_line(ran.mErr, "false", "QORAL_Common/ConsistencyProc.cpp"));
    const std::string tail = "ACT_mCheckUploadFile\n\nmissing file : " + folder + "/results/model/mesh.obj\n";
    ASSERT_GE(ran.mOut.size(), tail.size());
    EXPECT_EQ(ran.mOut.substr(ran.mOut.size() - tail.size()), tail) << ran.mOut;
    EXPECT_FALSE(std::filesystem::exists(folder + "/results/upload.json"));
    EXPECT_EQ(read_text(folder + "/project.json"), project_text(sample_project()));
}

// Shows that upload lists or results the system hides (their folder behind a link loop) are not
// read as missing: the first hidden file is named with the system's reason, exit 1, and neither
// the manifest nor the project file is written, so the scene is not closed with its entries gone.
TEST(QoralFusion, HiddenListsOrResultsFailNamedWithTheReason) {
    const ScratchFolder scratch;
    const struct {
        const char *mLooped;
        const char *mNamed;
        const char *mCheck;
        const char *mSource;
    } kCases[] = {
        {"caches", "caches/upload.part", "found_or_absent",
         "dependencies/__ZANO__/zano_filesystem_posix.cpp"},
        {"results/panorama", "results/panorama/pano_0000.png", "false", "QORAL_Common/ConsistencyProc.cpp"},
    };
    for (const auto &c : kCases) {
        const std::string folder = sample_scene(scratch);
        std::filesystem::remove_all(folder + "/" + c.mLooped);
        std::filesystem::create_symlink(std::filesystem::path(c.mLooped).filename(),
                                        folder + "/" + c.mLooped);
        const RESULT ran = qoral({"fusion", folder}, scratch.path());
        EXPECT_EQ(ran.mStatus, 1) << c.mLooped;
        EXPECT_TRUE(is_failure_line(ran.mErr, c.mCheck, c.mSource)) << c.mLooped;
        EXPECT_TRUE(
            last_line_reads(ran.mOut, folder + "/" + c.mNamed, " : Too many levels of symbolic links\n"))
            << ran.mOut;
        EXPECT_EQ(ran.mOut.find("all done"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(folder + "/results/upload.json"));
        EXPECT_EQ(read_text(folder + "/project.json"), project_text(sample_project()));
        std::filesystem::remove_all(folder);
    }
}

// Shows that a list that is not JSON ends the run in the parser, exit 1, and nothing written.
TEST(QoralFusion, MalformedListFails) {
    const ScratchFolder scratch;
    const std::string folder = sample_scene(scratch);
    std::ofstream(folder + "/caches/upload.part3.json", std::ios::binary) << R"({"upload":[{"file":"a")";
    const RESULT ran = qoral({"fusion", folder}, scratch.path());
    EXPECT_EQ(ran.mStatus, 1);
    EXPECT_NE(ran.mErr.find(" in dependencies/__ZANO__/zano_serialization.cpp ,"), std::string::npos)
        << ran.mErr;
    EXPECT_EQ(ran.mOut.find("ACT_mCheckUploadFile"), std::string::npos) << ran.mOut;
    EXPECT_FALSE(std::filesystem::exists(folder + "/results/upload.json"));
    EXPECT_EQ(read_text(folder + "/project.json"), project_text(sample_project()));
}

// Shows that a list naming a file outside "results/" is refused with the list and the name, even
// though that file exists, exit 1, and nothing written.
TEST(QoralFusion, NameOutsideTheResultsFolderIsRefused) {
    const ScratchFolder scratch;
    const std::string folder = sample_scene(scratch);
    std::ofstream(folder + "/caches/upload.part5.json", std::ios::binary)
        << R"({"upload":[{"file":"../project.json","clazz":1}]})";
    const RESULT ran = qoral({"fusion", folder}, scratch.path());
    EXPECT_EQ(ran.mStatus, 1);
    EXPECT_TRUE(is_failure_line(ran.mErr, "name_stays_inside", "dependencies/__ZANO__/zano_filesystem.cpp"));
    EXPECT_NE(ran.mOut.find("\n" + folder +
                            "/caches/upload.part5.json : the name '../project.json' leaves its folder\n"),
              std::string::npos)
        << ran.mOut;
    EXPECT_EQ(ran.mOut.find("ACT_mCheckUploadFile"), std::string::npos) << ran.mOut;
    EXPECT_FALSE(std::filesystem::exists(folder + "/results/upload.json"));
    EXPECT_EQ(read_text(folder + "/project.json"), project_text(sample_project()));
}

// Runs the fusion of the sample under locale with part 5 listing name, where a copy of a result
// file stands: the run is refused before any result file is looked up, exit 1, with the ERROR
// line naming the list, the name as shown and why, and the check of expression, and nothing is
// written.
void expect_listed_name_refused(const std::string &locale, const std::string &name, const std::string &shown,
                                const std::string &why, const std::string &expression) {
    const ScratchFolder scratch;
    const std::string folder = sample_scene(scratch);
    std::filesystem::copy_file(folder + "/results/thumbnail.png", folder + "/results/" + name);
    std::ofstream(folder + "/caches/upload.part5.json", std::ios::binary)
        << R"({"upload":[{"file":")" << name << R"(","clazz":1}]})";
    const RESULT ran = qoral_under_locale(locale, {"fusion", folder}, scratch.path());
    EXPECT_EQ(ran.mStatus, 1);
    EXPECT_TRUE(is_failure_line(ran.mErr, expression, "dependencies/__ZANO__/zano_filesystem.cpp"));
    EXPECT_NE(
        ran.mOut.find("\n" + folder + "/caches/upload.part5.json : the name '" + shown + "' " + why + "\n"),
        std::string::npos)
        << ran.mOut;
    EXPECT_EQ(ran.mOut.find("ACT_mCheckUploadFile"), std::string::npos) << ran.mOut;
    EXPECT_FALSE(std::filesystem::exists(folder + "/results/upload.json"));
    EXPECT_EQ(read_text(folder + "/project.json"), project_text(sample_project()));
}

// Shows that a listed name whose bytes are not well-formed UTF-8 is refused before any result
// file is looked up, under every code page, though a file of exactly those bytes is in results/:
// exit 1, the ERROR line naming the list and showing the bytes, and nothing written. Read
// loosely, such a name became "results/" itself or another file.
TEST(QoralFusion, NamesThatAreNotUtf8AreRefusedInEveryCodePage) {
    for (const zano_test::CODE_PAGE_LOCALE &l : zano_test::kCodePageLocales) {
        zano_test::NarrowLocale locale;
        if (!locale.use(l.mName, l.mSource, l.mCharmap))
            GTEST_SKIP() << "no " << l.mName << " locale and localedef could not build one";
        for (const MALFORMED_UTF8 &form : kMalformedUtf8) {
            SCOPED_TRACE(std::string(l.mName) + " " + form.mShown);
            expect_listed_name_refused(l.mName, std::string("thumb") + form.mBytes + "nail.png",
                                       std::string("thumb") + form.mShown + "nail.png", "is not UTF-8",
                                       "name_is_utf8");
        }
    }
}

// Shows that a listed name holding a character the locale's code page lacks is refused before any
// result file is looked up: under Latin-1, which lacks U+2013 and emptied the name into
// "results/" itself, and under code page 936, which lacks U+00E2 and found "thumbnail.png" by best
// fit: exit 1, the ERROR line naming the list and showing the character's bytes, and nothing
// written.
TEST(QoralFusion, NamesTheCodePageCannotSpellAreRefused) {
    const struct {
        zano_test::CODE_PAGE_LOCALE mLocale;
        const char *mName;
        const char *mShown;
    } kPages[] = {
        {zano_test::kLatin1Locale, "thumb\xE2\x80\x93nail.png", "thumb\\xE2\\x80\\x93nail.png"},
        {zano_test::kCodePageLocales[2], "thumbn\xC3\xA2il.png", "thumbn\\xC3\\xA2il.png"},
    };
    for (const auto &page : kPages) {
        const zano_test::CODE_PAGE_LOCALE &l = page.mLocale;
        zano_test::NarrowLocale locale;
        if (!locale.use(l.mName, l.mSource, l.mCharmap))
            GTEST_SKIP() << "no " << l.mName << " locale and localedef could not build one";
        SCOPED_TRACE(l.mName);
        expect_listed_name_refused(l.mName, page.mName, page.mShown,
                                   "holds a character the locale's code page lacks", "name_in_code_page");
    }
}

// The UTF-8 form of a character of the basic plane.
std::string utf8_of(const char16_t &unit) {
    std::string ret;
    if (unit < 0x80) {
        ret += char(unit);
    } else if (unit < 0x800) {
        ret += char(0xC0 | (unit >> 6));
        ret += char(0x80 | (unit & 0x3F));
    } else {
        ret += char(0xE0 | (unit >> 12));
        ret += char(0x80 | ((unit >> 6) & 0x3F));
        ret += char(0x80 | (unit & 0x3F));
    }
    return ret;
}

// Shows that under a GBK locale every double-byte code whose trail byte is the byte of '\\'
// names its result file whole: in a folder's name and in a file's, each file is found and the
// run ends with the manifest of all of them.
TEST(QoralFusion, DoubleByteNamesWithTheByteOfABackslashAreFound) {
    zano_test::NarrowLocale locale;
    if (!locale.use("zh_CN.GBK", "zh_CN", "GBK"))
        GTEST_SKIP() << "no zh_CN.GBK locale and localedef could not build one (install the locales package)";
    const ScratchFolder scratch;
    const std::string folder = scratch.at("scene");
    std::string list = R"({"upload":[)";
    ENTRIES manifest;
    std::string folder_name;
    std::string folder_bytes;
    namespace P = ZANO::Private;
    for (std::int64_t i = 0; i < P::CP936_CODE_COUNT; i++) {
        const std::uint16_t code = P::cp936_codes()[i][0];
        if (code < 0x100 || (code & 0xFF) != 0x5C)
            continue;
        const std::string bytes = {char(code >> 8), char(code & 0xFF)};
        const std::string text = utf8_of(P::cp936_pairs()[P::cp936_codes()[i][1]][0]);
        if (folder_name.empty()) {
            folder_name = "d" + text;
            folder_bytes = "d" + bytes;
            std::filesystem::create_directories(folder + "/results/" + folder_bytes);
        }
        std::ofstream(folder + "/results/" + folder_bytes + "/" + bytes + ".png") << bytes;
        list += std::string(manifest.empty() ? "" : ",") + R"({"file":")" + folder_name + "/" + text +
                R"(.png","clazz":1})";
        manifest.emplace_back(folder_name + "\\/" + text + ".png", 1);
    }
    ASSERT_EQ(manifest.size(), 126u);
    std::filesystem::create_directories(folder + "/caches");
    std::ofstream(folder + "/caches/upload.part1.json", std::ios::binary) << list + "]}";
    const zano_test::ScopedVariable lc_all("LC_ALL", "zh_CN.GBK");
    const zano_test::ScopedVariable lsan("LSAN_OPTIONS", leak_suppressions());
    const RESULT ran = qoral({"fusion", folder}, scratch.path());
    EXPECT_EQ(ran.mStatus, 0) << ran.mOut;
    EXPECT_EQ(ran.mErr, "");
    EXPECT_EQ(ran.mOut.find("missing file"), std::string::npos) << ran.mOut;
    EXPECT_EQ(read_text(folder + "/results/upload.json"), manifest_text(manifest));
}

} // namespace
