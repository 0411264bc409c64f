// Variant 26 end to end: variant 12's capture and stitch task, its own four-block split task, and
// never a motion-sensor text or a floor-group file.
#include "panoramic_testing.hpp"

namespace {

using namespace split_test;

// Shows the 189-byte split task with "Common" third, the stitch task variant 12 would write, and
// the bodies variant 26 plays. The capture and the scene description have the same play keys; the
// engine's queue, without variant 12's two last actions, takes the capture first.
TEST(SplitV26, WritesItsBlocksAndNoViewFiles) {
    const PanoramicScene scene;
    scene.put_capture_files({"Up.txt", "Down.txt"});
    scene.put("caches/floor_group.json", "old groups");
    scene.put("capture/data.zunth",
              "{\"resolution\":\"1\",\"points\":[{\"index\":-3,\"name\":\"p\",\"imgs\":" +
                  scene.imgs("a", 14, 2592, 1944) +
                  ",\"imu\":\"imu\"}],\"floor\":[{\"index\":2,\"name\":\"F\"}]}");
    const RUN ran = scene.run<26>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(body_lines(ran.mOutput), variant(26).mBodies);
    const std::string split_data = scene.read("caches/split_data.json");
    EXPECT_EQ(split_data, task_file({
                              {false, 0, "{"},
                              {false, 1, "\"StereoRotStitchMainProcess\":{"},
                              {false, 2, "\"default\":null"},
                              {false, 1, "}"},
                              {true, 1, "\"PELTAMainProcess\":{"},
                              {false, 2, "\"default\":null"},
                              {false, 1, "}"},
                              {true, 1, "\"Common\":{"},
                              {false, 2, "\"pelta_type\":\"none\""},
                              {false, 1, "}"},
                              {true, 1, "\"SkyboxProcess\":{"},
                              {false, 2, "\"default\":null"},
                              {false, 1, "}"},
                              {false, 0, "}"},
                          }));
    EXPECT_EQ(split_data.size(), variant(26).mSplitData);
    const std::string stitch = scene.read("caches/stitch_data.json");
    EXPECT_EQ(stitch.rfind("{\r\n\t\"stitch_main_param\":\"high2\"\r\n", 0), 0u) << stitch;
    for (const char *line : {",\t\t\t\"name\":\"-3\"", ",\t\t\t\"name\":\"-2\"", ",\t\t\t\"gain\":[1,1,1]",
                             ",\t\t\t\"config\":\"capture\\/Down.txt\""})
        EXPECT_NE(stitch.find(line), std::string::npos) << line;
    EXPECT_FALSE(scene.exists("caches/images/-3.txt"));
    EXPECT_EQ(scene.read("caches/floor_group.json"), "old groups");
}

} // namespace
