// Variants 20 and 27 end to end on depth scenes of the tests' own: every task file byte for byte,
// the copies, the project file with its times, the order the graph plays its bodies in, the
// panorama resolution the first depth map gives, and every way a capture is refused.
#include "panoramic_testing.hpp"
#include "zano_images.hpp"

#include <filesystem>
#include <map>
#include <utility>

namespace {

using namespace split_test;

const char *const kDepth = "QORAL_Split/SplitProcess_Depth.cpp";
const char *const kDepthHeader = "QORAL_Split/SplitProcess_Depth.hpp";
const char *const kToolkit = "QORAL_Split/SplitToolkit.cpp";
const char *const kArray = "dependencies/__ZANO__/zano_array.hpp";
const char *const kFileSystem = "dependencies/__ZANO__/zano_filesystem.cpp";
const char *const kConsistency = "QORAL_Common/ConsistencyProc.cpp";

// A 16-bit grey PNG of cx x cy pixels, encoded once per size.
std::string depth_png(const std::int64_t &cx, const std::int64_t &cy) {
    static std::map<std::pair<std::int64_t, std::int64_t>, std::string> made;
    std::string &ret = made[{cx, cy}];
    if (ret.empty()) {
        const ScratchFolder scratch;
        ZANO::Image<unsigned short> image;
        image.load_data(cx, cy);
        image.save_data_file(scratch.text("depth.png"), ZANO::AnyRef<void>());
        ret = read_text(scratch.at("depth.png"));
    }
    return ret;
}

// An 8-bit colour PNG, which no depth map may be.
std::string colour_png(const std::int64_t &cx, const std::int64_t &cy) {
    const ScratchFolder scratch;
    ZANO::Image<ZANO::Array<unsigned char, ZANO::ARGC<3>>> image;
    image.load_data(cx, cy);
    image.save_data_file(scratch.text("colour.png"), ZANO::AnyRef<void>());
    return read_text(scratch.at("colour.png"));
}

// The lines of the split task: variant 20 with all seven stages, variant 27 with the first two.
std::string split_data(const int &variant, const std::int64_t &cx, const std::int64_t &cy, const bool &high) {
    std::vector<LINE> lines = {
        {false, 0, "{"},
        {false, 1, "\"Common\":{"},
        {false, 2, std::string("\"pelta_type\":") + (variant == 20 ? "\"sfm\"" : "\"e57\"")},
        {true, 2, "\"resolution\":{"},
        {false, 3, "\"cx\":" + std::to_string(cx)},
        {true, 3, "\"cy\":" + std::to_string(cy)},
        {true, 3, std::string("\"high\":") + (high ? "true" : "false")},
        {false, 2, "}"},
        {false, 1, "}"},
    };
    const char *const stages[] = {"StereoRotStitchMainProcess", "PELTAMainProcess",       "ICPMatrixProcess",
                                  "PointCloudProcess",          "PointCloudColorProcess", "PELTAMeshProcess",
                                  "AutoTextureProcess"};
    for (int i = 0; i < (variant == 20 ? 7 : 2); i++) {
        lines.push_back({true, 1, std::string("\"") + stages[i] + "\":{"});
        lines.push_back({false, 2, "\"default\":null"});
        lines.push_back({false, 1, "}"});
    }
    lines.push_back({false, 0, "}"});
    return task_file(lines);
}

// The bodies of a run that ends, in play order.
const std::string kBodies = "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nCON_mCaptureDatazunth\n"
                            "CON_mPanoramaSplitFile\nCON_mPanoramaResolution\nACT_mSplitDataJson\n"
                            "CON_mDataJson\nCON_mStitchMainParam\nACT_mStitchDataJson\nACT_mSFMDataBin\n"
                            "ACT_mParametersJson\nACT_mSplitImages\nACT_mImagesIMUInfo\nACT_mFloorGroupJson\n"
                            "SUB_mBuildAlignIntString\nSUB_mBuildTimePointString\nCON_mProject\n";

std::string point(const std::string &members) { return "{" + members + "}"; }

class DepthScene : public PanoramicScene {
public:
    DepthScene() { put_capture_files({"Up.txt", "Down.txt", "clip.mp4"}); }

