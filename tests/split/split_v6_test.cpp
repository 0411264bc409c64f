// Variant 6 end to end: a scene without capture data gets its 136-byte split task and its
// project file, and nothing else.
#include "panoramic_testing.hpp"

#include <filesystem>

namespace {

using namespace split_test;

const std::string kSplitData6 = task_file({
    {false, 0, "{"},
    {false, 1, "\"Common\":{"},
    {false, 2, "\"pelta_type\":\"obj2txt\""},
    {false, 1, "}"},
    {true, 1, "\"PELTAMainProcess\":{"},
    {false, 2, "\"default\":null"},
    {false, 1, "}"},
    {true, 1, "\"SkyboxProcess\":{"},
    {false, 2, "\"default\":null"},
    {false, 1, "}"},
    {false, 0, "}"},
});

// Shows that a folder without "capture/" splits: the task byte for byte, the bodies in play order,
// the project file, and with the split data skipped only the folders and the project file.
TEST(SplitV6, WritesOnlyItsSplitTask) {
    const PanoramicScene scene;
    std::filesystem::remove_all(scene.at("capture"));
    scene.put("project.json", "{\"uuid\":\"u6\"}");
    const RUN ran = scene.run<6>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(ran.mOutput.rfind("\nSplitProcess<SPLIT_V6>:\n", 0), 0u) << ran.mOutput;
    EXPECT_EQ(body_lines(ran.mOutput), "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_"
                                       "mSplitDataJson\nCON_mProject\nACT_mProjectJson\n");
    EXPECT_EQ(scene.read("caches/split_data.json"), kSplitData6);
    EXPECT_EQ(kSplitData6.size(), 136u);
    EXPECT_NE(scene.read("project.json").find("\"uuid\":\"u6\""), std::string::npos);
    EXPECT_EQ(scene.files(), (std::vector<std::string>{"caches/split_data.json", "project.json"}));

    const PanoramicScene skipped;
    skipped.put_settings("<mSkipSplitDataJson value=\"true\"/><mIgnoreCaptureData value=\"true\"/>");
    ASSERT_EQ(skipped.run<6>().mFailure, "");
    EXPECT_FALSE(skipped.exists("caches/split_data.json"));
    EXPECT_TRUE(skipped.exists("caches/images"));
    EXPECT_TRUE(skipped.exists("project.json"));
}

} // namespace
