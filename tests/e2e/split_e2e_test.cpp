// The panoramic split types through the qoral command, as users run them: the sample scenes of
// examples/, scenes the generator makes, and captures the split refuses, with the console lines,
// the exit status, the failure line and the files left.
#include "e2e_testing.hpp"
#include "sample_testing.hpp"
#include "split/split_variants.hpp"
#include "zano/locale_testing.hpp"
#include "zano/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace e2e_test;
using zano_test::read_text;
using zano_test::ScratchFolder;

// Shows that every sample scene splits: exit 0, nothing on standard error, the banner of its type,
// the bodies in play order, and the task files of its type.
TEST(SplitSamples, EverySampleSceneSplits) {
    const ScratchFolder scratch;
    for (const split_test::VARIANT &sample : split_test::kVariants) {
        const std::string folder = sample_scene(scratch, sample.mSample);
        const RESULT ran = qoral({"split", folder}, scratch.path());
        EXPECT_EQ(ran.mStatus, 0) << sample.mSample << ran.mOut << ran.mErr;
        EXPECT_EQ(ran.mErr, "");
        EXPECT_EQ(ran.mOut.rfind(std::string("\n") + sample.mBanner + "\n", 0), 0u) << ran.mOut;
        EXPECT_EQ(split_test::body_lines(ran.mOut),
                  sample.mSampleBodies != nullptr ? sample.mSampleBodies : sample.mBodies)
            << sample.mSample;
        const std::string split_data = read_text(folder + "/caches/split_data.json");
        if (sample.mSplitData > 0) {
            EXPECT_EQ(split_data.size(), sample.mSplitData) << sample.mSample;
        }
        EXPECT_EQ(count_of(read_text(folder + "/caches/stitch_data.json"), "\"is_main\":"),
                  sample.mSampleViews);
        EXPECT_NE(read_text(folder + "/project.json").find("\"uuid\":\"00000000-0000-4000-8000-"),
                  std::string::npos);
    }
    // Variant 7's sample calibrates from two points, the second with two exposures.
    const std::string calibration = read_text(scratch.at("split-v7/caches/split_data.json"));
    EXPECT_NE(calibration.find("\t\t\"enable_calib_main_calib\":true"), std::string::npos);
    EXPECT_EQ(count_of(calibration, "\"src11\":"), 2u);
    EXPECT_EQ(count_of(calibration, "\"hdr\":true"), 1u);
    EXPECT_EQ(read_text(scratch.at("split-v12/caches/images/0.txt")).substr(0, 7), "t=0.000");
    EXPECT_NE(read_text(scratch.at("split-v12/caches/floor_group.json")).find("\"name\":\"First floor\""),
              std::string::npos);
}

// The bodies of the depth variants 20 and 27, which measure the panorama before the split task
// and count 240 or 300 seconds a view.
std::string depth_bodies(const int &expect_time) {
    return "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nCON_mCaptureDatazunth\nCON_mPanoramaSplitFile\n"
           "CON_mPanoramaResolution\nACT_mSplitDataJson\nCON_mDataJson\nCON_mStitchMainParam\n"
           "ACT_mStitchDataJson\nACT_mSFMDataBin\nACT_mParametersJson\nACT_mSplitImages\n"
           "ACT_mImagesIMUInfo\nACT_mFloorGroupJson\nSUB_mBuildAlignIntString\nSUB_mBuildTimePointString\n"
           "CON_mProject\nexpect_time = " +
           std::to_string(expect_time) + "\nACT_mProjectJson\n";
}