    // The JSON list of count "imgs" entries, the files made under "capture/": entry 0 the raw
    // image stem_0.jpg, entry 1 the depth map stem_1.png of dx x dy, entry 2 the intensity image
    // stem_2.png, entry 3 on the sources stem_<j>.jpg, the first a grey JPEG of cx x cy. Only the
    // depth map and the first source are opened; the others are a few bytes each.
    std::string depth_imgs(const std::string &stem, const int &count, const std::int64_t &dx,
                           const std::int64_t &dy, const std::int64_t &cx, const std::int64_t &cy) const {
        std::string ret = "[";
        for (int j = 0; j < count; j++) {
            const std::string name = stem + "_" + std::to_string(j) + (j == 1 || j == 2 ? ".png" : ".jpg");
            std::string content = "source " + name;
            if (j == 1)
                content = depth_png(dx, dy);
            else if (j == 2)
                content = "intensity " + name;
            else if (j == 3)
                content = zano_test::grey_jpeg(cx, cy);
            put("capture/" + name, content);
            ret += std::string(j > 0 ? "," : "") + "{\"name\":\"" + name + "\"}";
        }
        return ret + "]";
    }

    // Two points: index 0 without exposures (9 images, a 4096x2048 depth map, a 2592x1944 first
    // source, a motion-sensor text) and index 7 with three exposures (21 images, a small depth
    // map, a 5472x3648 first source, gains); a video of the second; two floors.
    std::string two_points(const std::string &max_depth_dist = "100") const {
        return "{\"name\":\"cap\",\"cam\":{\"type\":\"depth\"},\"resolution\":\"0\",\"maxDepthDist\":" +
               max_depth_dist + ",\"points\":[" +
               point("\"index\":0,\"name\":\"p0\",\"hdr\":0,\"imgs\":" +
                     depth_imgs("a", 9, 4096, 2048, 2592, 1944) + ",\"imu\":\"imu 0\\r\\nline\"") +
               "," +
               point("\"index\":7,\"name\":\"p1\",\"hdr\":1,\"hdrCnt\":3,\"imgs\":" +
                     depth_imgs("b", 21, 64, 32, 5472, 3648) +
                     ",\"awb\":{\"Rgain\":1.5,\"Ggain\":1,\"Bgain\":1.25}") +
               "],\"videoList\":[{\"pointName\":\"p1\",\"videoName\":\"clip.mp4\"}]," +
               "\"floor\":[{\"index\":0,\"name\":\"F1\"},{\"index\":3,\"name\":\"F/2\"}]}";
    }

    // One plain point of index 0 whose depth map is dx x dy, under the members given.
    std::string one_point(const std::string &root_members, const std::int64_t &dx,
                          const std::int64_t &dy) const {
        return "{" + root_members + "\"points\":[" +
               point("\"index\":0,\"name\":\"p\",\"imgs\":" + depth_imgs("a", 9, dx, dy, 2592, 1944)) + "]}";
    }
};

class SplitV20 : public UtcTest {
protected:
    void SetUp() override {
        UtcTest::SetUp();
        mScene.put("data.json", "{\"split_type\":\"SPLIT_V20\"}");
        mScene.put("project.json", "{\"uuid\":\"u-20\",\"sceneNum\":\"20\",\"dataSource\":\"cam\","
                                   "\"create_time\":1747732680}");
    }

