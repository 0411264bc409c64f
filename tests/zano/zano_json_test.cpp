/*
 * Parses JSON texts with JsonParser and compares what comes back, then checks the strings that
 * SerializationProc writes. Refused input goes through failed_expression, so a test pins which
 * check stopped it as well as the refusal itself. Accepted input is walked with child and list and
 * read with value or units. The two sides meet in the last test, where random UTF-8 texts are
 * written by json_string, read back by the parser, and compared again by a Python process.
 */
#include "zano_serialization.hpp"

#include "document_testing.hpp"
#include "text_testing.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using ZANO::ARGC;
using ZANO::Array;
using ZANO::Buffer;
using ZANO::operator""_u8;
using ZANO::JsonParser;
using ZANO::String;
using ZANO::STRU8;
using namespace zano_test;
using zano_test::failed_expression;
using zano_test::text_of;
using zano_test::u8s;

// The openings repeat as a unit, so an open text with two brackets adds two levels per step. With
// depth 2, "[", "7" and "]" give [[7]]; a depth of zero or less leaves just core.
std::string nested(const std::int64_t &depth, const std::string &open, const std::string &core,
                   const std::string &close) {
    std::string ret;
    for (std::int64_t i = 0; i < depth; i++)
        ret += open;
    ret += core;
    for (std::int64_t i = 0; i < depth; i++)
        ret += close;
    return ret;
}

// These texts must equal the expression of the failing check letter for letter, spaces included.
// Rewording a check in the parser breaks the cases that name it, even if its effect stays the
// same.
const char *const kLatest = "mLatestIndex == 0";
const char *const kValue = "false";
const char *const kDigit = "r1x >= STRU8 ('0') && r1x <= STRU8 ('9')";
const char *const kExponent = "rax[0] >= STRU8 ('0') && rax[0] <= STRU8 ('9')";

// The expected check shows how far parsing got. A blank or NUL-led text fails before there is a
// value, 012 fails because its 0 is already a complete number with text left over, and tru fails
// inside a word that its first letter had chosen.
TEST(JsonParser, RefusesMalformedDocuments) {
    // Some literals are split after a hex escape because C++ would otherwise read a following
    // digit, or a letter from a to f, into the same escape. The text with a leading NUL passes its
    // length of 3, as the plain constructor would stop at the NUL and store nothing.
    const struct {
        std::string text;
        const char *expression;
    } kCases[] = {
        {"", kLatest},
        {" \t\r\n", kLatest},
        {"\xEF\xBB\xBF", kLatest},
        {std::string("\0 1", 3), kLatest},
        {"012", kEnd},
        {"1 2", kEnd},
        {"{} x", kEnd},
        {"truex", kEnd},
        {"12abc", kEnd},
        {".5", kValue},
        {"NULL", kValue},
        {"[1,2,]", kValue},
        {"[", kValue},
        {" \xEF\xBB\xBF"
         "1",
         kValue},
        {"[1 2]", kFixed},
        {"[1", kFixed},
        {"{\"a\" 1}", kFixed},
        {"{\"a\":1", kFixed},
        {"{\"a\":1 \"b\":2}", kFixed},
        {"tru", kFixed},
        {"True", kFixed},
        {"nul", kFixed},
        {"fALSE", kFixed},
        {"-", kDigit},
        {"+x", kDigit},
        {"[-]", kDigit},
        {"1e", kExponent},
        {"1e+", kExponent},
        {"2.5E-x", kExponent},
        {"{1:2}", kQuote},
        {"{\"a\":1,}", kQuote},
        {"\"abc", kQuote},
        {"[\"abc]", kQuote},
        {"\"a\x01"
         "b\"",
         kControl},
        {"\"a\x7f\"", kControl},
        {"\"a\x1f\"", kControl},
        {"\"\\x\"", kEscape},
        {"\"\\U0041\"", kEscape},
        {"\"\\", kEscape},
        {"\"\\u12G4\"", "hex_digit"},
        {"\"\\u12\"", "hex_digit"},
        {"\"\\ud800\"", "surrogate_paired"},
        {"\"\\udc00\\ud800\"", "surrogate_paired"},
        {"\"\\ud800\\u0041\"", "low_surrogate"},
        {"\"\\u0000\"", "code_point != 0"},
        {nested(129, "[", "1", "]"), kNesting},
        {nested(129, "{\"a\":", "1", "}"), kNesting},
        {nested(64, "[{\"k\":", "[]", "}]"), kNesting},
    };
    // The last three cases reach 129 levels, one more than is accepted. In the mixed one, 64 steps
    // of an array and an object make 128 levels, and the empty array at the core is the 129th.
    for (const auto &item : kCases) {
        SCOPED_TRACE(item.text.substr(0, 40));
        EXPECT_EQ(failed_expression([&] { parse_json(item.text); }), item.expression);
    }
}

