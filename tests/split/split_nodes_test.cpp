// The frame every variant runs in and the nodes all variants share: the working folder's
// preparation, the settings of the merged "setting.xml", the scene flags of "data.json", and the
// capture copies several variants declare nodes of their own for.
#include "split_testing.hpp"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace split_test;
using QORAL::SplitProcess;
using ZANO::ARGVP;
using ZANO::String;
using ZANO::SyntaxTree;

// What the shared records held when a later action read them.
struct SEEN {
    // The starting values differ from what a scene without a setting file and without "data.json"
    // gives (false, false, 268435456, "", false, false), so a recording body that never played
    // shows up as a mismatch instead of passing by luck.
    bool mIgnoreCaptureData = true;
    bool mSkipSplitDataJson = true;
    std::int64_t mFileWriterBufferSize = -1;
    std::string mSkyboxType = "unread";
    bool mHasVisionTxt = true;
    bool mHasSourceImages = true;
};

// A global because the graph builds its nodes from their types and hands them nothing but the
// tree, so a test cannot pass a node its own target. The recording body writes it and the test
// reads it after the run.
SEEN sSeen;

// Works in two steps: the constructor asks the tree for the two shared records, which also makes
// them play first, and the body copies their members once they are filled.
struct ACT_mRecord {
    explicit ACT_mRecord(SyntaxTree &tree) {
        const FRAME::CON_mSetting &setting = tree.stack(ARGVP<FRAME::CON_mSetting>);
        const FRAME::CON_mDataJson &data_json = tree.stack(ARGVP<FRAME::CON_mDataJson>);
        // Captures references, not values: the bodies that fill the two records play after the
        // graph is built, so a copy taken here would hold values nobody has read yet.
        tree.then([&setting, &data_json] {
            sSeen =
                SEEN{setting.mIgnoreCaptureData,    setting.mSkipSplitDataJson, setting.mFileWriterBufferSize,
                     std_of(data_json.mSkyboxType), data_json.mHasVisionTxt,    data_json.mHasSourceImages};
        });
    }
};

// A capture record whose resolution text is read only when the capture reader plays.
struct CON_mCaptureDatazunth {
    // Stays empty until the body plays, which separates a late read ("0") from one made while the
    // graph is being built ("").
    String<char> mResolution;
    explicit CON_mCaptureDatazunth(SyntaxTree &tree) : mResolution() {
        // The path itself is not used; asking for it makes this node depend on the working path.
        static_cast<void>(tree.stack(ARGVP<FRAME::VAR_mWorkingPath>));
        tree.then([this] { mResolution = text_of("0"); });
    }
};

struct CON_mStitchMainParam {
    ZANO::String<ZANO::STRU8> mStitchMainParam;
    explicit CON_mStitchMainParam(SyntaxTree &tree) : mStitchMainParam() {
        const FRAME::CON_mDataJson &data_json = tree.stack(ARGVP<FRAME::CON_mDataJson>);
        const CON_mCaptureDatazunth &capture = tree.stack(ARGVP<CON_mCaptureDatazunth>);
        // The records are handed over before they are filled, so the body made here has to keep
        // references to them. A resolution read at this point would be "", and an empty resolution
        // gives "high" in the stitch quality table, not the "normal" the test expects.
        tree.then(QORAL::SplitNodeProc::stitch_main_param_body(capture.mResolution, data_json,
                                                               mStitchMainParam, "CON_mStitchMainParam"));
    }
};

// SetUp does not reset this one. A single test writes it, and its empty start cannot be mistaken
// for a quality.
std::string sQuality;

struct ACT_mRecordQuality {
    explicit ACT_mRecordQuality(SyntaxTree &tree) {
        const CON_mStitchMainParam &quality = tree.stack(ARGVP<CON_mStitchMainParam>);
        tree.then([&quality] { sQuality = u8_of(quality.mStitchMainParam); });
    }
};

// Takes all its work from the shared action. The derived type supplies the name that the run
// prints before the body, and the inherited constructor lets the tree build it.
struct ACT_mSFMDataBin : SplitProcess::Private::SFMDataBinAction {
    using SFMDataBinAction::SFMDataBinAction;
};

// Same arrangement with another target: "capture/parameters.json" goes into the images folder, as
// "caches/images/parameters.json", and not directly into "caches".
struct ACT_mParametersJson : SplitProcess::Private::ParametersJsonAction {
    using ParametersJsonAction::ParametersJsonAction;
};

