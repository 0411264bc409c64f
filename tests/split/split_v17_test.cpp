// Variant 17 end to end on scenes of the tests' own: the split, stitch and skybox tasks byte for
// byte, the guarded size check of the first views, the image regions that select the views whose
// sources are checked and listed, and the order of the bodies.
#include "skybox_testing.hpp"
#include "split_variants.hpp"

#include <filesystem>

namespace {

using namespace split_test;

// The split task of variant 17: 91 bytes.
const std::string kSplitData17 = task_file({
    {false, 0, "{"},
    {false, 1, "\"ImageROIProcess\":{"},
    {false, 2, "\"default\":null"},
    {false, 1, "}"},
    {true, 1, "\"SkyboxProcess\":{"},
    {false, 2, "\"default\":null"},
    {false, 1, "}"},
    {false, 0, "}"},
});

const std::string kBodies17 = variant(17).mBodies;

// One skybox record of a view: its name, device, subdevice and room; the list numbers them.
struct RECORD {
    std::string mName;
    int mDevice;
    int mSubdevice;
    int mRoom;
};

std::string skybox_file(const std::vector<RECORD> &records) {
    std::vector<SKYBOX_ENTRY> entries;
    for (std::size_t i = 0; i < records.size(); i++)
        entries.push_back(
            {int(i), records[i].mName, 0, 0, records[i].mDevice, records[i].mSubdevice, records[i].mRoom});
    return skybox_list(entries);
}

// The image regions naming the identifiers given, under "images".
std::string regions(const std::vector<std::string> &ids) {
    std::string ret = "{\"images\":[";
    for (std::size_t i = 0; i < ids.size(); i++)
        ret +=
            std::string(i > 0 ? "," : "") + "{\"panoId\":\"" + ids[i] +
            "\",\"resolution\":{\"x\":100,\"y\":50},\"rect\":[{\"x\":1,\"y\":2,\"width\":3,\"height\":4}]}";
    return ret + "]}";
}

class SplitV17 : public ::testing::Test {
protected:
    void SetUp() override {
        mScene.put_capture_files({"Up.txt", "Down.txt"});
        mScene.put("data.json", "{\"split_type\":\"SPLIT_V17\",\"skybox_type\":\"SKYBOX_V1\"}");
    }

    // 14 "imgs" entries named stem0.jpg to stem13.jpg; entry 2 a grey JPEG of cx x cy pixels.
    std::string imgs(const std::string &stem, const std::int64_t &cx, const std::int64_t &cy) const {
        std::string ret = "[";
        for (int j = 0; j < 14; j++) {
            const std::string name = stem + std::to_string(j) + ".jpg";
            mScene.put("capture/" + name, j == 2 ? zano_test::grey_jpeg(cx, cy) : std::string("x"));
            ret += std::string(j > 0 ? "," : "") + "{\"name\":\"" + name + "\"}";
        }
        return ret + "]";
    }

    std::string capture(const std::string &points) const {
        return "{\"resolution\":\"0\",\"points\":[" + points + "]}";
    }