// Numbers keep their spelling, so 1. and +1 come back unchanged, while strings are decoded and an
// escaped surrogate pair becomes one four-byte sequence. Units 1 and 0x7F are accepted as escapes
// although their raw forms are refused above. A raw 0xFF passes through, so the parser doesn't
// insist on valid UTF-8.
TEST(JsonParser, KeepsScalarTextsAsWritten) {
    const struct {
        std::string text;
        std::string value;
    } kCases[] = {
        {"0", "0"},
        {"-0", "-0"},
        {"+1", "+1"},
        {"1.", "1."},
        {"1.e5", "1.e5"},
        {"-2.5E-3", "-2.5E-3"},
        {"true", "true"},
        {"TRUE", "TRUE"},
        {"FALSE", "FALSE"},
        {"\"12\"", "12"},
        {"\"\"", ""},
        {"\"a\\\"b\\/c\\\\d\"", "a\"b/c\\d"},
        {"\"\\t\\v\\b\\r\\n\\f\\'\"", "\t\v\b\r\n\f'"},
        {"\"raw\ttab\nline\r\"", "raw\ttab\nline\r"},
        {"\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xFF\"", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xFF"},
        {"\"\\u0041\\u00e9\\u4E2D\\ud83d\\ude00\"", "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        {"\"\\u007f\\u0001\"", "\x7f\x01"},
        {std::string("1\0garbage", 9), "1"},
        {"\xEF\xBB\xBF \r\n\t\v\b\f\"bom\"\r\n", "bom"},
    };
    for (const auto &item : kCases) {
        SCOPED_TRACE(item.text);
        const JsonParser doc = parse_json(item.text);
        ASSERT_TRUE(doc.exist());
        EXPECT_EQ(text_of(doc.value()), item.value);
    }
    // A null document parses without failure but counts as absent, so reading it needs a default.
    const JsonParser null_doc = parse_json(" null ");
    EXPECT_FALSE(null_doc.exist());
    EXPECT_EQ(failed_expression([&] { null_doc.value(); }), "exist ()");
}

// With the refused 129-level cases, this fixes the limit at exactly 128 levels, for arrays and
// objects alike.
TEST(JsonParser, AcceptsContainersUpToTheNestingLimit) {
    const JsonParser arrays = parse_json(nested(128, "[", "7", "]"));
    JsonParser at = arrays;
    for (std::int64_t i = 0; i < 128; i++) {
        const Array<JsonParser> items = at.list();
        ASSERT_EQ(items.length(), 1);
        at = items[0];
    }
    EXPECT_EQ(at.value<std::int64_t>(0), 7);

    const JsonParser objects = parse_json(nested(128, "{\"k\":", "\"deep\"", "}"));
    at = objects;
    for (std::int64_t i = 0; i < 128; i++)
        at = at.child(u8s("k"));
    EXPECT_EQ(text_of(at.value()), "deep");

    EXPECT_EQ(parse_json("[]").list().length(), 0);
    EXPECT_FALSE(parse_json("{}").child(u8s("")).exist());
    EXPECT_EQ(parse_json("[ [1,2] , [3] ]").list()[1].list()[0].value<std::int64_t>(0), 3);
}

// A lookup by name that finds nothing, or that is made on an array, gives an absent value, and
// list() on an object gives no items. Such calls can be chained without a check after each step;
// value() on a container fails instead.
TEST(JsonParser, WalksByNameAndPosition) {
    const JsonParser doc = parse_json("{\"a\":1,\"b\":[true,\"x\",null],\"c\":null}");
    EXPECT_EQ(doc.child(u8s("a")).value<std::int64_t>(0), 1);
    EXPECT_FALSE(doc.child(u8s("c")).exist());
    EXPECT_EQ(doc.child(u8s("c")).value<std::int64_t>(7), 7);
    EXPECT_FALSE(doc.child(u8s("z")).exist());
    EXPECT_EQ(doc.list().length(), 0);

    const JsonParser b = doc.child(u8s("b"));
    const Array<JsonParser> all = b.list();
    ASSERT_EQ(all.length(), 3);
    EXPECT_TRUE(all[0].exist());
    EXPECT_TRUE(all[1].exist());
    EXPECT_FALSE(all[2].exist());
    EXPECT_TRUE(all[0].value<bool>(false));
    EXPECT_EQ(text_of(all[0].value<String<STRU8>>(u8s("none"))), "true");
    EXPECT_EQ(text_of(all[1].value()), "x");
    EXPECT_FALSE(b.child(u8s("a")).exist());
    EXPECT_EQ(failed_expression([&] { b.value(); }), "string_type ()");
    EXPECT_EQ(failed_expression([&] { doc.value(); }), "string_type ()");

    // The length passed to list is the length returned: 2 cuts the three items down, and 5 pads
    // them at positions 3 and 4 with parsers that have no heap.
    EXPECT_EQ(b.list(2).length(), 2);
    const Array<JsonParser> five = b.list(5);
    ASSERT_EQ(five.length(), 5);
    EXPECT_TRUE(five[1].exist());
    EXPECT_FALSE(five[3].mHeap.exist());
    EXPECT_FALSE(five[4].mHeap.exist());
    EXPECT_EQ(b.list(0).length(), 0);
    EXPECT_EQ(failed_expression([&] { b.list(-1); }), "len > 0");
    // Given a length, list fails on an object or a number, where list() on the object gave zero
    // items. A null is accepted and yields the two requested entries.
    EXPECT_EQ(failed_expression([&] { doc.list(2); }), "r1x");
    EXPECT_EQ(failed_expression([&] { doc.child(u8s("a")).list(2); }), "r1x");
    EXPECT_EQ(doc.child(u8s("c")).list(2).length(), 2);
}

TEST(JsonParser, NullParserHoldsNothing) {
    const JsonParser none;
    EXPECT_FALSE(none.exist());
    EXPECT_FALSE(none.child(u8s("a")).mHeap.exist());
    EXPECT_EQ(none.list().length(), 0);
    const Array<JsonParser> three = none.list(3);
    ASSERT_EQ(three.length(), 3);
    EXPECT_FALSE(three[2].mHeap.exist());
    EXPECT_EQ(none.value<double>(0.5), 0.5);
    EXPECT_EQ(failed_expression([&] { none.value(); }), "exist ()");
}

// The default comes back when the stored text can't be read as the requested type. Quoted text is
// converted too, so "12" gives the integer 12, but 12.5 read as an integer gives the default 5 and
// isn't cut to 12.
TEST(JsonParser, ValuesFallBackToTheirDefaults) {
    const JsonParser doc =
        parse_json("{\"n\":12,\"s\":\"12\",\"f\":12.5,\"e\":\"\",\"t\":\"TRUE\",\"y\":\"yes\","
                   "\"d\":-2.5e-3,\"o\":{},\"u\":\"\\u00e9t\\u00e9\"}");
    const auto int_of = [&](const char *name) { return doc.child(u8s(name)).value<std::int64_t>(5); };
    EXPECT_EQ(int_of("n"), 12);
    EXPECT_EQ(int_of("s"), 12);
    EXPECT_EQ(int_of("f"), 5);
    EXPECT_EQ(int_of("e"), 5);
    EXPECT_EQ(int_of("o"), 5);
    EXPECT_EQ(int_of("missing"), 5);
    EXPECT_EQ(doc.child(u8s("f")).value<double>(0.5), 12.5);
    EXPECT_EQ(doc.child(u8s("d")).value<double>(0.5), -2.5e-3);
    EXPECT_EQ(doc.child(u8s("missing")).value<double>(0.5), 0.5);
    EXPECT_EQ(doc.child(u8s("y")).value<double>(0.5), 0.5);
    EXPECT_TRUE(doc.child(u8s("t")).value<bool>(false));
    EXPECT_FALSE(doc.child(u8s("y")).value<bool>(false));
    EXPECT_TRUE(doc.child(u8s("n")).value<bool>(true));
    EXPECT_EQ(text_of(doc.child(u8s("o")).value<String<STRU8>>(u8s("def"))), "def");
    EXPECT_EQ(text_of(doc.child(u8s("u")).value<String<STRU8>>(u8s("def"))), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(text_of(doc.child(u8s("missing")).value<String<char>>(zano_test::as("def"))), "def");
    EXPECT_EQ(text_of(doc.child(u8s("s")).value<String<char>>(zano_test::as("def"))), "12");
}

TEST(JsonParser, RepeatedKeyFindsItsFirstOccurrence) {
    EXPECT_EQ(parse_json("{\"a\":1,\"a\":2}").child(u8s("a")).value<std::int64_t>(0), 1);
    // Large objects are searched through their key index: every key, the first occurrence of
    // a repeated one, and nothing for the keys that sort around them.
    std::string text = "{";
    for (std::int64_t i = 0; i < 100; i++)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // The later k7 and k99 carry negative values that must lose to 7 and 99, so a search landing
    // on the wrong duplicate shows up. The last key is stored with escapes and looked up by its
    // decoded bytes.
    text += "\"k7\":-1,\"\":-2,\"k99\":-3,\"q\\\"\\u00e9\":-4}";
    const JsonParser doc = parse_json(text);
    for (std::int64_t i = 0; i < 100; i++)
        EXPECT_EQ(doc.child(u8s("k" + std::to_string(i))).value<std::int64_t>(-9), i);
    EXPECT_EQ(doc.child(u8s("")).value<std::int64_t>(0), -2);
    EXPECT_EQ(doc.child(u8s("q\"\xC3\xA9")).value<std::int64_t>(0), -4);
    // Keys match after decoding: the escaped pair d83d de00 is U+1F600, which is F0 9F 98 80 in
    // UTF-8.
    EXPECT_EQ(parse_json("{\"a\\tb\":1,\"\\ud83d\\ude00\":2}")
                  .child(u8s("\xF0\x9F\x98\x80"))
                  .value<std::int64_t>(0),
              2);
    // In byte order, k falls just before k0, k100 between k10 and k11, and "k7 " right after k7,
    // while j and z lie outside the run of numbered keys. A search that stops one entry off or
    // compares just a prefix would report a hit here.
    for (const char *absent : {"k", "k100", "j", "z", "k7 "})
        EXPECT_FALSE(doc.child(u8s(absent)).exist()) << absent;
}

// A literal finds what the text built from it finds, in small and in indexed objects; the
// units of a value are those value<String<STRU8>> copies.
TEST(JsonParser, LiteralKeysAndUnitsInPlace) {
    std::string big = "{";
    for (std::int64_t i = 0; i < 40; i++)
        big += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    big += "\"name\":\"a\\u00e9\\\"b\",\"name\":\"second\",\"e\":\"\",\"n\":-1.5e3,\"o\":{}}";
    for (const std::string &text : {big, std::string("{\"name\":\"a\\u00e9\\\"b\",\"e\":\"\",\"n\":-1.5e3,"
                                                     "\"o\":{}}")}) {
        SCOPED_TRACE(text.size());
        const JsonParser doc = parse_json(text);
        const JsonParser name = doc.child("name"_u8);
        // Equal indexes show that both lookups reached the same node, which in the large object
        // must be the first of two name entries.
        EXPECT_EQ(name.mIndex, doc.child(u8s("name")).mIndex);
        // The view carries its own size, so the bytes are copied by length. Escapes are already
        // decoded, leaving five bytes: a, C3, A9, a quote and b.
        const Buffer<STRU8, ARGC<-4>> units = name.units();
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(units.mBuffer), std::size_t(units.size())),
                  "a\xC3\xA9\"b");
        EXPECT_EQ(doc.child("e"_u8).units().size(), 0);
        const Buffer<STRU8, ARGC<-4>> number = doc.child("n"_u8).units();
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(number.mBuffer), std::size_t(number.size())),
                  "-1.5e3");
        EXPECT_EQ(doc.child("o"_u8).units().size(), 0);
        EXPECT_FALSE(doc.child("nam"_u8).exist());
        EXPECT_FALSE(doc.child(""_u8).exist());
        EXPECT_FALSE(doc.child("o"_u8).child("name"_u8).exist());
        EXPECT_EQ(doc.child("absent"_u8).units().size(), 0);
    }
    EXPECT_FALSE(JsonParser().child("a"_u8).exist());
    EXPECT_FALSE(parse_json("[1]").child("a"_u8).exist());
}