// Shows that the depth samples split: the bodies in play order with the expected time of their
// views, the panorama resolution of their first depth map, and each view's depth map and
// intensity image copied.
TEST(SplitSamples, DepthSamplesSplit) {
    const ScratchFolder scratch;
    const struct {
        const char *mScene;
        const char *mBanner;
        std::size_t mSplitData;
        int mExpectTime;
        std::size_t mViews;
    } kSamples[] = {
        {"split-v20", "SplitProcess<SPLIT_V20>:", 454, 900, 3},
        {"split-v27", "SplitProcess<SPLIT_V27>:", 216, 480, 2},
    };
    for (const auto &sample : kSamples) {
        const std::string folder = sample_scene(scratch, sample.mScene);
        const RESULT ran = qoral({"split", folder}, scratch.path());
        EXPECT_EQ(ran.mStatus, 0) << sample.mScene << ran.mOut << ran.mErr;
        EXPECT_EQ(ran.mErr, "");
        EXPECT_EQ(ran.mOut.rfind(std::string("\n") + sample.mBanner + "\n", 0), 0u) << ran.mOut;
        EXPECT_EQ(split_test::body_lines(ran.mOut), depth_bodies(sample.mExpectTime)) << sample.mScene;
        EXPECT_EQ(read_text(folder + "/caches/split_data.json").size(), sample.mSplitData) << sample.mScene;
        EXPECT_EQ(count_of(read_text(folder + "/caches/stitch_data.json"), "\"is_main\":"), sample.mViews);
    }
    EXPECT_NE(read_text(scratch.at("split-v20/caches/split_data.json")).find("\t\t\t\"cx\":4096\r\n"),
              std::string::npos);
    EXPECT_NE(read_text(scratch.at("split-v27/caches/split_data.json")).find(",\t\t\t\"high\":false\r\n"),
              std::string::npos);
    EXPECT_EQ(read_text(scratch.at("split-v20/caches/intensity/2.png")),
              read_text(scratch.at("split-v20/capture/P2_intensity.png")));
    EXPECT_EQ(read_text(scratch.at("split-v27/caches/depthmap/1.png")),
              read_text(scratch.at("split-v27/capture/P1_depth.png")));
}

// Shows that the generator makes scenes of any number of points that split as generated, in every
// type and calibration mode.
TEST(SplitSamples, GeneratedScenesSplit) {
    const ScratchFolder scratch;
    const struct {
        std::vector<std::string> mArgs;
        std::size_t mViews;
    } kScenes[] = {
        {{"--type", "12", "--points", "7"}, 14},
        {{"--type", "26", "--points", "1", "--first-size", "2592x1944"}, 2},
        {{"--type", "1", "--points", "5"}, 10},
        {{"--type", "7", "--mode", "3", "--points", "1"}, 0},
        {{"--type", "12", "--points", "0"}, 0},
        {{"--type", "20", "--points", "4", "--max-depth-dist", "75", "--depth-size", "3000x1500"}, 4},
        {{"--type", "27", "--points", "1", "--max-depth-dist", "50"}, 1},
    };
    int n = 0;
    for (const auto &scene : kScenes) {
        const std::string folder = scratch.at("scene" + std::to_string(n++));
        ASSERT_EQ(make_scene(folder, scene.mArgs, scratch.path()), 0);
        const RESULT ran = qoral({"split", folder}, scratch.path());
        EXPECT_EQ(ran.mStatus, 0) << ran.mOut << ran.mErr;
        EXPECT_EQ(count_of(read_text(folder + "/caches/stitch_data.json"), "\"is_main\":"), scene.mViews);
    }
}

// Shows that a source missing from the capture stops the run with exit 1, names the file on the
// console and the failed check on standard error, and leaves the project file as it was.
TEST(SplitSamples, MissingSourceStopsTheRun) {
    const ScratchFolder scratch;
    const std::string folder = sample_scene(scratch, "split-v12");
    const std::string project = read_text(folder + "/project.json");
    std::filesystem::remove(folder + "/capture/P2_10.jpg");
    const RESULT ran = qoral({"split", folder}, scratch.path());
    EXPECT_EQ(ran.mStatus, 1);
    EXPECT_NE(ran.mOut.find("ACT_mSplitImages\n\nmissing file : " + folder + "/capture/P2_10.jpg\n"),
              std::string::npos)
        << ran.mOut;
    EXPECT_TRUE(is_failure_line(ran.mErr, "false", "QORAL_Common/ConsistencyProc.cpp"));
    EXPECT_EQ(ran.mOut.find("all done"), std::string::npos);
    EXPECT_EQ(read_text(folder + "/project.json"), project);
}

