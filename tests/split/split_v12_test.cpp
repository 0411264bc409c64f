// Variant 12 end to end on scenes of the tests' own: every task file byte for byte, the order the
// graph plays its bodies in, the capture and split settings, and every way a capture is refused.
#include "panoramic_testing.hpp"

#include <filesystem>

namespace {

using namespace split_test;

// Each test puts a capture description, settings or earlier outputs into a scene, calls run<12>()
// and reads back the files and console text the run leaves. Expected task files are built as LINE
// lists that task_file turns into text; failures are matched through is_check by expression,
// function and source path, which is what the constants below serve. The graph writes the split
// task before it reads the capture, the stitch task after that, and checks that the sources exist
// last of these. So the files present after a failure show how far the run came, and several tests
// rest on that order.
const char *const kPanoramicHeader = "QORAL_Split/SplitProcess_Panoramic.hpp";
const char *const kToolkitHeader = "QORAL_Split/SplitToolkit.hpp";
const char *const kToolkit = "QORAL_Split/SplitToolkit.cpp";

// The split task of variant 12: 370 bytes.
const std::string kSplitData12 = task_file({
    {false, 0, "{"},
    {false, 1, "\"Common\":{"},
    {false, 2, "\"pelta_type\":\"sfm\""},
    {false, 1, "}"},
    {true, 1, "\"StereoRotStitchMainProcess\":{"},
    {false, 2, "\"default\":null"},
    {false, 1, "}"},
    {true, 1, "\"PELTAMainProcess\":{"},
    {false, 2, "\"default\":null"},
    {false, 1, "}"},
    {true, 1, "\"VPMatrixProcess\":{"},
    {false, 2, "\"default\":null"},
    {false, 1, "}"},
    {true, 1, "\"ExperimentProcess\":{"},
    {false, 2, "\"default\":null"},
    {false, 1, "}"},
    {true, 1, "\"FloorplanProcess\":{"},
    {false, 2, "\"default\":null"},
    {false, 1, "}"},
    {true, 1, "\"TextureProcess\":{"},
    {false, 2, "\"default\":null"},
    {false, 1, "}"},
    {true, 1, "\"SkyboxProcess\":{"},
    {false, 2, "\"default\":null"},
    {false, 1, "}"},
    {false, 0, "}"},
});

// A point of the capture description with the members given (JSON text, without braces).
std::string point(const std::string &members) { return "{" + members + "}"; }

// Holds one scene per test. GoogleTest builds a new fixture for each TEST_F, so files put by one
// test are not seen by the next, while several runs inside one test share the same folder and its
// leftovers.
class SplitV12 : public ::testing::Test {
protected:
    // Two points: 0 without exposures (14 images, a 5472x3648 first source) and 4 with two
    // exposures (20 images, a 2592x1944 first source); a video of the second; two floors.
    std::string two_points(const std::string &more = "") const {
        // The image counts follow from the layout: 2 raw images, then 6 sources times the
        // exposures for the first view, then 6 for the second, so 2 + 6 + 6 = 14 and 2 + 12 + 6 =
        // 20. The imgs() calls also write the image files into the scene, so building this text
        // has an effect on disk. The text in "more" lands behind the closed "floor" list and must
        // start with its own comma.
        return "{\"name\":\"cap\",\"cam\":{\"type\":\"pano\"},\"resolution\":\"0\",\"points\":[" +
               point("\"index\":0,\"name\":\"p0\",\"hdr\":0,\"imgs\":" + mScene.imgs("a", 14, 5472, 3648) +
                     ",\"awb\":{\"Rgain\":1.5,\"Ggain\":1,\"Bgain\":1.25},\"imu\":\"imu 0\\r\\nline\"") +
               "," +
               point("\"index\":4,\"name\":\"p1\",\"hdr\":1,\"hdrCnt\":2,\"imgs\":" +
                     mScene.imgs("b", 20, 2592, 1944)) +
               "],\"videoList\":[{\"pointName\":\"p1\",\"videoName\":\"clip.mp4\"}]," +
               "\"floor\":[{\"index\":0,\"name\":\"F1\"},{\"index\":3,\"name\":\"F/2\"}]" + more + "}";
    }