TEST(JsonParser, HandlesOutliveTheParseResult) {
    JsonParser item;
    {
        // The document handle is overwritten and then leaves scope, so item, taken from inside the
        // list, must keep the parsed data alive by itself.
        JsonParser doc = parse_json("{\"list\":[\"kept\"]}");
        item = doc.child(u8s("list")).list()[0];
        doc = JsonParser();
    }
    EXPECT_EQ(text_of(item.value()), "kept");
    JsonParser moved = std::move(item);
    EXPECT_FALSE(item.mHeap.exist());
    EXPECT_EQ(text_of(moved.value()), "kept");
}

// A missing name, or a folder in place of a file, gives an absent parser, while a file with empty
// or malformed content fails the same checks as that text does in memory. Callers have both
// outcomes to handle.
TEST(JsonParser, LoadsFilesThatExist) {
    const ScratchFolder scratch;
    EXPECT_FALSE(JsonParser::load_file(scratch.text("missing.json")).exist());
    EXPECT_FALSE(JsonParser::load_file(ZANO::String<char>(scratch.path().c_str())).exist());
    scratch.put("empty.json", "");
    EXPECT_EQ(failed_expression([&] { JsonParser::load_file(scratch.text("empty.json")); }),
              "mLatestIndex == 0");
    scratch.put("bad.json", "{\"a\":}");
    EXPECT_EQ(failed_expression([&] { JsonParser::load_file(scratch.text("bad.json")); }), "false");
    scratch.put("project.json", "\xEF\xBB\xBF{\r\n\t\"state\":\"done\",\r\n\t\"progress\":100\r\n}");
    const JsonParser project = JsonParser::load_file(scratch.text("project.json"));
    EXPECT_EQ(text_of(project.child(u8s("state")).value()), "done");
    EXPECT_EQ(project.child(u8s("progress")).value<std::int64_t>(0), 100);
}

