// Variant 18 end to end on scenes of the tests' own: the split task and the panorama list byte for
// byte, the sweep locations of both vision files that the image regions name, and every way the
// vision files are refused.
#include "SplitProcess_ImageRegion.hpp"
#include "skybox_testing.hpp"
#include "split_variants.hpp"

#include <filesystem>

namespace {

using namespace split_test;

const std::string kBodies18 = variant(18).mBodies;

// One record of the panorama list: name, group, subgroup, device, subdevice and room; the list
// numbers them.
struct RECORD {
    std::string mName;
    int mGroup;
    int mSubgroup;
    int mDevice;
    int mSubdevice;
    int mRoom;
};

std::string panorama_file(const std::vector<RECORD> &records) {
    std::vector<SKYBOX_ENTRY> entries;
    for (std::size_t i = 0; i < records.size(); i++) {
        const RECORD &r = records[i];
        entries.push_back({int(i), r.mName, r.mGroup, r.mSubgroup, r.mDevice, r.mSubdevice, r.mRoom});
    }
    return skybox_list(entries);
}

std::string batch(const std::string &key, const std::vector<std::string> &ids) {
    std::string ret = "{\"" + key + "\":[";
    for (std::size_t i = 0; i < ids.size(); i++)
        ret += std::string(i > 0 ? "," : "") + "{\"panoId\":\"" + ids[i] + "\"}";
    return ret + "]}";
}

const char *const kPose =
    "\"pose\":{\"rotation\":{\"x\":0,\"y\":0,\"z\":0.7071067811865476,\"w\":0.7071067811865476},"
    "\"translation\":{\"x\":1,\"y\":2,\"z\":3}}";

class SplitV18 : public ::testing::Test {
protected:
    void SetUp() override { mScene.put("data.json", "{\"split_type\":\"SPLIT_V18\"}"); }