    PanoramicScene mScene;
};

// Shows the run on one plain point: the 91-byte split task, the 864-byte stitch task of its two
// views with an always empty video list, the skybox list of the views the regions name, the
// project file, and the bodies in play order.
TEST_F(SplitV17, WritesTheTasksOfAPoint) {
    mScene.put("capture/data.zunth",
               capture("{\"index\":0,\"name\":\"p\",\"imgs\":" + imgs("a", 5472, 3648) + ",\"room\":-1}"));
    mScene.put("extras/image-ROI.json", regions({"0", "1", "9"}));
    const RUN ran = mScene.run<17>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(body_lines(ran.mOutput), kBodies17);
    EXPECT_EQ(mScene.read("caches/split_data.json"), kSplitData17);
    EXPECT_EQ(kSplitData17.size(), 91u);
    std::vector<LINE> stitch = {
        {false, 0, "{"}, {false, 1, "\"stitch_main_param\":\"normal\""}, {true, 1, "\"image_file\":["}};
    const auto view = [&](const bool &comma, const std::string &name, const int &raw, const int &first,
                          const std::string &config, const int &resolution, const bool &main) {
        stitch.push_back({comma, 2, "{"});
        stitch.push_back({false, 3, "\"dst1\":" + json_text("caches/images/" + name + ".jpg")});
        stitch.push_back({true, 3, "\"name\":\"" + name + "\""});
        stitch.push_back({true, 3, "\"raw1\":" + json_text("capture/a" + std::to_string(raw) + ".jpg")});
        stitch.push_back({true, 3, "\"raw2\":\"\""});
        for (int k = 0; k < 6; k++)
            stitch.push_back({true, 3,
                              "\"src1_" + std::to_string(k) +
                                  "\":" + json_text("capture/a" + std::to_string(first + k) + ".jpg")});
        stitch.push_back({true, 3, "\"gain\":[1,1,1]"});
        stitch.push_back({true, 3, "\"config\":" + json_text(config)});
        stitch.push_back({true, 3, "\"resolution\":" + std::to_string(resolution)});
        stitch.push_back({true, 3, std::string("\"is_main\":") + (main ? "true" : "false")});
        stitch.push_back({false, 2, "}"});
    };
    view(false, "0", 0, 2, "capture/Up.txt", 1, true);
    view(true, "1", 1, 8, "capture/Down.txt", 2, false);
    stitch.push_back({false, 1, "]"});
    stitch.push_back({true, 1, "\"video_file\":[]"});
    stitch.push_back({false, 0, "}"});
    const std::string stitch_data = mScene.read("caches/stitch_data.json");
    EXPECT_EQ(stitch_data, task_file(stitch));
    EXPECT_EQ(stitch_data.size(), 864u);
    EXPECT_EQ(mScene.read("caches/skybox.json"), skybox_file({{"0", 0, 0, -1}, {"1", 1, 1, -1}}));
    EXPECT_EQ(mScene.read("project.json").substr(0, 34), "{\r\n\t\"protocol\":\"vexlo2_2022\"\r\n,\t\"v");
    EXPECT_FALSE(mScene.exists("caches/sfm_data.bin"));
    EXPECT_FALSE(mScene.exists("caches/images/0.jpg"));
}

// Shows the stitch task of a capture without views in each quality: 74, 75 and 76 bytes, and
// the four-line skybox list of 29 bytes.
TEST_F(SplitV17, StitchTaskWithoutJobsInEachQuality) {
    const struct {
        const char *mZunth;
        const char *mQuality;
        std::size_t mBytes;
    } kCases[] = {
        {"{\"resolution\":\"2\",\"points\":[]}", "high", 74},
        {"{\"resolution\":\"1\",\"points\":[]}", "high2", 75},
        {"{\"resolution\":\"0\",\"points\":[]}", "normal", 76},
    };
    mScene.put("extras/image-ROI.json", regions({"0"}));
    for (const auto &c : kCases) {
        mScene.put("capture/data.zunth", c.mZunth);
        const RUN ran = mScene.run<17>();
        ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
        const std::string stitch = mScene.read("caches/stitch_data.json");
        EXPECT_EQ(stitch, task_file({{false, 0, "{"},
                                     {false, 1, std::string("\"stitch_main_param\":\"") + c.mQuality + "\""},
                                     {true, 1, "\"image_file\":["},
                                     {false, 1, "]"},
                                     {true, 1, "\"video_file\":[]"},
                                     {false, 0, "}"}}));
        EXPECT_EQ(stitch.size(), c.mBytes) << c.mQuality;
        EXPECT_EQ(mScene.read("caches/skybox.json"), skybox_file({}));
        EXPECT_EQ(skybox_file({}).size(), 29u);
    }
}

// Shows that with the capture ignored nothing of it is read, the stitch task is "high" without
// jobs, and the image regions are still read: a missing file stops the run after the stitch task.
TEST_F(SplitV17, IgnoredCaptureStillReadsTheRegions) {
    mScene.put_settings("<mIgnoreCaptureData value=\"true\"/>");
    mScene.put("extras/image-ROI.json", regions({"0"}));
    const RUN ran = mScene.run<17>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(body_lines(ran.mOutput), kBodies17);
    EXPECT_EQ(mScene.read("caches/stitch_data.json").size(), 74u);
    EXPECT_EQ(mScene.read("caches/skybox.json"), skybox_file({}));
    std::filesystem::remove(mScene.at("extras/image-ROI.json"));
    std::filesystem::remove(mScene.at("caches/stitch_data.json"));
    std::filesystem::remove(mScene.at("caches/skybox.json"));
    mScene.put("project.json", "{}");
    const RUN missing = mScene.run<17>();
    EXPECT_TRUE(is_check(missing.mFailure, "me != nullptr", "load_file",
                         "dependencies/__ZANO__/zano_filesystem_posix.cpp"))
        << missing.mFailure;
    EXPECT_TRUE(mScene.exists("caches/stitch_data.json"));
    EXPECT_FALSE(mScene.exists("caches/skybox.json"));
    EXPECT_EQ(mScene.read("project.json"), "{}");
}

// Shows the guarded size check: a missing, undecodable or unlisted first source prints its lines
// and WARN "bad resolution", leaves that view without calibration and the run goes on; the sources
// are checked only for the views the regions name, so the same scene stops in the source check
// once the regions name the view, at the empty calibration, which names the working folder.
TEST_F(SplitV17, UnknownFirstSourceLeavesItsViewWithoutCalibration) {
    const std::string scene = mScene.path() + "/";
    const struct {
        const char *mName;
        std::string mFirst;
        std::string mLines;
    } kCases[] = {
        {"missing", "", "\nmissing file : " + scene + "capture/a2.jpg\nbad resolution\n"},
        {"undecodable", "not an image", scene + "capture/a2.jpg : not a readable image\nbad resolution\n"},
        {"unlisted", zano_test::grey_jpeg(640, 480),
         "bad resolution : " + scene + "capture/a2.jpg\nbad resolution\n"},
    };
    for (const auto &c : kCases) {
        mScene.put("capture/data.zunth",
                   capture("{\"index\":0,\"name\":\"p\",\"imgs\":" + imgs("a", 5472, 3648) + "}," +
                           "{\"index\":4,\"name\":\"q\",\"imgs\":" + imgs("b", 2592, 1944) + "}"));
        if (c.mFirst.empty())
            std::filesystem::remove(mScene.at("capture/a2.jpg"));
        else
            mScene.put("capture/a2.jpg", c.mFirst);
        std::filesystem::remove(mScene.at("capture/a5.jpg"));
        mScene.put("extras/image-ROI.json", regions({"4", "5"}));
        const RUN ran = mScene.run<17>();
        ASSERT_EQ(ran.mFailure, "") << c.mName << ran.mOutput;
        EXPECT_NE(ran.mOutput.find("CON_mCaptureDatazunth\n" + c.mLines + "CON_mDataJson\n"),
                  std::string::npos)
            << c.mName << ran.mOutput;
        const std::string stitch = mScene.read("caches/stitch_data.json");
        EXPECT_NE(stitch.find(",\t\t\t\"config\":\"\"\r\n"), std::string::npos) << c.mName;
        EXPECT_NE(stitch.find(",\t\t\t\"name\":\"4\""), std::string::npos);
        EXPECT_EQ(mScene.read("caches/skybox.json"), skybox_file({{"4", 2, 0, -1}, {"5", 3, 1, -1}}));

        mScene.put("extras/image-ROI.json", regions({"0"}));
        if (c.mFirst.empty())
            mScene.put("capture/a2.jpg", "x");
        mScene.put("capture/a5.jpg", "x");
        mScene.put("project.json", "{}");
        const RUN stopped = mScene.run<17>();
        EXPECT_TRUE(
            is_check(stopped.mFailure, "false", "check_file_existance", "QORAL_Common/ConsistencyProc.cpp"))
            << c.mName << stopped.mFailure;
        EXPECT_NE(stopped.mOutput.find("ACT_mSplitImages\n\nmissing file : " + scene + "\n"),
                  std::string::npos)
            << stopped.mOutput;
        EXPECT_EQ(mScene.read("project.json"), "{}");
    }
}

// Shows which files the source check opens for a named view: the six sources of each exposure
// in turn and the calibration, never the raw images; a second view tests its six and Down.txt.
TEST_F(SplitV17, SourceCheckOfTheNamedViews) {
    std::string hdr = "[";
    for (int j = 0; j < 26; j++) {
        const std::string name = "h" + std::to_string(j) + ".jpg";
        mScene.put("capture/" + name, j == 2 ? zano_test::grey_jpeg(2592, 1944) : std::string("x"));
        hdr += std::string(j > 0 ? "," : "") + "{\"name\":\"" + name + "\"}";
    }
    hdr += "]";
    mScene.put("capture/data.zunth",
               capture("{\"index\":7,\"name\":\"p\",\"hdr\":1,\"hdrCnt\":2,\"imgs\":" + hdr + "}"));
    const struct {
        const char *mIds;
        const char *mRemoved;
        bool mStops;
    } kCases[] = {
        {"7", "capture/h0.jpg", false}, {"7", "capture/h1.jpg", false},  {"8", "capture/h12.jpg", false},
        {"7", "capture/h13.jpg", true}, {"7", "capture/h20.jpg", false}, {"7", "capture/h3.jpg", true},
        {"8", "capture/h14.jpg", true}, {"8", "capture/Down.txt", true}, {"7", "capture/Down.txt", true},
        {"9", "capture/h3.jpg", false},
    };
    for (const auto &c : kCases) {
        mScene.put("extras/image-ROI.json", regions({c.mIds}));
        const std::string kept = mScene.read(c.mRemoved);
        std::filesystem::remove(mScene.at(c.mRemoved));
        const RUN ran = mScene.run<17>();
        mScene.put(c.mRemoved, kept);
        EXPECT_EQ(ran.mFailure != "", c.mStops) << c.mIds << " " << c.mRemoved << ran.mOutput;
        if (c.mStops) {
            EXPECT_NE(ran.mOutput.find("ACT_mSplitImages\n\nmissing file : " + mScene.path() + "/" +
                                       c.mRemoved + "\n"),
                      std::string::npos)
                << ran.mOutput;
        }
    }
}

// Shows the list for points of index 0 and 5 and regions "0", "1" and "6": the first point's
// two views and the other point's second view, with ids 0 to 2; view 5 is left out. Views of the
// same name both enter, and an identifier named twice maps to its first entry.
TEST_F(SplitV17, SkyboxListKeepsTheNamedViewsInOrder) {
    mScene.put("capture/data.zunth",
               capture("{\"index\":0,\"name\":\"p\",\"imgs\":" + imgs("a", 5472, 3648) + "}," +
                       "{\"index\":5,\"name\":\"q\",\"imgs\":" + imgs("b", 2592, 1944) + ",\"room\":2}," +
                       "{\"index\":6,\"name\":\"r\",\"imgs\":" + imgs("c", 2592, 1944) + ",\"room\":3}"));
    mScene.put("extras/image-ROI.json", regions({"0", "1", "6", "0"}));
    const RUN ran = mScene.run<17>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(mScene.read("caches/skybox.json"),
              skybox_file({{"0", 0, 0, -1}, {"1", 1, 1, -1}, {"6", 3, 1, 2}, {"6", 4, 0, 3}}));
}

} // namespace
