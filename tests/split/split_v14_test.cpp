// Variant 14 end to end: the depth capture read, its depth maps and intensity images copied, the
// panorama resolution, the image maps, the split task with its "Common" members and the project
// record with its expected time.
#include "depth_testing.hpp"

namespace {

using namespace split_test;

std::string bodies(const std::int64_t &expect_time) {
    return "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nCON_mCaptureDatazunth\nCON_vImageMap\n"
           "ACT_mImageMap\nCON_mPanoramaSplitFile\nCON_mPanoramaResolution\nACT_mSplitDataJson\n"
           "CON_mDataJson\nCON_mStitchMainParam\nACT_mStitchDataJson\nACT_mSFMDataBin\nACT_mParametersJson\n"
           "ACT_mSplitImages\nACT_mImagesIMUInfo\nACT_mFloorGroupJson\nSUB_mBuildAlignIntString\n"
           "SUB_mBuildTimePointString\nCON_mProject\nexpect_time = " +
           std::to_string(expect_time) + "\nACT_mProjectJson\n";
}

class SplitV14 : public UtcTest {};

// Shows a whole run on two points, the second an infrared point with three exposures: the bodies
// in play order, the split task byte for byte, the stitch entries, every copy byte for byte, the
// image maps, the motion-sensor texts, the floor groups and the project record.
TEST_F(SplitV14, SplitsADepthCapture) {
    const DepthScene scene;
    scene.put_data_json(R"(,"imagemap_types":[{"property":"normal","filetype":"png","from_cap":true}])");
    scene.put("project.json", R"({"uuid":"u-14","create_time":1747732739})");
    scene.put("capture/s0_normal.png", "normal 0");
    scene.put("capture/s0_ir.png", "ir 0");
    scene.put("capture/s5_ir.png", "ir 5");
    std::string hdr_point = scene.point(5, 2048, 1024, R"(,"isIrPoint":true,"hdr":1,"imu":"imu 5")");
    // Eighteen exposures: the first of each image, then its second and third.
    const std::string more = scene.imgs("h", 12, 0, 0, -1);
    hdr_point.insert(hdr_point.find("],\"isIrPoint\""), "," + more.substr(1, more.size() - 2));
    scene.put_capture({scene.point(0, 2048, 1024, R"(,"imu":"imu 0","awb":{"Rgain":2})"), hdr_point},
                      R"("resolution":"1","videoList":[{"pointName":"P5","videoName":"v.mp4"}],)");
    scene.put("capture/v.mp4", "video");
    const RUN ran = scene.run<14>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(ran.mOutput.find("\nSplitProcess<SPLIT_V14>:\n"), 0u) << ran.mOutput;
    EXPECT_EQ(body_lines(ran.mOutput), bodies(480));
    std::vector<LINE> maps = image_map_lines(true, "normal", "png", false, true);
    const std::vector<LINE> ir = image_map_lines(false, "ir", "png", false, true, "0.15");
    maps.insert(maps.end(), ir.begin(), ir.end());
    EXPECT_EQ(scene.read("caches/split_data.json"),
              depth_split_data(resolution_lines(2048, 1024, false), maps, kStages14));
    const std::string stitch = scene.read("caches/stitch_data.json");
    EXPECT_EQ(stitch.rfind("{\r\n\t\"stitch_main_param\":\"high2\"\r\n", 0), 0u) << stitch;
    for (const char *line :
         {",\t\t\t\"name\":\"0\"", ",\t\t\t\"raw1\":\"capture\\/s0_raw.jpg\"",
          ",\t\t\t\"src1_0\":\"capture\\/s0_0.jpg\"", ",\t\t\t\"gain\":[2,1,1]", ",\t\t\t\"name\":\"5\"",
          ",\t\t\t\"src1_1\":\"capture\\/s5_3.jpg\"", ",\t\t\t\"src3_5\":\"capture\\/h_11.jpg\"",
          ",\t\t\t\"hdrCnt\":3", ",\t\t\t\"config\":\"capture\\/Down.txt\"",
          ",\t\t\t\"src1\":\"capture\\/v.mp4\""})
        EXPECT_NE(stitch.find(line), std::string::npos) << line;
    for (const char *folder : {"depthmap", "intensity"})
        for (const char *view : {"0", "5"}) {
            const std::string source = std::string(view) == "0" ? "s0" : "s5";
            const std::string kind = std::string(folder) == "depthmap" ? "_depth.png" : "_intensity.png";
            EXPECT_EQ(scene.read(std::string("caches/") + folder + "/" + view + ".png"),
                      scene.read("capture/" + source + kind));
        }
    EXPECT_EQ(scene.read("caches/imagemap/0_normal.png"), "normal 0");
    EXPECT_FALSE(scene.exists("caches/imagemap/5_normal.png"));
    EXPECT_FALSE(scene.exists("caches/imagemap/0_ir.png"));
    EXPECT_EQ(scene.read("caches/imagemap/5_ir.png"), "ir 5");
    EXPECT_EQ(scene.read("caches/images/0.txt"), "imu 0");
    EXPECT_EQ(scene.read("caches/images/5.txt"), "imu 5");
    EXPECT_EQ(scene.read("caches/sfm_data.bin"), "sfm");
    EXPECT_NE(scene.read("caches/floor_group.json").find("\"name\":\"floor_0\""), std::string::npos);
    const std::string project = scene.read("project.json");
    for (const char *line : {"\"uuid\":\"u-14\"", "\"create_time_s\":\"202505200918\"", "\"expect_time\":480",
                             "\"expect_time_s\":\"00:08:00\"", "\"crashed\":true"})
        EXPECT_NE(project.find(line), std::string::npos) << line;
}

// Shows that an image map the system hides (a link loop in place of its source) is not taken for
// a kind the capture lacks: it is named with the system's reason and the run stops, the map of an
// earlier run left as it was.
TEST_F(SplitV14, HiddenImageMapSourceStopsTheRun) {
    const DepthScene scene;
    scene.put_data_json(R"(,"imagemap_types":[{"property":"normal","filetype":"png","from_cap":true}])");
    scene.put_capture({scene.point(0, 2048, 1024)});
    std::filesystem::create_symlink("s0_normal.png", scene.at("capture/s0_normal.png"));
    scene.put("caches/imagemap/0_normal.png", "old");
    const RUN ran = scene.run<14>();
    EXPECT_TRUE(is_check(ran.mFailure, "found_or_absent", "check_absent",
                         "dependencies/__ZANO__/zano_filesystem_posix.cpp"))
        << ran.mFailure;
    EXPECT_NE(ran.mOutput.find("\nACT_mImageMap\n" + scene.at("capture/s0_normal.png") +
                               " : Too many levels of symbolic links\n"),
              std::string::npos)
        << ran.mOutput;
    EXPECT_EQ(scene.read("caches/imagemap/0_normal.png"), "old");
    EXPECT_FALSE(scene.exists("caches/split_data.json"));
}

// The image-map rules as a table over one run of three points, the first and third infrared.
TEST_F(SplitV14, ImageMapRules) {
    const DepthScene scene;
    scene.put_data_json(R"(,"imagemap_types":[)"
                        R"({"property":"depth","filetype":"png","from_cap":true},)"
                        R"({"property":"label","filetype":"json","from_ai":true},)"
                        R"({"property":"gone","filetype":"png","from_cap":false,"from_ai":false},)"
                        R"({"property":"IR","filetype":"png","from_cap":true},)"
                        R"({"property":"rgb","filetype":"jpg","from_cap":true},)"
                        R"(7,{"property":"q\"\\","filetype":"x","from_ai":true,"pose":{"x":1}}])");
    const DepthScene &s = scene;
    const std::string p0 = s.point(0, 2048, 1024, R"(,"isIrPoint":true)");
    const std::string p1 = s.point(1, 2048, 1024, R"(,"isIrPoint":false)");
    std::string p2 = s.point(2, 2048, 1024, R"(,"isIrPoint":true)");
    // A raw name without "_": its whole name is the stem.
    p2.replace(p2.find("s2_raw.jpg"), 10, "plain.jpg");
    s.put("capture/plain.jpg", "raw");
    s.put_capture({p0, p1, p2});
    for (const char *name : {"s0_depth.png", "s0_IR.png", "s1_IR.png", "s0_ir.png", "s1_ir.png",
                             "plain.jpg_ir.png", "plain.jpg_depth.png", "s0_label.json", "s1_gone.png"})
        if (!s.exists(std::string("capture/") + name))
            s.put(std::string("capture/") + name, name);
    // Left by an earlier run; its source is gone.
    s.put("caches/imagemap/1_rgb.jpg", "old");
    const RUN ran = s.run<14>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    const std::vector<std::string> expected = {"caches/imagemap/0_IR.png",    "caches/imagemap/0_depth.png",
                                               "caches/imagemap/0_ir.png",    "caches/imagemap/1_IR.png",
                                               "caches/imagemap/1_depth.png", "caches/imagemap/2_depth.png",
                                               "caches/imagemap/2_ir.png"};
    std::vector<std::string> found;
    for (const std::string &file : s.files())
        if (file.rfind("caches/imagemap/", 0) == 0)
            found.push_back(file);
    EXPECT_EQ(found, expected);
    const struct {
        const char *mTarget;
        const char *mSource;
    } kCopies[] = {
        {"0_depth.png", "s0_depth.png"},
        {"1_depth.png", "s1_depth.png"},
        {"2_depth.png", "plain.jpg_depth.png"},
        {"0_IR.png", "s0_IR.png"},
        {"1_IR.png", "s1_IR.png"},
        {"0_ir.png", "s0_ir.png"},
        {"2_ir.png", "plain.jpg_ir.png"},
    };
    for (const auto &c : kCopies)
        EXPECT_EQ(s.read(std::string("caches/imagemap/") + c.mTarget),
                  s.read(std::string("capture/") + c.mSource))
            << c.mTarget;
    std::vector<LINE> maps;
    for (const auto &kind :
         std::vector<std::vector<LINE>>{image_map_lines(true, "depth", "png", false, true),
                                        image_map_lines(false, "label", "json", true, false),
                                        image_map_lines(false, "IR", "png", false, true),
                                        image_map_lines(false, "rgb", "jpg", false, true),
                                        image_map_lines(false, "q\"\\", "x", true, false),
                                        image_map_lines(false, "ir", "png", false, true, "0.15")})
        maps.insert(maps.end(), kind.begin(), kind.end());
    EXPECT_EQ(s.read("caches/split_data.json"),
              depth_split_data(resolution_lines(2048, 1024, false), maps, kStages14));
}