// Gives every test a scene folder inside a scratch folder, and helpers that take names relative to
// that scene. The scene starts empty: a test puts its input files, runs a variant, then looks at
// the folder and at the captured output.
class SharedNodes : public ::testing::Test {
protected:
    void SetUp() override {
        // The global outlives the fixture object; without this reset, values recorded by an
        // earlier test could satisfy a later one.
        sSeen = SEEN();
        std::filesystem::create_directories(scene());
    }

    // Has no slash at the end: the frame takes the last part of the path as the working name and
    // refuses an empty one.
    std::string scene() const { return mScratch.at("scene"); }
    std::string in_scene(const std::string &name) const { return scene() + "/" + name; }

    // Makes missing parent folders too, so a name such as "caches/upload.part2.json/inner" turns
    // the list's name into a folder. The unnamed stream closes at the end of its statement, so the
    // content is written out before a run starts.
    void put(const std::string &name, const std::string &content) const {
        std::filesystem::create_directories(std::filesystem::path(in_scene(name)).parent_path());
        std::ofstream(in_scene(name), std::ios::binary) << content;
    }

    // Adds just the declaration and the root element, so the caller passes the whole section and
    // can also pass one that the split does not read, such as FusionProcess.
    void put_settings(const std::string &split_process) const {
        put("setting.xml", "<?xml version=\"1.0\"?>\n<_Vexlo>" + split_process + "</_Vexlo>\n");
    }

    // True for folders as well as files; where the kind matters, the tests ask is_directory
    // instead.
    bool exists(const std::string &name) const { return std::filesystem::exists(in_scene(name)); }

    const ScratchFolder mScratch;
};

constexpr const char *kFolders[] = {"caches/images",   "caches/videos",   "caches/intensity",
                                    "caches/depthmap", "caches/imagemap", "results"};

// Parts 1 to 10 plus 2a and 2b. The name "upload.part11.json" is not among them, and a test below
// relies on such a file staying.
constexpr const char *kUploadLists[] = {
    "caches/upload.part1.json",  "caches/upload.part2.json", "caches/upload.part2a.json",
    "caches/upload.part2b.json", "caches/upload.part3.json", "caches/upload.part4.json",
    "caches/upload.part5.json",  "caches/upload.part6.json", "caches/upload.part7.json",
    "caches/upload.part8.json",  "caches/upload.part9.json", "caches/upload.part10.json"};

// Shows the frame's lines around the bodies' own, in the order the graph plays them.
TEST_F(SharedNodes, FramePrintsBannerFolderBodiesTimeAndAllDone) {
    // Names two actions only; the setting and project records in the expected output join the run
    // because these actions depend on them.
    const RUN ran = run_variant<FRAME::ACT_mWorkingPath, FRAME::ACT_mProjectJson>(scene());
    EXPECT_EQ(ran.mFailure, "");
    // The build time is matched by its shape, with a day that may start with a space. Dots and
    // plus signs in the scene path are escaped, so "a.b" becomes "a\.b" and matches nothing but
    // itself. The slash after the path comes from the frame, as scene() has none.
    const std::regex expected(
        "\nSplitProcess<SPLIT_V99>:\n"
        "BUILD-TIME = [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\n"
        "in scene \\(" +
        std::regex_replace(scene(), std::regex(R"([.+])"), R"(\$&)") +
        "/\\)\n"
        "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nCON_mProject\nACT_mProjectJson\n"
        "total time costs : [0-9]+m:[0-9]+\\.[0-9]{3}s\n"
        "all done\n\n");
    // regex_match has to consume the whole output, so one extra, missing or swapped line fails the
    // test.
    EXPECT_TRUE(std::regex_match(ran.mOutput, expected)) << ran.mOutput;
}

TEST_F(SharedNodes, VariantRefusesAFolderWithoutName) {
    // Nothing follows the last slash, so the working name is empty. The check stops the run before
    // the banner, hence the empty output.
    const RUN ran = run_variant<FRAME::ACT_mWorkingPath>(scene() + "/");
    EXPECT_EQ(ran.mOutput, "");
    EXPECT_TRUE(is_check(ran.mFailure, "!mWorkingName.empty ()", "initialize", kSplitHeader));
}

