// The single-stage and image-region split types through the qoral command, as users run them:
// their sample scenes of examples/ and scenes the generator makes.
#include "e2e_testing.hpp"
#include "sample_testing.hpp"
#include "zano/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace e2e_test;
using zano_test::read_text;
using zano_test::ScratchFolder;

// The banners, bodies and split tasks of the samples are the rows of split/split_variants.hpp,
// which split_e2e_test runs.

// Shows what the image-region samples write: variant 17's stitch task of the six views, the
// sources of the four named views checked and those four in the skybox list; variant 18's three
// named locations of its two vision files in the panorama list.
TEST(SplitStageSamples, ImageRegionSamplesSplit) {
    const ScratchFolder scratch;
    const std::string v17 = sample_scene(scratch, "split-v17");
    EXPECT_EQ(qoral({"split", v17}, scratch.path()).mStatus, 0);
    const std::string stitch = read_text(v17 + "/caches/stitch_data.json");
    EXPECT_EQ(count_of(stitch, "\"is_main\":"), 6u);
    EXPECT_NE(stitch.find(",\t\"video_file\":[]\r\n}"), std::string::npos);
    const std::string skybox = read_text(v17 + "/caches/skybox.json");
    EXPECT_EQ(count_of(skybox, "\"uuid\":"), 4u);
    EXPECT_NE(skybox.find("\"uuid\":\"5\"\r\n"), std::string::npos);
    EXPECT_EQ(skybox.find("\"uuid\":\"2\""), std::string::npos);

    const std::string v18 = sample_scene(scratch, "split-v18");
    EXPECT_EQ(qoral({"split", v18}, scratch.path()).mStatus, 0);
    const std::string panorama = read_text(v18 + "/caches/panorama.json");
    EXPECT_EQ(count_of(panorama, "\"uuid\":"), 3u);
    EXPECT_NE(panorama.find(
                  "\"uuid\":\"sweep-1-00\"\r\n,\t\t\t\"pose\":null\r\n,\t\t\t\"group\":0\r\n,\t\t\t"
                  "\"subgroup\":1\r\n,\t\t\t\"device\":0\r\n,\t\t\t\"subdevice\":1\r\n,\t\t\t\"room\":1\r\n"),
              std::string::npos)
        << panorama;
    EXPECT_FALSE(std::filesystem::exists(v18 + "/caches/stitch_data.json"));
}

// Shows that the generator makes image-region scenes of any size that split as generated: every
// other point's views listed for variant 17, every other location of each file for 18, and a
// scene of 18 without a second vision file.
TEST(SplitStageSamples, GeneratedImageRegionScenesSplit) {
    const ScratchFolder scratch;
    const struct {
        std::vector<std::string> mArgs;
        const char *mList;
        std::size_t mListed;
    } kScenes[] = {
        {{"--type", "17", "--points", "5"}, "skybox.json", 6},
        {{"--type", "18", "--points", "5", "--second-vision", "3"}, "panorama.json", 5},
        {{"--type", "18", "--points", "4", "--second-vision", "0"}, "panorama.json", 2},
        {{"--type", "23"}, nullptr, 0},
    };
    int n = 0;
    for (const auto &scene : kScenes) {
        std::string folder;
        const RESULT ran = split_generated(scratch, "scene" + std::to_string(n++), scene.mArgs, folder);
        EXPECT_EQ(ran.mStatus, 0) << ran.mOut << ran.mErr;
        if (scene.mList != nullptr) {
            EXPECT_EQ(count_of(read_text(folder + "/caches/" + scene.mList), "\"uuid\":"), scene.mListed);
        }
    }
}

// The uuids of a panorama list in its order, each as its JSON string is written.
std::vector<std::string> listed_uuids(const std::string &list) {
    const std::regex uuid("\"uuid\":(\"[^\r]*\")\r\n");
    std::vector<std::string> ret;
    for (std::sregex_iterator it(list.begin(), list.end(), uuid), end; it != end; ++it)
        ret.push_back((*it)[1].str());
    return ret;
}

// Shows that image-region ids with an accented letter, a Chinese name or a control character,
// and one named twice, each find the panorama of the same uuid under the C locale, a UTF-8
// locale and code page 936: variant 18 lists the named locations of both vision files, once
// each, and variant 17 its named views, passing over the ids that no view has.
TEST(SplitStageSamples, ImageRegionIdsBeyondAsciiFindTheirPanoramasInEveryLocale) {
    const struct {
        std::vector<std::string> mArgs;
        const char *mList;
        std::vector<std::string> mUuids;
    } kScenes[] = {
        {{"--type", "18", "--points", "5", "--unicode-ids"},
         "panorama.json",
         {"\"caf\xC3\xA9-0-00\"", "\"ctl\\u0001-0-02\"", "\"\xE5\x8C\x97\xE4\xBA\xAC-0-04\"",
          "\"caf\xC3\xA9-1-00\""}},
        {{"--type", "17", "--points", "3", "--unicode-ids"},
         "skybox.json",
         {"\"0\"", "\"1\"", "\"4\"", "\"5\""}},
    };
    const ScratchFolder scratch;
    for (const zano_test::CODE_PAGE_LOCALE &l : zano_test::kCodePageLocales) {
        zano_test::NarrowLocale locale;
        if (!locale.use(l.mName, l.mSource, l.mCharmap))
            GTEST_SKIP() << "no " << l.mName << " locale and localedef could not build one";
        for (const auto &scene : kScenes) {
            const std::string folder = scratch.at(std::string(l.mName) + "-v" + scene.mArgs[1]);
            ASSERT_EQ(make_scene(folder, scene.mArgs, scratch.path()), 0);
            const RESULT ran = qoral_under_locale(l.mName, {"split", folder}, scratch.path());
            EXPECT_EQ(ran.mStatus, 0) << l.mName << ran.mOut;
            EXPECT_EQ(ran.mErr, "") << l.mName;
            EXPECT_EQ(listed_uuids(read_text(folder + "/caches/" + scene.mList)), scene.mUuids) << l.mName;
        }
    }
}

} // namespace
