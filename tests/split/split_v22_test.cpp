// Variant 22 end to end: variant 14 with its own banner and two more stages in the split task.
#include "depth_testing.hpp"

namespace {

using namespace split_test;

class SplitV22 : public UtcTest {};

// Shows one scene split as variant 14 and as variant 22: the same bodies and every file the same,
// but the split task, which names the meshing and texturing stages too.
TEST_F(SplitV22, IsVariant14WithTwoMoreStages) {
    const auto split = [](const DepthScene &scene, RUN &ran, auto variant) {
        scene.put_data_json(R"(,"imagemap_types":[{"property":"n","filetype":"png","from_cap":true}])");
        scene.put("project.json", R"({"uuid":"u","create_time":1747732739})");
        scene.put("capture/s0_n.png", "n0");
        scene.put("capture/s1_ir.png", "ir1");
        scene.put_capture({scene.point(0, 4096, 2048, R"(,"imu":"i0")"),
                           scene.point(1, 4096, 2048, R"(,"isIrPoint":true)")},
                          R"("maxDepthDist":100,"floor":[{"index":3,"name":"F"}],)");
        ran = scene.run<decltype(variant)::value>();
    };
    const DepthScene scene14;
    const DepthScene scene22;
    RUN ran14;
    RUN ran22;
    split(scene14, ran14, std::integral_constant<std::int64_t, 14>());
    split(scene22, ran22, std::integral_constant<std::int64_t, 22>());
    ASSERT_EQ(ran14.mFailure, "") << ran14.mOutput;
    ASSERT_EQ(ran22.mFailure, "") << ran22.mOutput;
    EXPECT_EQ(ran22.mOutput.find("\nSplitProcess<SPLIT_V22>:\n"), 0u) << ran22.mOutput;
    EXPECT_EQ(body_lines(ran22.mOutput), body_lines(ran14.mOutput));
    EXPECT_EQ(scene22.files(), scene14.files());
    for (const std::string &file : scene14.files())
        if (file != "caches/split_data.json") {
            EXPECT_EQ(scene22.read(file), scene14.read(file)) << file;
        }
    std::vector<LINE> maps = image_map_lines(true, "n", "png", false, true);
    const std::vector<LINE> ir = image_map_lines(false, "ir", "png", false, true, "0.15");
    maps.insert(maps.end(), ir.begin(), ir.end());
    EXPECT_EQ(scene22.read("caches/split_data.json"),
              depth_split_data(resolution_lines(4096, 2048, true), maps, kStages22));
    EXPECT_EQ(scene14.read("caches/split_data.json"),
              depth_split_data(resolution_lines(4096, 2048, true), maps, kStages14));
    EXPECT_EQ(scene22.read("caches/imagemap/1_ir.png"), "ir1");
    EXPECT_NE(scene22.read("project.json").find("\"expect_time_s\":\"00:10:00\""), std::string::npos);
}

// Neither task file is written when it is to be skipped; the copies and the project still are.
TEST_F(SplitV22, SkippedTaskFiles) {
    const DepthScene scene;
    scene.put_settings("<mSkipSplitDataJson value=\"true\"/>");
    scene.put_capture({scene.point(0, 2048, 1024)});
    scene.put("caches/upload.part1.json", "kept");
    const RUN ran = scene.run<22>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_FALSE(scene.exists("caches/split_data.json"));
    EXPECT_FALSE(scene.exists("caches/stitch_data.json"));
    EXPECT_EQ(scene.read("caches/upload.part1.json"), "kept");
    EXPECT_EQ(scene.read("caches/depthmap/0.png"), scene.read("capture/s0_depth.png"));
    EXPECT_NE(scene.read("project.json").find("\"expect_time\":240"), std::string::npos);
}

// A buffer far below the text's size fails before the split task is saved.
TEST_F(SplitV22, SplitTaskThatDoesNotFit) {
    const DepthScene scene;
    scene.put_settings("<mFileWriterBufferSize value=\"64\"/>");
    scene.put_capture({scene.point(0, 2048, 1024)});
    const RUN ran = scene.run<22>();
    EXPECT_NE(ran.mFailure, "");
    EXPECT_FALSE(scene.exists("caches/split_data.json"));
}

} // namespace