// Shows that a capture name that would leave the scene is refused before any file is read by it:
// exit 1, the line naming the description and the name, and no task of the capture.
TEST(SplitSamples, NameLeavingTheSceneIsRefused) {
    const ScratchFolder scratch;
    const std::string folder = sample_scene(scratch, "split-v1");
    const std::string description = read_text(folder + "/capture/data.zunth");
    const std::string first = "\"P0_02.jpg\"";
    std::string changed = description;
    changed.replace(changed.find(first), first.size(), "\"../../outside.jpg\"");
    std::filesystem::remove(folder + "/capture/data.zunth");
    {
        std::ofstream out(folder + "/capture/data.zunth", std::ios::binary);
        out << changed;
    }
    const RESULT ran = qoral({"split", folder}, scratch.path());
    EXPECT_EQ(ran.mStatus, 1);
    EXPECT_NE(
        ran.mOut.find(folder + "/capture/data.zunth : the name '../../outside.jpg' leaves its folder\n"),
        std::string::npos)
        << ran.mOut;
    EXPECT_TRUE(is_failure_line(ran.mErr, "name_stays_inside", "dependencies/__ZANO__/zano_filesystem.cpp"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/caches/stitch_data.json"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/caches/sfm_data.bin"));
}

// A name that a sample's document gives, where it becomes part of a path or picks what the scene
// holds.
struct NAME_SITE {
    const char *mSample;
    const char *mDocument;
    // The name as the document spells it, and where the bytes of a test go into it.
    std::string mName;
    std::size_t mAt;
    // What the name leads to: a file, mBefore + name + mAfter in the scene, or a view, for which
    // no file stands.
    enum class LEADS { FILE, VIEW } mLeads;
    const char *mBefore;
    const char *mAfter;
    // A task the run writes only past the name's check.
    const char *mTask;
};

