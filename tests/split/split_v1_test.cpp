// Variant 1 end to end: its split task, the variant 1 form of the stitch task (four images per
// exposure, raw images of two exposures, videos with sound), its calibration files and its own
// failures.
#include "panoramic_testing.hpp"

#include <filesystem>

namespace {

using namespace split_test;

// The split task of variant 1: variant 12's with "StitchMainProcess" on line 5; 361 bytes.
std::string split_data_1() {
    // Each entry holds whether a comma leads the line, the nesting depth and the text. "Common"
    // opens the object, so neither it nor its only member takes a comma.
    std::vector<LINE> lines = {
        {false, 0, "{"}, {false, 1, "\"Common\":{"}, {false, 2, "\"pelta_type\":\"sfm\""}, {false, 1, "}"}};
    // The stages are compared byte for byte, so their order here matters as much as their names.
    // "Common" stands before them, which is why even the first stage's line leads with a comma.
    for (const char *stage : {"StitchMainProcess", "PELTAMainProcess", "VPMatrixProcess", "ExperimentProcess",
                              "FloorplanProcess", "TextureProcess", "SkyboxProcess"}) {
        lines.push_back({true, 1, std::string("\"") + stage + "\":{"});
        lines.push_back({false, 2, "\"default\":null"});
        lines.push_back({false, 1, "}"});
    }
    lines.push_back({false, 0, "}"});
    return task_file(lines);
}

// A raw image name of 27 units, so that "capture/" + it has 35, and unit 23 is its unit 15.
const std::string kRaw = "IMG_20240101_0_0001_raw.jpg";

// Fixture for the variant 1 tests. SetUp lays down the files that captures refer to by fixed name,
// and two_points adds the images and returns the capture text, which each test stores itself as
// "capture/data.zunth".
class SplitV1 : public ::testing::Test {
protected:
    void SetUp() override {
        // The first source's size decides which calibration file the upper image gets: Up2.xml for
        // 2304x1728, Up.xml for 4608x3456. Down.xml serves the lower image of both points.
        mScene.put_capture_files({"Up.xml", "Up2.xml", "Down.xml", "clip.mp4", "clip.aac"});
    }

    // Point 6 with two exposures (raw images kRaw and its twin) and a 2304x1728 first source, and
    // point 0 without, with a 4608x3456 first source; a video with sound of point 6.
    std::string two_points(const std::string &raw = kRaw) const {
        // Fourteen images make a point with two exposures: two raw images, eight upper sources
        // (four views in two exposures) and four lower sources. Without exposures ten are enough:
        // two raw, four upper and four lower.
        std::string hdr_imgs = mScene.imgs("h", 14, 2304, 1728);
        // Only the first list entry is renamed (7 is the length of "h_0.jpg"), so the positions of
        // the other thirteen stay as they were.
        hdr_imgs.replace(hdr_imgs.find("h_0.jpg"), 7, raw);
        std::string twin = raw;
        // The twin differs from the raw name in one unit: "IMG_20240101_0_0001_raw.jpg" becomes
        // "IMG_20240101_0_2001_raw.jpg". A name too short to have unit 15, such as "short_raw.jpg"
        // with 13, stays unchanged, and the same file is then written twice.
        if (twin.size() > 15)
            twin[15] = '2';
        mScene.put("capture/" + raw, "raw");
        mScene.put("capture/" + twin, "raw");
        // A point fills two output numbers, its index and the next one, so points 6 and 0 give
        // images 6, 7, 0 and 1 without a clash. The video finds its point by the name "six", not
        // by the index.
        return "{\"points\":[{\"index\":6,\"name\":\"six\",\"hdr\":1,\"imgs\":" + hdr_imgs +
               ",\"imu\":\"six\"},{\"index\":0,\"name\":\"zero\",\"imgs\":" +
               mScene.imgs("z", 10, 4608, 3456) +
               "}],\"videoList\":[{\"pointName\":\"six\",\"videoName\":\"clip.mp4\",\"audioName\":\"clip."
               "aac\"}]}";
    }

