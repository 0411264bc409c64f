// Variant 28 end to end: the skybox and image lists of the vision file's panoramas, the copies,
// and the converter beside the program, run once on the working folder after them.
#include "skybox_testing.hpp"

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

using namespace split_test;

// The converter the tests put beside their program: it records its argument count and arguments,
// one a line, in the working folder, and exits with the status the scene's "converter.status"
// holds (0 without one). Every test writes the same script, whole, by a rename.
void put_converter() {
    const std::string folder = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    const std::string script = folder + "/DataConverter.sh";
    const std::string part = script + "." + std::to_string(::getpid());
    {
        std::ofstream out(part, std::ios::binary);
        out << "#!/usr/bin/env bash\n"
               "printf '%s\\n' \"$#\" \"$@\" >>\"$2/converter.args\"\n"
               "[ -f \"$2/converter.status\" ] && exit \"$(cat \"$2/converter.status\")\"\n"
               "exit 0\n";
    }
    std::filesystem::rename(part, script);
}

class SplitV28 : public ::testing::Test {
protected:
    void SetUp() override {
        put_converter();
        mScene.put("data.json", "{\"split_type\":\"SPLIT_V28\"}");
        mScene.put("extras/vision.txt", vision_file({"\"uuid\":\"A\",\"group\":1,\"room\":2",
                                                     "\"uuid\":\"B\"", "\"uuid\":\"C\",\"subgroup\":3"}));
        mScene.put("extras/images/A.jpg", "pano A");
        mScene.put("extras/images/C.jpg", "pano C");
        mScene.put("project.json", "{\"uuid\":\"u\"}");
    }

    PanoramicScene mScene;
};

// Shows a whole run: both lists hold the first and third panoramas (ids 0 and 2), their images
// are copied, the converter runs once with the mode word and the working folder, after the copies
// and before the project file, and its status is logged.
TEST_F(SplitV28, ListsCopiesAndRunsTheConverter) {
    const RUN ran = mScene.run<28>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(ran.mOutput.rfind("\nSplitProcess<SPLIT_V28>:\n", 0), 0u) << ran.mOutput;
    EXPECT_EQ(body_lines(ran.mOutput),
              "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\n"
              "CON_mPanorama_mExtrasVisionTxt\nCON_mPanorama\nCON_mPanoramaSplitFile\n"
              "CON_mPanoramaExist\nACT_mSkyboxJson\nACT_mImagesJson\nACT_mCopyImages\n"
              "ACT_mRemovePeople_mEnable\n\n\nreturn value = 0\nCON_mProject\n"
              "ACT_mProjectJson\n");
    EXPECT_EQ(mScene.read("caches/split_data.json"), kSkyboxSplitData);
    EXPECT_EQ(mScene.read("caches/skybox.json"),
              skybox_list({{0, "A", 1, 0, 0, 0, 2}, {2, "C", 0, 3, 2, 0, 0}}));
    EXPECT_EQ(mScene.read("caches/images.json"), image_list({image_list_entry(false, 0, "A", "", true),
                                                             image_list_entry(true, 2, "C", "", true)}));
    EXPECT_EQ(mScene.read("caches/images/A.jpg"), "pano A");
    EXPECT_EQ(mScene.read("caches/images/C.jpg"), "pano C");
    EXPECT_FALSE(mScene.exists("caches/images/B.jpg"));
    EXPECT_EQ(mScene.read("converter.args"), "2\nIMAGE\n" + mScene.path() + "/\n");
    EXPECT_NE(mScene.read("project.json").find("\"uuid\":\"u\""), std::string::npos);
}

// Shows the image list of one panorama "A" (167 bytes), and that the settings change none of
// this variant's files but the split task.
TEST_F(SplitV28, OnePanoramaAndTheSettings) {
    mScene.put("extras/vision.txt", vision_file({"\"uuid\":\"A\""}));
    mScene.put_settings("<mIgnoreCaptureData value=\"true\"/><mSkipSplitDataJson value=\"true\"/>");
    ASSERT_EQ(mScene.run<28>().mFailure, "");
    const std::string images = mScene.read("caches/images.json");
    EXPECT_EQ(images, image_list({image_list_entry(false, 0, "A", "", true)}));
    EXPECT_EQ(images.size(), 167u);
    EXPECT_EQ(mScene.read("caches/skybox.json"), skybox_list({{0, "A", 0, 0, 0, 0, 0}}));
    EXPECT_FALSE(mScene.exists("caches/split_data.json"));
    EXPECT_EQ(mScene.read("caches/images/A.jpg"), "pano A");
}

// Shows that a scene without panoramas gets the empty lists (29 and 21 bytes) and the converter
// still runs; and that a failing converter is logged with a warning and the run goes on.
TEST_F(SplitV28, EmptySceneAndFailingConverter) {
    mScene.put("extras/vision.txt", "{\"sweepLocations\":[]}");
    mScene.put("converter.status", "3");
    const RUN ran = mScene.run<28>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(mScene.read("caches/skybox.json"), skybox_list({}));
    EXPECT_EQ(mScene.read("caches/images.json"), image_list({}));
    EXPECT_EQ(mScene.read("converter.args"), "2\nIMAGE\n" + mScene.path() + "/\n");
    EXPECT_NE(ran.mOutput.find("ACT_mRemovePeople_mEnable\n\n\nreturn value = 3\nthe image converter "),
              std::string::npos)
        << ran.mOutput;
    EXPECT_NE(ran.mOutput.find("DataConverter.sh ended with status 3\nCON_mProject\nACT_mProjectJson\n"),
              std::string::npos);
    EXPECT_NE(ran.mOutput.find("all done"), std::string::npos);
}

// Shows that a vision file that is refused stops the run before any list, copy or converter run.
TEST_F(SplitV28, RefusedVisionFileRunsNoConverter) {
    mScene.put("extras/vision.txt", vision_file({"\"uuid\":\"..\""}));
    const RUN ran = mScene.run<28>();
    EXPECT_TRUE(is_check(ran.mFailure, "name_stays_inside", "", "dependencies/__ZANO__/zano_filesystem.cpp"));
    EXPECT_FALSE(mScene.exists("caches/skybox.json"));
    EXPECT_FALSE(mScene.exists("caches/images.json"));
    EXPECT_FALSE(mScene.exists("converter.args"));
    EXPECT_EQ(mScene.read("project.json"), "{\"uuid\":\"u\"}");
    // A vision file that does not parse is named on the console before the run stops.
    mScene.put("extras/vision.txt", "{\"sweepLocations\":[");
    const RUN malformed = mScene.run<28>();
    EXPECT_NE(malformed.mFailure, "");
    EXPECT_TRUE(names_unparsed(malformed.mOutput, "extras/vision.txt", "line 1, column 20"))
        << malformed.mOutput;
    EXPECT_FALSE(mScene.exists("converter.args"));
}

} // namespace
