// Variants 16 and 25 end to end on scenes of the tests' own: the split, stitch and floor-group
// tasks byte for byte, the depth-map copies, the project record with its times, the order the
// graph plays its bodies in, and every way a capture is refused.
#include "panoramic_testing.hpp"
#include "split_variants.hpp"

#include <filesystem>

namespace {

using namespace split_test;

const char *const kToolkit = "QORAL_Split/SplitToolkit.cpp";
const char *const kConsistency = "QORAL_Common/ConsistencyProc.cpp";
const char *const kFileSystem = "dependencies/__ZANO__/zano_filesystem.cpp";

// The split task: 29 lines, the same on every run.
std::string split_task(const std::string &pelta_type) {
    std::vector<LINE> lines = {{false, 0, "{"},
                               {false, 1, "\"Common\":{"},
                               {false, 2, "\"pelta_type\":\"" + pelta_type + "\""},
                               {false, 1, "}"}};
    for (const char *stage : {"StereoRotStitchMain", "PELTAMain", "ICPMatrix", "PointCloud", "FinalFreeSpace",
                              "Skybox", "PointCloudColor", "MeshPackage"}) {
        lines.push_back({true, 1, std::string("\"") + stage + "Process\":{"});
        lines.push_back({false, 2, "\"default\":null"});
        lines.push_back({false, 1, "}"});
    }
    lines.push_back({false, 0, "}"});
    return task_file(lines);
}

const std::string kBodies =
    "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\n"
    "CON_mCaptureDatazunth\nCON_mDataJson\nCON_mStitchMainParam\nACT_mStitchDataJson\n"
    "CON_mPanoramaSplitFile\nACT_mSplitImages\nACT_mFloorGroupJson\n"
    "SUB_mBuildAlignIntString\nSUB_mBuildTimePointString\nCON_mProject\n";

// The stitch task of the sample point: one plain view 0 from a0.jpg and a2.jpg to a7.jpg, and
// its video clip.mp4. 680 bytes.
const std::string kStitchExample = task_file({
    {false, 0, "{"},
    {false, 1, "\"stitch_main_param\":\"normal\""},
    {true, 1, "\"image_file\":["},
    {false, 2, "{"},
    {false, 3, "\"dst1\":\"caches\\/images\\/0.jpg\""},
    {true, 3, "\"name\":\"0\""},
    {true, 3, "\"raw1\":\"capture\\/a0.jpg\""},
    {true, 3, "\"raw2\":\"\""},
    {true, 3, "\"src1_0\":\"capture\\/a2.jpg\""},
    {true, 3, "\"src1_1\":\"capture\\/a3.jpg\""},
    {true, 3, "\"src1_2\":\"capture\\/a4.jpg\""},
    {true, 3, "\"src1_3\":\"capture\\/a5.jpg\""},
    {true, 3, "\"src1_4\":\"capture\\/a6.jpg\""},
    {true, 3, "\"src1_5\":\"capture\\/a7.jpg\""},
    {true, 3, "\"gain\":[1,1,1]"},
    {true, 3, "\"config\":\"capture\\/Up.txt\""},
    {true, 3, "\"resolution\":1"},
    {true, 3, "\"is_main\":true"},
    {false, 2, "}"},
    {false, 1, "]"},
    {true, 1, "\"video_file\":["},
    {false, 2, "{"},
    {false, 3, "\"dst1\":\"caches\\/videos\\/0.mp4\""},
    {true, 3, "\"dst4\":\"caches\\/videos\\/0.flv\""},
    {true, 3, "\"name\":\"0\""},
    {true, 3, "\"hdr\":false"},
    {true, 3, "\"src1\":\"capture\\/clip.mp4\""},
    {true, 3, "\"src3\":\"caches\\/images\\/0.jpg\""},
    {true, 3, "\"con\":\"capture\\/Up.txt\""},
    {false, 2, "}"},
    {false, 1, "]"},
    {false, 0, "}"},
});

// The floor group of the floors given as {index, name} pairs.
std::string floor_groups(const std::vector<std::pair<int, std::string>> &floors) {
    std::vector<LINE> lines = {{false, 0, "{"}, {false, 1, "\"floor_group\":["}};
    for (std::size_t i = 0; i < floors.size(); i++) {
        lines.push_back({i > 0, 2, "{"});
        lines.push_back({false, 3, "\"id\":" + std::to_string(i)});
        lines.push_back({true, 3, "\"subgroup\":" + std::to_string(floors[i].first)});
        lines.push_back({true, 3, "\"name\":" + json_text(floors[i].second)});
        lines.push_back({false, 2, "}"});
    }
    lines.push_back({false, 1, "]"});
    lines.push_back({false, 0, "}"});
    return task_file(lines);
}

const std::string kFixedFloor = fixed_floor_group();

class PointCloudScene : public PanoramicScene {
public:
    // A point's "imgs" list of the names given, each file made under "capture/": position 2, the
    // first source, a grey JPEG of cx x cy pixels, every other file its own name.
    std::string imgs(const std::vector<std::string> &names, const std::int64_t &cx = 5472,
                     const std::int64_t &cy = 3648) const {
        std::string ret = "[";
        for (std::size_t j = 0; j < names.size(); j++) {
            put("capture/" + names[j], j == 2 ? zano_test::grey_jpeg(cx, cy) : names[j]);
            ret += std::string(j > 0 ? "," : "") + "{\"name\":\"" + names[j] + "\"}";
        }
        return ret + "]";
    }

