// The parts the panoramic variants share and the later ones build on: the task-file layout and its
// capacity, the "imgs" window, the names that become paths, and the writers' edge cases.
#include "panoramic_testing.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace split_test;
using QORAL::CaptureDescription;
using QORAL::PanoramicProc;
using QORAL::SplitToolkit;
using QORAL::TaskFileWriter;
using ZANO::operator""_u8;

const char *const kToolkit = "QORAL_Split/SplitToolkit.cpp";

// Shows every construct of the layout at once: members, nested objects, an empty array, an array
// of objects, a one-line list followed by more members, numbered keys and escaped texts.
TEST(TaskFileWriter, LaysOutEveryConstruct) {
    const ScratchFolder scratch;
    TaskFileWriter writer(1024);
    writer.key("a");
    writer.integer(-7);
    writer.open_object("o");
    writer.key("s");
    writer.text(ZANO::String<ZANO::STRU8>("x/y\"z'"_u8));
    writer.close_object();
    writer.open_array("e");
    writer.close_array();
    writer.open_array("l");
    for (int i = 0; i < 2; i++) {
        writer.open_element();
        writer.key("src", 10 + i);
        writer.boolean(i == 0);
        const double gains[] = {1.0, 0.5, 1.25};
        writer.compact_reals("gain", gains, 3);
        writer.key("n");
        writer.null();
        writer.close_object();
    }
    writer.close_array();
    writer.save(scratch.text("t.json"));
    EXPECT_EQ(read_text(scratch.at("t.json")), task_file({
                                                   {false, 0, "{"},
                                                   {false, 1, "\"a\":-7"},
                                                   {true, 1, "\"o\":{"},
                                                   {false, 2, "\"s\":\"x\\/y\\\"z'\""},
                                                   {false, 1, "}"},
                                                   {true, 1, "\"e\":["},
                                                   {false, 1, "]"},
                                                   {true, 1, "\"l\":["},
                                                   {false, 2, "{"},
                                                   {false, 3, "\"src10\":true"},
                                                   {true, 3, "\"gain\":[1,0.5,1.25]"},
                                                   {true, 3, "\"n\":null"},
                                                   {false, 2, "}"},
                                                   {true, 2, "{"},
                                                   {false, 3, "\"src11\":false"},
                                                   {true, 3, "\"gain\":[1,0.5,1.25]"},
                                                   {true, 3, "\"n\":null"},
                                                   {false, 2, "}"},
                                                   {false, 1, "]"},
                                                   {false, 0, "}"},
                                               }));
}

// Shows that a task text beyond the setting's capacity fails before the save, so the files of an
// earlier run stay whole, and that a capacity of zero is refused.
TEST(TaskFileWriter, TextBeyondTheCapacityLeavesTheOldFile) {
    const PanoramicScene scene;
    scene.put_capture_files({});
    scene.put("capture/data.zunth", "{\"points\":[]}");
    scene.put("caches/split_data.json", "old");
    scene.put_settings("<mFileWriterBufferSize value=\"100\"/>");
    const RUN small = scene.run<12>();
    EXPECT_NE(zano_test::expression_of(small.mFailure).find("<"), std::string::npos) << small.mFailure;
    EXPECT_EQ(scene.read("caches/split_data.json"), "old");
    scene.put_settings("<mFileWriterBufferSize value=\"0\"/>");
    EXPECT_EQ(zano_test::expression_of(scene.run<12>().mFailure), "capacity > 0");
    EXPECT_EQ(scene.read("caches/split_data.json"), "old");
}

// Shows that keys are written whole whatever their length and number: one digit, several, a
// negative number, a long stem, and keys that reach past the storage the text has grown to.
TEST(TaskFileWriter, WritesKeysOfAnyLength) {
    const ScratchFolder scratch;
    TaskFileWriter writer(1024);
    writer.key("src1_", 0);
    writer.null();
    writer.key("src1_", 9);
    writer.null();
    writer.key("s", 1234567);
    writer.null();
    writer.key("s", -3);
    writer.null();
    writer.key("long_key_of_the_writers_own_set_that_goes_on_and_on_past_a_block");
    writer.null();
    writer.key("long_key_of_the_writers_own_set_that_goes_on_and_on_past_a_block_", 5);
    writer.null();
    writer.save(scratch.text("k.json"));
    EXPECT_EQ(read_text(scratch.at("k.json")),
              task_file({
                  {false, 0, "{"},
                  {false, 1, "\"src1_0\":null"},
                  {true, 1, "\"src1_9\":null"},
                  {true, 1, "\"s1234567\":null"},
                  {true, 1, "\"s-3\":null"},
                  {true, 1, "\"long_key_of_the_writers_own_set_that_goes_on_and_on_past_a_block\":null"},
                  {true, 1, "\"long_key_of_the_writers_own_set_that_goes_on_and_on_past_a_block_5\":null"},
                  {false, 0, "}"},
              }));

    TaskFileWriter many(1 << 20);
    const ZANO::Plain<char> kStems[] = {"a", "src1_", "stitch_main_param", "long_key_of_the_writers_own_set"};
    std::vector<LINE> lines = {{false, 0, "{"}};
    for (int i = 0; i < 300; i++) {
        const ZANO::Plain<char> &stem = kStems[i % 4];
        std::string key(stem.self(), std::size_t(stem.size()));
        if (i % 3 == 0) {
            many.key(stem);
        } else {
            many.key(stem, i % 10);
            key += std::to_string(i % 10);
        }
        many.integer(i);
        lines.push_back({i > 0, 1, "\"" + key + "\":" + std::to_string(i)});
    }
    lines.push_back({false, 0, "}"});
    many.save(scratch.text("many.json"));
    EXPECT_EQ(read_text(scratch.at("many.json")), task_file(lines));
}

