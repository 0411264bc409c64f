// Variant 3 end to end: views named by the points' indexes, the image list, the raw-image check
// before any copy, the parameter and reconstruction copies, and the reader's refusals.
#include "reconstructed_testing.hpp"

#include <filesystem>

namespace {

using namespace split_test;

class SplitV3 : public ::testing::Test {
protected:
    void SetUp() override {
        mScene.put("data.json", "{\"split_type\":\"SPLIT_V3\"}");
        mScene.put("capture/result/reconstruction/sfm_data.bin", "sfm");
        mScene.put("capture/images/parameters.json", "{\"p\":3}");
        mScene.put("capture/images/7.jpg", "raw 7");
        mScene.put("capture/images/-2.jpg", "raw -2");
        mScene.put("capture/images/IMG1.jpg", "image 1");
        mScene.put("project.json", "{\"uuid\":\"u\"}");
    }

    PanoramicScene mScene;
};

// Shows a whole run with the point of index 7 named 7.jpg: the 190-byte image list, the copies,
// the split task, the floors and the bodies in play order.
TEST_F(SplitV3, ListsAndCopiesTheImages) {
    mScene.put("capture/data.zunth", "{\"points\":[{\"index\":7,\"name\":\"7.jpg\",\"imu\":\"i\"}]}");
    const RUN ran = mScene.run<3>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(ran.mOutput.rfind("\nSplitProcess<SPLIT_V3>:\n", 0), 0u) << ran.mOutput;
    EXPECT_EQ(body_lines(ran.mOutput), "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\n"
                                       "CON_mCaptureDatazunth\nACT_mImagesJson\nACT_mSFMDataBin\n"
                                       "ACT_mParametersJson\nCON_mPanoramaSplitFile\nACT_mSplitImages\n"
                                       "ACT_mFloorGroupJson\nCON_mProject\nACT_mProjectJson\n");
    const std::string images = mScene.read("caches/images.json");
    EXPECT_EQ(images, image_list({image_list_entry(false, 0, "7", "capture/images/7.jpg", false)}));
    EXPECT_EQ(images.size(), 190u);
    EXPECT_EQ(mScene.read("caches/split_data.json"), kReconstructedSplitData);
    EXPECT_EQ(mScene.read("caches/images/7.jpg"), "raw 7");
    EXPECT_EQ(mScene.read("caches/sfm_data.bin"), "sfm");
    EXPECT_EQ(mScene.read("caches/images/parameters.json"), "{\"p\":3}");
    EXPECT_NE(mScene.read("caches/floor_group.json").find("\"name\":\"floor_0\""), std::string::npos);
}

// Shows the two names of a point: index -2 needs capture/images/-2.jpg to exist and copies the
// named IMG1.jpg to caches/images/-2.jpg; two points of one index copy to one target.
TEST_F(SplitV3, ChecksTheIndexImageAndCopiesTheNamedOne) {
    mScene.put("capture/data.zunth",
               "{\"points\":[{\"index\":-2,\"name\":\"IMG1.jpg\"},"
               "{\"index\":7,\"name\":\"7.jpg\"},{\"index\":7,\"name\":\"IMG1.jpg \"}]}");
    mScene.put("capture/images/IMG1.jpg ", "image 1 blank");
    const RUN ran = mScene.run<3>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(mScene.read("caches/images/-2.jpg"), "image 1");
    EXPECT_EQ(mScene.read("caches/images/7.jpg"), "image 1 blank");
    EXPECT_EQ(mScene.read("caches/images.json"),
              image_list({image_list_entry(false, 0, "-2", "capture/images/-2.jpg", false),
                          image_list_entry(true, 1, "7", "capture/images/7.jpg", false),
                          image_list_entry(true, 2, "7", "capture/images/7.jpg", false)}));
}

// Shows that with the capture ignored the image list is empty (21 bytes), nothing is copied and
// the floor group is the fixed one.
TEST_F(SplitV3, IgnoredCaptureGivesAnEmptyImageList) {
    mScene.put_settings("<mIgnoreCaptureData value=\"true\"/><mSkipSplitDataJson value=\"true\"/>");
    ASSERT_EQ(mScene.run<3>().mFailure, "");
    EXPECT_EQ(mScene.read("caches/images.json"), image_list({}));
    EXPECT_EQ(image_list({}).size(), 21u);
    EXPECT_FALSE(mScene.exists("caches/split_data.json"));
    EXPECT_FALSE(mScene.exists("caches/sfm_data.bin"));
    EXPECT_FALSE(mScene.exists("caches/images/parameters.json"));
    EXPECT_NE(mScene.read("caches/floor_group.json").find("\"name\": \"floor_0\""), std::string::npos);
}

// Shows each refusal: the reader's checks with their texts, a name leaving its folder, and missing
// files; a raw image that is missing stops the run before the first copy.
TEST_F(SplitV3, RefusedCaptureLeavesEarlierFilesWhole) {
    const std::string v3 = "QORAL_Split/SplitProcess_V3.cpp";
    const std::string consistency = "QORAL_Common/ConsistencyProc.cpp";
    const struct {
        std::string mPoints;
        const char *mRemoved;
        const char *mExpression;
        std::string mFile;
        std::string mLine;
        bool mImagesJson;
    } kCases[] = {
        {"{\"name\":\"7.jpg\"}", "", "r6x != VAR_NONE", v3, "", false},
        {"{\"index\":-1,\"name\":\"7.jpg\"}", "", "r6x != VAR_NONE", v3, "", false},
        {"{\"index\":7}", "", "!r7x.empty ()", v3, "", false},
        {"{\"index\":7,\"name\":\"7.jpg\"},{\"index\":8,\"name\":\"7.jpg\"}", "", "jx == VAR_NONE", v3, "",
         false},
        {"{\"index\":7,\"name\":\"../7.jpg\"}", "", "name_stays_inside",
         "dependencies/__ZANO__/zano_filesystem.cpp",
         "capture/data.zunth : the name '../7.jpg' leaves its folder\n", false},
        {"{\"index\":7,\"name\":\"7.jpg\"},{\"index\":9,\"name\":\"IMG1.jpg\"}", "", "false", consistency,
         "ACT_mSplitImages\n\nmissing file : @capture/images/9.jpg\n", true},
        {"{\"index\":7,\"name\":\"IMG9.jpg\"}", "", "false", consistency,
         "\nmissing file : @capture/images/IMG9.jpg\n", true},
        {"{\"index\":7,\"name\":\"7.jpg\"}", "capture/images/parameters.json", "false", consistency,
         "ACT_mParametersJson\n\nmissing file : @capture/images/parameters.json\n", true},
    };
    for (const auto &c : kCases) {
        const PanoramicScene fresh;
        copy_scene(mScene, fresh, c.mRemoved);
        fresh.put("capture/data.zunth", "{\"points\":[" + c.mPoints + "]}");
        fresh.put("caches/images/7.jpg", "old copy");
        const RUN ran = fresh.run<3>();
        EXPECT_TRUE(is_check(ran.mFailure, c.mExpression, "", c.mFile)) << c.mPoints << ran.mFailure;
        EXPECT_NE(ran.mOutput.find(scene_line(fresh, c.mLine)), std::string::npos) << ran.mOutput;
        EXPECT_EQ(fresh.exists("caches/images.json"), c.mImagesJson) << c.mPoints;
        EXPECT_EQ(fresh.read("caches/images/7.jpg"), "old copy") << c.mPoints;
        EXPECT_EQ(fresh.read("project.json"), "{\"uuid\":\"u\"}");
    }
}

} // namespace