    // count names stem_0.jpg ..., position 1 the depth map stem_1.png.
    std::string numbered(const std::string &stem, const int &count, const std::int64_t &cx = 2592,
                         const std::int64_t &cy = 1944) const {
        std::vector<std::string> names;
        for (int j = 0; j < count; j++)
            names.push_back(stem + "_" + std::to_string(j) + (j == 1 ? ".png" : ".jpg"));
        return imgs(names, cx, cy);
    }

    // The sample point: index 0, a0.jpg, the depth map a1.png, a2.jpg to a7.jpg.
    std::string example_point() const {
        return "{\"index\":0,\"name\":\"p0\",\"hdr\":0,\"imgs\":" +
               imgs({"a0.jpg", "a1.png", "a2.jpg", "a3.jpg", "a4.jpg", "a5.jpg", "a6.jpg", "a7.jpg"}) + "}";
    }

    std::string example(const std::string &more = "") const {
        return "{\"resolution\":\"0\",\"points\":[" + example_point() +
               "],\"videoList\":[{\"pointName\":\"p0\",\"videoName\":\"clip.mp4\"}]" + more + "}";
    }

    PointCloudScene() : PanoramicScene() {
        put("capture/Up.txt", "calibration");
        put("capture/Down.txt", "calibration");
        put("capture/clip.mp4", "video");
        put("data.json", "{\"split_type\":\"SPLIT_V16\",\"skybox_type\":\"SKYBOX_V1\"}");
    }
};

template <std::int64_t N> struct VARIANT { static constexpr std::int64_t kN = N; };

template <class T> class PointCloud : public UtcTest {
protected:
    PointCloudScene mScene;
};

using Variants = ::testing::Types<VARIANT<16>, VARIANT<25>>;
TYPED_TEST_SUITE(PointCloud, Variants);

// Shows a whole run on the sample capture: the banner, the bodies in play order, the split task of
// the variant, the 680-byte stitch task, the floor of a capture without floors, the depth map
// copied under the view's name byte for byte, and the project file with four minutes a view.
TYPED_TEST(PointCloud, WritesTheTaskFilesOfTheExample) {
    const PointCloudScene &scene = this->mScene;
    scene.put("capture/data.zunth", scene.example());
    scene.put("project.json", "{\"uuid\":\"u\",\"sceneNum\":7,\"create_time\":1700000000}");
    const RUN ran = scene.run<TypeParam::kN>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    const std::string banner = "\nSplitProcess<SPLIT_V" + std::to_string(TypeParam::kN) + ">:\nBUILD-TIME = ";
    EXPECT_EQ(ran.mOutput.rfind(banner, 0), 0u) << ran.mOutput;
    EXPECT_EQ(body_lines(ran.mOutput), kBodies + "expect_time = 240\nACT_mProjectJson\n");
    const std::string split_data = scene.read("caches/split_data.json");
    EXPECT_EQ(split_data, split_task(TypeParam::kN == 16 ? "slam3" : "slam2"));
    EXPECT_EQ(std::count(split_data.begin(), split_data.end(), '\n'), 28);
    EXPECT_EQ(split_data.size(), 434u);
    EXPECT_EQ(scene.read("caches/stitch_data.json"), kStitchExample);
    EXPECT_EQ(kStitchExample.size(), 680u);
    EXPECT_EQ(scene.read("caches/floor_group.json"), floor_groups({{0, "floor_0"}}));
    EXPECT_EQ(scene.read("caches/depthmap/0.png"), "a1.png");
    EXPECT_FALSE(scene.exists("caches/images/0.jpg"));
    EXPECT_FALSE(scene.exists("caches/videos/0.mp4"));
    const std::string project = scene.read("project.json");
    for (const char *line : {",\t\"sceneNum\":\"7\"\r\n", ",\t\"create_time\":1700000000\r\n",
                             ",\t\"create_time_s\":\"202311142213\"\r\n", ",\t\t\"expect_time\":240\r\n",
                             ",\t\t\"expect_time_s\":\"00:04:00\"\r\n"})
        EXPECT_NE(project.find(line), std::string::npos) << line << project;
}

// Shows that with the capture ignored nothing of it is read or copied: the 77-byte stitch task,
// the fixed 90-byte floor entry, no copy, and no expected time.
TYPED_TEST(PointCloud, IgnoredCaptureGivesEmptyTasks) {
    const PointCloudScene &scene = this->mScene;
    scene.put_settings("<mIgnoreCaptureData value=\"true\"/>");
    scene.put("capture/data.zunth", "not json");
    const RUN ran = scene.run<TypeParam::kN>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(body_lines(ran.mOutput), variant(TypeParam::kN).mBodies);
    const std::string stitch = scene.read("caches/stitch_data.json");
    EXPECT_EQ(stitch, empty_stitch_task());
    EXPECT_EQ(stitch.size(), 77u);
    EXPECT_EQ(scene.read("caches/floor_group.json"), kFixedFloor);
    EXPECT_EQ(kFixedFloor.size(), 90u);
    EXPECT_TRUE(std::filesystem::is_empty(scene.at("caches/depthmap")));
    EXPECT_NE(scene.read("project.json").find(",\t\t\"expect_time_s\":\"00:00:00\"\r\n"), std::string::npos);
}

class PointCloudV16 : public UtcTest {
protected:
    PointCloudScene mScene;
};

// Shows the project record of ten views, 2400 seconds, under UTC and under a zone eight hours
// ahead: the creation time is written in local time, without seconds.
TEST_F(PointCloudV16, ProjectRecordOfTenViews) {
    std::string points;
    for (int i = 0; i < 10; i++)
        points += std::string(i > 0 ? "," : "") + "{\"index\":" + std::to_string(i) + ",\"name\":\"p" +
                  std::to_string(i) + "\",\"imgs\":" + mScene.numbered("v" + std::to_string(i), 8) + "}";
    mScene.put("capture/data.zunth", "{\"points\":[" + points + "]}");
    const struct {
        const char *mZone;
        const char *mCreateTimeS;
    } kZones[] = {{"UTC", "202311142213"}, {"CST-8", "202311150613"}};
    for (const auto &zone : kZones) {
        ::setenv("TZ", zone.mZone, 1);
        ::tzset();
        mScene.put("project.json", "{\"uuid\":\"u\",\"create_time\":\"1700000000\"}");
        const RUN ran = mScene.run<16>();
        ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
        EXPECT_NE(ran.mOutput.find("CON_mProject\nexpect_time = 2400\nACT_mProjectJson\n"),
                  std::string::npos);
        const std::string project = mScene.read("project.json");
        for (const std::string &line : {std::string(",\t\"create_time_s\":\"") + zone.mCreateTimeS + "\"\r\n",
                                        std::string(",\t\t\"expect_time\":2400\r\n"),
                                        std::string(",\t\t\"expect_time_s\":\"00:40:00\"\r\n")})
            EXPECT_NE(project.find(line), std::string::npos) << zone.mZone << line << project;
        for (int i = 0; i < 10; i++)
            EXPECT_EQ(mScene.read("caches/depthmap/" + std::to_string(i) + ".png"),
                      "v" + std::to_string(i) + "_1.png");
    }
}

// Shows which "imgs" positions give the sources of each kind of point: plain points take 2 to 7
// whatever their "hdrCnt"; exposure points take position 2 + k * hdrCnt for the first exposure
// of source k, one and two further on for the second and third; five exposures pass the 26
// positions.
TEST_F(PointCloudV16, SourcePositionsByKindOfPoint) {
    const struct {
        const char *mPoint;
        std::vector<int> mSrc1;
        std::vector<int> mSrc2;
        std::vector<int> mSrc3;
        int mHdrCnt;
    } kCases[] = {
        {"\"hdr\":0,\"hdrCnt\":-2", {2, 3, 4, 5, 6, 7}, {}, {}, 0},
        {"\"hdr\":1,\"hdrCnt\":1", {2, 3, 4, 5, 6, 7}, {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1}, 1},
        {"\"hdr\":1,\"hdrCnt\":2", {2, 4, 6, 8, 10, 12}, {3, 5, 7, 9, 11, 13}, {-1, -1, -1, -1, -1, -1}, 2},
        {"\"hdr\":1", {2, 5, 8, 11, 14, 17}, {3, 6, 9, 12, 15, 18}, {4, 7, 10, 13, 16, 19}, 3},
        {"\"hdr\":1,\"hdrCnt\":4", {2, 6, 10, 14, 18, 22}, {3, 7, 11, 15, 19, 23}, {4, 8, 12, 16, 20, 24}, 4},
    };
    const std::string imgs = mScene.numbered("s", 26);
    for (const auto &c : kCases) {
        mScene.put("capture/data.zunth", std::string("{\"points\":[{\"index\":5,\"name\":\"p\",") + c.mPoint +
                                             ",\"imgs\":" + imgs + "}]}");
        const RUN ran = mScene.run<16>();
        ASSERT_EQ(ran.mFailure, "") << c.mPoint << ran.mOutput;
        const std::string stitch = mScene.read("caches/stitch_data.json");
        std::string expected;
        const auto sources = [&](const char *stem, const std::vector<int> &positions) {
            for (std::size_t k = 0; k < positions.size(); k++)
                expected +=
                    ",\t\t\t\"" + std::string(stem) + std::to_string(k) + "\":" +
                    (positions[k] < 0 ? std::string("\"\"")
                                      : json_text("capture/s_" + std::to_string(positions[k]) + ".jpg")) +
                    "\r\n";
        };
        sources("src1_", c.mSrc1);
        sources("src2_", c.mSrc2);
        sources("src3_", c.mSrc3);
        if (c.mHdrCnt > 0)
            expected += ",\t\t\t\"hdr\":true\r\n,\t\t\t\"hdrCnt\":" + std::to_string(c.mHdrCnt) + "\r\n";
        expected += ",\t\t\t\"gain\":[1,1,1]\r\n";
        EXPECT_NE(stitch.find(",\t\t\t\"raw2\":\"\"\r\n" + expected), std::string::npos)
            << c.mPoint << stitch;
        EXPECT_EQ(mScene.read("caches/depthmap/5.png"), "s_1.png");
    }
    mScene.put("capture/data.zunth",
               "{\"points\":[{\"index\":5,\"name\":\"p\",\"hdr\":1,\"hdrCnt\":5,\"imgs\":" + imgs + "}]}");
    EXPECT_TRUE(is_check(mScene.run<16>().mFailure, "index >= 0 && index < size ()", "get",
                         "dependencies/__ZANO__/zano_array.hpp"));
}

// Shows the calibration each camera size selects, and that a size outside the table, a turned
// one included, stops the run with "bad resolution : ".
TEST_F(PointCloudV16, CameraSizeSelectsTheCalibration) {
    const struct {
        std::int64_t mCX;
        std::int64_t mCY;
        const char *mConfig;
    } kCases[] = {{5472, 3648, "capture/Up.txt"},
                  {2592, 1944, "capture/Down.txt"},
                  {3648, 5472, nullptr},
                  {2592, 1945, nullptr}};
    for (const auto &c : kCases) {
        mScene.put("capture/data.zunth", "{\"points\":[{\"index\":0,\"name\":\"p\",\"imgs\":" +
                                             mScene.numbered("c", 8, c.mCX, c.mCY) + "}]}");
        const RUN ran = mScene.run<16>();
        if (c.mConfig == nullptr) {
            EXPECT_TRUE(is_check(ran.mFailure, "false", "calibration_of", kToolkit)) << c.mCX << "x" << c.mCY;
            EXPECT_NE(ran.mOutput.find("bad resolution : " + mScene.path() + "/capture/c_2.jpg\n"),
                      std::string::npos);
            continue;
        }
        ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
        EXPECT_NE(mScene.read("caches/stitch_data.json").find(",\t\t\t\"config\":" + json_text(c.mConfig)),
                  std::string::npos);
    }
}

// Shows the capture with floors and two points of one index: floors in the description's order,
// "id" their position and "subgroup" their index; both views keep the name 3 and share one copy
// target, which the later point's depth map takes.
TEST_F(PointCloudV16, FloorsAndViewsSharingAnIndex) {
    mScene.put(
        "capture/data.zunth",
        "{\"points\":[{\"index\":3,\"name\":\"p\",\"imgs\":" + mScene.numbered("a", 8) +
            "},{\"index\":3,\"name\":\"q\",\"imgs\":" + mScene.numbered("b", 8) +
            "}],\"floor\":[{\"index\":3,\"name\":\"F\\\"3\"},{\"index\":1},{\"index\":1,\"name\":\"Ü\"}]}");
    const RUN ran = mScene.run<16>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(mScene.read("caches/floor_group.json"), floor_groups({{3, "F\"3"}, {1, ""}, {1, "Ü"}}));
    const std::string stitch = mScene.read("caches/stitch_data.json");
    EXPECT_NE(stitch.find("\"raw1\":\"capture\\/a_0.jpg\""), std::string::npos);
    EXPECT_NE(stitch.find("\"raw1\":\"capture\\/b_0.jpg\""), std::string::npos);
    EXPECT_EQ(mScene.read("caches/depthmap/3.png"), "b_1.png");
    EXPECT_NE(mScene.read("project.json").find(",\t\t\"expect_time\":480\r\n"), std::string::npos);
}

// Shows that skipping the split data keeps both task files of an earlier run while the depth maps
// are copied and the floor group written; a depth map of an earlier run is replaced.
TEST_F(PointCloudV16, SkippedSplitDataKeepsTheEarlierTasks) {
    mScene.put("capture/data.zunth", mScene.example());
    mScene.put_settings("<mSkipSplitDataJson value=\"true\"/>");
    mScene.put("caches/split_data.json", "old split");
    mScene.put("caches/stitch_data.json", "old stitch");
    mScene.put("caches/depthmap/0.png", "old depth");
    ASSERT_EQ(mScene.run<16>().mFailure, "");
    EXPECT_EQ(mScene.read("caches/split_data.json"), "old split");
    EXPECT_EQ(mScene.read("caches/stitch_data.json"), "old stitch");
    EXPECT_EQ(mScene.read("caches/depthmap/0.png"), "a1.png");
    EXPECT_EQ(mScene.read("caches/floor_group.json"), floor_groups({{0, "floor_0"}}));
}

// Shows each way the reader refuses a capture: the check of the rule's text, the line that names
// the file or the value, and a folder where the split task is written (it comes before the
// reader) but no task of the capture, no copy and no new project file.
TEST_F(PointCloudV16, RefusedCaptureLeavesNoTaskOfIt) {
    const std::string p = ",\"imgs\":" + mScene.numbered("a", 8);
    const std::string scene = mScene.path() + "/";
    const struct {
        std::string mZunth;
        const char *mExpression;
        const char *mFile;
        std::string mLine;
    } kCases[] = {
        {"{\"points\":[{\"name\":\"p\"" + p + "}]}", "r8x != VAR_NONE", kToolkit, ""},
        {"{\"points\":[{\"index\":-1,\"name\":\"p\"" + p + "}]}", "r8x != VAR_NONE", kToolkit, ""},
        {"{\"points\":[{\"index\":0,\"name\":\"\"" + p + "}]}", "!r9x.empty ()", kToolkit, ""},
        {"{\"points\":[{\"index\":0,\"name\":\"p\"" + p + "},{\"index\":1,\"name\":\"p\"" + p + "}]}",
         "jx == VAR_NONE", kToolkit, ""},
        {"{\"points\":[{\"index\":0,\"name\":\"p\",\"hdr\":2" + p + "}]}", "false", nullptr, ""},
        {"{\"points\":[{\"index\":0,\"name\":\"p\",\"hdr\":1,\"hdrCnt\":0" + p + "}]}", "r11x >= 1", nullptr,
         ""},
        {"{\"points\":[{\"index\":0,\"name\":\"p\",\"imgs\":[{\"name\":\"a_0.jpg\"}]}]}", "false",
         kConsistency,
         scene + "capture/data.zunth : the point 'p' has 1 of the 8 \"imgs\" entries it needs\n" +
             "\nmissing file : " + scene + "capture/\n"},
        {"{\"points\":[{\"index\":0,\"name\":\"p\",\"imgs\":[{\"name\":\"../a_0.jpg\"}]}]}",
         "name_stays_inside", kFileSystem,
         scene + "capture/data.zunth : the name '../a_0.jpg' leaves its folder\n"},
        {"{\"points\":[{\"index\":0,\"name\":\"p\",\"imgs\":[{\"name\":\"a_0.jpg\"},{\"name\":\"/tmp/"
         "d.png\"}]}]}",
         "name_stays_inside", kFileSystem,
         scene + "capture/data.zunth : the name '/tmp/d.png' leaves its folder\n"},
        {"{\"points\":[{\"index\":0,\"name\":\"p\"" + p +
             "}],\"videoList\":[{\"pointName\":\"p\",\"videoName\":\"../../v.mp4\"}]}",
         "name_stays_inside", kFileSystem,
         scene + "capture/data.zunth : the name '../../v.mp4' leaves its folder\n"},
        {"{\"points\":[{\"index\":0,\"name\":\"p\"" + p + "}],\"videoList\":[{\"pointName\":\"q\"}]}",
         "jx != VAR_NONE", nullptr, ""},
        {"{\"points\":[],\"floor\":[{\"index\":-1,\"name\":\"F\"}]}", "r21x >= 0", nullptr, ""},
    };
    for (const auto &c : kCases) {
        const PointCloudScene fresh;
        for (const std::string &name : mScene.files())
            if (name.rfind("capture/a_", 0) == 0)
                fresh.put(name, mScene.read(name));
        fresh.put("capture/data.zunth", c.mZunth);
        fresh.put("project.json", "{\"uuid\":\"u\"}");
        fresh.put("caches/stitch_data.json", "old stitch");
        const RUN ran = fresh.run<16>();
        if (c.mFile != nullptr) {
            EXPECT_TRUE(is_check(ran.mFailure, c.mExpression, "", c.mFile)) << c.mZunth;
        }
        EXPECT_NE(ran.mFailure.find(std::string("dynamic_assert failed : ") + c.mExpression + " : at "),
                  std::string::npos)
            << c.mZunth << ran.mFailure;
        std::string line = c.mLine;
        for (auto at = line.find(scene); at != std::string::npos; at = line.find(scene, at + 1))
            line.replace(at, scene.size(), fresh.path() + "/");
        EXPECT_NE(ran.mOutput.find("CON_mCaptureDatazunth\n" + line), std::string::npos) << ran.mOutput;
        EXPECT_EQ(fresh.read("caches/split_data.json"), split_task("slam3"));
        EXPECT_EQ(fresh.read("caches/stitch_data.json"), "old stitch");
        EXPECT_TRUE(std::filesystem::is_empty(fresh.at("caches/depthmap")));
        EXPECT_EQ(fresh.read("project.json"), "{\"uuid\":\"u\"}");
    }
}

// Shows that a file the stitch task names, or a depth map, missing on disk stops the run in the
// image check, after the stitch task and before the floor groups: every file checked before any
// depth map is copied, the depth maps one at a time, and the project file left as it was.
TEST_F(PointCloudV16, MissingFileStopsTheImageCheck) {
    mScene.put("capture/data.zunth",
               "{\"points\":[" + mScene.example_point() +
                   ",{\"index\":1,\"name\":\"p1\",\"imgs\":" + mScene.numbered("b", 8) +
                   "}],\"videoList\":[{\"pointName\":\"p0\",\"videoName\":\"clip.mp4\"}]}");
    const struct {
        const char *mRemoved;
        bool mFirstCopied;
    } kCases[] = {{"capture/a7.jpg", false},  {"capture/Up.txt", false},   {"capture/a0.jpg", false},
                  {"capture/b_7.jpg", false}, {"capture/clip.mp4", false}, {"capture/b_1.png", true}};
    for (const auto &c : kCases) {
        const std::string kept = mScene.read(c.mRemoved);
        std::filesystem::remove(mScene.at(c.mRemoved));
        std::filesystem::remove_all(mScene.at("caches"));
        mScene.put("caches/floor_group.json", "old groups");
        mScene.put("project.json", "{\"uuid\":\"u\"}");
        const RUN ran = mScene.run<16>();
        mScene.put(c.mRemoved, kept);
        EXPECT_TRUE(is_check(ran.mFailure, "false", "check_file_existance", kConsistency)) << c.mRemoved;
        EXPECT_NE(ran.mOutput.find("ACT_mSplitImages\n\nmissing file : " + mScene.at(c.mRemoved) + "\n"),
                  std::string::npos)
            << ran.mOutput;
        EXPECT_EQ(mScene.read("caches/split_data.json"), split_task("slam3"));
        EXPECT_EQ(mScene.read("caches/stitch_data.json").rfind("{\r\n\t\"stitch_main_param\":\"normal\"", 0),
                  0u);
        EXPECT_EQ(mScene.exists("caches/depthmap/0.png"), c.mFirstCopied) << c.mRemoved;
        EXPECT_FALSE(mScene.exists("caches/depthmap/1.png"));
        EXPECT_EQ(mScene.read("caches/floor_group.json"), "old groups");
        EXPECT_EQ(mScene.read("project.json"), "{\"uuid\":\"u\"}");
    }
}

// Shows that a depth map whose copy cannot be made stops the run with the copy's check: no "all
// done", no floor groups, and the project file as it was.
TEST_F(PointCloudV16, FailedCopyStopsTheRun) {
    mScene.put("capture/data.zunth", mScene.example());
    mScene.put("project.json", "{\"uuid\":\"u\"}");
    std::filesystem::create_directories(mScene.at("caches/depthmap/0.png"));
    const RUN ran = mScene.run<16>();
    EXPECT_TRUE(is_check(ran.mFailure, "copied", "replace_by_copy",
                         "dependencies/__ZANO__/zano_filesystem_posix.cpp"))
        << ran.mFailure;
    EXPECT_EQ(ran.mOutput.find("all done"), std::string::npos);
    EXPECT_FALSE(mScene.exists("caches/floor_group.json"));
    EXPECT_EQ(mScene.read("project.json"), "{\"uuid\":\"u\"}");
}

// Shows the project file's failures: a creation time whose milliseconds leave the range fails one
// check before any arithmetic, and a file that is no JSON stops the run; both leave the file.
TEST_F(PointCloudV16, ProjectFileFailures) {
    mScene.put("capture/data.zunth", mScene.example());
    const struct {
        const char *mProject;
        const char *mExpression;
    } kCases[] = {{"{\"create_time\":9223372036854776}", "milliseconds_fit"}, {"{\"uuid\":", nullptr}};
    for (const auto &c : kCases) {
        mScene.put("project.json", c.mProject);
        const RUN ran = mScene.run<16>();
        EXPECT_NE(ran.mFailure, "");
        if (c.mExpression != nullptr) {
            EXPECT_TRUE(is_check(ran.mFailure, c.mExpression, "", "QORAL_Split/SplitProcess.cpp"))
                << ran.mFailure;
        }
        EXPECT_TRUE(mScene.exists("caches/floor_group.json"));
        EXPECT_EQ(mScene.read("project.json"), c.mProject);
    }
}

} // namespace