// A copy of site's sample in scratch, whose document gives the site's name with bytes inserted;
// beside the file it leads to stands one of each name in files (the site's name with those bytes
// inserted), a copy of the sample's own, which a name read loosely would find. The document's
// path.
std::string edited_sample(const ScratchFolder &scratch, const std::string &tag, const NAME_SITE &site,
                          const std::string &bytes, const std::vector<std::string> &files) {
    const std::string folder = scratch.at(tag);
    std::filesystem::copy(source_dir() + "/examples/" + site.mSample, folder,
                          std::filesystem::copy_options::recursive);
    std::string name = site.mName;
    name.insert(site.mAt, bytes);
    const std::string document = folder + "/" + site.mDocument;
    std::string text = read_text(document);
    const std::size_t at = text.find("\"" + site.mName + "\"");
    EXPECT_NE(at, std::string::npos) << site.mSample << " " << site.mName;
    if (at != std::string::npos)
        text.replace(at + 1, site.mName.size(), name);
    std::ofstream(document, std::ios::binary | std::ios::trunc) << text;
    if (site.mLeads == NAME_SITE::LEADS::FILE) {
        for (const std::string &file : files) {
            std::string inserted = site.mName;
            inserted.insert(site.mAt, file);
            std::filesystem::copy_file(folder + "/" + site.mBefore + site.mName + site.mAfter,
                                       folder + "/" + site.mBefore + inserted + site.mAfter,
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    return document;
}

// Shows that a name a scene's document gives whose bytes are not well-formed UTF-8 is refused
// before any file is looked up by it, under every code page, though a file of exactly those bytes
// stands where the name leads: exit 1, the ERROR line naming the document and showing the bytes,
// the check on standard error, and no task written. Read loosely, a capture's name looked up
// another file (an overlong '/' in a folder the bytes never named).
TEST(SplitSamples, NamesThatAreNotUtf8AreRefusedInEveryCodePage) {
    using LEADS = NAME_SITE::LEADS;
    const struct {
        NAME_SITE mSite;
        // How many of the forms the site takes: every site calls the one check of a name's bytes,
        // so a capture image's name proves each form, and every other site the first.
        std::size_t mForms;
    } kSites[] = {
        {{"split-v12", "capture/data.zunth", "P0_00.jpg", 5, LEADS::FILE, "capture/", "", "stitch_data.json"},
         std::size(kMalformedUtf8)},
        {{"split-v2", "capture/data.zunth", "P1.jpg", 2, LEADS::FILE, "capture/images/", "", "images.json"},
         1},
        {{"split-v8", "extras/vision.txt", "5b0c0000-5b1e-4c0d-9a7e-000000000000", 8, LEADS::FILE,
          "extras/images/", ".jpg", "skybox.json"},
         1},
        {{"split-v14", "data.json", "normal", 4, LEADS::FILE, "capture/D0_", ".png", "stitch_data.json"}, 1},
        {{"split-v17", "extras/image-ROI.json", "1", 1, LEADS::VIEW, "", "", "skybox.json"}, 1},
    };
    const ScratchFolder scratch;
    for (const zano_test::CODE_PAGE_LOCALE &l : zano_test::kCodePageLocales) {
        zano_test::NarrowLocale locale;
        if (!locale.use(l.mName, l.mSource, l.mCharmap))
            GTEST_SKIP() << "no " << l.mName << " locale and localedef could not build one";
        int n = 0;
        for (const auto &site : kSites) {
            for (std::size_t f = 0; f < site.mForms; f++) {
                const MALFORMED_UTF8 &form = kMalformedUtf8[f];
                SCOPED_TRACE(std::string(l.mName) + " " + site.mSite.mSample + " " + form.mShown);
                const std::string document =
                    edited_sample(scratch, std::string(l.mName) + "-" + std::to_string(n++), site.mSite,
                                  form.mBytes, {form.mBytes});
                const std::string folder =
                    document.substr(0, document.size() - std::strlen(site.mSite.mDocument) - 1);
                std::string shown = site.mSite.mName;
                shown.insert(site.mSite.mAt, form.mShown);
                const RESULT ran = qoral_under_locale(l.mName, {"split", folder}, scratch.path());
                EXPECT_EQ(ran.mStatus, 1) << ran.mOut << ran.mErr;
                EXPECT_NE(ran.mOut.find("\n" + document + " : the name '" + shown + "' is not UTF-8\n"),
                          std::string::npos)
                    << ran.mOut;
                EXPECT_TRUE(
                    is_failure_line(ran.mErr, "name_is_utf8", "dependencies/__ZANO__/zano_filesystem.cpp"));
                EXPECT_FALSE(std::filesystem::exists(folder + "/caches/" + site.mSite.mTask));
            }
        }
    }
}

// Shows that a well-formed name holding a character the locale's code page lacks is refused
// before any look-up at every site where a scene's name becomes part of a path, under Latin-1
// (which lacks U+0151, and whose conversion emptied the name) and code page 936 (which lacks
// U+00E2, and whose best fit looked up the name with 'a' in its place, here beside the file of
// the name as written): exit 1, the ERROR line naming the document and showing the character's
// bytes, the check on standard error, and no task written.
TEST(SplitSamples, NamesTheCodePageCannotSpellAreRefused) {
    using LEADS = NAME_SITE::LEADS;
    const NAME_SITE kSites[] = {
        {"split-v12", "capture/data.zunth", "P0_00.jpg", 5, LEADS::FILE, "capture/", "", "stitch_data.json"},
        {"split-v12", "capture/data.zunth", "P0.mp4", 2, LEADS::FILE, "capture/", "", "stitch_data.json"},
        {"split-v1", "capture/data.zunth", "P0.aac", 2, LEADS::FILE, "capture/", "", "stitch_data.json"},
        {"split-v7", "capture/data.zunth", "C0_02.jpg", 5, LEADS::FILE, "capture/", "", "split_data.json"},
        {"split-v2", "capture/data.zunth", "P1.jpg", 2, LEADS::FILE, "capture/images/", "", "images.json"},
        {"split-v3", "capture/data.zunth", "IMG_0000.jpg", 8, LEADS::FILE, "capture/images/", "",
         "images.json"},
        {"split-v8", "extras/vision.txt", "5b0c0000-5b1e-4c0d-9a7e-000000000000", 8, LEADS::FILE,
         "extras/images/", ".jpg", "skybox.json"},
        {"split-v28", "extras/vision.txt", "5b0c0000-5b1e-4c0d-9a7e-000000000000", 8, LEADS::FILE,
         "extras/images/", ".jpg", "images.json"},
        {"split-v14", "data.json", "normal", 4, LEADS::FILE, "capture/D0_", ".png", "stitch_data.json"},
        {"split-v22", "data.json", "png", 1, LEADS::FILE, "capture/D0_normal.", "", "stitch_data.json"},
    };
    const struct {
        zano_test::CODE_PAGE_LOCALE mLocale;
        const char *mBytes;
        const char *mShown;
        // The bytes of the file that a loose conversion looked up, in the page's own bytes.
        const char *mFound;
    } kPages[] = {
        {zano_test::kLatin1Locale, "\xC5\x91", "\\xC5\\x91", "\xC5\x91"},
        {zano_test::kCodePageLocales[2], "\xC3\xA2", "\\xC3\\xA2", "a"},
    };
    const ScratchFolder scratch;
    int n = 0;
    for (const auto &page : kPages) {
        const zano_test::CODE_PAGE_LOCALE &l = page.mLocale;
        zano_test::NarrowLocale locale;
        if (!locale.use(l.mName, l.mSource, l.mCharmap))
            GTEST_SKIP() << "no " << l.mName << " locale and localedef could not build one";
        for (const NAME_SITE &site : kSites) {
            SCOPED_TRACE(std::string(l.mName) + " " + site.mSample + " " + site.mName);
            const std::string document = edited_sample(scratch, "page-" + std::to_string(n++), site,
                                                       page.mBytes, {page.mBytes, page.mFound});
            const std::string folder = document.substr(0, document.size() - std::strlen(site.mDocument) - 1);
            std::string shown = site.mName;
            shown.insert(site.mAt, page.mShown);
            const RESULT ran = qoral_under_locale(l.mName, {"split", folder}, scratch.path());
            EXPECT_EQ(ran.mStatus, 1) << ran.mOut << ran.mErr;
            EXPECT_NE(ran.mOut.find("\n" + document + " : the name '" + shown +
                                    "' holds a character the locale's code page lacks\n"),
                      std::string::npos)
                << ran.mOut;
            EXPECT_TRUE(
                is_failure_line(ran.mErr, "name_in_code_page", "dependencies/__ZANO__/zano_filesystem.cpp"));
            EXPECT_FALSE(std::filesystem::exists(folder + "/caches/" + site.mTask));
        }
    }
}

// Shows that a point's name in the line on its "imgs" entries is shown as the page spells it, what
// the page lacks as the bytes of the UTF-8 the description writes, never emptied (Latin-1 lacks
// U+0151) or folded (code page 936 would write 'a' for U+00E2).
TEST(SplitSamples, PointNamesAreShownWithTheBytesThePageCannotSpell) {
    const struct {
        zano_test::CODE_PAGE_LOCALE mLocale;
        const char *mName;
        const char *mShown;
    } kPages[] = {
        {zano_test::kCodePageLocales[0], "P0\xC5\x91", "P0\xC5\x91"},
        {zano_test::kLatin1Locale, "P0\xC5\x91", "P0\\xC5\\x91"},
        {zano_test::kLatin1Locale, "P0\xC3\xA2", "P0\xE2"},
        {zano_test::kCodePageLocales[2], "P0\xC3\xA2", "P0\\xC3\\xA2"},
    };
    const ScratchFolder scratch;
    int n = 0;
    for (const auto &page : kPages) {
        const zano_test::CODE_PAGE_LOCALE &l = page.mLocale;
        zano_test::NarrowLocale locale;
        if (!locale.use(l.mName, l.mSource, l.mCharmap))
            GTEST_SKIP() << "no " << l.mName << " locale and localedef could not build one";
        SCOPED_TRACE(std::string(l.mName) + " " + page.mName);
        const std::string folder = scratch.at("point-" + std::to_string(n++));
        std::filesystem::copy(source_dir() + "/examples/split-v12", folder,
                              std::filesystem::copy_options::recursive);
        const std::string document = folder + "/capture/data.zunth";
        std::string text = read_text(document);
        const std::size_t named = text.find("\"name\": \"P0\"");
        ASSERT_NE(named, std::string::npos);
        text.replace(named, 12, std::string("\"name\": \"") + page.mName + "\"");
        // The point's last entry goes, with the comma before it.
        const std::size_t last = text.find("\"name\": \"P0_13.jpg\"");
        ASSERT_NE(last, std::string::npos);
        const std::size_t comma = text.rfind(',', last);
        text.erase(comma, text.find('}', last) + 1 - comma);
        std::ofstream(document, std::ios::binary | std::ios::trunc) << text;
        const RESULT ran = qoral_under_locale(l.mName, {"split", folder}, scratch.path());
        EXPECT_EQ(ran.mStatus, 1) << ran.mOut;
        EXPECT_NE(ran.mOut.find("\n" + document + " : the point '" + page.mShown +
                                "' has 13 of the 14 \"imgs\" entries it needs\n"),
                  std::string::npos)
            << ran.mOut;
    }
}

// Shows that the texts a scene gives that are matched with a fixed text or with each other are
// matched as the UTF-8 bytes written, the same under the C locale, a UTF-8 codeset, code page 936
// and Latin-1: an overlong form of "12" or '1' and U+00B9 (which code page 936 reads as '1' by
// best fit) are any other text, so the split type is bad, the skybox type and the resolution
// stitch at "high", and a region's id picks no view; an id with a character the page lacks keeps
// its panorama, as its sweep location's uuid spells it the same.
TEST(SplitSamples, TextsAreMatchedAsWritten) {
    struct ROW {
        const char *mSample;
        // Each document has from in the place of its first to.
        std::vector<std::string> mDocuments;
        std::string mFrom;
        std::string mTo;
        int mStatus;
        // Where the result shows, the console when empty, the piece it shows and how often.
        std::string mFile;
        std::string mPiece;
        std::size_t mCount;
    };
    const auto split_type = [](const std::string &type) {
        return ROW{"split-v12",
                   {"data.json"},
                   "\"SPLIT_V12\"",
                   "\"" + type + "\"",
                   1,
                   "",
                   "bad 'split_type' in data.json\n",
                   1};
    };
    const auto stitched = [](const char *document, const std::string &from, const std::string &to,
                             const std::string &quality) {
        return ROW{"split-v12",
                   {document},
                   from,
                   to,
                   0,
                   "caches/stitch_data.json",
                   "\"stitch_main_param\":\"" + quality + "\"\r\n",
                   1};
    };
    const auto skybox_type = [&](const std::string &type, const std::string &quality) {
        return stitched("data.json", "\"SPLIT_V12\"", "\"SPLIT_V12\", \"skybox_type\": \"" + type + "\"",
                        quality);
    };
    const auto resolution = [&](const std::string &text, const std::string &quality) {
        return stitched("capture/data.zunth", "\"resolution\": \"0\"", "\"resolution\": \"" + text + "\"",
                        quality);
    };
    // A region of type 18 and the sweep location it names, both with the id given.
    const auto sweep_id = [](const std::string &id) {
        return ROW{"split-v18",
                   {"extras/image-ROI.json", "extras/vision.txt"},
                   "\"sweep-0-02\"",
                   "\"" + id + "\"",
                   0,
                   "caches/panorama.json",
                   "\"uuid\":",
                   3};
    };
    const ROW kRows[] = {
        split_type("SPLIT_V\xC0\xB1\xC0\xB2"),
        split_type("SPLIT_V\xC2\xB9"
                   "2"),
        skybox_type("SKYBOX_V5", "normal"),
        skybox_type("SKYBOX_V\xC0\xB5", "high"),
        skybox_type("SKYBOX_V\xC2\xB9", "high"),
        resolution("1", "high2"),
        resolution("\xC2\xB9", "high"),
        resolution("\xC0\xB1", "high"),
        ROW{"split-v17",
            {"extras/image-ROI.json"},
            "\"panoId\": \"1\"",
            "\"panoId\": \"\xC2\xB9\"",
            0,
            "caches/skybox.json",
            "\"uuid\":",
            3},
        sweep_id("sweep-0-02\xC5\x91"),
        sweep_id("sweep-0-02\xE4\xB8\xAD"),
        sweep_id("sweep-0-02\xF0\x9F\x98\x80"),
    };
    const zano_test::CODE_PAGE_LOCALE kLocales[] = {zano_test::kCodePageLocales[0],
                                                    zano_test::kCodePageLocales[1],
                                                    zano_test::kCodePageLocales[2], zano_test::kLatin1Locale};
    const ScratchFolder scratch;
    int n = 0;
    for (const zano_test::CODE_PAGE_LOCALE &l : kLocales) {
        zano_test::NarrowLocale locale;
        if (!locale.use(l.mName, l.mSource, l.mCharmap))
            GTEST_SKIP() << "no " << l.mName << " locale and localedef could not build one";
        for (const ROW &row : kRows) {
            SCOPED_TRACE(std::string(l.mName) + " " + row.mSample + " " + row.mTo);
            const std::string folder = scratch.at("text-" + std::to_string(n++));
            std::filesystem::copy(source_dir() + "/examples/" + row.mSample, folder,
                                  std::filesystem::copy_options::recursive);
            for (const std::string &name : row.mDocuments) {
                const std::string document = folder + "/" + name;
                std::string text = read_text(document);
                const std::size_t at = text.find(row.mFrom);
                ASSERT_NE(at, std::string::npos) << name << " " << row.mFrom;
                text.replace(at, row.mFrom.size(), row.mTo);
                std::ofstream(document, std::ios::binary | std::ios::trunc) << text;
            }
            const RESULT ran = qoral_under_locale(l.mName, {"split", folder}, scratch.path());
            EXPECT_EQ(ran.mStatus, row.mStatus) << ran.mOut << ran.mErr;
            const std::string shown = row.mFile.empty() ? ran.mOut : read_text(folder + "/" + row.mFile);
            EXPECT_EQ(count_of(shown, row.mPiece), row.mCount) << shown;
        }
    }
}

// Shows that a file or folder the system refuses ends the run with one ERROR line naming it and
// the system's reason as the last console line, then the check as it was on standard error.
TEST(SplitSamples, SystemRefusalsNameTheFileAndTheReason) {
    const ScratchFolder scratch;
    const std::string described = sample_scene(scratch, "split-v12");
    std::filesystem::remove(described + "/capture/data.zunth");
    const std::string blocked = sample_scene(scratch, "split-v26");
    std::filesystem::remove_all(blocked + "/caches");
    std::ofstream(blocked + "/caches") << "not a folder";
    const struct {
        std::string mFolder;
        std::string mLine;
        const char *mCheck;
    } kCases[] = {
        {described, described + "/capture/data.zunth : No such file or directory", "me != nullptr"},
        {blocked, blocked + "/caches/images : Not a directory", "folder_built"},
    };
    for (const auto &c : kCases) {
        const RESULT ran = qoral({"split", c.mFolder}, scratch.path());
        EXPECT_EQ(ran.mStatus, 1) << c.mLine;
        const std::string tail = "\n" + c.mLine + "\n";
        EXPECT_EQ(ran.mOut.substr(ran.mOut.size() < tail.size() ? 0 : ran.mOut.size() - tail.size()), tail)
            << ran.mOut;
        EXPECT_TRUE(is_failure_line(ran.mErr, c.mCheck, "dependencies/__ZANO__/zano_filesystem_posix.cpp"))
            << ran.mErr;
    }
}

} // namespace