    DepthScene mScene;
};

std::vector<LINE> image_entry(const bool &comma, const std::string &name, const std::string &raw,
                              const std::vector<std::string> &sources, const std::string &gain,
                              const std::string &config) {
    std::vector<LINE> ret = {{comma, 2, "{"},
                             {false, 3, "\"dst1\":" + json_text("caches/images/" + name + ".jpg")},
                             {true, 3, "\"name\":\"" + name + "\""},
                             {true, 3, "\"raw1\":" + json_text(raw)},
                             {true, 3, "\"raw2\":\"\""}};
    for (std::size_t k = 0; k < sources.size(); k++)
        ret.push_back({true, 3,
                       "\"src" + std::to_string(k / 6 + 1) + "_" + std::to_string(k % 6) +
                           "\":" + json_text(sources[k])});
    if (sources.size() > 6) {
        ret.push_back({true, 3, "\"hdr\":true"});
        ret.push_back({true, 3, "\"hdrCnt\":" + std::to_string(sources.size() / 6)});
    }
    ret.push_back({true, 3, "\"gain\":[" + gain + "]"});
    ret.push_back({true, 3, "\"config\":" + json_text(config)});
    ret.push_back({true, 3, "\"resolution\":1"});
    ret.push_back({true, 3, "\"is_main\":true"});
    ret.push_back({false, 2, "}"});
    return ret;
}

std::vector<std::string> names(const std::string &stem, const std::vector<int> &positions) {
    std::vector<std::string> ret;
    for (const int j : positions)
        ret.push_back("capture/" + stem + "_" + std::to_string(j) + ".jpg");
    return ret;
}

// The stitch task of two_points.
std::string two_points_stitch() {
    std::vector<LINE> stitch = {
        {false, 0, "{"}, {false, 1, "\"stitch_main_param\":\"high\""}, {true, 1, "\"image_file\":["}};
    for (const auto &entry : {
             image_entry(false, "0", "capture/a_0.jpg", names("a", {3, 4, 5, 6, 7, 8}), "1,1,1",
                         "capture/Down.txt"),
             image_entry(true, "7", "capture/b_0.jpg",
                         names("b", {3, 6, 9, 12, 15, 18, 4, 7, 10, 13, 16, 19, 5, 8, 11, 14, 17, 20}),
                         "1.5,1,1.25", "capture/Up.txt"),
         })
        stitch.insert(stitch.end(), entry.begin(), entry.end());
    const std::vector<LINE> rest = {
        {false, 1, "]"},
        {true, 1, "\"video_file\":["},
        {false, 2, "{"},
        {false, 3, "\"dst1\":" + json_text("caches/videos/7.mp4")},
        {true, 3, "\"dst4\":" + json_text("caches/videos/7.flv")},
        {true, 3, "\"name\":\"7\""},
        {true, 3, "\"hdr\":true"},
        {true, 3, "\"src1\":" + json_text("capture/clip.mp4")},
        {true, 3, "\"src3\":" + json_text("caches/images/7.jpg")},
        {true, 3, "\"con\":" + json_text("capture/Up.txt")},
        {false, 2, "}"},
        {false, 1, "]"},
        {false, 0, "}"},
    };
    stitch.insert(stitch.end(), rest.begin(), rest.end());
    return task_file(stitch);
}

std::string project_text(const std::string &expect_time, const std::string &expect_time_s) {
    return "{\r\n\t\"protocol\":\"vexlo2_2022\"\r\n,\t\"version\":\"\"\r\n,\t\"uuid\":\"u-20\"\r\n"
           ",\t\"sceneNum\":\"20\"\r\n,\t\"dataSource\":\"cam\"\r\n,\t\"create_time\":1747732680\r\n"
           ",\t\"create_time_s\":\"202505200918\"\r\n,\t\"state\":{\r\n\t\t\"done\":false\r\n"
           ",\t\t\"crashed\":true\r\n,\t\t\"expect_time\":" +
           expect_time + "\r\n,\t\t\"expect_time_s\":\"" + expect_time_s +
           "\"\r\n,\t\t\"progress\":0\r\n\t}\r\n}";
}

// Shows a whole run of each variant: the task files byte for byte, the motion-sensor text, the
// floor groups, the copies, the project file at 300 seconds a view, and the bodies' lines in the
// order the graph plays them. Variant 27 differs only in its banner and its split task.
TEST_F(SplitV20, WritesTheTaskFilesOfACapture) {
    mScene.put("capture/data.zunth", mScene.two_points());
    for (const int variant : {20, 27}) {
        const RUN ran = variant == 20 ? mScene.run<20>() : mScene.run<27>();
        ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
        EXPECT_EQ(ran.mOutput.rfind("\nSplitProcess<SPLIT_V" + std::to_string(variant) + ">:\n", 0), 0u);
        EXPECT_EQ(body_lines(ran.mOutput), kBodies + "expect_time = 600\nACT_mProjectJson\n");
        EXPECT_EQ(mScene.read("caches/split_data.json"), split_data(variant, 4096, 2048, true));
        EXPECT_EQ(mScene.read("caches/stitch_data.json"), two_points_stitch());
        EXPECT_EQ(mScene.read("caches/images/0.txt"), "imu 0\r\nline");
        EXPECT_FALSE(mScene.exists("caches/images/7.txt"));
        EXPECT_EQ(mScene.read("caches/floor_group.json"), task_file({
                                                              {false, 0, "{"},
                                                              {false, 1, "\"floor_group\":["},
                                                              {false, 2, "{"},
                                                              {false, 3, "\"id\":0"},
                                                              {true, 3, "\"subgroup\":0"},
                                                              {true, 3, "\"name\":\"F1\""},
                                                              {false, 2, "}"},
                                                              {true, 2, "{"},
                                                              {false, 3, "\"id\":1"},
                                                              {true, 3, "\"subgroup\":3"},
                                                              {true, 3, "\"name\":\"F\\/2\""},
                                                              {false, 2, "}"},
                                                              {false, 1, "]"},
                                                              {false, 0, "}"},
                                                          }));
        EXPECT_EQ(mScene.read("caches/sfm_data.bin"), "sfm");
        EXPECT_EQ(mScene.read("caches/images/parameters.json"), "{}");
        EXPECT_EQ(mScene.read("caches/depthmap/0.png"), depth_png(4096, 2048));
        EXPECT_EQ(mScene.read("caches/depthmap/7.png"), depth_png(64, 32));
        EXPECT_EQ(mScene.read("caches/intensity/0.png"), "intensity a_2.png");
        EXPECT_EQ(mScene.read("caches/intensity/7.png"), "intensity b_2.png");
        EXPECT_EQ(mScene.read("project.json"), project_text("600", "00:10:00"));
        mScene.put("project.json", "{\"uuid\":\"u-20\",\"sceneNum\":\"20\",\"dataSource\":\"cam\","
                                   "\"create_time\":1747732680}");
    }
}

// Shows the stitch task of one plain point of images a0.jpg to a8.jpg at the quality high2: the
// sources begin after the depth map and the intensity image, 23 lines, 470 bytes.
TEST_F(SplitV20, StitchTaskOfOnePlainPoint) {
    std::string imgs = "[";
    for (int j = 0; j < 9; j++) {
        const std::string name = "a" + std::to_string(j) + ".jpg";
        mScene.put("capture/" + name, j == 1 ? depth_png(2048, 1024) : zano_test::grey_jpeg(2592, 1944));
        imgs += std::string(j > 0 ? "," : "") + "{\"name\":\"" + name + "\"}";
    }
    mScene.put("capture/data.zunth", "{\"resolution\":\"1\",\"points\":[" +
                                         point("\"index\":0,\"name\":\"p\",\"imgs\":" + imgs + "]") + "]}");
    const RUN ran = mScene.run<20>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    std::vector<LINE> lines = {
        {false, 0, "{"}, {false, 1, "\"stitch_main_param\":\"high2\""}, {true, 1, "\"image_file\":["}};
    const std::vector<LINE> entry = image_entry(false, "0", "capture/a0.jpg",
                                                {"capture/a3.jpg", "capture/a4.jpg", "capture/a5.jpg",
                                                 "capture/a6.jpg", "capture/a7.jpg", "capture/a8.jpg"},
                                                "1,1,1", "capture/Down.txt");
    lines.insert(lines.end(), entry.begin(), entry.end());
    lines.insert(lines.end(),
                 {{false, 1, "]"}, {true, 1, "\"video_file\":["}, {false, 1, "]"}, {false, 0, "}"}});
    const std::string stitch = mScene.read("caches/stitch_data.json");
    EXPECT_EQ(stitch, task_file(lines));
    EXPECT_EQ(stitch.size(), 470u);
    EXPECT_EQ(mScene.read("caches/split_data.json"), split_data(20, 2048, 1024, false));
    EXPECT_EQ(mScene.read("project.json"), project_text("240", "00:04:00"));
}

// Shows the point forms the reader takes: three exposures without "hdrCnt", four exposures up to
// the last entry of the window, and one exposure marked as such; and the motion-sensor texts of
// "imu" values of every kind.
TEST_F(SplitV20, ReadsEveryFormOfPoint) {
    mScene.put("capture/data.zunth", "{\"maxDepthDist\":75,\"points\":[" +
                                         point("\"index\":1,\"name\":\"a\",\"hdr\":1,\"imu\":12.5,\"imgs\":" +
                                               mScene.depth_imgs("a", 21, 300, 150, 2592, 1944)) +
                                         "," +
                                         point("\"index\":2,\"name\":\"b\",\"hdr\":1,\"hdrCnt\":4,\"imu\":{},"
                                               "\"imgs\":" +
                                               mScene.depth_imgs("b", 27, 8, 8, 2592, 1944)) +
                                         "," +
                                         point("\"index\":3,\"name\":\"c\",\"hdr\":1,\"hdrCnt\":1,"
                                               "\"imu\":\"x\\ny\",\"imgs\":" +
                                               mScene.depth_imgs("c", 9, 8, 8, 2592, 1944)) +
                                         "]}");
    const RUN ran = mScene.run<20>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    const std::string stitch = mScene.read("caches/stitch_data.json");
    const struct {
        const char *mLine;
        bool mPresent;
    } kLines[] = {
        {"\"src1_1\":\"capture\\/a_6.jpg\"", true},
        {"\"src3_5\":\"capture\\/a_20.jpg\"", true},
        {"\"hdrCnt\":3", true},
        {"\"src1_5\":\"capture\\/b_23.jpg\"", true},
        {"\"src3_5\":\"capture\\/b_25.jpg\"", true},
        {"b_26.jpg", false},
        {"\"hdrCnt\":4", true},
        {"\"src1_5\":\"capture\\/c_8.jpg\"", true},
        {"\"hdrCnt\":1", true},
        {"_1.png", false},
        {"_2.png", false},
    };
    for (const auto &line : kLines)
        EXPECT_EQ(stitch.find(line.mLine) != std::string::npos, line.mPresent) << line.mLine;
    EXPECT_EQ(mScene.read("caches/split_data.json"), split_data(20, 300, 150, false));
    // Motion-sensor texts: a number as written, an object as none, escapes resolved.
    EXPECT_EQ(mScene.read("caches/images/1.txt"), "12.5");
    EXPECT_FALSE(mScene.exists("caches/images/2.txt"));
    EXPECT_EQ(mScene.read("caches/images/3.txt"), "x\ny");
}

// Shows the resolution rules: a "maxDepthDist" of 100 asks 4096x2048 of the first depth map, 50
// (also when absent) 2048x1024, any other value nothing; the width is held first. A refused size
// stops the run before any task file.
TEST_F(SplitV20, ResolutionFollowsTheFirstDepthMap) {
    const struct {
        const char *mMaxDepthDist;
        std::int64_t mCX;
        std::int64_t mCY;
        const char *mExpression;
        bool mHigh;
    } kCases[] = {
        {"\"maxDepthDist\":100,", 4096, 2048, nullptr, true},
        {"\"maxDepthDist\":100.0000000005,", 4096, 2048, nullptr, true},
        {"\"maxDepthDist\":50,", 2048, 1024, nullptr, false},
        {"", 2048, 1024, nullptr, false},
        {"\"maxDepthDist\":75,", 3000, 1500, nullptr, false},
        {"\"maxDepthDist\":75,", 4096, 2048, nullptr, true},
        {"\"maxDepthDist\":100.00001,", 4096, 1024, nullptr, false},
        {"\"maxDepthDist\":100,", 2048, 1024, "mPanoramaResolution[0] == LENGTH (4096)", false},
        {"\"maxDepthDist\":100,", 4096, 1024, "mPanoramaResolution[1] == LENGTH (2048)", false},
        {"\"maxDepthDist\":50,", 4096, 2048, "mPanoramaResolution[0] == LENGTH (2048)", false},
        {"\"maxDepthDist\":50,", 2048, 2048, "mPanoramaResolution[1] == LENGTH (1024)", false},
        {"", 4096, 2048, "mPanoramaResolution[0] == LENGTH (2048)", false},
    };
    for (const auto &c : kCases) {
        const DepthScene fresh;
        fresh.put("capture/data.zunth", fresh.one_point(c.mMaxDepthDist, c.mCX, c.mCY));
        const RUN ran = fresh.run<20>();
        const std::string label =
            std::string(c.mMaxDepthDist) + std::to_string(c.mCX) + "x" + std::to_string(c.mCY);
        if (c.mExpression == nullptr) {
            ASSERT_EQ(ran.mFailure, "") << label << ran.mOutput;
            EXPECT_EQ(fresh.read("caches/split_data.json"), split_data(20, c.mCX, c.mCY, c.mHigh)) << label;
            EXPECT_NE(
                fresh.read("project.json").find(c.mHigh ? "\"expect_time\":300" : "\"expect_time\":240"),
                std::string::npos)
                << label;
            continue;
        }
        EXPECT_TRUE(is_check(ran.mFailure, c.mExpression, "read_panorama_resolution", kDepth)) << label;
        EXPECT_NE(ran.mOutput.find("CON_mPanoramaResolution\n"), std::string::npos);
        EXPECT_EQ(ran.mOutput.find("ACT_mSplitDataJson"), std::string::npos);
        EXPECT_TRUE(fresh.exists("caches/depthmap"));
        EXPECT_FALSE(fresh.exists("caches/split_data.json")) << label;
        EXPECT_FALSE(fresh.exists("caches/stitch_data.json"));
    }
}

// Shows that with the capture ignored the resolution comes from the first ".png" of
// "caches/depthmap" in byte order of the names, without a rule of "maxDepthDist", and that
// nothing of the capture is read, copied or written from it.
TEST_F(SplitV20, IgnoredCaptureTakesTheResolutionFromTheCache) {
    const struct {
        std::vector<std::pair<std::string, std::string>> mFiles;
        std::int64_t mCX;
        std::int64_t mCY;
        bool mHigh;
    } kCases[] = {
        {{{"b.png", depth_png(2048, 1024)}, {"a.PNG", depth_png(4096, 2048)}}, 2048, 1024, false},
        {{{"b.png", depth_png(4096, 2048)}, {"a.png", depth_png(3000, 1500)}}, 3000, 1500, false},
        {{{"0.png", depth_png(4096, 2048)}}, 4096, 2048, true},
        {{{"x.png/inner.jpg", "x"}, {"y.PNG", depth_png(8, 8)}}, 0, 0, false},
        {{}, 0, 0, false},
    };
    for (const auto &c : kCases) {
        const DepthScene fresh;
        fresh.put("data.json", "{\"split_type\":\"SPLIT_V20\"}");
        fresh.put_settings("<mIgnoreCaptureData value=\"true\"/>");
        std::filesystem::remove(fresh.at("capture/sfm_data.bin"));
        std::filesystem::create_directories(fresh.at("caches/depthmap"));
        for (const auto &file : c.mFiles)
            fresh.put("caches/depthmap/" + file.first, file.second);
        const RUN ran = fresh.run<27>();
        if (c.mCX == 0) {
            EXPECT_TRUE(is_check(ran.mFailure, "r3x != VAR_NONE", "read_panorama_resolution", kDepth))
                << ran.mOutput;
            EXPECT_FALSE(fresh.exists("caches/split_data.json"));
            continue;
        }
        ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
        EXPECT_EQ(body_lines(ran.mOutput), kBodies + "expect_time = 0\nACT_mProjectJson\n");
        EXPECT_EQ(fresh.read("caches/split_data.json"), split_data(27, c.mCX, c.mCY, c.mHigh));
        EXPECT_EQ(fresh.read("caches/stitch_data.json"), empty_stitch_task());
        EXPECT_EQ(fresh.read("caches/floor_group.json"), fixed_floor_group());
        EXPECT_FALSE(fresh.exists("caches/sfm_data.bin"));
        EXPECT_FALSE(fresh.exists("caches/images/parameters.json"));
        EXPECT_TRUE(std::filesystem::is_empty(fresh.at("caches/intensity")));
        EXPECT_NE(fresh.read("project.json").find("\"expect_time_s\":\"00:00:00\""), std::string::npos);
    }
}

// Shows that skipping the split data keeps both task files of an earlier run, while the copies,
// motion-sensor texts, floor groups and project file are written as usual.
TEST_F(SplitV20, SkippedSplitDataKeepsTheEarlierTasks) {
    mScene.put("capture/data.zunth", mScene.two_points());
    mScene.put_settings("<mSkipSplitDataJson value=\"true\"/>");
    mScene.put("caches/split_data.json", "old split");
    mScene.put("caches/stitch_data.json", "old stitch");
    const RUN ran = mScene.run<20>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(mScene.read("caches/split_data.json"), "old split");
    EXPECT_EQ(mScene.read("caches/stitch_data.json"), "old stitch");
    EXPECT_TRUE(mScene.exists("caches/intensity/7.png"));
    EXPECT_TRUE(mScene.exists("caches/images/0.txt"));
    EXPECT_TRUE(mScene.exists("caches/floor_group.json"));
    EXPECT_EQ(mScene.read("project.json"), project_text("600", "00:10:00"));
}

// Shows the files a run needs after the task files: each missing one stops the run where it is
// needed, names its path, and leaves the copies made before it and the project file as it was.
TEST_F(SplitV20, MissingFileStopsTheRunWhereItIsNeeded) {
    mScene.put("capture/data.zunth", mScene.two_points());
    const std::string project = mScene.read("project.json");
    const struct {
        const char *mRemoved;
        const char *mAfter;
        std::vector<const char *> mCopied;
        std::vector<const char *> mNotCopied;
    } kCases[] = {
        {"capture/sfm_data.bin",
         "ACT_mSFMDataBin",
         {},
         {"caches/images/parameters.json", "caches/depthmap/0.png"}},
        {"capture/parameters.json",
         "ACT_mParametersJson",
         {"caches/sfm_data.bin"},
         {"caches/depthmap/0.png"}},
        {"capture/b_20.jpg",
         "ACT_mSplitImages",
         {"caches/images/parameters.json"},
         {"caches/depthmap/0.png"}},
        {"capture/b_1.png",
         "ACT_mSplitImages",
         {"caches/depthmap/0.png"},
         {"caches/depthmap/7.png", "caches/intensity/0.png"}},
        {"capture/b_2.png",
         "ACT_mSplitImages",
         {"caches/depthmap/0.png", "caches/depthmap/7.png", "caches/intensity/0.png"},
         {"caches/intensity/7.png"}},
    };
    for (const auto &c : kCases) {
        std::filesystem::remove_all(mScene.at("caches"));
        const std::string kept = mScene.read(c.mRemoved);
        std::filesystem::remove(mScene.at(c.mRemoved));
        const RUN ran = mScene.run<20>();
        mScene.put(c.mRemoved, kept);
        EXPECT_TRUE(
            is_check(ran.mFailure, "false", "check_file_existance", "QORAL_Common/ConsistencyProc.cpp"))
            << c.mRemoved;
        EXPECT_NE(ran.mOutput.find(std::string(c.mAfter) + "\n\nmissing file : " + mScene.path() + "/" +
                                   c.mRemoved + "\n"),
                  std::string::npos)
            << ran.mOutput;
        EXPECT_EQ(mScene.read("caches/split_data.json"), split_data(20, 4096, 2048, true));
        EXPECT_EQ(mScene.read("caches/stitch_data.json"), two_points_stitch());
        for (const char *const copied : c.mCopied)
            EXPECT_TRUE(mScene.exists(copied)) << c.mRemoved << " " << copied;
        for (const char *const not_copied : c.mNotCopied)
            EXPECT_FALSE(mScene.exists(not_copied)) << c.mRemoved << " " << not_copied;
        EXPECT_FALSE(mScene.exists("caches/floor_group.json"));
        EXPECT_EQ(mScene.read("project.json"), project);
    }
}

// Shows each way a capture is refused before any task file: the check of the rule's text, and a
// folder with the cache folders made but no task file, no copy and the old project file.
TEST_F(SplitV20, RefusedCaptureLeavesNoTaskFile) {
    const std::string scene = mScene.path() + "/";
    const struct {
        std::string mZunth;
        const char *mExpression;
        const char *mFile;
        std::string mLine;
    } kCases[] = {
        {"{\"maxDepthDist\":100,\"points\":[]}", "mPanoramaSplitDepthmapFile.length () > 0", kDepth, ""},
        {"{\"points\":[" +
             point("\"index\":0,\"name\":\"p\",\"hdr\":1,\"hdrCnt\":5,\"imgs\":" +
                   mScene.depth_imgs("h", 26, 8, 8, 2592, 1944)) +
             "]}",
         "index >= 0 && index < size ()", kArray, ""},
        {"{\"points\":[" +
             point("\"index\":0,\"name\":\"p\",\"hdr\":1,\"hdrCnt\":0,\"imgs\":" +
                   mScene.depth_imgs("h", 26, 8, 8, 2592, 1944)) +
             "]}",
         "r11x >= 1", kDepthHeader, ""},
        {"{\"points\":[" +
             point("\"index\":0,\"name\":\"p\",\"hdr\":2,\"imgs\":" +
                   mScene.depth_imgs("h", 26, 8, 8, 2592, 1944)) +
             "]}",
         "false", kDepthHeader, ""},
        {"{\"points\":[" +
             point("\"index\":0,\"name\":\"p\",\"imgs\":" + mScene.depth_imgs("s", 9, 8, 8, 640, 480)) + "]}",
         "false", kToolkit, "bad resolution : " + scene + "capture/s_3.jpg\n"},
        {"{\"points\":[" +
             point("\"index\":0,\"name\":\"p\",\"imgs\":[{\"name\":\"h_0.jpg\"},{\"name\":\"../d.png\"}]") +
             "]}",
         "name_stays_inside", kFileSystem,
         scene + "capture/data.zunth : the name '../d.png' leaves its folder\n"},
        {"{\"points\":[" +
             point("\"index\":0,\"name\":\"p\",\"imgs\":[{\"name\":\"h_0.jpg\"},{\"name\":\"h_1.png\"},"
                   "{\"name\":\"/etc/passwd\"}]") +
             "]}",
         "name_stays_inside", kFileSystem,
         scene + "capture/data.zunth : the name '/etc/passwd' leaves its folder\n"},
        {"{\"points\":[" +
             point("\"index\":0,\"name\":\"p\",\"imgs\":[{\"name\":\"h_0.jpg\"},{\"name\":\"h_1.png\"},"
                   "{\"name\":\"h_2.png\"},{\"name\":\"none.jpg\"}]") +
             "]}",
         "false", kConsistency, "\nmissing file : " + scene + "capture/none.jpg\n"},
    };
    for (const auto &c : kCases) {
        mScene.put("capture/data.zunth", c.mZunth);
        std::filesystem::remove_all(mScene.at("caches"));
        const RUN ran = mScene.run<20>();
        EXPECT_TRUE(is_check(ran.mFailure, c.mExpression, "", c.mFile)) << c.mZunth;
        EXPECT_NE(ran.mOutput.find(c.mLine), std::string::npos) << ran.mOutput;
        EXPECT_TRUE(mScene.exists("caches/depthmap"));
        EXPECT_FALSE(mScene.exists("caches/split_data.json")) << c.mZunth;
        EXPECT_FALSE(mScene.exists("caches/stitch_data.json"));
        EXPECT_NE(mScene.read("project.json").find("\"create_time\":1747732680}"), std::string::npos);
    }
}

// Shows that a first depth map that is missing, no 16-bit grey image or no image at all fails in
// the image loader, before any task file, and that only the first depth map is opened.
TEST_F(SplitV20, FirstDepthMapMustBeAGreyImageOf16Bits) {
    mScene.put("capture/data.zunth", mScene.one_point("\"maxDepthDist\":75,", 300, 150));
    const struct {
        const char *mContent;
        std::string mBytes;
    } kCases[] = {
        {"colour", colour_png(300, 150)},
        {"text", "no image"},
        {"missing", ""},
    };
    for (const auto &c : kCases) {
        std::filesystem::remove_all(mScene.at("caches"));
        if (c.mBytes.empty())
            std::filesystem::remove(mScene.at("capture/a_1.png"));
        else
            mScene.put("capture/a_1.png", c.mBytes);
        const RUN ran = mScene.run<20>();
        EXPECT_NE(ran.mFailure, "") << c.mContent;
        EXPECT_EQ(ran.mOutput.find("missing file"), std::string::npos) << ran.mOutput;
        EXPECT_NE(ran.mOutput.find("CON_mPanoramaResolution\n"), std::string::npos) << ran.mOutput;
        EXPECT_FALSE(mScene.exists("caches/split_data.json")) << c.mContent;
    }
}

} // namespace
