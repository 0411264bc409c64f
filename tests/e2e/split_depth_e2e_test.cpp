// The depth split types through the qoral command, as users run them: the sample scenes of
// examples/ and scenes the generator makes, with their console lines, exit status and files.
#include "e2e_testing.hpp"
#include "zano/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace e2e_test;
using zano_test::read_text;
using zano_test::ScratchFolder;

std::string source_dir() { return std::getenv("QORAL_SOURCE_DIR"); }

std::string body_lines(const std::string &out) {
    const auto begin = out.find(")\n");
    const auto end = out.find("total time costs");
    return begin == std::string::npos ? out : out.substr(begin + 2, end - begin - 2);
}

// The files under folder, relative to it, sorted.
std::vector<std::string> files_under(const std::string &folder) {
    std::vector<std::string> ret;
    if (!std::filesystem::exists(folder))
        return ret;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            ret.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(ret.begin(), ret.end());
    return ret;
}

std::string depth_bodies(const std::string &expect_time) {
    return "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nCON_mCaptureDatazunth\nCON_vImageMap\n"
           "ACT_mImageMap\nCON_mPanoramaSplitFile\nCON_mPanoramaResolution\nACT_mSplitDataJson\n"
           "CON_mDataJson\nCON_mStitchMainParam\nACT_mStitchDataJson\nACT_mSFMDataBin\nACT_mParametersJson\n"
           "ACT_mSplitImages\nACT_mImagesIMUInfo\nACT_mFloorGroupJson\nSUB_mBuildAlignIntString\n"
           "SUB_mBuildTimePointString\nCON_mProject\nexpect_time = " +
           expect_time + "\nACT_mProjectJson\n";
}

// The depth samples with image maps, each with its task files under tests/e2e/golden/<sample>/,
// which are what `qoral split` writes into a copy of the sample.
const struct DEPTH_SAMPLE {
    const char *mScene;
    const char *mBanner;
    const char *mResolution;
    const char *mLastStages;
    const char *mExpectTime;
    const char *mExpectTimeS;
} kDepthSamples[] = {
    {"split-v14", "SplitProcess<SPLIT_V14>:", "\"cx\":4096\r\n,\t\t\t\"cy\":2048\r\n,\t\t\t\"high\":true",
     "\"PointCloudColorProcess\":{\r\n\t\t\"default\":null\r\n\t}\r\n,\t\"MeshPackageProcess\":{", "900",
     "00:15:00"},
    {"split-v22", "SplitProcess<SPLIT_V22>:", "\"cx\":2048\r\n,\t\t\t\"cy\":1024\r\n,\t\t\t\"high\":false",
     "\"PELTAMeshProcess\":{\r\n\t\t\"default\":null\r\n\t}\r\n,\t\"AutoTextureProcess\":{", "720",
     "00:12:00"},
};