// Shows that the lengths the writer gives for a value are the units it writes for it: a list
// that sizes its text from them would otherwise grow while it is written, or cut it.
TEST(TaskFileWriter, LengthsAreWhatTheValuesTake) {
    const char *const kTexts[] = {"", "a", "d000/f000000.bin", "it's \"q\"\\", "tab\tcr\rlf\nff\fbs\b",
                                  "\x01\x1f\x7f caf\xc3\xa9", "a\0hidden"};
    for (const char *const text : kTexts) {
        TaskFileWriter writer(1024);
        const ZANO::String<ZANO::STRU8> value(reinterpret_cast<const ZANO::STRU8 *>(text));
        const std::int64_t before = writer.length();
        writer.text(value);
        EXPECT_EQ(writer.length() - before, TaskFileWriter::text_length(value)) << text;
    }
    const std::int64_t kIntegers[] = {0, 7, -7, 9, 10, -10, 99, 100, 123456789, INT64_MAX, INT64_MIN, INT64_MIN + 1};
    for (const std::int64_t number : kIntegers) {
        TaskFileWriter writer(1024);
        const std::int64_t before = writer.length();
        writer.integer(number);
        EXPECT_EQ(writer.length() - before, TaskFileWriter::integer_length(number)) << number;
    }
}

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

const char *const kConsistency = "QORAL_Common/ConsistencyProc.cpp";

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
TEST(PanoramicProc, ViewNamesOfTheIndexRange) {
    EXPECT_EQ(u8_of(SplitToolkit::view_name(-3, 1)), "-2");
    EXPECT_EQ(u8_of(SplitToolkit::view_name(INT64_MIN, 0)), "-9223372036854775808");
    EXPECT_TRUE(is_check(failure_text([] { SplitToolkit::view_name(INT64_MAX, 1); }), "next_view_fits",
                         "view_name", kToolkit));
    EXPECT_EQ(SplitToolkit::window_position(2, INT64_MAX, 2), -1);
    EXPECT_EQ(SplitToolkit::window_position(-1, 1, 3), -1);
    EXPECT_EQ(SplitToolkit::window_position(2, 3, 5), 17);
}

// Shows the motion-sensor texts: saved byte for byte under the view's name, a later view of the
// same name winning, views without a text writing nothing and removing nothing.
TEST(PanoramicProc, MotionSensorTextsAreSavedAsTheyStand) {
    const ScratchFolder scratch;
    std::filesystem::create_directories(scratch.at("caches/images"));
    scratch.put("caches/images/9.txt", "kept");
    ZANO::Array<SplitToolkit::PANORAMA_VIEW> views(4);
    const char *const texts[][2] = {{"1", "a\r\nb\n"}, {"9", ""}, {"1", "later"}, {"v\xC3\xA9", "\x01\xFF"}};
    for (int i = 0; i < 4; i++) {
        views[i].mName = ZANO::String<ZANO::STRU8>(reinterpret_cast<const ZANO::STRU8 *>(texts[i][0]));
        views[i].mImu = ZANO::String<ZANO::STRU8>(reinterpret_cast<const ZANO::STRU8 *>(texts[i][1]));
    }
    const RUN ran = run([&] { PanoramicProc::write_imu_texts(text_of(scratch.path()), views); });
    EXPECT_EQ(ran.mFailure, "");
    EXPECT_EQ(read_text(scratch.at("caches/images/1.txt")), "later");
    EXPECT_EQ(read_text(scratch.at("caches/images/9.txt")), "kept");
    EXPECT_EQ(read_text(scratch.at("caches/images/v\xC3\xA9.txt")), "\x01\xFF");
}

} // namespace
