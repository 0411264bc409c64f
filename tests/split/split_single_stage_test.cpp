// The single-stage variants 11, 13, 15, 23 and 24 end to end: the split task of each byte for
// byte, the bodies in play order, and the settings that keep or refuse the task.
#include "panoramic_testing.hpp"
#include "split_variants.hpp"

#include <regex>

namespace {

using namespace split_test;

// A stage object holding only "default" null, its key on a line of one tab.
std::vector<LINE> stage(const bool &comma, const std::string &name) {
    return {{comma, 1, "\"" + name + "\":{"}, {false, 2, "\"default\":null"}, {false, 1, "}"}};
}

// The document of the stages' lines.
std::string stages_file(const std::vector<std::vector<LINE>> &stages) {
    std::vector<LINE> lines = {{false, 0, "{"}};
    for (const auto &block : stages)
        lines.insert(lines.end(), block.begin(), block.end());
    lines.push_back({false, 0, "}"});
    return task_file(lines);
}

struct VARIANT {
    std::int64_t mNumber;
    std::string mSplitData;
    std::size_t mBytes;
};

const VARIANT kVariants[] = {
    {11, stages_file({stage(false, "VideoROIProcess"), stage(true, "SkyboxProcess")}), 91},
    {13, stages_file({stage(false, "VideoTransferProcess"), stage(true, "SkyboxProcess")}), 96},
    {15,
     task_file({{false, 0, "{"},
                {false, 1, "\"FinalFreeSpaceProcess\":{"},
                {false, 2, "\"mUseExtraFinalFreeSpace\":true"},
                {true, 2, "\"default\":null"},
                {false, 1, "}"},
                {false, 0, "}"}}),
     89},
    {23, stages_file({stage(false, "LauncherProcess")}), 48},
    {24, stages_file({stage(false, "ImageFilterProcess"), stage(true, "SkyboxProcess")}), 94},
};

RUN run_variant_number(const PanoramicScene &scene, const std::int64_t &number) {
    switch (number) {
    case 11:
        return scene.run<11>();
    case 13:
        return scene.run<13>();
    case 15:
        return scene.run<15>();
    case 23:
        return scene.run<23>();
    default:
        return scene.run<24>();
    }
}

const char *const kBodies = kSingleStageBodies;

// Shows each variant's whole run: its banner, the bodies in play order (13 declares its inputs
// the other way round and plays the same), the split task byte for byte on two runs, the project
// file from the shared record, and nothing of a capture read or copied.
TEST(SingleStage, WritesItsStagesAndTheProjectFile) {
    for (const VARIANT &variant : kVariants) {
        const PanoramicScene scene;
        scene.put("project.json", "{\"uuid\":\"u-1\",\"create_time\":5}");
        scene.put("capture/data.zunth", "not read");
        for (int pass = 0; pass < 2; pass++) {
            const RUN ran = run_variant_number(scene, variant.mNumber);
            ASSERT_EQ(ran.mFailure, "") << variant.mNumber << ran.mOutput;
            const std::string banner = "\nSplitProcess<SPLIT_V" + std::to_string(variant.mNumber) + ">:\n";
            EXPECT_EQ(ran.mOutput.rfind(banner, 0), 0u) << ran.mOutput;
            EXPECT_EQ(body_lines(ran.mOutput), kBodies) << variant.mNumber;
            EXPECT_NE(ran.mOutput.find("\nall done\n\n"), std::string::npos);
            const std::string split_data = scene.read("caches/split_data.json");
            EXPECT_EQ(split_data, variant.mSplitData) << variant.mNumber;
            EXPECT_EQ(split_data.size(), variant.mBytes) << variant.mNumber;
        }
        const std::string project = scene.read("project.json");
        EXPECT_NE(project.find(",\t\"uuid\":\"u-1\"\r\n"), std::string::npos) << project;
        EXPECT_NE(project.find(",\t\"create_time\":5\r\n,\t\"create_time_s\":\"\"\r\n"), std::string::npos);
        EXPECT_NE(project.find(",\t\t\"expect_time\":0\r\n,\t\t\"expect_time_s\":\"\"\r\n"),
                  std::string::npos);
        EXPECT_EQ(scene.files(),
                  (std::vector<std::string>{"caches/split_data.json", "capture/data.zunth", "project.json"}));
    }
}

// Shows that a kept split task stays as an earlier run left it while the other bodies run, and
// that a 16-byte text fails the writer's check, writes no split task and no project file.
TEST(SingleStage, SettingsKeepOrRefuseTheSplitTask) {
    for (const VARIANT &variant : kVariants) {
        const PanoramicScene scene;
        scene.put("caches/split_data.json", "old split");
        scene.put_settings("<mSkipSplitDataJson value=\"true\"/>");
        const RUN kept = run_variant_number(scene, variant.mNumber);
        ASSERT_EQ(kept.mFailure, "") << kept.mOutput;
        EXPECT_EQ(body_lines(kept.mOutput), kBodies);
        EXPECT_EQ(scene.read("caches/split_data.json"), "old split");
        EXPECT_TRUE(scene.exists("project.json"));

        const PanoramicScene small;
        small.put("project.json", "{}");
        small.put_settings("<mFileWriterBufferSize value=\"16\"/>");
        const RUN refused = run_variant_number(small, variant.mNumber);
        EXPECT_NE(zano_test::expression_of(refused.mFailure).find("<"), std::string::npos)
            << refused.mFailure;
        EXPECT_EQ(body_lines(refused.mOutput),
                  "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\n");
        EXPECT_FALSE(small.exists("caches/split_data.json"));
        EXPECT_EQ(small.read("project.json"), "{}");
    }
}

} // namespace
