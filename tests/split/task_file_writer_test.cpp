// The task-file writer: the layout of every construct, keys of any length, the lengths it gives
// for values, and a text beyond the setting's capacity.
#include "panoramic_testing.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace split_test;
using QORAL::TaskFileWriter;
using ZANO::operator""_u8;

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
    const char *const kTexts[] = {"",
                                  "a",
                                  "d000/f000000.bin",
                                  "it's \"q\"\\",
                                  "tab\tcr\rlf\nff\fbs\b",
                                  "\x01\x1f\x7f caf\xc3\xa9",
                                  "a\0hidden"};
    for (const char *const text : kTexts) {
        TaskFileWriter writer(1024);
        const ZANO::String<ZANO::STRU8> value(reinterpret_cast<const ZANO::STRU8 *>(text));
        const std::int64_t before = writer.length();
        writer.text(value);
        EXPECT_EQ(writer.length() - before, TaskFileWriter::text_length(value)) << text;
    }
    const std::int64_t kIntegers[] = {0,  7,   -7,        9,         10,        -10,
                                      99, 100, 123456789, INT64_MAX, INT64_MIN, INT64_MIN + 1};
    for (const std::int64_t number : kIntegers) {
        TaskFileWriter writer(1024);
        const std::int64_t before = writer.length();
        writer.integer(number);
        EXPECT_EQ(writer.length() - before, TaskFileWriter::integer_length(number)) << number;
    }
}

} // namespace
