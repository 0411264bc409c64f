// Variant 8 end to end: one case per row of the scene's flags (which source the graph plays, the
// skybox list, the copies), the vision file's forms and refusals, and the capture source.
#include "skybox_testing.hpp"

#include <filesystem>

namespace {

using namespace split_test;

const std::string kFront =
    "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\nCON_mDataJson\n"
    "CON_mPanorama\n";
const std::string kBack = "CON_mPanoramaSplitFile\nCON_mPanoramaExist\nACT_mSkyboxJson\nACT_mCopyImages\n"
                          "CON_mProject\nACT_mProjectJson\n";
const std::string kVisionBodies = kFront + "CON_mPanorama_mExtrasVisionTxt\n" + kBack;
const std::string kCaptureBodies =
    kFront + "CON_mCaptureDatazunth\nCON_mPanorama_mCaptureDatazunth\n" + kBack;
const std::string kNoSourceBodies = kFront + kBack;

class SplitV8 : public ::testing::Test {
protected:
    // Three panoramas, the second without its image; two capture points of indexes 0 and 5,
    // whose views 0 and 6 have images.
    void SetUp() override {
        mScene.put("extras/vision.txt",
                   vision_file({"\"id\":0,\"uuid\":\"A\",\"group\":3,\"subgroup\":1,\"room\":-1",
                                "\"uuid\":\"B\"", "\"id\":0,\"uuid\":\"C\",\"room\":4"}));
        mScene.put("extras/images/A.jpg", "pano A");
        mScene.put("extras/images/C.jpg", "pano C");
        mScene.put("capture/data.zunth", "{\"points\":[{\"index\":0,\"name\":\"p\",\"room\":2},"
                                         "{\"index\":5,\"name\":\"q\",\"imu\":\"i\"}]}");
        mScene.put("extras/images/0.jpg", "view 0");
        mScene.put("extras/images/6.jpg", "view 6");
        mScene.put("project.json", "{\"uuid\":\"u\"}");
    }

    void put_flags(const bool &vision, const bool &images) const {
        mScene.put("data.json", std::string("{\"split_type\":\"SPLIT_V8\",\"extras\":{\"has_vision_txt\":") +
                                    (vision ? "true" : "false") +
                                    ",\"has_source_images\":" + (images ? "true" : "false") + "}}");
    }

    std::vector<std::string> copies() const {
        std::vector<std::string> ret;
        for (const std::string &name : mScene.files())
            if (name.rfind("caches/images/", 0) == 0)
                ret.push_back(name.substr(14));
        return ret;
    }