// Shows that both depth samples split: the banner, the bodies, the size and stages of the split
// task, the copies (each byte for byte), the image maps of the listed kind and of the infrared
// points, and the expected time.
TEST(SplitDepthSamples, EverySampleSceneSplits) {
    const ScratchFolder scratch;
    for (const auto &sample : kDepthSamples) {
        const std::string folder = scratch.at(sample.mScene);
        std::filesystem::copy(source_dir() + "/examples/" + sample.mScene, folder,
                              std::filesystem::copy_options::recursive);
        const RESULT ran = qoral({"split", folder}, scratch.path());
        EXPECT_EQ(ran.mStatus, 0) << sample.mScene << ran.mOut << ran.mErr;
        EXPECT_EQ(ran.mErr, "");
        EXPECT_EQ(ran.mOut.rfind(std::string("\n") + sample.mBanner + "\n", 0), 0u) << ran.mOut;
        EXPECT_EQ(body_lines(ran.mOut), depth_bodies(sample.mExpectTime)) << sample.mScene;
        // The task files byte for byte against the ones stored beside the tests.
        for (const char *task : {"split_data.json", "stitch_data.json", "floor_group.json"})
            EXPECT_EQ(read_text(folder + "/caches/" + task),
                      read_text(source_dir() + "/tests/e2e/golden/" + sample.mScene + "/" + task))
                << sample.mScene << " " << task;
        const std::string split_data = read_text(folder + "/caches/split_data.json");
        EXPECT_NE(split_data.find(sample.mResolution), std::string::npos) << split_data;
        EXPECT_NE(split_data.find(sample.mLastStages), std::string::npos) << split_data;
        EXPECT_NE(split_data.find("\"property\":\"semantic\""), std::string::npos);
        EXPECT_EQ(split_data.find("\"property\":\"unused\""), std::string::npos);
        const std::vector<std::string> views = {"0.png", "1.png", "2.png"};
        EXPECT_EQ(files_under(folder + "/caches/depthmap"), views);
        EXPECT_EQ(files_under(folder + "/caches/intensity"), views);
        for (int i = 0; i < 3; i++) {
            const std::string view = std::to_string(i);
            EXPECT_EQ(read_text(folder + "/caches/depthmap/" + view + ".png"),
                      read_text(folder + "/capture/D" + view + "_depthmap.png"));
            EXPECT_EQ(read_text(folder + "/caches/intensity/" + view + ".png"),
                      read_text(folder + "/capture/D" + view + "_intensity.png"));
        }
        EXPECT_EQ(files_under(folder + "/caches/imagemap"),
                  (std::vector<std::string>{"0_ir.png", "0_normal.png", "1_normal.png", "2_ir.png",
                                            "2_normal.png"}));
        const std::string project = read_text(folder + "/project.json");
        EXPECT_NE(project.find(std::string("\"expect_time_s\":\"") + sample.mExpectTimeS + "\""),
                  std::string::npos)
            << project;
        EXPECT_EQ(read_text(folder + "/caches/images/1.txt").substr(0, 7), "t=1.000");
    }
}

// Shows that every sample scene whose data.json lists image-map kinds, which only the depth types
// with image maps read, is one of the samples above with its task files: a type added to them with
// its sample is held here too, or fails.
TEST(SplitDepthSamples, EveryImageMapSampleHasItsTaskFiles) {
    std::set<std::string> listed;
    for (const DEPTH_SAMPLE &sample : kDepthSamples)
        listed.insert(sample.mScene);
    std::set<std::string> with_maps;
    for (const auto &entry : std::filesystem::directory_iterator(source_dir() + "/examples")) {
        const std::string sample = entry.path().filename().string();
        if (read_text(entry.path().string() + "/data.json").find("\"imagemap_types\"") != std::string::npos)
            with_maps.insert(sample);
    }
    EXPECT_EQ(with_maps, listed);
    for (const std::string &sample : with_maps)
        for (const char *task : {"split_data.json", "stitch_data.json", "floor_group.json"})
            EXPECT_TRUE(
                std::filesystem::is_regular_file(source_dir() + "/tests/e2e/golden/" + sample + "/" + task))
                << sample << " " << task;
}

// Shows that generated depth scenes of any number of points split, with maps of either size.
TEST(SplitDepthSamples, GeneratedScenesSplit) {
    const ScratchFolder scratch;
    const struct {
        std::vector<std::string> mArgs;
        std::size_t mViews;
    } kScenes[] = {
        {{"--type", "14", "--points", "5"}, 5},
        {{"--type", "22", "--points", "4", "--high", "--noise"}, 4},
        {{"--type", "14", "--points", "1", "--first-size", "5472x3648"}, 1},
    };
    int n = 0;
    for (const auto &scene : kScenes) {
        const std::string folder = scratch.at("scene" + std::to_string(n++));
        ASSERT_EQ(make_scene(folder, scene.mArgs, scratch.path()), 0);
        const RESULT ran = qoral({"split", folder}, scratch.path());
        EXPECT_EQ(ran.mStatus, 0) << ran.mOut << ran.mErr;
        EXPECT_EQ(files_under(folder + "/caches/depthmap").size(), scene.mViews);
        EXPECT_EQ(files_under(folder + "/caches/intensity").size(), scene.mViews);
    }
}

} // namespace
