// Variant 7 end to end: the calibration task in each of its four modes, byte for byte, the images
// it checks, and the captures it refuses.
#include "panoramic_testing.hpp"

#include <filesystem>

namespace {

using namespace split_test;

// The calibration task: the three flags, the two lists of four sources, one element per point
// (its twelve sources and its "hdr"), then the sky box stage.
std::string calibration_task(const std::string &flags, const std::vector<std::string> &analysis,
                             const std::vector<std::string> &shading,
                             const std::vector<std::pair<std::vector<std::string>, bool>> &points) {
    std::vector<LINE> lines = {{false, 0, "{"}, {false, 1, "\"CalibMainProcess\":{"}};
    const char *const names[] = {"calib", "analysis", "shading"};
    for (int i = 0; i < 3; i++)
        lines.push_back({i > 0, 2,
                         std::string("\"enable_calib_main_") + names[i] +
                             "\":" + (flags[std::size_t(i)] == '1' ? "true" : "false")});
    for (const auto &[key, sources] :
         {std::pair{"analysis_raw", analysis}, std::pair{"shading_raw", shading}}) {
        lines.push_back({true, 2, std::string("\"") + key + "\":{"});
        for (int k = 0; k < 4; k++)
            lines.push_back(
                {k > 0, 3, "\"src" + std::to_string(k + 1) + "\":" + json_text(sources[std::size_t(k)])});
        lines.push_back({false, 2, "}"});
    }
    lines.push_back({true, 2, "\"calib_file\":["});
    for (std::size_t p = 0; p < points.size(); p++) {
        lines.push_back({p > 0, 3, "{"});
        for (int k = 0; k < 12; k++)
            lines.push_back(
                {k > 0, 4, "\"src" + std::to_string(k) + "\":" + json_text(points[p].first[std::size_t(k)])});
        lines.push_back({true, 4, std::string("\"hdr\":") + (points[p].second ? "true" : "false")});
        lines.push_back({false, 3, "}"});
    }
    const std::vector<LINE> rest = {{false, 2, "]"},
                                    {true, 2, "\"default\":null"},
                                    {false, 1, "}"},
                                    {true, 1, "\"SkyboxProcess\":{"},
                                    {false, 2, "\"default\":null"},
                                    {false, 1, "}"},
                                    {false, 0, "}"}};
    lines.insert(lines.end(), rest.begin(), rest.end());
    return task_file(lines);
}

std::vector<std::string> files(const std::string &stem, const std::vector<int> &positions) {
    std::vector<std::string> ret;
    for (const int j : positions)
        ret.push_back(j < 0 ? "" : "capture/" + stem + "_" + std::to_string(j) + ".jpg");
    return ret;
}

const std::vector<std::string> kNone = {"", "", "", ""};

class SplitV7 : public ::testing::Test {
protected:
    void SetUp() override { mScene.put_capture_files({}); }

    RUN run_with(const std::string &calibration, const std::string &points) const {
        mScene.put("capture/data.zunth", "{" + calibration + "\"points\":[" + points + "]}");
        return mScene.run<7>();
    }

    std::string point(const int &index, const std::string &name, const std::string &stem, const int &hdr,
                      const std::int64_t &cx = 4608, const std::int64_t &cy = 3456) const {
        return "{\"index\":" + std::to_string(index) + ",\"name\":\"" + name +
               "\",\"hdr\":" + std::to_string(hdr) + ",\"imgs\":" + mScene.imgs(stem, 14, cx, cy) + "}";
    }