// Shows that the six folders are made, the twelve upload lists of an earlier run go, and nothing
// else in the folders is touched.
TEST_F(SharedNodes, WorkingPathMakesTheFoldersAndDropsTheUploadLists) {
    put("caches/images/keep.jpg", "jpg");
    // One past the last known part: it shows that the removal goes by exact names and not by a
    // pattern over "caches/upload.part".
    put("caches/upload.part11.json", "[]");
    for (const char *list : kUploadLists)
        put(list, "[]");
    const RUN ran = run_variant<FRAME::ACT_mWorkingPath>(scene());
    EXPECT_EQ(ran.mFailure, "");
    for (const char *folder : kFolders)
        EXPECT_TRUE(std::filesystem::is_directory(in_scene(folder))) << folder;
    for (const char *list : kUploadLists)
        EXPECT_FALSE(exists(list)) << list;
    EXPECT_EQ(read_text(in_scene("caches/images/keep.jpg")), "jpg");
    EXPECT_TRUE(exists("caches/upload.part11.json"));
}

// Shows that an upload list of an earlier run that cannot be removed stops the split, naming it,
// before a later body writes: the next fusion would merge it as if this split wrote it.
TEST_F(SharedNodes, WorkingPathFailsOnAnUploadListThatStays) {
    // Puts a folder where a list is expected. Removing it as a file fails even for the superuser,
    // so the test does not depend on who runs it.
    put("caches/upload.part2.json/inner", "x");
    const RUN ran = run_variant<FRAME::ACT_mWorkingPath, FRAME::ACT_mProjectJson>(scene());
    EXPECT_TRUE(is_check(ran.mFailure, "file_removed", "remove_file",
                         "dependencies/__ZANO__/zano_filesystem_posix.cpp"))
        << ran.mFailure;
    // The search text starts with the node's name, which ties the error to this body and shows
    // that nothing is printed between the two.
    EXPECT_NE(ran.mOutput.find("\nACT_mWorkingPath\n" + in_scene("caches/upload.part2.json") +
                               " : Is a directory\n"),
              std::string::npos)
        << ran.mOutput;
    // The project writer was part of this run, so the missing file shows that the failure kept
    // later bodies from playing.
    EXPECT_FALSE(exists("project.json"));
}

// Shows the same for a list file the run may not remove: the file of another user in a folder
// whose sticky bit keeps it, the split run as nobody.
TEST_F(SharedNodes, WorkingPathFailsOnAnUploadListOfAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser, to run the split as another user";
    // Written before the switch of user, so the list belongs to the superuser and not to the user
    // who runs the split.
    put("caches/upload.part1.json", R"({"upload":[]})");
    std::filesystem::permissions(mScratch.path(), std::filesystem::perms(0755));
    // The run has to make "results" in the scene as another user, so the scene must be writable
    // for everyone.
    std::filesystem::permissions(scene(), std::filesystem::perms(0777));
    // Anyone may create entries in "caches", but the sticky bit lets a file be removed only by its
    // owner, the folder's owner or the superuser. With plain 0777 the split could delete the list,
    // because removal depends on the folder's permissions and not on the file's.
    std::filesystem::permissions(in_scene("caches"), std::filesystem::perms(01777));
    // The verdict comes back as an exit code: 3 for the expected failure with the expected
    // message, 1 for anything else. A plain successful exit, 0, would not pass either.
    EXPECT_EQ(zano_test::exit_code_bound_by_permissions([&] {
                  const RUN ran = run_variant<FRAME::ACT_mWorkingPath, FRAME::ACT_mProjectJson>(scene());
                  const bool named = ran.mOutput.find(in_scene("caches/upload.part1.json") +
                                                      " : Operation not permitted\n") != std::string::npos;
                  return zano_test::expression_of(ran.mFailure) == "file_removed" && named ? 3 : 1;
              }),
              3);
    EXPECT_EQ(read_text(in_scene("caches/upload.part1.json")), R"({"upload":[]})");
    EXPECT_FALSE(exists("project.json"));
}