// Without infrared points and without "imagemap_types" the list is empty, written over two lines.
TEST_F(SplitV14, NoImageMaps) {
    const DepthScene scene;
    scene.put_capture({scene.point(0, 4096, 2048)}, R"("maxDepthDist":100,)");
    const RUN ran = scene.run<14>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(scene.read("caches/split_data.json"),
              depth_split_data(resolution_lines(4096, 2048, true), {}, kStages14));
    EXPECT_NE(scene.read("caches/split_data.json").find("\"imagemap_types\":[\r\n\t\t]"), std::string::npos);
}

// A property or file type that would leave "caches/imagemap/" is refused before any image map is
// erased or copied.
TEST_F(SplitV14, RefusedImageMapNameTouchesNoFile) {
    for (
        const char *kinds :
        {R"({"property":"a","filetype":"png","from_cap":true},{"property":"../x","filetype":"png","from_cap":true})",
         R"({"property":"a","filetype":"png","from_cap":true},{"property":"b","filetype":"/png","from_cap":true})"}) {
        const DepthScene scene;
        scene.put_data_json(std::string(",\"imagemap_types\":[") + kinds + "]");
        scene.put_capture({scene.point(0, 2048, 1024)});
        scene.put("capture/s0_a.png", "new");
        scene.put("caches/imagemap/0_a.png", "old");
        const RUN ran = scene.run<14>();
        EXPECT_TRUE(is_check(ran.mFailure, "name_stays_inside", "check_input_name",
                             "dependencies/__ZANO__/zano_filesystem.cpp"))
            << ran.mFailure;
        EXPECT_NE(ran.mOutput.find("data.json : the name '"), std::string::npos) << ran.mOutput;
        EXPECT_EQ(scene.read("caches/imagemap/0_a.png"), "old");
        EXPECT_FALSE(scene.exists("caches/split_data.json"));
    }
}

