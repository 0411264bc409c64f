// The point-cloud and single-floor split types through the qoral command, as users run them: the
// sample scenes of examples/ and scenes the generator makes, with the console lines, the exit
// status and the files written.
#include "e2e_testing.hpp"
#include "zano/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace e2e_test;
using zano_test::read_text;
using zano_test::ScratchFolder;

const std::string kPointCloudBodies = "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\n"
                                      "CON_mCaptureDatazunth\nCON_mDataJson\nCON_mStitchMainParam\n"
                                      "ACT_mStitchDataJson\nCON_mPanoramaSplitFile\nACT_mSplitImages\n"
                                      "ACT_mFloorGroupJson\nSUB_mBuildAlignIntString\n"
                                      "SUB_mBuildTimePointString\nCON_mProject\n";

const std::string kSingleFloorBodies = "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\n"
                                       "ACT_mFloorGroupJson\nCON_mProject\nACT_mProjectJson\n";

// Shows that every sample scene splits: exit 0, nothing on standard error, the banner of its type,
// the bodies in play order, the task files of its type, the depth maps copied byte for byte and the
// expected time in the project file.
TEST(PointCloudSamples, EverySampleSceneSplits) {
    const ScratchFolder scratch;
    const struct {
        const char *mScene;
        const char *mBanner;
        std::size_t mSplitData;
        std::string mBodies;
        int mViews;
        const char *mExpectTime;
    } kSamples[] = {
        {"split-v16", "SplitProcess<SPLIT_V16>:", 434,
         kPointCloudBodies + "expect_time = 720\nACT_mProjectJson\n", 3, "\"expect_time_s\":\"00:12:00\""},
        {"split-v25", "SplitProcess<SPLIT_V25>:", 434,
         kPointCloudBodies + "expect_time = 480\nACT_mProjectJson\n", 2, "\"expect_time_s\":\"00:08:00\""},
        {"split-v29", "SplitProcess<SPLIT_V29>:", 0, kSingleFloorBodies, 0, "\"expect_time_s\":\"\""},
        {"split-v30", "SplitProcess<SPLIT_V30>:", 0, kSingleFloorBodies, 0, "\"expect_time_s\":\"\""},
    };
    for (const auto &sample : kSamples) {
        const std::string folder = sample_scene(scratch, sample.mScene);
        const RESULT ran = qoral({"split", folder}, scratch.path());
        EXPECT_EQ(ran.mStatus, 0) << sample.mScene << ran.mOut << ran.mErr;
        EXPECT_EQ(ran.mErr, "");
        EXPECT_EQ(ran.mOut.rfind(std::string("\n") + sample.mBanner + "\n", 0), 0u) << ran.mOut;
        EXPECT_EQ(body_lines(ran.mOut), sample.mBodies) << sample.mScene;
        const std::string split_data = read_text(folder + "/caches/split_data.json");
        if (sample.mSplitData > 0)
            EXPECT_EQ(split_data.size(), sample.mSplitData) << sample.mScene;
        EXPECT_NE(read_text(folder + "/caches/floor_group.json").find("\"floor_group\":["),
                  std::string::npos);
        EXPECT_NE(read_text(folder + "/project.json").find(sample.mExpectTime), std::string::npos)
            << sample.mScene;
        if (sample.mViews == 0) {
            EXPECT_FALSE(std::filesystem::exists(folder + "/caches/stitch_data.json"));
            continue;
        }
        EXPECT_EQ(count_of(read_text(folder + "/caches/stitch_data.json"), "\"is_main\":"),
                  std::size_t(sample.mViews));
        for (int i = 0; i < sample.mViews; i++)
            EXPECT_EQ(read_text(folder + "/caches/depthmap/" + std::to_string(i) + ".png"),
                      read_text(folder + "/capture/P" + std::to_string(i) + "_depth.png"));
    }
    EXPECT_NE(read_text(scratch.at("split-v16/caches/split_data.json")).find("\"pelta_type\":\"slam3\""),
              std::string::npos);
    EXPECT_NE(read_text(scratch.at("split-v25/caches/split_data.json")).find("\"pelta_type\":\"slam2\""),
              std::string::npos);
    EXPECT_NE(read_text(scratch.at("split-v16/caches/floor_group.json")).find("\"name\":\"First floor\""),
              std::string::npos);
    EXPECT_EQ(count_of(read_text(scratch.at("split-v30/caches/split_data.json")), "\"default\":null"), 9u);
}

// Shows that the generator makes point-cloud scenes of any number of points that split, and that
// a scene missing its calibration file stops at the image check, on every run: exit 1, the split
// and stitch tasks written, no floor groups, no copy and the project file as it was.
TEST(PointCloudSamples, GeneratedScenesSplitAndStopWithoutCalibration) {
    const ScratchFolder scratch;
    const struct {
        std::vector<std::string> mArgs;
        std::size_t mViews;
    } kScenes[] = {
        {{"--type", "16", "--points", "7"}, 7},
        {{"--type", "25", "--points", "1", "--first-size", "2592x1944"}, 1},
        {{"--type", "16", "--points", "0"}, 0},
    };
    int n = 0;
    for (const auto &scene : kScenes) {
        const std::string folder = scratch.at("scene" + std::to_string(n++));
        ASSERT_EQ(make_scene(folder, scene.mArgs, scratch.path()), 0);
        const RESULT ran = qoral({"split", folder}, scratch.path());
        EXPECT_EQ(ran.mStatus, 0) << ran.mOut << ran.mErr;
        EXPECT_EQ(count_of(read_text(folder + "/caches/stitch_data.json"), "\"is_main\":"), scene.mViews);
    }
    const std::string folder = sample_scene(scratch, "split-v16");
    const std::string project = read_text(folder + "/project.json");
    std::filesystem::remove(folder + "/capture/Down.txt");
    const RESULT first = qoral({"split", folder}, scratch.path());
    EXPECT_EQ(first.mStatus, 1);
    const std::string split_data = read_text(folder + "/caches/split_data.json");
    EXPECT_EQ(split_data.size(), 434u);
    const RESULT ran = qoral({"split", folder}, scratch.path());
    EXPECT_EQ(ran.mStatus, 1);
    EXPECT_NE(ran.mOut.find("ACT_mSplitImages\n\nmissing file : " + folder + "/capture/Down.txt\n"),
              std::string::npos)
        << ran.mOut;
    EXPECT_TRUE(is_failure_line(ran.mErr, "false", "QORAL_Common/ConsistencyProc.cpp"));
    EXPECT_NE(read_text(folder + "/caches/stitch_data.json").find("\"config\":\"capture\\/Down.txt\""),
              std::string::npos);
    EXPECT_EQ(read_text(folder + "/caches/split_data.json"), split_data);
    EXPECT_FALSE(std::filesystem::exists(folder + "/caches/floor_group.json"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/caches/depthmap/0.png"));
    EXPECT_EQ(read_text(folder + "/project.json"), project);
}

} // namespace
