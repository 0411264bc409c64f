// Variants 29 and 30 end to end: scenes without a capture description, whose split task, fixed
// floor group and project file are the same on every run, whatever the folder holds.
#include "panoramic_testing.hpp"

namespace {

using namespace split_test;

// The split task of a variant: "Common" with "pelta_type" "other", then the stages given.
std::string split_task(const std::vector<std::string> &stages) {
    std::vector<LINE> lines = {
        {false, 0, "{"}, {false, 1, "\"Common\":{"}, {false, 2, "\"pelta_type\":\"other\""}, {false, 1, "}"}};
    for (const std::string &stage : stages) {
        lines.push_back({true, 1, "\"" + stage + "Process\":{"});
        lines.push_back({false, 2, "\"default\":null"});
        lines.push_back({false, 1, "}"});
    }
    lines.push_back({false, 0, "}"});
    return task_file(lines);
}

const std::string kSplitData29 = split_task(
    {"PELTAMain", "ICPMatrix", "PointCloud", "FinalFreeSpace", "Skybox", "PointCloudColor", "MeshPackage"});
const std::string kSplitData30 =
    split_task({"PELTAMain", "ICPMatrix", "PointCloud", "FinalFreeSpace", "Skybox", "PointCloudColor",
                "PELTAMesh", "AutoTexture", "MeshPackage"});

const std::string kFloorGroup = fixed_floor_group();

const std::string kBodies = "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\n"
                            "ACT_mFloorGroupJson\nCON_mProject\nACT_mProjectJson\n";

template <std::int64_t N> struct VARIANT { static constexpr std::int64_t kN = N; };

template <class T> class SingleFloor : public ::testing::Test {
protected:
    static const std::string &split_data() { return T::kN == 29 ? kSplitData29 : kSplitData30; }

    RUN run() const { return mScene.run<T::kN>(); }

    PanoramicScene mScene;
};

using Variants = ::testing::Types<VARIANT<29>, VARIANT<30>>;
TYPED_TEST_SUITE(SingleFloor, Variants);

// Shows a whole run: the banner, the bodies in play order, both task files byte for byte (26 and
// 32 lines) and a project file without times; a capture description, broken here, is never read,
// and a second run writes the same bytes.
TYPED_TEST(SingleFloor, WritesTheFixedTasks) {
    this->mScene.put("capture/data.zunth", "not json");
    this->mScene.put("extras/vision.txt", "not json");
    this->mScene.put("project.json", "{\"uuid\":\"u\",\"create_time\":1700000000}");
    const RUN ran = this->run();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(
        ran.mOutput.rfind("\nSplitProcess<SPLIT_V" + std::to_string(TypeParam::kN) + ">:\nBUILD-TIME = ", 0),
        0u)
        << ran.mOutput;
    EXPECT_EQ(body_lines(ran.mOutput), kBodies);
    EXPECT_NE(ran.mOutput.find("\nall done\n\n"), std::string::npos);
    const std::string split_data = this->mScene.read("caches/split_data.json");
    EXPECT_EQ(split_data, this->split_data());
    EXPECT_EQ(std::count(split_data.begin(), split_data.end(), '\n') + 1, TypeParam::kN == 29 ? 26 : 32);
    EXPECT_EQ(this->mScene.read("caches/floor_group.json"), kFloorGroup);
    EXPECT_EQ(kFloorGroup.size(), 90u);
    const std::string project = this->mScene.read("project.json");
    for (const char *line :
         {",\t\"uuid\":\"u\"\r\n", ",\t\"create_time\":1700000000\r\n", ",\t\"create_time_s\":\"\"\r\n",
          ",\t\t\"expect_time\":0\r\n", ",\t\t\"expect_time_s\":\"\"\r\n"})
        EXPECT_NE(project.find(line), std::string::npos) << line << project;
    EXPECT_TRUE(this->mScene.exists("caches/depthmap"));
    EXPECT_EQ(this->run().mFailure, "");
    EXPECT_EQ(this->mScene.read("caches/split_data.json"), split_data);
    EXPECT_EQ(this->mScene.read("project.json"), project);
}

// Shows the settings: skipping the split data keeps the earlier split task and still writes the
// floor group; an ignored capture changes nothing.
TYPED_TEST(SingleFloor, SettingsChangeOnlyTheSkippedTask) {
    this->mScene.put_settings("<mSkipSplitDataJson value=\"true\"/>");
    this->mScene.put("caches/split_data.json", "old split");
    ASSERT_EQ(this->run().mFailure, "");
    EXPECT_EQ(this->mScene.read("caches/split_data.json"), "old split");
    EXPECT_EQ(this->mScene.read("caches/floor_group.json"), kFloorGroup);

    this->mScene.put_settings("<mIgnoreCaptureData value=\"true\"/>");
    const RUN ran = this->run();
    ASSERT_EQ(ran.mFailure, "");
    EXPECT_EQ(body_lines(ran.mOutput), kBodies);
    EXPECT_EQ(this->mScene.read("caches/split_data.json"), this->split_data());
    EXPECT_EQ(this->mScene.read("caches/floor_group.json"), kFloorGroup);
}

// Shows that a writer buffer too small for the split task stops the run there: the floor group
// and the project file stay as an earlier run left them.
TYPED_TEST(SingleFloor, TooSmallBufferStopsAtTheSplitTask) {
    this->mScene.put_settings("<mFileWriterBufferSize value=\"64\"/>");
    this->mScene.put("caches/split_data.json", "old split");
    this->mScene.put("caches/floor_group.json", "old groups");
    this->mScene.put("project.json", "{\"uuid\":\"u\"}");
    const RUN ran = this->run();
    EXPECT_TRUE(
        is_check(ran.mFailure, "mWrite < mStream.size ()", "write", "dependencies/__ZANO__/zano_stream.hpp"));
    EXPECT_EQ(ran.mOutput.find("ACT_mFloorGroupJson"), std::string::npos);
    EXPECT_EQ(this->mScene.read("caches/split_data.json"), "old split");
    EXPECT_EQ(this->mScene.read("caches/floor_group.json"), "old groups");
    EXPECT_EQ(this->mScene.read("project.json"), "{\"uuid\":\"u\"}");
}

} // namespace