// Random UTF-8 texts with every code point class, control units and DEL included.
std::string random_text(std::mt19937_64 &random) {
    std::string ret;
    // Gives 0 to 23 code points, so empty texts occur too. The classes below start at 1 or higher
    // because a NUL would end the text early and break the comparison.
    const std::int64_t len = std::int64_t(random() % 24);
    for (std::int64_t i = 0; i < len; i++) {
        std::uint32_t cp = 0;
        switch (random() % 5) {
        case 0:
            cp = 1 + random() % 0x7F;
            break;
        case 1:
            cp = 1 + random() % 0x20;
            break;
        case 2:
            cp = 0x80 + random() % (0x800 - 0x80);
            break;
        case 3:
            cp = 0x800 + random() % (0x10000 - 0x800);
            // Surrogates can't be encoded in valid UTF-8, so D800 to DFFF move down onto D000 to
            // D7FF, which is still in the three-byte class.
            if (cp >= 0xD800 && cp <= 0xDFFF)
                cp -= 0x800;
            break;
        default:
            cp = 0x10000 + random() % (0x110000 - 0x10000);
            break;
        }
        if (cp < 0x80) {
            ret += char(cp);
        } else if (cp < 0x800) {
            ret += char(0xC0 | (cp >> 6));
            ret += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            ret += char(0xE0 | (cp >> 12));
            ret += char(0x80 | ((cp >> 6) & 0x3F));
            ret += char(0x80 | (cp & 0x3F));
        } else {
            ret += char(0xF0 | (cp >> 18));
            ret += char(0x80 | ((cp >> 12) & 0x3F));
            ret += char(0x80 | ((cp >> 6) & 0x3F));
            ret += char(0x80 | (cp & 0x3F));
        }
    }
    return ret;
}