TEST_F(SharedNodes, WorkingPathKeepsTheUploadListsWhenTheSplitDataIsKept) {
    // Keeping the split data turns off the removal but not the making of the folders, which the
    // last check shows.
    put_settings("<SplitProcess><mSkipSplitDataJson value=\"true\"/></SplitProcess>");
    for (const char *list : {"caches/upload.part3.json", "caches/upload.part10.json"})
        put(list, "[]");
    const RUN ran = run_variant<FRAME::ACT_mWorkingPath>(scene());
    EXPECT_EQ(ran.mFailure, "");
    EXPECT_TRUE(exists("caches/upload.part3.json"));
    EXPECT_TRUE(exists("caches/upload.part10.json"));
    EXPECT_TRUE(std::filesystem::is_directory(in_scene("results")));
}

TEST_F(SharedNodes, SettingsReadLenientlyWithTheirDefaults) {
    // 256 * 1024 * 1024 bytes, used both when the setting is absent and when its value cannot be
    // read as a whole number.
    constexpr std::int64_t kDefault = 268435456;
    const struct {
        const char *mSettings;
        // A flag is set by "true" or "TRUE", not by "True" or "1". The attribute's name does not
        // matter, but the element must have a single attribute and no child, and must stand under
        // SplitProcess with its exact spelling.
        bool mIgnore;
        bool mSkip;
        // An optional sign and decimal digits are accepted, and -5 passes through without a range
        // check here. Hexadecimal, an exponent, a trailing space or a number beyond 64 bits gives
        // the default, not a partly read value such as 1 from "1e6".
        std::int64_t mSize;
    } kCases[] = {
        {nullptr, false, false, kDefault},
        {"<SplitProcess><mFileWriterBufferSize value=\"1048576\"/></SplitProcess>", false, false, 1048576},
        {"<SplitProcess><mFileWriterBufferSize value=\"+1048576\"/></SplitProcess>", false, false, 1048576},
        {"<SplitProcess><mFileWriterBufferSize value=\"-5\"/></SplitProcess>", false, false, -5},
        {"<SplitProcess><mFileWriterBufferSize value=\"0x100000\"/></SplitProcess>", false, false, kDefault},
        {"<SplitProcess><mFileWriterBufferSize value=\"1e6\"/></SplitProcess>", false, false, kDefault},
        {"<SplitProcess><mFileWriterBufferSize value=\"1048576 \"/></SplitProcess>", false, false, kDefault},
        {"<SplitProcess><mFileWriterBufferSize value=\"99999999999999999999\"/></SplitProcess>", false, false,
         kDefault},
        {"<SplitProcess><mIgnoreCaptureData value=\"TRUE\"/></SplitProcess>", true, false, kDefault},
        {"<SplitProcess><mIgnoreCaptureData value=\"True\"/></SplitProcess>", false, false, kDefault},
        {"<SplitProcess><mIgnoreCaptureData value=\"1\"/></SplitProcess>", false, false, kDefault},
        {"<SplitProcess><mIgnoreCaptureData a=\"true\" b=\"true\"/></SplitProcess>", false, false, kDefault},
        {"<SplitProcess><mIgnoreCaptureData value=\"true\"><x/></mIgnoreCaptureData></SplitProcess>", false,
         false, kDefault},
        {"<SplitProcess><mSkipSplitDataJson anything=\"true\"/></SplitProcess>", false, true, kDefault},
        {"<SplitProcess><mskipsplitdatajson value=\"true\"/></SplitProcess>", false, false, kDefault},
        {"<FusionProcess><mIgnoreCaptureData value=\"true\"/></FusionProcess>", false, false, kDefault},
        {"<SplitProcess><mIgnoreCaptureData value=\"false\"/><mSkipSplitDataJson value=\"TRUE\"/>"
         "<mFileWriterBufferSize value=\"4096\"/></SplitProcess>",
         false, true, 4096},
    };
    for (const auto &c : kCases) {
        // All cases share one scene, so the file of the previous case has to go, or a case without
        // settings would read it.
        std::filesystem::remove(in_scene("setting.xml"));
        if (c.mSettings != nullptr)
            put_settings(c.mSettings);
        const RUN ran = run_variant<ACT_mRecord>(scene());
        // A std::string must not be built from a null pointer, so the case without a file gets a
        // label of its own.
        const std::string name = c.mSettings == nullptr ? "none" : c.mSettings;
        EXPECT_EQ(ran.mFailure, "") << name;
        EXPECT_EQ(sSeen.mIgnoreCaptureData, c.mIgnore) << name;
        EXPECT_EQ(sSeen.mSkipSplitDataJson, c.mSkip) << name;
        EXPECT_EQ(sSeen.mFileWriterBufferSize, c.mSize) << name;
    }
}