    PanoramicScene mScene;
};

// Shows a whole run: the 93-byte split task, the panorama list of the named locations of both
// files in their order, with the vision2 location keeping its position in its own file as device
// and subdevice 1, poses and visibles never written, and the bodies in play order.
TEST_F(SplitV18, ListsTheNamedLocationsOfBothFiles) {
    mScene.put(
        "extras/vision.txt",
        vision_file({"\"id\":3,\"uuid\":\"a\",\"group\":1,\"subgroup\":2,\"room\":9,\"visibles\":[4]," +
                         std::string(kPose),
                     "\"id\":4,\"uuid\":\"b\",\"visibles\":[3]", "\"id\":5,\"uuid\":\"c/\\\"d\""}));
    mScene.put("extras/vision2.txt",
               vision_file({"\"uuid\":\"e\",\"room\":-4,\"group\":2", "\"uuid\":\"f\""}));
    mScene.put("extras/image-ROI.json", batch("batch", {"c/\\\"d", "f", "a", "x", "a"}));
    const RUN ran = mScene.run<18>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(body_lines(ran.mOutput), kBodies18);
    const std::string split_data = mScene.read("caches/split_data.json");
    EXPECT_EQ(split_data, task_file({
                              {false, 0, "{"},
                              {false, 1, "\"ImageROI18Process\":{"},
                              {false, 2, "\"default\":null"},
                              {false, 1, "}"},
                              {true, 1, "\"SkyboxProcess\":{"},
                              {false, 2, "\"default\":null"},
                              {false, 1, "}"},
                              {false, 0, "}"},
                          }));
    EXPECT_EQ(split_data.size(), 93u);
    EXPECT_EQ(mScene.read("caches/panorama.json"),
              panorama_file({{"a", 1, 2, 0, 0, 0}, {"c/\"d", 0, 0, 2, 0, 0}, {"f", 0, 0, 1, 1, 0}}));
    EXPECT_FALSE(mScene.exists("caches/stitch_data.json"));
    EXPECT_FALSE(mScene.exists("caches/skybox.json"));
    EXPECT_TRUE(mScene.exists("project.json"));
}

// Shows the 341-byte list of two records, the 29-byte empty list when the regions use "images"
// instead of "batch", and a scene without "extras/vision2.txt".
TEST_F(SplitV18, ListOfTwoAndEmptyList) {
    mScene.put("extras/vision.txt",
               vision_file({"\"uuid\":\"0\"", "\"uuid\":\"1\"", "\"uuid\":\"2\"", "\"uuid\":\"3\""}));
    mScene.put("extras/vision2.txt", vision_file({"\"uuid\":\"0\""}));
    mScene.put("extras/image-ROI.json", batch("batch", {"3", "0"}));
    const RUN ran = mScene.run<18>();
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    const std::string two = mScene.read("caches/panorama.json");
    EXPECT_EQ(two, panorama_file({{"0", 0, 0, 0, 0, 0}, {"3", 0, 0, 3, 0, 0}, {"0", 0, 0, 0, 1, 0}}));

    std::filesystem::remove(mScene.at("extras/vision2.txt"));
    mScene.put("extras/vision.txt", vision_file({"\"uuid\":\"0\",\"room\":-1", "\"uuid\":\"3\",\"room\":2"}));
    const RUN without = mScene.run<18>();
    ASSERT_EQ(without.mFailure, "") << without.mOutput;
    EXPECT_EQ(mScene.read("caches/panorama.json"),
              panorama_file({{"0", 0, 0, 0, 0, 0}, {"3", 0, 0, 1, 0, 0}}));

    mScene.put("extras/image-ROI.json", batch("images", {"0", "3"}));
    const RUN empty = mScene.run<18>();
    ASSERT_EQ(empty.mFailure, "") << empty.mOutput;
    EXPECT_EQ(mScene.read("caches/panorama.json"), panorama_file({}));
    EXPECT_EQ(panorama_file({}).size(), 29u);
}

// Shows the 341 bytes of the two-record example: names 0 and 3, devices 0 and 3, subdevices 0
// and 1, rooms -1 and 2.
TEST(PanoramaList, TwoRecordExampleIs341Bytes) {
    EXPECT_EQ(panorama_file({{"0", 0, 0, 0, 0, -1}, {"3", 0, 0, 3, 1, 2}}).size(), 341u);
}

// Shows each way a vision file is refused: the check of its rule, after the split task and
// before the panorama list and the project file.
TEST_F(SplitV18, RefusedVisionFileStopsTheRun) {
    const struct {
        std::string mVision;
        std::string mVision2;
        const char *mExpression;
        // A file that does not parse: the failure is the parser's, the console names the file.
        const char *mUnparsed = nullptr;
    } kCases[] = {
        {vision_file({"\"id\":-1,\"uuid\":\"a\""}), "", "r9x >= 0"},
        {vision_file({"\"id\":1"}), "", "!mPanorama1[ix].mName.empty ()"},
        {vision_file({"\"uuid\":\"\""}), "", "!mPanorama1[ix].mName.empty ()"},
        {vision_file({"\"uuid\":\"a\",\"group\":-1"}), "", "r14x >= 0"},
        {vision_file({"\"uuid\":\"a\",\"subgroup\":-2"}), "", "r15x >= 0"},
        {vision_file({"\"uuid\":\"a\""}), vision_file({"\"id\":-3,\"uuid\":\"b\""}), "r16x >= 0"},
        {vision_file({"\"uuid\":\"a\""}), vision_file({"\"id\":0"}), "!mPanorama1[ix].mName.empty ()"},
        {vision_file({"\"uuid\":\"a\""}), vision_file({"\"uuid\":\"b\",\"group\":-1"}), "r21x >= 0"},
        {vision_file({"\"uuid\":\"a\""}), vision_file({"\"uuid\":\"b\",\"subgroup\":-1"}), "r22x >= 0"},
        {"", "", "me != nullptr"},
        {"{", "", nullptr, "extras/vision.txt"},
        {vision_file({"\"uuid\":\"a\""}), "[", nullptr, "extras/vision2.txt"},
    };
    for (const auto &c : kCases) {
        const PanoramicScene fresh;
        if (!c.mVision.empty())
            fresh.put("extras/vision.txt", c.mVision);
        if (!c.mVision2.empty())
            fresh.put("extras/vision2.txt", c.mVision2);
        fresh.put("extras/image-ROI.json", batch("batch", {"a"}));
        fresh.put("project.json", "{}");
        const RUN ran = fresh.run<18>();
        if (c.mExpression != nullptr) {
            EXPECT_EQ(zano_test::expression_of(ran.mFailure), c.mExpression) << c.mVision << c.mVision2;
        } else {
            EXPECT_NE(ran.mFailure, "");
        }
        if (c.mUnparsed != nullptr) {
            EXPECT_TRUE(names_unparsed(ran.mOutput, c.mUnparsed, "line 1, column 2")) << ran.mOutput;
        }
        EXPECT_TRUE(fresh.exists("caches/split_data.json"));
        EXPECT_FALSE(fresh.exists("caches/panorama.json"));
        EXPECT_EQ(fresh.read("project.json"), "{}");
    }
}

// Shows that a vision2.txt the system hides (a link loop in its place) is not taken for a missing
// one: its load names it with the system's reason, and the run stops before the panorama list.
TEST_F(SplitV18, HiddenSecondVisionFileStopsTheRun) {
    mScene.put("extras/vision.txt", vision_file({"\"uuid\":\"a\""}));
    std::filesystem::create_symlink("vision2.txt", mScene.at("extras/vision2.txt"));
    mScene.put("extras/image-ROI.json", batch("batch", {"a"}));
    mScene.put("project.json", "{}");
    const RUN ran = mScene.run<18>();
    EXPECT_TRUE(
        is_check(ran.mFailure, "me != nullptr", "", "dependencies/__ZANO__/zano_filesystem_posix.cpp"))
        << ran.mFailure;
    EXPECT_NE(
        ran.mOutput.find("\n" + mScene.at("extras/vision2.txt") + " : Too many levels of symbolic links\n"),
        std::string::npos)
        << ran.mOutput;
    EXPECT_FALSE(mScene.exists("caches/panorama.json"));
    EXPECT_EQ(mScene.read("project.json"), "{}");
}

// Shows what the reader keeps that no file shows: each pose with its inverse (the identity
// without a pose), the visibles over the joint list, resolved against the ids of their own file
// only, a repeated id's visibles given to its first location, and the id sets emptied.
TEST(VisionPoses, PosesAndVisiblesOfBothFiles) {
    const PanoramicScene scene;
    scene.put("extras/vision.txt",
              vision_file({"\"id\":3,\"uuid\":\"a\",\"visibles\":[4,99,\"x\"]," + std::string(kPose),
                           "\"id\":4,\"uuid\":\"b\",\"visibles\":[3]",
                           "\"id\":4,\"uuid\":\"c\",\"visibles\":[4]"}));
    scene.put("extras/vision2.txt", vision_file({"\"uuid\":\"d\",\"room\":7,\"visibles\":[3,0]"}));
    QORAL::SkyboxProc::PANORAMAS list;
    ZANO::Set<std::int64_t> ids1;
    ZANO::Set<std::int64_t> ids2;
    const RUN ran = run(
        [&] { QORAL::ImageRegionProc::read_vision_poses(text_of(scene.path() + "/"), list, ids1, ids2); });
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(ran.mOutput, "CON_mPanorama_mExtrasVisionTxt\n");
    ASSERT_EQ(list.length(), 4);
    EXPECT_EQ(ids1.length(), 0);
    EXPECT_EQ(ids2.length(), 0);
    const auto &a = list[0];
    EXPECT_NEAR(a.mPose[0].get(0, 1), -1.0, 1e-12);
    EXPECT_NEAR(a.mPose[0].get(1, 0), 1.0, 1e-12);
    EXPECT_NEAR(a.mPose[0].get(0, 3), 1.0, 1e-12);
    EXPECT_NEAR(a.mPose[0].get(2, 3), 3.0, 1e-12);
    EXPECT_NEAR(a.mPose[1].get(0, 3), -2.0, 1e-12);
    EXPECT_NEAR(a.mPose[1].get(1, 3), 1.0, 1e-12);
    EXPECT_NEAR(a.mPose[1].get(2, 3), -3.0, 1e-12);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            EXPECT_EQ(list[1].mPose[0].get(r, c), r == c ? 1.0 : 0.0);
            EXPECT_EQ(list[1].mPose[1].get(r, c), r == c ? 1.0 : 0.0);
        }
    const auto bits = [](const ZANO::BitSet<> &set) {
        std::string ret;
        for (std::int64_t i = 0; i < set.size(); i++)
            ret += set.get(i) ? '1' : '0';
        return ret;
    };
    EXPECT_EQ(bits(a.mVisibles), "0100");
    EXPECT_EQ(bits(list[1].mVisibles), "0100");
    EXPECT_EQ(list[2].mVisibles.size(), 0);
    EXPECT_EQ(bits(list[3].mVisibles), "0001");
    EXPECT_EQ(u8_of(list[3].mName), "d");
    EXPECT_EQ(list[3].mDevice, 0);
    EXPECT_EQ(list[3].mSubdevice, 1);
    EXPECT_EQ(list[3].mRoom, 7);
    EXPECT_EQ(list[2].mDevice, 2);
    EXPECT_EQ(list[0].mRoom, 0);
}

// Shows that missing or malformed image regions stop the run before the panorama list.
TEST_F(SplitV18, MissingRegionsStopTheRun) {
    mScene.put("extras/vision.txt", vision_file({"\"uuid\":\"a\""}));
    const RUN missing = mScene.run<18>();
    EXPECT_TRUE(is_check(missing.mFailure, "me != nullptr", "load_file",
                         "dependencies/__ZANO__/zano_filesystem_posix.cpp"))
        << missing.mFailure;
    EXPECT_TRUE(mScene.exists("caches/split_data.json"));
    EXPECT_FALSE(mScene.exists("caches/panorama.json"));
    mScene.put("extras/image-ROI.json", "{\"batch\":");
    const RUN malformed = mScene.run<18>();
    EXPECT_NE(malformed.mFailure, "");
    EXPECT_TRUE(names_unparsed(malformed.mOutput, "extras/image-ROI.json", "line 1, column 10"))
        << malformed.mOutput;
    EXPECT_FALSE(mScene.exists("caches/panorama.json"));
}

} // namespace