std::string json_string(const std::string &text) {
    // An escape takes at most six units per byte, so n bytes need no more than 6n + 2 with the
    // quotes, and 8n + 8 covers that even when n is 0.
    ZANO::TextWriter<STRU8> writer(std::int64_t(8 * text.size() + 8));
    const String<STRU8> string = u8s(text);
    ZANO::SerializationProc::write_json_string(writer, ZANO::PhanRef<const String<STRU8>>(string));
    return zano_test::written(writer);
}

// The slash is escaped although JSON allows it bare, and the apostrophe is left alone because JSON
// has no escape for it. Control units without a short form, and DEL, take the numeric form.
TEST(SerializationProc, WritesStandardJsonStrings) {
    const struct {
        std::string text;
        std::string json;
    } kCases[] = {
        {"", "\"\""},
        {"a\"b/c\t\\d", "\"a\\\"b\\/c\\t\\\\d\""},
        {"C:\\data\\x.jpg", "\"C:\\\\data\\\\x.jpg\""},
        {"it's", "\"it's\""},
        {"\b\r\n\f", "\"\\b\\r\\n\\f\""},
        {"\v", "\"\\u000b\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
        {"\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
        {std::string("ab\0cd", 5), "\"ab\""},
    };
    for (const auto &item : kCases)
        EXPECT_EQ(json_string(item.text), item.json) << item.text;

    // Three units hold the quote, a and b; the c then fails the room check. What was written
    // before the failure stays in the writer, so its content is then a cut-off string.
    ZANO::TextWriter<STRU8> full(3);
    const String<STRU8> text = u8s("abcd");
    EXPECT_EQ(failed_expression([&] {
                  ZANO::SerializationProc::write_json_string(full, ZANO::PhanRef<const String<STRU8>>(text));
              }),
              "mWrite < mStream.size ()");
    EXPECT_EQ(zano_test::written(full), "\"ab");
}

// The escape of one unit as the format gives it, spelled out apart from the writer's table.
std::string escaped_unit(const unsigned char unit) {
    static const char kHex[] = "0123456789abcdef";
    switch (unit) {
    case '\t':
        return "\\t";
    case '\b':
        return "\\b";
    case '\r':
        return "\\r";
    case '\n':
        return "\\n";
    case '\f':
        return "\\f";
    case '"':
        return "\\\"";
    case '/':
        return "\\/";
    case '\\':
        return "\\\\";
    default:
        break;
    }
    // For 0x1F the high half is 1 and the low half 15, giving u001f. Vertical tab comes here too,
    // as JSON has no short escape for it.
    if (unit < 32 || unit == 127)
        return std::string("\\u00") + kHex[unit >> 4] + kHex[unit & 15];
    return std::string(1, char(unit));
}

// Shows that runs and escapes alternate in any order, with escapes first, last and side by side,
// and that a text ends at its NUL even where its storage holds more units after it: written in
// place into storage with room for the longest text, and appended run by run into storage that
// grows as it is written.
TEST(SerializationProc, WritesEveryUnitBetweenRuns) {
    std::string every;
    std::string expected = "\"";
    // Stops at 1 because a NUL would end the text. Units 31 to 1 form a block of adjoining escapes
    // at the end, while the backslash and the slash each stand alone between plain runs.
    for (int unit = 255; unit >= 1; unit--) {
        every += char(unit);
        expected += escaped_unit(static_cast<unsigned char>(unit));
    }
    expected += "\"";
    const String<STRU8> all = u8s(every);
    EXPECT_EQ(ZANO::SerializationProc::json_string_length(all), std::int64_t(expected.size()));
    String<STRU8> roomy(std::int64_t(64));
    const char stale[] = "a/b\0\"zz\\q";
    // Nine units go in with the NUL as the fourth, so a writer that went by storage size would
    // also emit the quote and backslash behind it. The six units expected below are two quotes, a,
    // b and the two-unit escape of the slash.
    std::memcpy(roomy.mString.mBuffer, stale, sizeof(stale) - 1);
    EXPECT_EQ(ZANO::SerializationProc::json_string_length(roomy), 6);
    // A fresh writer's first storage (256 units) is too small for either text to go in place.
    const struct {
        const String<STRU8> *mText;
        std::string mJson;
    } kTexts[] = {{&all, expected}, {&roomy, "\"a\\/b\""}};
    for (const bool in_place : {false, true}) {
        for (const auto &item : kTexts) {
            ZANO::TextWriter<STRU8> writer(std::int64_t(4096));
            if (in_place)
                writer.reserve(4096);
            ZANO::SerializationProc::write_json_string(writer,
                                                       ZANO::PhanRef<const String<STRU8>>(*item.mText));
            EXPECT_EQ(zano_test::written(writer), item.mJson) << in_place;
        }
    }
}

std::string hex_of(const std::string &bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string ret;
    for (const char unit : bytes) {
        // Without the cast, a char above 0x7F could be negative and index before the table.
        ret += kHex[static_cast<unsigned char>(unit) >> 4];
        ret += kHex[static_cast<unsigned char>(unit) & 15];
    }
    return ret;
}

// Shows that every text the writer puts out reads back to itself, through our reader and
// through Python's json module, which only takes standard JSON.
TEST(SerializationProc, WrittenTextsReadBackEverywhere) {
    std::mt19937_64 random(20240611);
    std::string document = "[";
    std::string expected;
    for (std::int64_t i = 0; i < 10000; i++) {
        const std::string text = random_text(random);
        const std::string json = json_string(text);
        const JsonParser back = parse_json(json);
        ASSERT_EQ(text_of(back.value()), text) << json;
        document += (i > 0 ? "," : "") + json;
        // Each text gets one line, and an empty text gives an empty line. The script drops the
        // last piece of its split, so it relies on the final line break.
        expected += hex_of(text) + "\n";
    }
    document += "]";
    const std::string folder = ::testing::TempDir();
    const std::string json_path = folder + "zano_json_written.json";
    const std::string hex_path = folder + "zano_json_written.hex";
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the command reads them.
    std::ofstream(json_path, std::ios::binary) << document;
    std::ofstream(hex_path, std::ios::binary) << expected;
    const std::string command =
        "python3 -c \"import json,sys; t=json.load(open(sys.argv[1],encoding='utf-8')); "
        "h=open(sys.argv[2]).read().split('\\n')[:-1]; "
        "sys.exit(0 if [s.encode('utf-8').hex() for s in t]==h else 1)\" " +
        json_path + " " + hex_path;
    // This is an expectation and not an assertion, so the two files are removed even when the
    // comparison fails. A shell that can't find python3 also gives a nonzero status here.
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::remove(json_path.c_str());
    std::remove(hex_path.c_str());
}

} // namespace