// A view without a raw image name has no stem to take its image maps from: the copy fails when
// the view is reached, after the views before it.
TEST_F(SplitV14, ImageMapOfAViewWithoutRawName) {
    const DepthScene scene;
    scene.put_data_json(R"(,"imagemap_types":[{"property":"n","filetype":"png","from_cap":true}])");
    std::string nameless = scene.point(1, 2048, 1024);
    nameless.replace(nameless.find("{\"name\":\"s1_raw.jpg\"}"), 21, "{}");
    scene.put_capture({scene.point(0, 2048, 1024), nameless});
    scene.put("capture/s0_n.png", "n0");
    const RUN ran = scene.run<14>();
    EXPECT_TRUE(is_check(ran.mFailure, "!r1x.empty ()", "copy_image_map", kDepthSource)) << ran.mFailure;
    EXPECT_EQ(scene.read("caches/imagemap/0_n.png"), "n0");
    EXPECT_FALSE(scene.exists("caches/split_data.json"));
}

// The resolution rules as one table: the maximum depth distance, the first depth map's size, the
// check that fails, and the size and high flag written and the time expected of two views.
TEST_F(SplitV14, ResolutionRules) {
    const struct {
        const char *mMaxDepthDist;
        std::int64_t mCX;
        std::int64_t mCY;
        const char *mFailure;
        bool mHigh;
    } kCases[] = {
        {"100", 4096, 2048, "", true},
        {"100.0000000005", 4096, 2048, "", true},
        {"99.9999999995", 4096, 2048, "", true},
        {"100", 2048, 1024, "mPanoramaResolution[0] == LENGTH (4096)", false},
        {"100", 4096, 1024, "mPanoramaResolution[1] == LENGTH (2048)", false},
        {"50", 2048, 1024, "", false},
        {nullptr, 2048, 1024, "", false},
        {nullptr, 4096, 2048, "mPanoramaResolution[0] == LENGTH (2048)", false},
        {"50", 2048, 2048, "mPanoramaResolution[1] == LENGTH (1024)", false},
        {"100.00001", 3000, 1500, "", false},
        {"75", 4096, 2048, "", true},
        {"75", 3000, 1500, "", false},
        {"0", 4096, 2047, "", false},
    };
    for (const auto &c : kCases) {
        const DepthScene scene;
        const std::string more =
            c.mMaxDepthDist == nullptr ? "" : std::string("\"maxDepthDist\":") + c.mMaxDepthDist + ",";
        // Only the first view's map counts: the second's size is never looked at.
        scene.put_capture({scene.point(0, c.mCX, c.mCY), scene.point(1, 16, 16)}, more);
        const RUN ran = scene.run<14>();
        const std::string label =
            std::string(c.mMaxDepthDist ? c.mMaxDepthDist : "-") + " " + std::to_string(c.mCX);
        if (*c.mFailure != '\0') {
            EXPECT_TRUE(is_check(ran.mFailure, c.mFailure, "read_panorama_resolution", kDepthSource))
                << label;
            EXPECT_FALSE(scene.exists("caches/split_data.json")) << label;
            // The image maps come first; the depth maps are copied only later.
            EXPECT_FALSE(scene.exists("caches/depthmap/0.png")) << label;
            continue;
        }
        ASSERT_EQ(ran.mFailure, "") << label << ran.mOutput;
        EXPECT_EQ(scene.read("caches/split_data.json"),
                  depth_split_data(resolution_lines(c.mCX, c.mCY, c.mHigh), {}, kStages14))
            << label;
        EXPECT_NE(scene.read("project.json").find(c.mHigh ? "\"expect_time\":600" : "\"expect_time\":480"),
                  std::string::npos)
            << label;
    }
}