    PanoramicScene mScene;
};

// Shows the task files of a capture with and without two exposures, byte for byte.
TEST_F(SplitV1, WritesTheVariantOneTasks) {
    // two_points also writes the images it names, so calling it prepares the scene as well as the
    // text.
    mScene.put("capture/data.zunth", two_points());
    const RUN ran = mScene.run<1>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(mScene.read("caches/split_data.json"), split_data_1());
    // Holds the expected text itself to the size listed for variant 1, so the helper and that
    // table cannot drift apart.
    EXPECT_EQ(split_data_1().size(), variant(1).mSplitData);
    // Spelled out rather than derived as in two_points, so the expected name does not rest on the
    // fixture's own replacement.
    const std::string twin = "capture/IMG_20240101_0_2001_raw.jpg";
    const auto src = [](const std::string &stem, const int &j) {
        return json_text("capture/" + stem + "_" + std::to_string(j) + ".jpg");
    };
    // With two exposures the upper sources alternate: view k of exposure e (both from 0) is image
    // 2 + 2k + e, so src2_3 is 2 + 6 + 1 = h_9. The lower views follow as 10 + k. Without
    // exposures the upper views are 2 + k and the lower ones 6 + k. Only the upper image of point
    // 6 has a second raw image and "hdr"; its lower image is written like a plain one.
    EXPECT_EQ(mScene.read("caches/stitch_data.json"),
              task_file({
                  {false, 0, "{"},
                  {false, 1, "\"stitch_main_param\":\"high\""},
                  {true, 1, "\"image_file\":["},
                  {false, 2, "{"},
                  {false, 3, "\"dst1\":" + json_text("caches/images/6.jpg")},
                  {true, 3, "\"name\":\"6\""},
                  {true, 3, "\"raw1\":" + json_text("capture/" + kRaw)},
                  {true, 3, "\"raw2\":" + json_text(twin)},
                  {true, 3, "\"src1_0\":" + src("h", 2)},
                  {true, 3, "\"src1_1\":" + src("h", 4)},
                  {true, 3, "\"src1_2\":" + src("h", 6)},
                  {true, 3, "\"src1_3\":" + src("h", 8)},
                  {true, 3, "\"src2_0\":" + src("h", 3)},
                  {true, 3, "\"src2_1\":" + src("h", 5)},
                  {true, 3, "\"src2_2\":" + src("h", 7)},
                  {true, 3, "\"src2_3\":" + src("h", 9)},
                  {true, 3, "\"hdr\":true"},
                  {true, 3, "\"config\":" + json_text("capture/Up2.xml")},
                  {true, 3, "\"resolution\":1"},
                  {true, 3, "\"is_main\":true"},
                  {false, 2, "}"},
                  {true, 2, "{"},
                  {false, 3, "\"dst1\":" + json_text("caches/images/7.jpg")},
                  {true, 3, "\"name\":\"7\""},
                  {true, 3, "\"raw1\":" + src("h", 1)},
                  {true, 3, "\"raw2\":\"\""},
                  {true, 3, "\"src1_0\":" + src("h", 10)},
                  {true, 3, "\"src1_1\":" + src("h", 11)},
                  {true, 3, "\"src1_2\":" + src("h", 12)},
                  {true, 3, "\"src1_3\":" + src("h", 13)},
                  {true, 3, "\"config\":" + json_text("capture/Down.xml")},
                  {true, 3, "\"resolution\":2"},
                  {true, 3, "\"is_main\":false"},
                  {false, 2, "}"},
                  {true, 2, "{"},
                  {false, 3, "\"dst1\":" + json_text("caches/images/0.jpg")},
                  {true, 3, "\"name\":\"0\""},
                  {true, 3, "\"raw1\":" + src("z", 0)},
                  {true, 3, "\"raw2\":\"\""},
                  {true, 3, "\"src1_0\":" + src("z", 2)},
                  {true, 3, "\"src1_1\":" + src("z", 3)},
                  {true, 3, "\"src1_2\":" + src("z", 4)},
                  {true, 3, "\"src1_3\":" + src("z", 5)},
                  {true, 3, "\"config\":" + json_text("capture/Up.xml")},
                  {true, 3, "\"resolution\":1"},
                  {true, 3, "\"is_main\":true"},
                  {false, 2, "}"},
                  {true, 2, "{"},
                  {false, 3, "\"dst1\":" + json_text("caches/images/1.jpg")},
                  {true, 3, "\"name\":\"1\""},
                  {true, 3, "\"raw1\":" + src("z", 1)},
                  {true, 3, "\"raw2\":\"\""},
                  {true, 3, "\"src1_0\":" + src("z", 6)},
                  {true, 3, "\"src1_1\":" + src("z", 7)},
                  {true, 3, "\"src1_2\":" + src("z", 8)},
                  {true, 3, "\"src1_3\":" + src("z", 9)},
                  {true, 3, "\"config\":" + json_text("capture/Down.xml")},
                  {true, 3, "\"resolution\":2"},
                  {true, 3, "\"is_main\":false"},
                  {false, 2, "}"},
                  {false, 1, "]"},
                  {true, 1, "\"video_file\":["},
                  {false, 2, "{"},
                  {false, 3, "\"dst1\":" + json_text("caches/videos/6.mp4")},
                  {true, 3, "\"dst4\":" + json_text("caches/videos/6.flv")},
                  {true, 3, "\"name\":\"6\""},
                  {true, 3, "\"hdr\":true"},
                  {true, 3, "\"src1\":" + json_text("capture/clip.mp4")},
                  {true, 3, "\"src2\":" + json_text("capture/clip.aac")},
                  {true, 3, "\"src3\":" + json_text("caches/images/6.jpg")},
                  {true, 3, "\"con\":" + json_text("capture/Up2.xml")},
                  {false, 2, "}"},
                  {false, 1, "]"},
                  {false, 0, "}"},
              }));
    // The "imu" text of a point is stored beside its upper image, under the same number.
    EXPECT_EQ(mScene.read("caches/images/6.txt"), "six");
    EXPECT_TRUE(mScene.exists("caches/floor_group.json"));
}

// Shows the source check of variant 1: the second exposure and the raw twin are checked, and a
// video's sound after the video, so a missing sound stops the run after every image passed.
TEST_F(SplitV1, ChecksSecondExposuresRawTwinsAndSound) {
    mScene.put("capture/data.zunth", two_points());
    // In turn: the last upper source of the second exposure, the raw twin, which the capture text
    // never names, and the sound of the video.
    for (const char *removed :
         {"capture/h_9.jpg", "capture/IMG_20240101_0_2001_raw.jpg", "capture/clip.aac"}) {
        const std::string kept = mScene.read(removed);
        std::filesystem::remove(mScene.at(removed));
        const RUN ran = mScene.run<1>();
        // Put back before the expectations, so each pass lacks exactly one file.
        mScene.put(removed, kept);
        EXPECT_TRUE(
            is_check(ran.mFailure, "false", "check_file_existance", "QORAL_Common/ConsistencyProc.cpp"));
        // The message must directly follow the line of ACT_mSplitImages, which shows that this
        // step stops the run and that no other file was reported first.
        EXPECT_NE(
            ran.mOutput.find("ACT_mSplitImages\n\nmissing file : " + mScene.path() + "/" + removed + "\n"),
            std::string::npos)
            << ran.mOutput;
    }
}

// Shows the reader's own rules: a raw name of two exposures must be 35 units long, a video
// without sound names the "capture/" folder, and other sizes have no calibration file.
TEST_F(SplitV1, RefusesWhatVariantOneCannotStitch) {
    mScene.put("capture/data.zunth", two_points("short_raw.jpg"));
    // "capture/short_raw.jpg" has 21 units, not 35, so the run stops while the point is still
    // being read.
    const RUN short_raw = mScene.run<1>();
    EXPECT_TRUE(is_check(short_raw.mFailure, "mImageStitchFile[ix].mRaw1.length () == 35", "read_point",
                         "QORAL_Split/SplitProcess_V1.cpp"));
    // This holds only while no earlier run in this scene has written the task, so the case has to
    // stay first.
    EXPECT_FALSE(mScene.exists("caches/stitch_data.json"));

    std::string silent = two_points();
    // The removed member, with its leading comma, is 23 units long. The call to two_points above
    // has also written the raw images under their full-length names again.
    silent.replace(silent.find(",\"audioName\":\"clip.aac\""), 23, "");
    mScene.put("capture/data.zunth", silent);
    const RUN no_sound = mScene.run<1>();
    EXPECT_TRUE(
        is_check(no_sound.mFailure, "false", "check_file_existance", "QORAL_Common/ConsistencyProc.cpp"));
    // The empty sound name leaves just the folder, and the check reports it as a missing file
    // although the folder exists.
    EXPECT_NE(no_sound.mOutput.find("\nmissing file : " + mScene.path() + "/capture/\n"), std::string::npos);
    // Unlike the short raw name, this failure comes after the stitch task has been written,
    // because the sources are checked later.
    EXPECT_TRUE(mScene.exists("caches/stitch_data.json"));

    // Ten images are the right count for a plain point, so only their size can be refused.
    mScene.put("capture/data.zunth", "{\"points\":[{\"index\":0,\"name\":\"p\",\"imgs\":" +
                                         mScene.imgs("w", 10, 5472, 3648) + "}]}");
    const RUN wrong_size = mScene.run<1>();
    EXPECT_TRUE(is_check(wrong_size.mFailure, "false", "calibration_of", "QORAL_Split/SplitToolkit.cpp"));
    // The message names w_2.jpg, the first source after the two raw images, since that is the
    // image whose size picks the calibration file.
    EXPECT_NE(wrong_size.mOutput.find("bad resolution : " + mScene.path() + "/capture/w_2.jpg\n"),
              std::string::npos);
}

} // namespace