TEST_F(SharedNodes, SceneFlagsReadLenientlyWithTheirDefaults) {
    const struct {
        const char *mDataJson;
        // Expected as text: a number is taken as written, so 5 gives "5", while null, an array or
        // a missing member gives "".
        const char *mSkyboxType;
        // Counts only inside an "extras" object; the same member at the top level or in an array
        // is ignored. The texts "true" and "FALSE" are understood, while 1 and "True" give false.
        bool mVision;
        bool mSources;
    } kCases[] = {
        {nullptr, "", false, false},
        {R"({"skybox_type":"SKYBOX_V1","extras":{"has_vision_txt":true,"has_source_images":TRUE_WORD}})",
         "SKYBOX_V1", true, true},
        {R"({"skybox_type":5})", "5", false, false},
        {R"({"skybox_type":null})", "", false, false},
        {R"({"skybox_type":["SKYBOX_V1"]})", "", false, false},
        {R"({"extras":{"has_vision_txt":"true","has_source_images":"FALSE"}})", "", true, false},
        {R"({"extras":{"has_vision_txt":1,"has_source_images":"True"}})", "", false, false},
        {R"({"extras":[{"has_vision_txt":true}]})", "", false, false},
        {R"({"has_vision_txt":true})", "", false, false},
        {R"(["SKYBOX_V1"])", "", false, false},
    };
    for (const auto &c : kCases) {
        std::filesystem::remove(in_scene("data.json"));
        std::string text = c.mDataJson == nullptr ? std::string() : std::string(c.mDataJson);
        // TRUE_WORD in the table is a placeholder and not valid JSON; it becomes the bare literal
        // true before the file is written.
        text = std::regex_replace(text, std::regex("TRUE_WORD"), "true");
        // Without a text no file is written at all, since a missing file and an empty one are
        // different inputs.
        if (c.mDataJson != nullptr)
            put("data.json", text);
        const RUN ran = run_variant<ACT_mRecord>(scene());
        EXPECT_EQ(ran.mFailure, "") << text;
        EXPECT_EQ(sSeen.mSkyboxType, c.mSkyboxType) << text;
        EXPECT_EQ(sSeen.mHasVisionTxt, c.mVision) << text;
        EXPECT_EQ(sSeen.mHasSourceImages, c.mSources) << text;
    }
}

TEST_F(SharedNodes, MalformedDataJsonEndsTheRun) {
    put("data.json", "{\"skybox_type\":");
    const RUN ran = run_variant<ACT_mRecord>(scene());
    EXPECT_NE(ran.mFailure, "");
    EXPECT_EQ(ran.mOutput.find("all done"), std::string::npos);
    // Still the value from SetUp, so the recording body never played.
    EXPECT_EQ(sSeen.mSkyboxType, "unread");
}

// Shows that the stitch quality is made from the records as they are when its body plays.
TEST_F(SharedNodes, StitchQualityBodyReadsTheRecordsWhenItPlays) {
    // SKYBOX_V5 with the resolution "0" is "normal". If either record were read before its body
    // played, the answer would not come from this pair.
    put("data.json", R"({"skybox_type":"SKYBOX_V5"})");
    const RUN ran = run_variant<ACT_mRecordQuality>(scene());
    EXPECT_EQ(ran.mFailure, "");
    EXPECT_NE(ran.mOutput.find("\nCON_mDataJson\nCON_mStitchMainParam\n"), std::string::npos) << ran.mOutput;
    EXPECT_EQ(sQuality, "normal");
}

// Shows that both copies replace an older copy with the capture's file.
TEST_F(SharedNodes, CaptureCopiesReplaceTheCachedFiles) {
    // The length is given because the content holds a zero byte: without it the text would end
    // after "sfm", 3 bytes instead of 8, and a copy cut at the zero byte would go unnoticed.
    put("capture/sfm_data.bin", std::string("sfm\0data", 8));
    put("capture/parameters.json", "{\"new\":1}");
    put("caches/sfm_data.bin", "old");
    put("caches/images/parameters.json", "{\"old\":1}");
    const RUN ran = run_variant<FRAME::ACT_mWorkingPath, ACT_mSFMDataBin, ACT_mParametersJson>(scene());
    EXPECT_EQ(ran.mFailure, "");
    EXPECT_NE(ran.mOutput.find("\nACT_mSFMDataBin\nACT_mParametersJson\n"), std::string::npos) << ran.mOutput;
    EXPECT_EQ(read_text(in_scene("caches/sfm_data.bin")), std::string("sfm\0data", 8));
    EXPECT_EQ(read_text(in_scene("caches/images/parameters.json")), "{\"new\":1}");
}