// A first depth map that is no 16-bit grey PNG fails as the 16-bit loader fails on it; a capture
// without views has no size at all.
TEST_F(SplitV14, FirstDepthMapTheLoaderRefuses) {
    const auto loader_failure = [](const std::string &path) {
        return failure_text([&] {
            ZANO::Image<unsigned short> image;
            image.load_data_file(text_of(path));
        });
    };
    const struct {
        const char *mName;
        std::string mContent;
    } kCases[] = {
        {"8-bit colour PNG", ""},
        {"text", "not an image"},
        {"JPEG", zano_test::grey_jpeg(2048, 1024)},
    };
    for (const auto &c : kCases) {
        const DepthScene scene;
        scene.put_capture({scene.point(0, 2048, 1024)});
        const std::string map = scene.at("capture/s0_depth.png");
        if (c.mContent.empty()) {
            ZANO::Image<ZANO::Array<unsigned char, ZANO::ARGC<3>>> colour;
            colour.load_data(2048, 1024);
            colour.save_data_file(text_of(map), ZANO::AnyRef<void>());
        } else {
            zano_test::write_file(map, c.mContent);
        }
        const RUN ran = scene.run<14>();
        EXPECT_NE(ran.mFailure, "") << c.mName;
        EXPECT_EQ(ran.mFailure, loader_failure(map)) << c.mName;
        EXPECT_FALSE(scene.exists("caches/split_data.json"));
    }
    const DepthScene scene;
    scene.put_capture({});
    const RUN ran = scene.run<14>();
    EXPECT_TRUE(is_check(ran.mFailure, "mPanoramaSplitDepthmapFile.length () > 0", "read_panorama_resolution",
                         kDepthSource))
        << ran.mFailure;
}

