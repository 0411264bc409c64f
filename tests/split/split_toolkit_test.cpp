// The split toolkit: the capture description's "imgs" window and the names that become paths,
// the view names and window positions at the ends of their range, and the lines that name the
// points and first sources a reader cannot take.
#include "panoramic_testing.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace split_test;
using QORAL::CaptureDescription;
using QORAL::SplitToolkit;
using ZANO::operator""_u8;

const char *const kToolkit = "QORAL_Split/SplitToolkit.cpp";
const char *const kConsistency = "QORAL_Common/ConsistencyProc.cpp";

// Shows the window: the first entries of the list, absent entries past its end, and only absent
// ones for a member that is no list.
TEST(CaptureDescription, WindowHasExactlyItsSize) {
    const PanoramicScene scene;
    scene.put("capture/data.zunth",
              "{\"a\":[{\"name\":\"0\"},{\"name\":\"1\"},{\"name\":\"2\"}],\"b\":\"imgs\"}");
    const CaptureDescription description(text_of(scene.path() + "/"));
    const ZANO::Array<ZANO::JsonParser> two = CaptureDescription::window(description.root().child("a"_u8), 2);
    ASSERT_EQ(two.length(), 2);
    EXPECT_EQ(u8_of(description.capture_file(two[1], "name"_u8)), "capture/1");
    const ZANO::Array<ZANO::JsonParser> five =
        CaptureDescription::window(description.root().child("a"_u8), 5);
    EXPECT_EQ(u8_of(description.capture_file(five[4], "name"_u8)), "capture/");
    const ZANO::Array<ZANO::JsonParser> none =
        CaptureDescription::window(description.root().child("b"_u8), 3);
    EXPECT_EQ(u8_of(description.capture_file(none[0], "name"_u8)), "capture/");
}

// Shows which names may become paths under "capture/": folders inside it pass; absolute names,
// drive prefixes and ".." are refused with a line naming the description and the name.
TEST(CaptureDescription, NamesStayInsideTheCapture) {
    const PanoramicScene scene;
    const std::string file = scene.path() + "/capture/data.zunth";
    const struct {
        const char *mName;
        bool mPasses;
    } kCases[] = {
        {"cam0/0001.jpg", true}, {"a..b.jpg", true}, {"../x.jpg", false}, {"cam0\\\\..\\\\..\\\\x", false},
        {"/etc/passwd", false},  {"C:x.jpg", false}, {"..", false},
    };
    for (const auto &c : kCases) {
        scene.put("capture/data.zunth", std::string("{\"name\":\"") + c.mName + "\"}");
        const CaptureDescription description(text_of(scene.path() + "/"));
        const RUN ran =
            run([&] { static_cast<void>(description.capture_file(description.root(), "name"_u8)); });
        if (c.mPasses) {
            EXPECT_EQ(ran.mFailure, "") << c.mName;
            continue;
        }
        EXPECT_EQ(zano_test::expression_of(ran.mFailure), "name_stays_inside") << c.mName;
        EXPECT_EQ(ran.mOutput.rfind(file + " : the name '", 0), 0u) << ran.mOutput;
    }
}

// Shows that a first source the split cannot take the view's size from ends the run with an
// ERROR line naming it and the reason, then the check that failed before, in every type that
// opens one: a folder in its place, an empty file, a cut header, no image, two channels. Where a
// reader tests the source before it opens it, a missing source or a folder is a "missing file";
// variant 7 leaves them to the loader; variant 17 prints the same lines and goes on.
TEST(SplitToolkit, FirstSourcesTheSizeCannotComeFromAreNamed) {
    const std::vector<IMAGE_REFUSAL> cases =
        image_refusals(zano_test::grey_jpeg(40, 30).substr(0, 40),
                       {"two channels", IMAGE_REFUSAL::BYTES, zano_test::grey_alpha_pam(4, 3),
                        "2 channels of 8 bits, a colour image needs 1, 3 or 4 channels", "false", "take"});
    for (const POINT_FILES &files : kPointFiles) {
        for (const IMAGE_REFUSAL &c : cases) {
            const OnePointScene scene(files);
            const std::string source = scene.refuse_entry(files.mFirstSource, c);
            const RUN ran = scene.run();
            const std::string label = std::to_string(files.mType) + " " + c.mCase;
            const bool tested = files.mType != 7 && c.mFile != IMAGE_REFUSAL::BYTES;
            const std::string line = tested ? "missing file : " + source : source + " : " + c.mReason;
            if (files.mType == 17) {
                EXPECT_EQ(ran.mFailure, "") << label;
                EXPECT_NE(ran.mOutput.find("\n" + line + "\nbad resolution\n"), std::string::npos)
                    << ran.mOutput;
                continue;
            }
            EXPECT_TRUE(ends_with_lines(ran.mOutput, line)) << label << "\n" << ran.mOutput;
            if (tested)
                EXPECT_TRUE(is_check(ran.mFailure, "false", "check_file_existance", kConsistency)) << label;
            else
                EXPECT_TRUE(is_check(ran.mFailure, c.mCheck, c.mFunction, kImagesSource))
                    << label << ran.mFailure;
            EXPECT_FALSE(scene.exists("caches/stitch_data.json")) << label;
        }
    }
}