// Shows that a missing source stops the run with its path before the cached copy is touched.
TEST_F(SharedNodes, CaptureCopyOfAMissingFileStopsTheRun) {
    put("caches/sfm_data.bin", "old");
    // The second source is present, so its missing copy at the end is due to the stopped run and
    // not to a missing file.
    put("capture/parameters.json", "{}");
    const RUN ran = run_variant<FRAME::ACT_mWorkingPath, ACT_mSFMDataBin, ACT_mParametersJson>(scene());
    // rfind with position 0 is a test for a prefix; the place named after "at" is left open.
    EXPECT_EQ(ran.mFailure.rfind("dynamic_assert failed : false : at ", 0), 0u) << ran.mFailure;
    EXPECT_NE(
        ran.mOutput.find("ACT_mSFMDataBin\n\nmissing file : " + in_scene("capture/sfm_data.bin") + "\n"),
        std::string::npos)
        << ran.mOutput;
    EXPECT_EQ(ran.mOutput.find("ACT_mParametersJson"), std::string::npos);
    EXPECT_EQ(read_text(in_scene("caches/sfm_data.bin")), "old");
    EXPECT_FALSE(exists("caches/images/parameters.json"));
}

// Shows that a copy that fails part-way (a file size limit, in a child) keeps the older copy whole
// and leaves nothing beside it.
TEST_F(SharedNodes, FailedCaptureCopyKeepsTheCachedFile) {
    // Sixteen times the 4096-byte limit set below, so the write fails after part of the data is
    // out.
    put("capture/sfm_data.bin", std::string(65536, 's'));
    put("caches/sfm_data.bin", "old");
    // The limit and the ignored signal hold for the whole process, and a lowered hard limit cannot
    // in general be raised again, so they are set in a child. SIGXFSZ would otherwise end that
    // child; ignored, it lets the write return the "File too large" error.
    EXPECT_EQ(zano_test::exit_code_in_child([&] {
                  const struct rlimit limit { 4096, 4096 };
                  ::setrlimit(RLIMIT_FSIZE, &limit);
                  ::signal(SIGXFSZ, SIG_IGN);
                  const RUN ran = run_variant<FRAME::ACT_mWorkingPath, ACT_mSFMDataBin>(scene());
                  // The message has to name the final target, even though the older file at that
                  // path stays untouched.
                  const bool named = ran.mOutput.find(in_scene("caches/sfm_data.bin") +
                                                      " : File too large\n") != std::string::npos;
                  return zano_test::expression_of(ran.mFailure) == "copied" && named ? 3 : 1;
              }),
              3);
    EXPECT_EQ(read_text(in_scene("caches/sfm_data.bin")), "old");
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(in_scene("caches")))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before the comparison.
    // The expected list is the five cache folders and the old file; a leftover partial copy would
    // add a name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"depthmap", "imagemap", "images", "intensity", "sfm_data.bin",
                                               "videos"}));
}

TEST_F(SharedNodes, CaptureCopiesDoNothingWhenTheCaptureIsIgnored) {
    put_settings("<SplitProcess><mIgnoreCaptureData value=\"true\"/></SplitProcess>");
    // Only one of the two sources exists. Ignoring the capture must therefore skip the existing
    // file and also not report the missing "sfm_data.bin".
    put("capture/parameters.json", "{}");
    const RUN ran = run_variant<FRAME::ACT_mWorkingPath, ACT_mSFMDataBin, ACT_mParametersJson>(scene());
    EXPECT_EQ(ran.mFailure, "");
    // Both nodes still play and print their names; it is their bodies that leave the files alone.
    EXPECT_NE(ran.mOutput.find("\nACT_mSFMDataBin\nACT_mParametersJson\n"), std::string::npos) << ran.mOutput;
    EXPECT_FALSE(exists("caches/sfm_data.bin"));
    EXPECT_FALSE(exists("caches/images/parameters.json"));
}

} // namespace