    PanoramicScene mScene;
};

const std::string kTwoOfThree = skybox_list({{0, "A", 3, 1, 0, 0, -1}, {2, "C", 0, 0, 2, 0, 4}});

// Shows each row of the flags: the source that plays (the other's file is never opened), the
// skybox list or the earlier one kept, and the images copied.
TEST_F(SplitV8, EachRowOfTheFlagsPlaysItsSource) {
    const struct {
        bool mVision;
        bool mImages;
        bool mIgnore;
        std::string mBodies;
        std::string mSkybox;
        std::vector<std::string> mCopies;
    } kRows[] = {
        {true, true, false, kVisionBodies, kTwoOfThree, {"A.jpg", "C.jpg"}},
        {true, true, true, kVisionBodies, kTwoOfThree, {"A.jpg", "C.jpg"}},
        {true, false, false, kVisionBodies, skybox_list({}), {}},
        {true, false, true, kVisionBodies, skybox_list({}), {}},
        {false, true, false, kCaptureBodies, "old skybox", {"0.jpg", "6.jpg"}},
        {false, true, true, kNoSourceBodies, "old skybox", {}},
        {false, false, false, kCaptureBodies, "old skybox", {}},
        {false, false, true, kNoSourceBodies, "old skybox", {}},
    };
    for (const auto &row : kRows) {
        const std::string label =
            std::to_string(row.mVision) + std::to_string(row.mImages) + std::to_string(row.mIgnore);
        std::filesystem::remove_all(mScene.at("caches"));
        mScene.put("caches/skybox.json", "old skybox");
        put_flags(row.mVision, row.mImages);
        mScene.put_settings(row.mIgnore ? "<mIgnoreCaptureData value=\"true\"/>" : "");
        const RUN ran = mScene.run<8>();
        ASSERT_EQ(ran.mFailure, "") << label << ran.mOutput;
        EXPECT_EQ(ran.mOutput.rfind("\nSplitProcess<SPLIT_V8>:\n", 0), 0u) << ran.mOutput;
        EXPECT_EQ(body_lines(ran.mOutput), row.mBodies) << label;
        EXPECT_EQ(mScene.read("caches/skybox.json"), row.mSkybox) << label;
        EXPECT_EQ(copies(), row.mCopies) << label;
        EXPECT_EQ(mScene.read("caches/split_data.json"), kSkyboxSplitData);
    }
    EXPECT_EQ(kSkyboxSplitData.size(), 46u);
    EXPECT_EQ(skybox_list({}).size(), 29u);
    EXPECT_EQ(mScene.read("caches/images/0.jpg"), "");
}

// Shows that the panoramas of the capture are its views, two per point: names index and index + 1,
// device the view's position, subdevice its place in the point, the point's room. Only a skybox
// list of the vision file is written, so the records show in the copies' names alone.
TEST_F(SplitV8, CaptureViewsBecomePanoramas) {
    put_flags(false, true);
    mScene.put("capture/data.zunth", "{\"points\":[{\"index\":0,\"name\":\"p\"},{\"index\":1,\"name\":\"q\"},"
                                     "{\"index\":-5,\"name\":\"r\"}]}");
    for (const char *name : {"1.jpg", "2.jpg", "-5.jpg", "-4.jpg"})
        mScene.put(std::string("extras/images/") + name, name);
    const RUN ran = mScene.run<8>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(copies(), (std::vector<std::string>{"-4.jpg", "-5.jpg", "0.jpg", "1.jpg", "2.jpg"}));
    EXPECT_EQ(mScene.read("caches/images/1.jpg"), "1.jpg");
    EXPECT_FALSE(mScene.exists("caches/skybox.json"));
}

// Shows the vision entries taken: no "sweepLocations", ids that repeat or are absent, the same uuid
// twice, a non-ASCII uuid and one whose quotes and apostrophe the list escapes.
TEST_F(SplitV8, ReadsEveryFormOfVisionEntry) {
    put_flags(true, true);
    mScene.put("extras/vision.txt", "{\"sweeps\":[]}");
    ASSERT_EQ(mScene.run<8>().mFailure, "");
    EXPECT_EQ(mScene.read("caches/skybox.json"), skybox_list({}));
    mScene.put("extras/vision.txt",
               vision_file({"\"uuid\":\"\xC3\xA9\",\"id\":7,\"group\":2", "\"uuid\":\"it's \\\"q\\\"\"",
                            "\"uuid\":\"A\",\"id\":7,\"room\":-3", "\"uuid\":\"A\",\"id\":2.5"}));
    mScene.put("extras/images/\xC3\xA9.jpg", "pano e");
    mScene.put("extras/images/it's \"q\".jpg", "pano q");
    const RUN ran = mScene.run<8>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(mScene.read("caches/skybox.json"), skybox_list({{0, "\xC3\xA9", 2, 0, 0, 0, 0},
                                                              {1, "it's \"q\"", 0, 0, 1, 0, 0},
                                                              {2, "A", 0, 0, 2, 0, -3},
                                                              {3, "A", 0, 0, 3, 0, 0}}));
    EXPECT_EQ(mScene.read("caches/images/\xC3\xA9.jpg"), "pano e");
    EXPECT_EQ(mScene.read("caches/images/it's \"q\".jpg"), "pano q");
}

// Shows each refusal of a source with its check and line: the split task stays written, no skybox
// list and no copy follow, the project file stays.
TEST_F(SplitV8, RefusedSourceWritesNothingOfIt) {
    const std::string skybox = "QORAL_Split/SplitProcess_Skybox.cpp";
    const std::string names = "dependencies/__ZANO__/zano_filesystem.cpp";
    const std::string reader = "QORAL_Split/SplitProcess_V8.cpp";
    const std::string vision = "extras/vision.txt";
    const std::string capture = "capture/data.zunth";
    const struct {
        bool mVision;
        std::string mFile;
        // The file's text; none: the file is missing.
        const char *mText;
        const char *mExpression;
        std::string mCheckFile;
        std::string mLine;
    } kCases[] = {
        {true, vision, "{\"sweepLocations\":[{\"uuid\":\"A\"},{\"id\":-1,\"uuid\":\"B\"}]}", "r5x >= 0",
         skybox, ""},
        {true, vision, "{\"sweepLocations\":[{\"id\":1}]}", "!mPanorama1[ix].mName.empty ()", skybox, ""},
        {true, vision, "{\"sweepLocations\":[3]}", "!mPanorama1[ix].mName.empty ()", skybox, ""},
        {true, vision, "{\"sweepLocations\":[{\"uuid\":\"A\",\"group\":-1,\"subgroup\":-1}]}", "r6x >= 0",
         skybox, ""},
        {true, vision, "{\"sweepLocations\":[{\"uuid\":\"A\",\"subgroup\":-1}]}", "r7x >= 0", skybox, ""},
        {true, vision, "{\"sweepLocations\":[{\"uuid\":\"../A\"}]}", "name_stays_inside", names,
         "extras/vision.txt : the name '../A' leaves its folder\n"},
        {true, vision, "{\"sweepLocations\":[{\"uuid\":\"x/A\"}]}", "name_stays_inside", names,
         "extras/vision.txt : the name 'x/A' leaves its folder\n"},
        {true, vision, nullptr, "me != nullptr", "dependencies/__ZANO__/zano_filesystem_posix.cpp", ""},
        {false, capture, "{\"points\":[{\"name\":\"p\"}]}", "r5x != VAR_NONE", reader, ""},
        {false, capture, "{\"points\":[{\"index\":0}]}", "!r6x.empty ()", reader, ""},
        {false, capture, "{\"points\":[{\"index\":0,\"name\":\"p\"},{\"index\":4,\"name\":\"p\"}]}",
         "jx == VAR_NONE", reader, ""},
    };
    for (const auto &c : kCases) {
        const PanoramicScene fresh;
        copy_scene(mScene, fresh);
        fresh.put("data.json", std::string("{\"extras\":{\"has_vision_txt\":") +
                                   (c.mVision ? "true" : "false") + ",\"has_source_images\":true}}");
        if (c.mText == nullptr)
            std::filesystem::remove(fresh.at(c.mFile));
        else
            fresh.put(c.mFile, c.mText);
        fresh.put("caches/images/A.jpg", "old copy");
        const RUN ran = fresh.run<8>();
        EXPECT_TRUE(is_check(ran.mFailure, c.mExpression, "", c.mCheckFile)) << c.mFile << ran.mFailure;
        EXPECT_NE(ran.mOutput.find(scene_line(fresh, c.mLine)), std::string::npos) << ran.mOutput;
        EXPECT_EQ(fresh.read("caches/split_data.json"), kSkyboxSplitData);
        EXPECT_FALSE(fresh.exists("caches/skybox.json"));
        EXPECT_EQ(fresh.read("caches/images/A.jpg"), "old copy");
        EXPECT_EQ(fresh.read("project.json"), "{\"uuid\":\"u\"}");
    }
}

} // namespace