    PanoramicScene mScene;
};

// Shows the calibration mode with a point of one exposure and one of two: all twelve sources of
// each point and its "hdr", the plays of the variant, and no stitch task.
TEST_F(SplitV7, WritesTheCalibrationTask) {
    const RUN ran =
        run_with("\"calibration\":1,", point(0, "a", "a", 0) + "," + point(2, "b", "b", 1, 2304, 1728));
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(body_lines(ran.mOutput), variant(7).mBodies);
    EXPECT_EQ(mScene.read("caches/split_data.json"),
              calibration_task("100", kNone, kNone,
                               {{files("a", {2, 3, 4, 5, -1, -1, -1, -1, 6, 7, 8, 9}), false},
                                {files("b", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), true}}));
    EXPECT_FALSE(mScene.exists("caches/stitch_data.json"));
    EXPECT_TRUE(mScene.exists("project.json"));
}

// Shows the one-point modes: an analysis lists entries 2 to 5, a shading entries 0 to 3, neither
// lists a point, and no image is opened, whatever its size; without "calibration" no flag is set.
TEST_F(SplitV7, WritesTheOtherModes) {
    ASSERT_EQ(run_with("\"calibration\":2,", point(0, "a", "a", 7, 64, 64)).mFailure, "");
    EXPECT_EQ(mScene.read("caches/split_data.json"),
              calibration_task("010", files("a", {2, 3, 4, 5}), kNone, {}));
    ASSERT_EQ(run_with("\"calibration\":3,", point(0, "a", "a", 0, 64, 64)).mFailure, "");
    EXPECT_EQ(mScene.read("caches/split_data.json"),
              calibration_task("001", kNone, files("a", {0, 1, 2, 3}), {}));
    ASSERT_EQ(run_with("", point(0, "a", "a", 0)).mFailure, "");
    EXPECT_EQ(mScene.read("caches/split_data.json"),
              calibration_task("000", kNone, kNone,
                               {{files("a", {2, 3, 4, 5, -1, -1, -1, -1, 6, 7, 8, 9}), false}}));
}

// Shows the settings: an ignored capture gives the empty task and checks nothing; a skipped split
// task leaves the old one while the images are still checked.
TEST_F(SplitV7, FollowsTheCaptureAndSplitSettings) {
    mScene.put_settings("<mIgnoreCaptureData value=\"true\"/>");
    ASSERT_EQ(mScene.run<7>().mFailure, "");
    EXPECT_EQ(mScene.read("caches/split_data.json"), calibration_task("000", kNone, kNone, {}));
    mScene.put_settings("<mSkipSplitDataJson value=\"true\"/>");
    mScene.put("caches/split_data.json", "old");
    const std::string points = point(0, "a", "a", 0);
    std::filesystem::remove(mScene.at("capture/a_9.jpg"));
    const RUN ran = run_with("\"calibration\":1,", points);
    EXPECT_TRUE(is_check(ran.mFailure, "false", "check_file_existance", "QORAL_Common/ConsistencyProc.cpp"));
    EXPECT_NE(ran.mOutput.find("\nmissing file : " + mScene.path() + "/capture/a_9.jpg\n"),
              std::string::npos);
    EXPECT_EQ(mScene.read("caches/split_data.json"), "old");
}

// Shows the captures the reader refuses, with the check of each rule's text; the split task is
// written after the reader, so none is left.
TEST_F(SplitV7, RefusesBrokenCalibrationCaptures) {
    const std::string v7 = "QORAL_Split/SplitProcess_V7.cpp";
    const struct {
        std::string mCalibration;
        std::string mPoints;
        const char *mExpression;
        std::string mFile;
    } kCases[] = {
        {"\"calibration\":4,", point(0, "a", "a", 0), "r4x >= 0 && r4x < r5x.length ()", v7},
        {"\"calibration\":-1,", point(0, "a", "a", 0), "r4x >= 0 && r4x < r5x.length ()", v7},
        {"", "{\"name\":\"a\"}", "r10x != VAR_NONE", v7},
        {"", "{\"index\":0}", "!r11x.empty ()", v7},
        {"", point(0, "a", "a", 0) + "," + point(1, "a", "b", 0), "jx == VAR_NONE", v7},
        {"", point(0, "a", "a", 2), "false", v7},
        {"\"calibration\":2,", "", "mImageStitchFile.length () == 2", v7},
        {"\"calibration\":3,", point(0, "a", "a", 0) + "," + point(1, "b", "b", 0),
         "mImageStitchFile.length () == 2", v7},
        {"", point(0, "w", "w", 0, 2592, 1944), "false", "QORAL_Split/SplitToolkit.cpp"},
        {"", "{\"index\":0,\"name\":\"a\",\"imgs\":[]}", "!rax.empty ()",
         "dependencies/__ZANO__/zano_images_codec.cpp"},
    };
    for (const auto &c : kCases) {
        std::filesystem::remove(mScene.at("caches/split_data.json"));
        const RUN ran = run_with(c.mCalibration, c.mPoints);
        EXPECT_EQ(zano_test::expression_of(ran.mFailure), c.mExpression) << c.mCalibration << c.mPoints;
        EXPECT_NE(ran.mFailure.find(" in " + c.mFile + " ,"), std::string::npos) << ran.mFailure;
        EXPECT_FALSE(mScene.exists("caches/split_data.json"));
    }
}

} // namespace
