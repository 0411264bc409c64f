// Variant 2 end to end: the split task of a reconstructed capture, the copies of the points'
// images and of the reconstruction, the floor groups, and every way a capture or a copy is refused
// without harm to what was there before.
#include "panoramic_testing.hpp"
#include "reconstructed_testing.hpp"

#include <filesystem>

#include <sys/stat.h>

namespace {

using namespace split_test;

class SplitV2 : public ::testing::Test {
protected:
    void SetUp() override {
        mScene.put("data.json", "{\"split_type\":\"SPLIT_V2\"}");
        mScene.put("capture/result/reconstruction/sfm_data.bin", "sfm");
        mScene.put("capture/images/A.jpg", "image A");
        mScene.put("capture/images/B.jpg", "image B");
        mScene.put("project.json", "{\"uuid\":\"u\"}");
    }

    PanoramicScene mScene;
};

// Shows a whole run: the 314-byte split task, each point's image under its name without ".jpg"
// (an older copy replaced), the reconstruction, the floor groups and the bodies in play order.
TEST_F(SplitV2, CopiesTheImagesAndTheReconstruction) {
    mScene.put("capture/data.zunth",
               "{\"points\":[{\"name\":\"A.jpg\",\"pos\":{\"x\":1},\"room\":2},{\"name\":\"B.jpg\"}],"
               "\"floor\":[{\"index\":3,\"name\":\"F\"}]}");
    mScene.put("caches/images/A.jpg", "old copy");
    const RUN ran = mScene.run<2>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(ran.mOutput.rfind("\nSplitProcess<SPLIT_V2>:\n", 0), 0u) << ran.mOutput;
    EXPECT_EQ(body_lines(ran.mOutput), variant(2).mBodies);
    EXPECT_EQ(mScene.read("caches/split_data.json"), kReconstructedSplitData);
    EXPECT_EQ(kReconstructedSplitData.size(), variant(2).mSplitData);
    EXPECT_EQ(mScene.read("caches/images/A.jpg"), "image A");
    EXPECT_EQ(mScene.read("caches/images/B.jpg"), "image B");
    EXPECT_EQ(mScene.read("caches/sfm_data.bin"), "sfm");
    EXPECT_EQ(mScene.read("caches/floor_group.json"), task_file({
                                                          {false, 0, "{"},
                                                          {false, 1, "\"floor_group\":["},
                                                          {false, 2, "{"},
                                                          {false, 3, "\"id\":0"},
                                                          {true, 3, "\"subgroup\":3"},
                                                          {true, 3, "\"name\":\"F\""},
                                                          {false, 2, "}"},
                                                          {false, 1, "]"},
                                                          {false, 0, "}"},
                                                      }));
    EXPECT_NE(mScene.read("project.json").find("\"uuid\":\"u\""), std::string::npos);
}

// Shows the point forms that are taken: none at all, the bare ".jpg" and a repeated name.
TEST_F(SplitV2, TakesEmptyAndRepeatedPoints) {
    mScene.put("capture/data.zunth", "{}");
    ASSERT_EQ(mScene.run<2>().mFailure, "");
    EXPECT_NE(mScene.read("caches/floor_group.json").find(",\t\t\t\"name\":\"floor_0\""), std::string::npos);
    mScene.put("capture/images/.jpg", "bare");
    mScene.put("capture/data.zunth",
               "{\"points\":[{\"name\":\".jpg\"},{\"name\":\"A.jpg\"},{\"name\":\"A.jpg\"}]}");
    const RUN ran = mScene.run<2>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(mScene.read("caches/images/.jpg"), "bare");
    EXPECT_EQ(mScene.read("caches/images/A.jpg"), "image A");
}

// Shows that with the capture ignored nothing of it is read or copied, and with the split data
// skipped the earlier task stays while the copies go on.
TEST_F(SplitV2, IgnoredCaptureAndSkippedTask) {
    mScene.put_settings("<mIgnoreCaptureData value=\"true\"/>");
    ASSERT_EQ(mScene.run<2>().mFailure, "");
    EXPECT_EQ(mScene.read("caches/split_data.json"), kReconstructedSplitData);
    EXPECT_FALSE(mScene.exists("caches/sfm_data.bin"));
    EXPECT_NE(mScene.read("caches/floor_group.json").find("\"name\": \"floor_0\""), std::string::npos);
    mScene.put_settings("<mSkipSplitDataJson value=\"true\"/>");
    mScene.put("caches/split_data.json", "old split");
    mScene.put("capture/data.zunth", "{\"points\":[{\"name\":\"A.jpg\"}]}");
    ASSERT_EQ(mScene.run<2>().mFailure, "");
    EXPECT_EQ(mScene.read("caches/split_data.json"), "old split");
    EXPECT_EQ(mScene.read("caches/images/A.jpg"), "image A");
}

// Shows each refusal with its check and console line: the split task is written (it comes
// first), but a refused name or a missing file deletes no earlier copy and leaves the project
// file as it was.
TEST_F(SplitV2, RefusedCaptureLeavesEarlierFilesWhole) {
    const std::string filesystem = "dependencies/__ZANO__/zano_filesystem.cpp";
    const struct {
        std::string mPoints;
        const char *mRemoved;
        const char *mExpression;
        std::string mFile;
        std::string mLine;
    } kCases[] = {
        {"{\"name\":\"A.JPG\"}", "", "extension.equal (\".jpg\"_u8)", "QORAL_Split/SplitProcess_V2.cpp", ""},
        {"{\"name\":\"A.jpeg\"}", "", "extension.equal (\".jpg\"_u8)", "QORAL_Split/SplitProcess_V2.cpp", ""},
        {"{\"name\":\"jpg\"}", "", "lb >= 0 && lb < size ()", "dependencies/__ZANO__/zano_string.hpp", ""},
        {"{\"pos\":{}}", "", "lb >= 0 && lb < size ()", "dependencies/__ZANO__/zano_string.hpp", ""},
        {"{\"name\":\"../A.jpg\"}", "", "name_stays_inside", filesystem,
         "capture/data.zunth : the name '../A.jpg' leaves its folder\n"},
        {"{\"name\":\"sub/A.jpg\"}", "", "name_stays_inside", filesystem,
         "capture/data.zunth : the name 'sub/A.jpg' leaves its folder\n"},
        {"{\"name\":\"C.jpg\"}", "", "false", "QORAL_Common/ConsistencyProc.cpp",
         "\nmissing file : @capture/images/C.jpg\n"},
        {"{\"name\":\"A.jpg\"}", "capture/result/reconstruction/sfm_data.bin", "false",
         "QORAL_Common/ConsistencyProc.cpp",
         "\nmissing file : @capture/result/reconstruction/sfm_data.bin\n"},
    };
    for (const auto &c : kCases) {
        const PanoramicScene fresh;
        copy_scene(mScene, fresh, c.mRemoved);
        fresh.put("capture/data.zunth", "{\"points\":[" + c.mPoints + "],\"floor\":[]}");
        fresh.put("caches/images/A.jpg", "old copy");
        fresh.put("caches/sfm_data.bin", "old sfm");
        const RUN ran = fresh.run<2>();
        EXPECT_TRUE(is_check(ran.mFailure, c.mExpression, "", c.mFile)) << c.mPoints << ran.mFailure;
        EXPECT_NE(ran.mOutput.find(scene_line(fresh, c.mLine)), std::string::npos) << ran.mOutput;
        EXPECT_EQ(fresh.read("caches/split_data.json"), kReconstructedSplitData);
        EXPECT_EQ(fresh.read("caches/images/A.jpg"), "old copy") << c.mPoints;
        EXPECT_FALSE(fresh.exists("caches/floor_group.json"));
        EXPECT_EQ(fresh.read("project.json"), "{\"uuid\":\"u\"}");
        EXPECT_EQ(ran.mOutput.find("all done"), std::string::npos);
    }
}

// Shows that a copy of an existing source that does not arrive stops the run there and keeps the
// old copy: a source that is no regular file passes the existence test but cannot be read.
TEST_F(SplitV2, FailedCopyStopsTheRun) {
    mScene.put("capture/data.zunth", "{\"points\":[{\"name\":\"A.jpg\"},{\"name\":\"P.jpg\"}]}");
    mScene.put("caches/images/P.jpg", "old copy");
    ASSERT_EQ(::mkfifo(mScene.at("capture/images/P.jpg").c_str(), 0644), 0);
    const RUN ran = mScene.run<2>();
    EXPECT_TRUE(is_check(ran.mFailure, "copied", "replace_by_copy",
                         "dependencies/__ZANO__/zano_filesystem_posix.cpp"))
        << ran.mFailure;
    EXPECT_EQ(mScene.read("caches/images/A.jpg"), "image A");
    EXPECT_EQ(mScene.read("caches/images/P.jpg"), "old copy");
    EXPECT_FALSE(mScene.exists("caches/floor_group.json"));
    EXPECT_EQ(mScene.read("project.json"), "{\"uuid\":\"u\"}");
}

} // namespace