// Shows that a point with fewer "imgs" entries than its reader needs is named with the
// description, its "name" and both counts, before the check that fails on the first entry it
// lacks (named "capture/" alone) fails as before: in the reader when that is the first source,
// in the source check of ACT_mSplitImages when it is a later one. A whole point prints no line.
TEST(SplitToolkit, PointsOfTooFewEntriesAreNamed) {
    for (const POINT_FILES &files : kPointFiles) {
        const struct {
            int mCount;
            const char *mMore;
            int mNeeded;
        } kCases[] = {
            {files.mFirstSource, "", files.mNeeded},
            {files.mNeeded - 1, "", files.mNeeded},
            {files.mNeededTwice - 1, "\"hdr\":1,\"hdrCnt\":2,", files.mNeededTwice},
        };
        {
            const OnePointScene whole(files);
            const RUN ran = whole.run();
            EXPECT_EQ(ran.mFailure, "") << files.mType << ran.mOutput;
            EXPECT_EQ(ran.mOutput.find("data.zunth : "), std::string::npos) << ran.mOutput;
        }
        for (const auto &c : kCases) {
            if (c.mNeeded == 0)
                continue;
            const OnePointScene scene(files);
            scene.put_entries(c.mCount, c.mMore);
            const RUN ran = scene.run();
            const std::string label = std::to_string(files.mType) + " " + std::to_string(c.mCount);
            const std::string line = scene.at("capture/data.zunth") + " : the point 'P0' has " +
                                     std::to_string(c.mCount) + " of the " + std::to_string(c.mNeeded) +
                                     " \"imgs\" entries it needs\n";
            const auto named = ran.mOutput.find(line);
            EXPECT_NE(named, std::string::npos) << label << "\n" << ran.mOutput;
            EXPECT_EQ(ran.mOutput.find(line, named + 1), std::string::npos) << label;
            // The folder itself: variant 7 opens the first source unseen.
            const std::string capture = scene.at("capture/");
            const bool opened = files.mType == 7 && c.mCount == files.mFirstSource;
            const std::string last =
                opened ? capture + " : not a regular file" : "\nmissing file : " + capture;
            if (files.mType == 17) {
                EXPECT_EQ(ran.mFailure, "") << label;
                continue;
            }
            EXPECT_TRUE(ends_with_lines(ran.mOutput, last)) << label << "\n" << ran.mOutput;
            if (opened)
                EXPECT_TRUE(is_check(ran.mFailure, "!rax.empty ()", "load_data_file", kImagesSource))
                    << label;
            else
                EXPECT_TRUE(is_check(ran.mFailure, "false", "check_file_existance", kConsistency)) << label;
            // The line comes before the check, in the reader's node.
            EXPECT_LT(ran.mOutput.find("CON_mCaptureDatazunth\n"), named) << label;
        }
    }
}

// Shows the view names of points at the ends of the index range: the largest index has no next
// view, and the reader refuses it instead of wrapping around.
TEST(SplitToolkit, ViewNamesOfTheIndexRange) {
    EXPECT_EQ(u8_of(SplitToolkit::view_name(-3, 1)), "-2");
    EXPECT_EQ(u8_of(SplitToolkit::view_name(INT64_MIN, 0)), "-9223372036854775808");
    EXPECT_TRUE(is_check(failure_text([] { SplitToolkit::view_name(INT64_MAX, 1); }), "next_view_fits",
                         "view_name", kToolkit));
    EXPECT_EQ(SplitToolkit::window_position(2, INT64_MAX, 2), -1);
    EXPECT_EQ(SplitToolkit::window_position(-1, 1, 3), -1);
    EXPECT_EQ(SplitToolkit::window_position(2, 3, 5), 17);
}

} // namespace