    // Leaves out the capture description on purpose of each test: without "capture/data.zunth" a
    // run stops in the reader unless the capture is ignored. This data.json names no skybox kind;
    // a test that depends on one replaces the file.
    void SetUp() override {
        mScene.put_capture_files({"Up.txt", "Down.txt", "clip.mp4"});
        mScene.put("data.json", "{\"split_type\":\"SPLIT_V12\"}");
    }

    // Methods that are const, such as two_points, still write files through it, because put and
    // imgs change the folder and not the object.
    PanoramicScene mScene;
};

// Builds the expected lines of one element of "image_file". A LINE is a comma flag, a depth and a
// text; the file puts the comma at the start of a line, so the flag says whether something
// precedes this line at the same level. The comma argument is therefore false just for the first
// element of the list. The name goes in unescaped, which suits view names made of digits and a
// sign.
std::vector<LINE> image_entry(const bool &comma, const std::string &name, const std::string &raw,
                              const std::vector<std::string> &sources, const std::string &gain,
                              const std::string &config, const int &resolution, const bool &main) {
    // The first member carries no comma, and all members after it do. "raw2" is expected to be
    // present and empty in every entry.
    std::vector<LINE> ret = {{comma, 2, "{"},
                             {false, 3, "\"dst1\":" + json_text("caches/images/" + name + ".jpg")},
                             {true, 3, "\"name\":\"" + name + "\""},
                             {true, 3, "\"raw1\":" + json_text(raw)},
                             {true, 3, "\"raw2\":\"\""}};
    // The position in the list picks the key, six per group: position 5 is "src1_5", position 7 is
    // "src2_1" and position 17 is "src3_5". An empty source keeps its key with an empty value, so
    // the number of keys equals the length of the list.
    for (std::size_t k = 0; k < sources.size(); k++) {
        const std::string key =
            k < 6 ? "src1_" + std::to_string(k)
                  : (k < 12 ? "src2_" + std::to_string(k - 6) : "src3_" + std::to_string(k - 12));
        ret.push_back({true, 3, "\"" + key + "\":" + (sources[k].empty() ? "\"\"" : json_text(sources[k]))});
    }
    // More than six sources marks the first view of a point with exposures. The count is fixed at
    // 2, so this helper fits points of two exposures; other counts are checked line by line in
    // ReadsEveryFormOfPoint.
    if (sources.size() > 6) {
        ret.push_back({true, 3, "\"hdr\":true"});
        ret.push_back({true, 3, "\"hdrCnt\":2"});
    }
    ret.push_back({true, 3, "\"gain\":[" + gain + "]"});
    ret.push_back({true, 3, "\"config\":" + json_text(config)});
    ret.push_back({true, 3, "\"resolution\":" + std::to_string(resolution)});
    ret.push_back({true, 3, std::string("\"is_main\":") + (main ? "true" : "false")});
    ret.push_back({false, 2, "}"});
    return ret;
}

// Turns positions in the "imgs" list into source paths. A negative position gives an empty name,
// which stands for a slot without a source: {2, -1} of stem "a" gives "capture/a_2.jpg" and "".
std::vector<std::string> names(const std::string &stem, const std::vector<int> &positions) {
    std::vector<std::string> ret;
    for (const int j : positions)
        ret.push_back(j < 0 ? std::string() : "capture/" + stem + "_" + std::to_string(j) + ".jpg");
    return ret;
}

// Shows a whole run: the task files byte for byte, the motion-sensor text, the copies, the project
// file, and the bodies' lines in the order the graph plays them.
TEST_F(SplitV12, WritesTheTaskFilesOfACapture) {
    mScene.put("capture/data.zunth", two_points());
    const RUN ran = mScene.run<12>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(body_lines(ran.mOutput), variant(12).mBodies);
    // The second check compares the expected text itself with the size held in the variant table,
    // so an edit to kSplitData12 that changes its length shows up even if the program changed in
    // the same way.
    EXPECT_EQ(mScene.read("caches/split_data.json"), kSplitData12);
    EXPECT_EQ(kSplitData12.size(), variant(12).mSplitData);

    std::vector<LINE> stitch = {
        {false, 0, "{"}, {false, 1, "\"stitch_main_param\":\"high\""}, {true, 1, "\"image_file\":["}};
    // A point of index i gives the views i and i + 1, here 0, 1, 4 and 5. With two exposures the
    // sources lie next to each other in the capture, so source k of exposure e sits at 2 + 2k + e:
    // the first group takes 2, 4 to 12, the second 3, 5 to 13, and the third stays empty. The
    // second view starts at 14 and has one exposure. The white balance of the first point reaches
    // view 0 but not view 1, which keeps 1,1,1.
    for (const auto &entry : {
             image_entry(false, "0", "capture/a_0.jpg", names("a", {2, 3, 4, 5, 6, 7}), "1.5,1,1.25",
                         "capture/Up.txt", 1, true),
             image_entry(true, "1", "capture/a_1.jpg", names("a", {8, 9, 10, 11, 12, 13}), "1,1,1",
                         "capture/Down.txt", 2, false),
             image_entry(true, "4", "capture/b_0.jpg",
                         names("b", {2, 4, 6, 8, 10, 12, 3, 5, 7, 9, 11, 13, -1, -1, -1, -1, -1, -1}),
                         "1,1,1", "capture/Down.txt", 1, true),
             image_entry(true, "5", "capture/b_1.jpg", names("b", {14, 15, 16, 17, 18, 19}), "1,1,1",
                         "capture/Down.txt", 2, false),
         })
        stitch.insert(stitch.end(), entry.begin(), entry.end());
    // The video names its point "p1", and the task turns that into the point's first view, 4: its
    // targets, its "src3" image and its configuration file are those of view 4, and "hdr" comes
    // from the same point.
    const std::vector<LINE> rest = {
        {false, 1, "]"},
        {true, 1, "\"video_file\":["},
        {false, 2, "{"},
        {false, 3, "\"dst1\":" + json_text("caches/videos/4.mp4")},
        {true, 3, "\"dst4\":" + json_text("caches/videos/4.flv")},
        {true, 3, "\"name\":\"4\""},
        {true, 3, "\"hdr\":true"},
        {true, 3, "\"src1\":" + json_text("capture/clip.mp4")},
        {true, 3, "\"src3\":" + json_text("caches/images/4.jpg")},
        {true, 3, "\"con\":" + json_text("capture/Down.txt")},
        {false, 2, "}"},
        {false, 1, "]"},
        {false, 0, "}"},
    };
    stitch.insert(stitch.end(), rest.begin(), rest.end());
    EXPECT_EQ(mScene.read("caches/stitch_data.json"), task_file(stitch));

    // The escapes in the description arrive as real carriage return and line feed bytes. The text
    // belongs to the first view of its point, so view 1 gets no file, and neither does view 4,
    // whose point has no "imu".
    EXPECT_EQ(mScene.read("caches/images/0.txt"), "imu 0\r\nline");
    EXPECT_FALSE(mScene.exists("caches/images/1.txt"));
    EXPECT_FALSE(mScene.exists("caches/images/4.txt"));
    // "id" counts the floors in list order, while "subgroup" carries the "index" of the
    // description, so the second floor has 1 and 3. The slash in the name is written escaped.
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
    // The 34 characters reach just into the name of the second member; the rest of the record is
    // left out of this comparison.
    EXPECT_EQ(mScene.read("project.json").substr(0, 34), "{\r\n\t\"protocol\":\"vexlo2_2022\"\r\n,\t\"v");
}

// Shows the point forms the reader takes: an "hdr" of true as no exposures, "hdr" 1 without
// "hdrCnt" as three exposures, "hdrCnt" 1 as exposures of one image, negative indexes, and view
// names that repeat.
TEST_F(SplitV12, ReadsEveryFormOfPoint) {
    // Three exposures need 2 + 18 + 6 = 26 images, which is why the second point lists 26 although
    // it gives no count. Its index 1 makes its first view share the name "1" with the second view
    // of point 0.
    mScene.put(
        "capture/data.zunth",
        "{\"points\":[" +
            point("\"index\":0,\"name\":\"a\",\"hdr\":true,\"imgs\":" + mScene.imgs("a", 14, 2592, 1944)) +
            "," + point("\"index\":1,\"name\":\"b\",\"hdr\":1,\"imgs\":" + mScene.imgs("b", 26, 2592, 1944)) +
            "," +
            point("\"index\":-3,\"name\":\"c\",\"hdr\":1,\"hdrCnt\":1,\"imgs\":" +
                  mScene.imgs("c", 14, 2592, 1944)) +
            "]}");
    const RUN ran = mScene.run<12>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    const std::string stitch = mScene.read("caches/stitch_data.json");
    // Cuts out entry n, counted from 0, by stepping over the opening lines of the entries. The
    // pattern leaves out the leading comma, so it matches the first entry and the later ones
    // alike. The entry must exist, since a failed search would spoil the next start position.
    const auto entry = [&](const int &n) {
        std::string::size_type at = 0;
        for (int i = 0; i <= n; i++)
            at = stitch.find("\t\t{\r\n", at + 1);
        return stitch.substr(at, stitch.find("\t\t}", at) - at);
    };
    // Source k of exposure e with n exposures sits at 2 + k * n + e. For the second point, n = 3:
    // "src1_1" is 2 + 3 = 5, "src3_5" is 2 + 15 + 2 = 19, and the second view begins at 20. For
    // the third, n = 1: "src1_1" is 3, the second group is empty but still written, and "hdrCnt"
    // is 1, unlike entry 0, which has no "hdr" line at all.
    const struct {
        int mEntry;
        std::string mLine;
        bool mPresent;
    } kLines[] = {
        {0, ",\t\t\t\"name\":\"0\"", true},
        {0, "\"hdr\"", false},
        {0, ",\t\t\t\"src1_5\":" + json_text("capture/a_7.jpg"), true},
        {1, ",\t\t\t\"name\":\"1\"", true},
        {2, ",\t\t\t\"name\":\"1\"", true},
        {2, ",\t\t\t\"src1_1\":" + json_text("capture/b_5.jpg"), true},
        {2, ",\t\t\t\"src3_5\":" + json_text("capture/b_19.jpg"), true},
        {2, ",\t\t\t\"hdrCnt\":3", true},
        {3, ",\t\t\t\"name\":\"2\"", true},
        {3, ",\t\t\t\"src1_0\":" + json_text("capture/b_20.jpg"), true},
        {4, ",\t\t\t\"name\":\"-3\"", true},
        {4, ",\t\t\t\"src1_1\":" + json_text("capture/c_3.jpg"), true},
        {4, ",\t\t\t\"src2_0\":\"\"", true},
        {4, ",\t\t\t\"hdrCnt\":1", true},
        {5, ",\t\t\t\"name\":\"-2\"", true},
        {5, ",\t\t\t\"src1_0\":" + json_text("capture/c_8.jpg"), true},
    };
    for (const auto &line : kLines)
        EXPECT_EQ(entry(line.mEntry).find(line.mLine) != std::string::npos, line.mPresent)
            << line.mEntry << " " << line.mLine << "\n"
            << entry(line.mEntry);
}

// Shows that with the capture ignored nothing of it is read or copied: no images, videos or
// motion-sensor texts, and the fixed floor group, whose lines carry a blank after each colon.
TEST_F(SplitV12, IgnoredCaptureGivesEmptyTasks) {
    // No description is put here, and the sensor file is taken away as well, so a run that still
    // tried to read or copy the capture would have nothing to work on.
    mScene.put_settings("<mIgnoreCaptureData value=\"true\"/>");
    std::filesystem::remove(mScene.at("capture/sfm_data.bin"));
    const RUN ran = mScene.run<12>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(mScene.read("caches/split_data.json"), kSplitData12);
    EXPECT_EQ(mScene.read("caches/stitch_data.json"), empty_stitch_task());
    EXPECT_EQ(mScene.read("caches/floor_group.json"), fixed_floor_group());
    EXPECT_FALSE(mScene.exists("caches/sfm_data.bin"));
    EXPECT_FALSE(mScene.exists("caches/images/parameters.json"));
    EXPECT_TRUE(mScene.exists("project.json"));
}

// Shows that skipping the split data keeps both task files of an earlier run and its upload lists,
// while the other actions run as usual.
TEST_F(SplitV12, SkippedSplitDataKeepsTheEarlierTasks) {
    // The capture is complete, so the old contents can survive only because of the setting, not
    // because the reader stopped the run.
    mScene.put("capture/data.zunth", two_points());
    mScene.put_settings("<mSkipSplitDataJson value=\"true\"/>");
    mScene.put("caches/split_data.json", "old split");
    mScene.put("caches/stitch_data.json", "old stitch");
    mScene.put("caches/upload.part1.json", "[]");
    const RUN ran = mScene.run<12>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    // The action is still played and prints its name; the setting changes what it does, not
    // whether the graph reaches it.
    EXPECT_NE(ran.mOutput.find("ACT_mSplitDataJson\n"), std::string::npos);
    EXPECT_EQ(mScene.read("caches/split_data.json"), "old split");
    EXPECT_EQ(mScene.read("caches/stitch_data.json"), "old stitch");
    EXPECT_TRUE(mScene.exists("caches/upload.part1.json"));
    EXPECT_TRUE(mScene.exists("caches/floor_group.json"));
    EXPECT_TRUE(mScene.exists("caches/images/0.txt"));
}

// Shows the stitch quality the resolution and the scene's skybox kind give.
TEST_F(SplitV12, StitchQualityFollowsResolutionAndSkybox) {
    // With resolution "0" the skybox kind decides between "normal" and "high"; "1" gives "high2";
    // and without a resolution the result is "normal" even for a kind other than SKYBOX_V5. Each
    // resolution text ends with a comma because "points" follows it. An empty point list is a
    // valid capture, so no images are needed.
    const struct {
        const char *mResolution;
        const char *mDataJson;
        const char *mQuality;
    } kCases[] = {
        {"\"resolution\":\"0\",", "{\"skybox_type\":\"SKYBOX_V5\"}", "normal"},
        {"\"resolution\":\"0\",", "{\"skybox_type\":\"SKYBOX_V4\"}", "high"},
        {"\"resolution\":\"1\",", "{\"skybox_type\":\"SKYBOX_V1\"}", "high2"},
        {"", "{\"skybox_type\":\"SKYBOX_V1\"}", "normal"},
    };
    for (const auto &c : kCases) {
        mScene.put("data.json", c.mDataJson);
        mScene.put("capture/data.zunth", std::string("{") + c.mResolution + "\"points\":[]}");
        const RUN ran = mScene.run<12>();
        ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
        const std::string head = std::string("{\r\n\t\"stitch_main_param\":\"") + c.mQuality + "\"\r\n";
        EXPECT_EQ(mScene.read("caches/stitch_data.json").substr(0, head.size()), head)
            << c.mResolution << c.mDataJson;
    }
}

// Shows each way the reader refuses a capture: the check of the rule's text, the console line
// that names the file or the value, and a folder where the split task is written (it comes
// before the reader) but no task of the capture, no copy and no new project file.
TEST_F(SplitV12, RefusedCaptureLeavesNoTaskOfIt) {
    // These calls write the images into mScene, while the cases run in scenes of their own, so the
    // loop has to carry the files over. The 640x480 set exists to be refused for its size. Four
    // exposures would need 2 + 24 + 6 = 32 entries, more than the 26 of the "h" set.
    const std::string p0 = "\"imgs\":" + mScene.imgs("a", 14, 5472, 3648);
    const std::string small = "\"imgs\":" + mScene.imgs("s", 14, 640, 480);
    const std::string hdr4 = "\"imgs\":" + mScene.imgs("h", 26, 2592, 1944);
    const std::string scene = mScene.path() + "/";
    // The first text is the description, the next three are what is_check compares, and mLine is
    // console text expected straight after the reader's name; empty means none is demanded. An
    // index of -1 is refused by the same check as 1.5, whereas -3 is accepted in
    // ReadsEveryFormOfPoint.
    const struct {
        std::string mZunth;
        const char *mExpression;
        const char *mSignature;
        std::string mFile;
        std::string mLine;
    } kCases[] = {
        {"{\"points\":[" + point("\"index\":-1,\"name\":\"p\"," + p0) + "]}", "r8x != VAR_NONE",
         "read_point_key", kToolkit, ""},
        {"{\"points\":[" + point("\"index\":1.5,\"name\":\"p\"," + p0) + "]}", "r8x != VAR_NONE",
         "read_point_key", kToolkit, ""},
        {"{\"points\":[" + point("\"index\":0,\"name\":\"\"," + p0) + "]}", "!r9x.empty ()", "read_point_key",
         kToolkit, ""},
        {"{\"points\":[" + point("\"index\":0,\"name\":\"p\"," + p0) + "," +
             point("\"index\":2,\"name\":\"p\"," + p0) + "]}",
         "jx == VAR_NONE", "read_point_key", kToolkit, ""},
        {"{\"points\":[" + point("\"index\":0,\"name\":\"p\",\"hdr\":2," + p0) + "]}", "false",
         "read_stereo_point", kPanoramicHeader, ""},
        {"{\"points\":[" + point("\"index\":0,\"name\":\"p\",\"hdr\":1,\"hdrCnt\":0," + p0) + "]}",
         "r11x >= 1", "read_stereo_point", kPanoramicHeader, ""},
        {"{\"points\":[" + point("\"index\":0,\"name\":\"p\",\"hdr\":1,\"hdrCnt\":4," + hdr4) + "]}",
         "index >= 0 && index < size ()", "get", "dependencies/__ZANO__/zano_array.hpp", ""},
        {"{\"points\":[" + point("\"index\":0,\"name\":\"p\",\"imgs\":[{\"name\":\"a_0.jpg\"}]") + "]}",
         "false", "check_file_existance", "QORAL_Common/ConsistencyProc.cpp",
         scene + "capture/data.zunth : the point 'p' has 1 of the 14 \"imgs\" entries it needs\n" +
             "\nmissing file : " + scene + "capture/\n"},
        {"{\"points\":[" + point("\"index\":0,\"name\":\"p\"," + small) + "]}", "false", "calibration_of",
         kToolkit, "bad resolution : " + scene + "capture/s_2.jpg\n"},
        {"{\"points\":[" + point("\"index\":0,\"name\":\"p\",\"imgs\":[{\"name\":\"../a_0.jpg\"}]") + "]}",
         "name_stays_inside", "check_input_name", "dependencies/__ZANO__/zano_filesystem.cpp",
         scene + "capture/data.zunth : the name '../a_0.jpg' leaves its folder\n"},
        {"{\"points\":[" + point("\"index\":0,\"name\":\"p\"," + p0) +
             "],\"videoList\":[{\"pointName\":\"p\",\"videoName\":\"/etc/passwd\"}]}",
         "name_stays_inside", "check_input_name", "dependencies/__ZANO__/zano_filesystem.cpp",
         scene + "capture/data.zunth : the name '/etc/passwd' leaves its folder\n"},
        {"{\"points\":[" + point("\"index\":0,\"name\":\"p\"," + p0) +
             "],\"videoList\":[{\"pointName\":\"q\"}]}",
         "jx != VAR_NONE", "read_capture", kPanoramicHeader, ""},
        {"{\"points\":[],\"floor\":[{\"index\":-1,\"name\":\"F\"}]}", "r21x >= 0", "read_capture",
         kToolkitHeader, ""},
    };
    // A new scene for each case keeps the outputs of one refusal from passing for those of the
    // next.
    for (const auto &c : kCases) {
        const PanoramicScene fresh;
        fresh.put_capture_files({"Up.txt", "Down.txt"});
        for (const std::string &name : mScene.files())
            if (name.rfind("capture/", 0) == 0 && name.find(".jpg") != std::string::npos)
                fresh.put(name, mScene.read(name));
        fresh.put("capture/data.zunth", c.mZunth);
        // Both files get recognisable old contents, so the checks at the end can tell a file left
        // alone from one written again.
        fresh.put("project.json", "{\"uuid\":\"u\"}");
        fresh.put("caches/stitch_data.json", "old stitch");
        const RUN ran = fresh.run<12>();
        EXPECT_TRUE(is_check(ran.mFailure, c.mExpression, c.mSignature, c.mFile)) << c.mZunth;
        const std::string scene_path = fresh.path() + "/";
        // The expected lines were built with the path of mScene, but the run prints the path of
        // its own scene, so every occurrence is exchanged. The case with too few entries holds two
        // of them. The search goes on behind the start of each replacement.
        std::string line = c.mLine;
        for (auto at = line.find(scene); at != std::string::npos; at = line.find(scene, at + 1))
            line.replace(at, scene.size(), scene_path);
        // Joining the reader's name and the line into one search text demands that nothing is
        // printed between them, which ties the message to that node.
        EXPECT_NE(ran.mOutput.find("CON_mCaptureDatazunth\n" + line), std::string::npos) << ran.mOutput;
        EXPECT_EQ(ran.mOutput.find("ACT_mStitchDataJson"), std::string::npos);
        EXPECT_EQ(fresh.read("caches/split_data.json"), kSplitData12);
        EXPECT_EQ(fresh.read("caches/stitch_data.json"), "old stitch");
        EXPECT_FALSE(fresh.exists("caches/sfm_data.bin"));
        EXPECT_EQ(fresh.read("project.json"), "{\"uuid\":\"u\"}");
    }
}

// Shows that a capture description that is missing or no JSON stops the run in the reader.
TEST_F(SplitV12, MissingOrBrokenDescriptionStopsTheRun) {
    // SetUp puts no description, so this first run meets a missing file. The empty file further
    // down is the case of broken content; there any failure is enough, as its text is not pinned.
    const RUN missing = mScene.run<12>();
    EXPECT_TRUE(is_check(missing.mFailure, "me != nullptr", "load_file",
                         "dependencies/__ZANO__/zano_filesystem_posix.cpp"));
    EXPECT_TRUE(mScene.exists("caches/split_data.json"));
    mScene.put("capture/data.zunth", "");
    EXPECT_NE(mScene.run<12>().mFailure, "");
    // Holds for both runs, since they share the scene and neither gets past the reader.
    EXPECT_FALSE(mScene.exists("caches/stitch_data.json"));
}

// Shows that a source missing on disk stops the run in the source check, which comes after the
// stitch task: the first missing file in the stitching order is named, and the project file stays.
TEST_F(SplitV12, MissingSourceStopsTheRunAtTheFirstInStitchingOrder) {
    mScene.put("capture/data.zunth", two_points());
    mScene.put("project.json", "{\"uuid\":\"u\"}");
    // None of these is the first source of a view, the file the image size is read from. A missing
    // first source would stop the run earlier, in the reader, and no stitch task would be written.
    // "a_13" is the last source of a second view and "b_13" the last one of a second exposure.
    const struct {
        const char *mRemoved;
        const char *mReported;
    } kCases[] = {
        {"capture/a_13.jpg", "capture/a_13.jpg"}, {"capture/b_13.jpg", "capture/b_13.jpg"},
        {"capture/a_0.jpg", "capture/a_0.jpg"},   {"capture/Down.txt", "capture/Down.txt"},
        {"capture/clip.mp4", "capture/clip.mp4"},
    };
    for (const auto &c : kCases) {
        // The content is kept and put back right after the run, before the checks, so that each
        // case has exactly one file missing.
        const std::string kept = mScene.read(c.mRemoved);
        std::filesystem::remove(mScene.at(c.mRemoved));
        const RUN ran = mScene.run<12>();
        mScene.put(c.mRemoved, kept);
        EXPECT_TRUE(
            is_check(ran.mFailure, "false", "check_file_existance", "QORAL_Common/ConsistencyProc.cpp"))
            << c.mRemoved;
        // The message must follow the name of the source check directly, which shows that the stop
        // happens in that action and not in the reader.
        EXPECT_NE(ran.mOutput.find("ACT_mSplitImages\n\nmissing file : " + mScene.path() + "/" + c.mReported +
                                   "\n"),
                  std::string::npos)
            << ran.mOutput;
        EXPECT_TRUE(mScene.exists("caches/stitch_data.json"));
        EXPECT_EQ(mScene.read("project.json"), "{\"uuid\":\"u\"}");
    }
}

} // namespace