// With the capture ignored, the first ".png" file of "caches/depthmap" in byte order decides,
// whatever its size, and nothing of the capture is read or copied.
TEST_F(SplitV14, IgnoredCaptureTakesTheFirstCachedPng) {
    const DepthScene scene;
    scene.put_settings("<mIgnoreCaptureData value=\"true\"/>");
    scene.put("capture/data.zunth", "not read");
    scene.put_capture_files({});
    scene.put("caches/depthmap/a.PNG", "no png");
    std::filesystem::create_directories(scene.at("caches/depthmap/0.png"));
    scene.put_depth("../caches/depthmap/b.png", 4096, 1024);
    scene.put_depth("../caches/depthmap/c.png", 4096, 2048);
    const RUN ran = scene.run<14>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(scene.read("caches/split_data.json"),
              depth_split_data(resolution_lines(4096, 1024, false), {}, kStages14));
    EXPECT_NE(scene.read("project.json").find("\"expect_time_s\":\"00:00:00\""), std::string::npos);
    EXPECT_FALSE(scene.exists("caches/sfm_data.bin"));
    std::filesystem::remove(scene.at("caches/depthmap/b.png"));
    std::filesystem::remove(scene.at("caches/depthmap/c.png"));
    const RUN empty = scene.run<14>();
    EXPECT_TRUE(is_check(empty.mFailure, "r3x != VAR_NONE", "read_panorama_resolution", kDepthSource))
        << empty.mFailure;
}

// The depth maps are copied before the intensity images: a missing intensity image stops the run
// after every depth map and the intensity images before it; a missing depth map before any
// intensity image.
TEST_F(SplitV14, CopiesDepthMapsBeforeIntensityImages) {
    const struct {
        const char *mMissing;
        std::vector<std::string> mCopies;
    } kCases[] = {
        {"s1_intensity.png", {"caches/depthmap/0.png", "caches/depthmap/1.png", "caches/intensity/0.png"}},
        {"s1_depth.png", {"caches/depthmap/0.png"}},
    };
    for (const auto &c : kCases) {
        const DepthScene scene;
        // A point whose map is missing counts for the size only when it is the first.
        scene.put_capture({scene.point(0, 2048, 1024), scene.point(1, 2048, 1024)});
        std::filesystem::remove(scene.at(std::string("capture/") + c.mMissing));
        const RUN ran = scene.run<14>();
        EXPECT_TRUE(
            is_check(ran.mFailure, "false", "check_file_existance", "QORAL_Common/ConsistencyProc.cpp"))
            << ran.mFailure;
        EXPECT_NE(ran.mOutput.find("missing file : " + scene.at(std::string("capture/") + c.mMissing)),
                  std::string::npos)
            << ran.mOutput;
        std::vector<std::string> copies;
        for (const std::string &file : scene.files())
            if (file.rfind("caches/depthmap/", 0) == 0 || file.rfind("caches/intensity/", 0) == 0)
                copies.push_back(file);
        EXPECT_EQ(copies, c.mCopies) << c.mMissing;
        EXPECT_FALSE(scene.exists("caches/floor_group.json"));
    }
}

// The reader's failures with their checks, and names that would leave "capture/", each refused
// before a file of the point is opened.
TEST_F(SplitV14, CaptureFailures) {
    const struct {
        const char *mPoint;
        const char *mCheck;
    } kCases[] = {
        {R"({"name":"a"})", "r8x != VAR_NONE"},
        {R"({"index":1})", "!r9x.empty ()"},
        {R"({"index":1,"name":"a","hdr":2,"imgs":[]})", "false"},
        {R"({"index":1,"name":"a","hdr":1,"hdrCnt":0,"imgs":[]})", "r11x >= 1"},
        {R"({"index":1,"name":"a","hdr":1,"hdrCnt":5,"imgs":[]})", "index >= 0 && index < size ()"},
        {R"({"index":1,"name":"a","imgs":[{"name":"../raw.jpg"}]})", "name_stays_inside"},
        {R"({"index":1,"name":"a","imgs":[{"name":"r"},{"name":"/etc/depth.png"}]})", "name_stays_inside"},
        {R"({"index":1,"name":"a","imgs":[{"name":"r"},{"name":"d"},{"name":"x/../../i.png"}]})",
         "name_stays_inside"},
    };
    for (const auto &c : kCases) {
        const DepthScene scene;
        scene.put_capture({scene.point(0, 2048, 1024), c.mPoint});
        const RUN ran = scene.run<14>();
        EXPECT_EQ(ran.mFailure.rfind(std::string("dynamic_assert failed : ") + c.mCheck + " : at ", 0), 0u)
            << c.mPoint << "\n"
            << ran.mFailure;
        EXPECT_FALSE(scene.exists("caches/split_data.json")) << c.mPoint;
        EXPECT_FALSE(scene.exists("caches/depthmap/0.png")) << c.mPoint;
    }
    // Four exposures per image reach the window's last entry, 25.
    const DepthScene scene;
    std::string point = scene.point(0, 2048, 1024, R"(,"hdr":1,"hdrCnt":4)");
    const std::string more = scene.imgs("h", 17, 0, 0, -1);
    point.insert(point.find("],\"hdr\""), "," + more.substr(1, more.size() - 2));
    scene.put_capture({point});
    const RUN ran = scene.run<14>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_NE(scene.read("caches/stitch_data.json").find("\"src3_5\":\"capture\\/h_16.jpg\""),
              std::string::npos);
}

// The expected time of many views: 1,500 views of normal resolution take 100 hours, written with
// every digit of their hours. The points share their files.
TEST_F(SplitV14, ExpectedTimeOfManyViews) {
    const struct {
        int mViews;
        std::int64_t mCX;
        std::int64_t mCY;
        const char *mMaxDepthDist;
        const char *mExpect;
    } kCases[] = {
        {6, 2048, 1024, "50", "\"expect_time\":1440\r\n,\t\t\"expect_time_s\":\"00:24:00\""},
        {10, 4096, 2048, "100", "\"expect_time\":3000\r\n,\t\t\"expect_time_s\":\"00:50:00\""},
        {1500, 2048, 1024, "50", "\"expect_time\":360000\r\n,\t\t\"expect_time_s\":\"100:00:00\""},
    };
    for (const auto &c : kCases) {
        const DepthScene scene;
        const std::string first = scene.point(0, c.mCX, c.mCY);
        std::vector<std::string> points = {first};
        for (int i = 1; i < c.mViews; i++) {
            std::string p = first;
            p.replace(p.find("\"index\":0,\"name\":\"P0\""), 21,
                      "\"index\":" + std::to_string(i) + ",\"name\":\"P" + std::to_string(i) + "\"");
            points.push_back(p);
        }
        scene.put_capture(points, std::string("\"maxDepthDist\":") + c.mMaxDepthDist + ",");
        const RUN ran = scene.run<14>();
        ASSERT_EQ(ran.mFailure, "") << c.mViews << ran.mOutput.substr(0, 2000);
        EXPECT_NE(scene.read("project.json").find(c.mExpect), std::string::npos)
            << scene.read("project.json");
    }
}

} // namespace
