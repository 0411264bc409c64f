/*
 * Tests the string class and its conversions between UTF-8, UTF-16, ASCII, code page 936 and the
 * narrow encoding of the current locale. The string tests keep capacity (size) apart from text
 * (length) and check which operations allocate. The conversion tests hold results to tables of
 * malformed input, to iconv, to the code page 936 arrays and to a plain decoder written here.
 * Locale tests switch the process locale first, since the narrow conversions depend on it, and
 * some skip when a locale cannot be had. Refused input is observed through failed_expression,
 * which yields the text of the check that failed.
 */
#include "zano_string.hpp"

#include "locale_testing.hpp"
#include "text_testing.hpp"

#include "zano_string_cp936.hpp"

#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using ZANO::Plain;
using ZANO::String;
using ZANO::STRU8;
using zano_test::as;
using zano_test::failed_expression;
using zano_test::text_of;
using zano_test::u8s;

// These must match the text of the failed check character by character, spacing included, so
// rewording a check in the string class breaks the tests.
const char *const RAW_CHECK = "mString.size () > 0";
const char *const INDEX_CHECK = "index >= 0 && index < size ()";

// A string of capacity `capacity` holding `text`.
String<char> with_capacity(const std::string &text, std::int64_t capacity) {
    // The text must fit the capacity, since get refuses an index at or beyond size. Units past the
    // text stay as the length constructor left them, which the tests read as no text.
    String<char> ret(capacity);
    for (std::size_t i = 0; i < text.size(); i++)
        ret.get(std::int64_t(i)) = text[i];
    return ret;
}

} // namespace

TEST(String, EmptyFormsHaveNoBuffer) {
    const char *const null_text = nullptr;
    // The cast on the 0 picks the length constructor; a bare 0 could also be taken as a null
    // pointer.
    const String<char> kinds[] = {String<char>(), String<char>(null_text), String<char>(""),
                                  String<char>(Plain<char>("")), String<char>(std::int64_t(0))};
    for (const String<char> &s : kinds) {
        EXPECT_EQ(s.mString.size(), 0);
        EXPECT_EQ(s.size(), 0);
        EXPECT_EQ(s.length(), 0);
        EXPECT_TRUE(s.empty());
        // raw has a const and a writable form, and both refuse a string without a buffer; the loop
        // covers the const one.
        EXPECT_EQ(failed_expression([&] { s.raw(); }), RAW_CHECK);
    }
    String<char> writable;
    EXPECT_EQ(failed_expression([&] { writable.raw(); }), RAW_CHECK);
    // A length of zero is accepted as a string without a buffer, while a negative length fails the
    // check.
    EXPECT_EQ(failed_expression([] { String<char>(std::int64_t(-1)); }), "len > 0");
}

TEST(String, CTextIsScannedUpToTheHugeLimit) {
    // The array has room for limit + 1 characters and a terminator. With the zero at index limit
    // the scan finds a text of exactly the limit, which passes; moved one place on, it makes the
    // text one too long.
    constexpr std::int64_t limit = ZANO::DEFAULT_HUGESTRING_SIZE::compile();
    std::vector<char> text(std::size_t(limit + 2), 'x');
    text[std::size_t(limit)] = 0;
    const String<char> longest(text.data());
    EXPECT_EQ(longest.length(), limit);
    EXPECT_EQ(longest.size(), limit);
    text[std::size_t(limit)] = 'x';
    text[std::size_t(limit + 1)] = 0;
    EXPECT_EQ(failed_expression([&] { String<char> s(text.data()); }),
              "ret >= 0 && ret <= DEFAULT_HUGESTRING_SIZE::compile ()");
}

TEST(String, LengthConstructorGivesCapacityWithoutText) {
    // size counts the units allocated, length the units before the text ends; writing two units
    // raises length from 0 to 2 and leaves size at 5.
    String<STRU8> s(std::int64_t(5));
    EXPECT_EQ(s.size(), 5);
    EXPECT_EQ(s.length(), 0);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.raw().size(), 5);
    // The writable view spans the whole capacity so that it can be filled, while the const view
    // spans the text only, here nothing.
    EXPECT_EQ(std::as_const(s).raw().size(), 0);
    s.get(0) = 'a';
    s.get(1) = 'b';
    EXPECT_EQ(s.length(), 2);
    EXPECT_EQ(s.size(), 5);
    EXPECT_EQ(failed_expression([&] { s.get(5); }), INDEX_CHECK);
    EXPECT_EQ(failed_expression([&] { s.get(-1); }), INDEX_CHECK);
    // The iteration walks the text only.
    std::string walked;
    for (const STRU8 &unit : std::as_const(s))
        walked.push_back(char(unit));
    EXPECT_EQ(walked, "ab");
}

TEST(String, CopyIsDeepAndMoveEmptiesTheSource) {
    String<char> a = with_capacity("abc", 6);
    String<char> b = a;
    // Different buffers are what let the write to b below leave a alone. The copy also keeps the
    // capacity of 6 instead of shrinking to the 3 characters.
    EXPECT_NE(b.mString.mBuffer, a.mString.mBuffer);
    EXPECT_EQ(b.size(), 6);
    b.get(0) = 'x';
    EXPECT_EQ(text_of(a), "abc");
    String<char> c = std::move(a);
    // A moved-from string is left without a buffer, and this is relied on as a defined state, here
    // and after the move assignment below.
    EXPECT_EQ(a.mString.size(), 0);
    EXPECT_EQ(text_of(c), "abc");
    // Move assignment onto a string that already owns a buffer must replace its text.
    c = std::move(b);
    EXPECT_EQ(text_of(c), "xbc");
    EXPECT_EQ(b.mString.size(), 0);
}

TEST(String, SegmentCutsInclusiveRanges) {
    const String<char> s("abcdef");
    // Both ends belong to the cut: 2 to 4 gives 4 - 2 + 1 = 3 units, and the result is allocated
    // for just those.
    EXPECT_EQ(text_of(s.segment(2, 4)), "cde");
    EXPECT_EQ(text_of(s.segment(3, 3)), "d");
    EXPECT_EQ(s.segment(2, 4).size(), 3);
    // A reversed range is empty before any bound is looked at, which is why 100 and -100 pass on a
    // text of six.
    EXPECT_EQ(s.segment(4, 2).mString.size(), 0);
    EXPECT_EQ(s.segment(100, -100).mString.size(), 0);
    // The last valid index is 5, so 6 fails the check of the right bound and -1 that of the left.
    EXPECT_EQ(failed_expression([&] { s.segment(0, 6); }), "rb >= 0 && rb < size ()");
    EXPECT_EQ(failed_expression([&] { s.segment(-1, 2); }), "lb >= 0 && lb < size ()");
}

TEST(String, EqualityAndOrderReadTheTextNotTheCapacity) {
    String<char> abc = with_capacity("abc", 3);
    // Clearing drops the text but keeps the buffer, and the result still equals a string that
    // never had one.
    abc.clear();
    EXPECT_EQ(abc.size(), 3);
    EXPECT_EQ(abc.length(), 0);
    EXPECT_TRUE(abc.equal(String<char>()));
    EXPECT_EQ(u8s("").compare(String<STRU8>()), 0);

    EXPECT_TRUE(with_capacity("ab", 2).equal(with_capacity("ab", 10)));
    EXPECT_FALSE(with_capacity("ab", 2).equal(with_capacity("abc", 3)));
    EXPECT_FALSE(String<char>("ab").equal(String<char>()));

    // The order is exactly -1, 0 or 1, with a prefix before the longer text. The byte 0xC3 must
    // rank above 'A' (195 against 65), which a signed comparison would reverse.
    const struct {
        const char *a;
        const char *b;
        std::int64_t order;
    } kCases[] = {{"ab", "abc", -1}, {"abc", "ab", 1}, {"b", "abc", 1}, {"abc", "abc", 0},
                  {"\xC3", "A", 1},  {"", "a", -1},    {"a", "", 1}};
    for (const auto &c : kCases) {
        const String<STRU8> a = u8s(c.a);
        const String<STRU8> b = u8s(c.b);
        EXPECT_EQ(a.compare(b), c.order) << c.a << " : " << c.b;
        // Ties the three operations together: compare gives 0 exactly where equal holds, and the
        // less-than operator agrees with its sign.
        EXPECT_EQ(a.compare(b) == 0, a.equal(b)) << c.a << " : " << c.b;
        EXPECT_EQ(a < b, c.order < 0);
    }
}

// Neither a longer nor a shorter text equals the literal, and spare capacity does not matter. A
// string without a buffer does not equal even the empty literal, although it equals an empty
// string that has a buffer.
TEST(String, EqualsALiteralWithItsTerminator) {
    EXPECT_TRUE(String<char>("SPLIT_V1").equal(Plain<char>("SPLIT_V1")));
    EXPECT_FALSE(String<char>("SPLIT_V11").equal(Plain<char>("SPLIT_V1")));
    EXPECT_FALSE(String<char>("SPLIT_V").equal(Plain<char>("SPLIT_V1")));
    EXPECT_TRUE(with_capacity("SPLIT_V1", 20).equal(Plain<char>("SPLIT_V1")));
    EXPECT_FALSE(String<char>().equal(Plain<char>("")));
}

// The 64-bit FNV-1a value of no bytes is 0xCBF29CE484222325; clearing the top bit gives
// 0x4BF29CE484222325, and the result is never negative as a signed number.
TEST(String, HashIsFnv1aWithTheTopBitCleared) {
    const struct {
        const char *text;
        std::int64_t hash;
    } kCases[] = {{"", 0x4BF29CE484222325}, {"a", 0x2F63DC4C8601EC8C}, {"foobar", 0x05944171F73967E8}};
    // The capacity of 8 exceeds each text, so a hash that read the spare units would differ. An
    // empty text with a buffer has a hash, one without a buffer is refused.
    for (const auto &c : kCases)
        EXPECT_EQ(with_capacity(c.text, 8).hash(), c.hash) << c.text;
    EXPECT_EQ(failed_expression([] { String<char>().hash(); }), RAW_CHECK);
}

// The sum is sized by the lengths, not the capacities: 9 units holding "ab" plus nothing gives 2.
// Two strings without a buffer allocate none.
TEST(StringBuilding, ConcatenationAllocatesTheExactLength) {
    const String<char> none = String<char>() + String<char>();
    EXPECT_EQ(none.mString.size(), 0);
    const String<char> ab = with_capacity("ab", 9) + String<char>();
    EXPECT_EQ(text_of(ab), "ab");
    EXPECT_EQ(ab.size(), 2);
    EXPECT_EQ(text_of(u8s("ab") + u8s("cd")), "abcd");
}

TEST(StringBuilding, AppendStaysInPlaceWhileItFits) {
    String<char> s = with_capacity("abc", 10);
    // Kept only to compare addresses: an equal pointer after the append proves that nothing was
    // reallocated.
    const char *const before = s.mString.mBuffer;
    s += Plain<char>("de");
    EXPECT_EQ(text_of(s), "abcde");
    EXPECT_EQ(s.size(), 10);
    EXPECT_EQ(s.mString.mBuffer, before);
    // 5 characters and 6 more need 11, one above the capacity of 10, so the text moves to a buffer
    // of exactly 11 with no room for growth.
    s += String<char>("fghijk");
    EXPECT_EQ(text_of(s), "abcdefghijk");
    EXPECT_EQ(s.size(), 11);

    String<char> empty;
    empty += Plain<char>("x");
    EXPECT_EQ(text_of(empty), "x");
    EXPECT_EQ(empty.size(), 1);

    String<char> twice = with_capacity("ab", 4);
    // Source and target are the same string. The first append fits the capacity of 4 and writes
    // into the buffer it reads; the second needs 8, so the old text must still be readable while
    // the new buffer is filled.
    twice += twice;
    EXPECT_EQ(text_of(twice), "abab");
    EXPECT_EQ(twice.size(), 4);
    twice += twice;
    EXPECT_EQ(text_of(twice), "abababab");
}

TEST(StringBuilding, MakeWritesEveryArgumentIntoAFixedCapacity) {
    const String<char> path =
        String<char>::make(String<char>("/work/"), Plain<char>("caches/"), String<char>("a"));
    EXPECT_EQ(text_of(path), "/work/caches/a");
    // The capacity does not follow the text: 14 characters still take 8195 units. A caller that
    // keeps many such strings pays for all of them.
    EXPECT_EQ(path.size(), 8195);
    const String<STRU8> key =
        String<STRU8>::make(Plain<char>("part"), std::int64_t(-12), Plain<char>(".json"));
    EXPECT_EQ(text_of(key), "part-12.json");
    EXPECT_EQ(text_of(String<STRU8>::make(std::int64_t(0))), "0");
    // Written as a subtraction because 2147483648 does not fit a 32-bit int and the minus sign is
    // applied only afterwards.
    const String<STRU8> small = String<STRU8>::make(std::int32_t(-2147483647 - 1));
    EXPECT_EQ(text_of(small), "-2147483648");
    // A single 32-bit integer gets the small capacity of 63 instead of 8195; two integers, as the
    // next test shows, do not.
    EXPECT_EQ(small.size(), 63);
    // A callable is handed the writer and produces the text itself; a function object that holds
    // nothing is refused.
    const String<char> called = String<char>::make([](ZANO::TextWriter<char> &writer) {
        writer.write('x');
        writer.write(std::int64_t(7));
    });
    EXPECT_EQ(text_of(called), "x7");
    EXPECT_EQ(failed_expression([] { String<char>::make(ZANO::Function<void(ZANO::TextWriter<char> &)>()); }),
              "exist ()");
}

// 8190 + 4 = 8194 characters fit, while 8190 + 5 = 8195 fail although the capacity is 8195: the
// text may not fill the last unit.
TEST(StringBuilding, MakeRefusesTextsBeyondItsCapacity) {
    const String<char> head(std::string(8190, 'a').c_str());
    const String<char> fits = String<char>::make(head, Plain<char>("bcde"));
    EXPECT_EQ(fits.length(), 8194);
    EXPECT_EQ(fits.size(), 8195);
    EXPECT_EQ(failed_expression([&] { String<char>::make(head, Plain<char>("bcdef")); }),
              "mWrite < mStream.size ()");
    EXPECT_EQ(String<STRU8>::make(std::int32_t(1), std::int32_t(2)).size(), 8195);
}

// Decoding is lenient in its own way. A stray 0x80 acts as a two-byte lead, so 0x80 0x41 gives (0
// << 6) | 1 = U+0001. A cut-off form or a value above U+10FFFF gives '?'. A byte of 0xC0 or above
// inside a form, or a 0xFE or 0xFF anywhere, empties the whole text, and an encoded zero ends it.
TEST(Transcoding, MalformedUtf8FollowsTheReplacementRules) {
    const struct {
        const char *bytes;
        std::u16string units;
    } kCases[] = {
        {"A", u"A"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE4\xB8\xAD", u"\u4E2D"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\x80", u"?"},
        {"\x80\x41", u"\x0001"},
        {"\xE4\xB8", u"?"},
        {"\xE4\x41\x42", u"\x4042"},
        {"\xC0\x80z", u""},
        {"\xF4\x90\x80\x80", u"?"},
        {"\xF8\x88\x80\x80\x80", u"?"},
        {"\xFC\x84\x80\x80\x80\x80", u"?"},
        {"\x41\xFF\x42", u""},
        {"\xC3\xC3\xA9", u""},
    };
    for (const auto &c : kCases) {
        const String<char16_t> out = ZANO::StringProc::cvt_u8s_uws(u8s(c.bytes));
        EXPECT_EQ(text_of(out), c.units) << c.bytes;
        // One unit per input byte is always enough, since a four-byte form gives two units and
        // shorter ones give one. The capacity is set from the input even when the text comes out
        // empty.
        EXPECT_EQ(out.size(), std::int64_t(std::string(c.bytes).size())) << c.bytes;
    }
    // An encoded surrogate is not refused: it gives the unit it encodes.
    const String<char16_t> surrogate = ZANO::StringProc::cvt_u8s_uws(u8s("\xED\xA0\x80"));
    // 0xED 0xA0 0x80 carries the bits (0xD << 12) | (0x20 << 6) = 0xD800.
    EXPECT_EQ(surrogate.get(0), char16_t(0xD800));
    EXPECT_EQ(ZANO::StringProc::cvt_u8s_uws(String<STRU8>()).mString.size(), 0);
}

// Shows which bytes are well-formed UTF-8 (the shortest form of each code point up to U+10FFFF,
// no surrogate) and how a refused name shows them: each byte that begins no form as \xHH, the
// forms around it as they are.
TEST(Transcoding, WellFormedUtf8AndTheShownFormOfTheRest) {
    // Covers both sides of the limits: U+D7FF, U+FFFF and U+10FFFF are well-formed, while the
    // first surrogate and the first value above U+10FFFF are not. Overlong forms such as 0xC0 0xAF
    // are refused byte by byte, and a valid form after a stray byte is kept.
    const struct {
        const char *bytes;
        bool well_formed;
        const char *shown;
    } kCases[] = {
        {"", true, ""},
        {"P0_00.jpg", true, "P0_00.jpg"},
        {"caf\xC3\xA9 \xE5\x8C\x97 \xF0\x9F\x98\x80", true, "caf\xC3\xA9 \xE5\x8C\x97 \xF0\x9F\x98\x80"},
        {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true, "\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
        {"P0_00\xFF.jpg", false, "P0_00\\xFF.jpg"},
        {"P0_00\xC0\xAF.jpg", false, "P0_00\\xC0\\xAF.jpg"},
        {"\xE0\x80\xAF", false, "\\xE0\\x80\\xAF"},
        {"\xF0\x80\x80\xAF", false, "\\xF0\\x80\\x80\\xAF"},
        {"\xED\xA0\x80", false, "\\xED\\xA0\\x80"},
        {"\xED\x9F\xBF", true, "\xED\x9F\xBF"},
        {"P0_00\xE2\x82.jpg", false, "P0_00\\xE2\\x82.jpg"},
        {"\xC3", false, "\\xC3"},
        {"\x80\xC3\xA9", false, "\\x80\xC3\xA9"},
        {"\xF4\x90\x80\x80", false, "\\xF4\\x90\\x80\\x80"},
        {"\xF8\x88\x80\x80\x80", false, "\\xF8\\x88\\x80\\x80\\x80"},
        {"abcdefgh\xFE", false, "abcdefgh\\xFE"},
    };
    for (const auto &c : kCases) {
        EXPECT_EQ(ZANO::StringProc::well_formed_u8s(u8s(c.bytes)), c.well_formed) << c.bytes;
        // Under the C locale, whose page is UTF-8.
        const String<char> shown = ZANO::StringProc::shown_u8s_as(u8s(c.bytes));
        EXPECT_EQ(text_of(shown), c.shown) << c.bytes;
        // Escaping must leave nothing malformed behind, so the shown form can itself be used as
        // UTF-8.
        EXPECT_TRUE(ZANO::StringProc::well_formed_u8s(u8s(text_of(shown)))) << c.bytes;
    }
    EXPECT_TRUE(ZANO::StringProc::well_formed_u8s(String<STRU8>()));
}

// A high surrogate followed by an ordinary unit empties the text, but at the very end it becomes
// '?'. A lone low surrogate is encoded like any other unit, as three bytes.
TEST(Transcoding, MalformedUtf16FollowsTheReplacementRules) {
    const struct {
        std::u16string units;
        std::string bytes;
    } kCases[] = {
        {u"A\u00E9\u4E2D", "A\xC3\xA9\xE4\xB8\xAD"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"\xD83D"
         u"A",
         ""},
        {u"x\xD83D", "x?"},
        {u"\xDC00", "\xED\xB0\x80"},
        {u"\u07FF\u0800\uFFFF", "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
    };
    for (const auto &c : kCases) {
        const String<STRU8> out = ZANO::StringProc::cvt_uws_u8s(zano_test::ws(c.units));
        EXPECT_EQ(text_of(out), c.bytes) << c.bytes;
        // Three bytes per unit is the worst case; a surrogate pair needs four bytes and has six.
        EXPECT_EQ(out.size(), 3 * std::int64_t(c.units.size()));
    }
    EXPECT_EQ(ZANO::StringProc::cvt_uws_u8s(String<char16_t>()).mString.size(), 0);
}

TEST(Transcoding, AsciiCopiesAndRefusesEveryOtherByte) {
    // The capacity of 5 is carried over, unlike in the UTF-16 conversions, which size the result
    // by the input's length.
    const String<STRU8> abc = ZANO::StringProc::cvt_uas_u8s(with_capacity("abc", 5));
    EXPECT_EQ(text_of(abc), "abc");
    EXPECT_EQ(abc.size(), 5);
    // Bytes above 0x7F stop the conversion at a check instead of being replaced.
    EXPECT_EQ(failed_expression([] { ZANO::StringProc::cvt_uas_u8s(String<char>("a\xE9")); }),
              "i <= STRUA (0X7F)");
    EXPECT_EQ(ZANO::StringProc::cvt_uas_u8s(String<char>()).mString.size(), 0);
}

namespace {

// Random well-formed text of every UTF-8 length, no NUL and no surrogate.
std::u32string random_code_points(std::mt19937_64 &random, std::size_t count) {
    std::u32string ret;
    for (std::size_t i = 0; i < count; i++) {
        char32_t c = 0;
        // One case per encoded length, so that each length is equally frequent whatever the size
        // of its range.
        switch (random() % 4) {
        case 0:
            c = char32_t(1 + random() % 0x7F);
            break;
        case 1:
            c = char32_t(0x80 + random() % (0x800 - 0x80));
            break;
        case 2:
            // The count leaves out 0x800 values below the range and 0x800 surrogates. Drawn values
            // run from 0x800 to 0xF7FF, and those from 0xD800 on move up by 0x800: 0xD800 becomes
            // 0xE000 and 0xF7FF becomes 0xFFFF.
            c = char32_t(0x800 + random() % (0x10000 - 0x800 - 0x800));
            if (c >= 0xD800)
                c += 0x800;
            break;
        default:
            c = char32_t(0x10000 + random() % (0x110000 - 0x10000));
        }
        ret.push_back(c);
    }
    return ret;
}

// The system's own converter, for comparison.
std::string iconv_convert(const char *to, const char *from, const std::string &bytes) {
    // iconv_open takes the target encoding first, and this helper keeps that order.
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, iconv_t(-1));
    // ASCII turned into UTF-16 doubles in size, the largest growth among the conversions used
    // here; the 16 is slack.
    std::string ret(bytes.size() * 2 + 16, '\0');
    // iconv takes a pointer to non-const input, though it only advances the pointer and does not
    // write the bytes.
    char *in = const_cast<char *>(bytes.data());
    std::size_t in_left = bytes.size();
    char *out = ret.data();
    std::size_t out_left = ret.size();
    EXPECT_NE(iconv(cd, &in, &in_left, &out, &out_left), std::size_t(-1));
    iconv_close(cd);
    // iconv lowers out_left by what it writes, so the difference is the length of the result.
    ret.resize(ret.size() - out_left);
    return ret;
}

// Puts the low byte first, to compare with iconv's UTF-16LE, which adds no byte order mark: U+4E2D
// becomes 0x2D 0x4E.
std::string little_endian_bytes(const std::u16string &units) {
    std::string ret;
    for (const char16_t unit : units) {
        ret.push_back(char(unit & 0xFF));
        ret.push_back(char(unit >> 8));
    }
    return ret;
}

} // namespace

TEST(Transcoding, WellFormedTextMatchesIconvBothWays) {
    // The fixed seed gives the same texts on each run, so the round number in a failure message
    // leads back to the same input.
    std::mt19937_64 random(20240601);
    for (int round = 0; round < 200; round++) {
        const std::u32string points = random_code_points(random, 1 + random() % 300);
        // The code points are handed over as raw memory and named UTF-32LE, which holds on a
        // little-endian machine only.
        const std::string utf8 =
            iconv_convert("UTF-8", "UTF-32LE",
                          std::string(reinterpret_cast<const char *>(points.data()), points.size() * 4));
        const String<char16_t> wide = ZANO::StringProc::cvt_u8s_uws(u8s(utf8));
        ASSERT_EQ(little_endian_bytes(text_of(wide)), iconv_convert("UTF-16LE", "UTF-8", utf8)) << round;
        // Converts the result back, so a fault in either direction shows up. The texts hold no
        // zero, which would end them early.
        const String<STRU8> back = ZANO::StringProc::cvt_uws_u8s(wide);
        ASSERT_EQ(text_of(back), utf8) << round;
    }
}

TEST(Cp936, ConvertsTheTellingRowsBothWays) {
    using ZANO::StringProc;
    const struct {
        std::string bytes;
        std::u16string units;
    } kBoth[] = {{"\xD6\xD0", u"\u4E2D"},    {"\xD2\xBB", u"\u4E00"}, {"A", u"A"},
                 {"\x80", u"\u20AC"},        {"\xFF", u"\uF8F5"},     {"\xAA\xA1", u"\uE000"},
                 {"\xA8\xA6", u"\u00E9"},    {"\xA1\xE9", u"\uFFE0"}, {"\xA3\xA4", u"\uFFE5"},
                 {"a\xD6\xD0z", u"a\u4E2Dz"}};
    // These rows are reversible: each text is the other's conversion. U+FFE0 is the character
    // 0xA1E9 decodes to, whereas U+00A2 only encodes to it and stands in the next table.
    for (const auto &c : kBoth) {
        EXPECT_EQ(text_of(StringProc::cvt_as_ws_cp936(as(c.bytes))), c.units) << c.bytes;
        EXPECT_EQ(text_of(StringProc::cvt_ws_as_cp936(zano_test::ws(c.units))), c.bytes) << c.bytes;
    }
    // Best fit encodes; the code decodes to the code page's own character.
    const struct {
        std::u16string units;
        std::string bytes;
    } kEncodeOnly[] = {{u"\u00B2", "2"},        {u"\u00AD", "-"},       {u"\u00C9", "\xA8\xA6"},
                       {u"\u3280", "\xD2\xBB"}, {u"\u00A0", "?"},       {u"\U0001F600", "??"},
                       {u"\u00AA", "a"},        {u"\u00A2", "\xA1\xE9"}};
    // A unit without a code becomes '?', counted per UTF-16 unit, so the surrogate pair of U+1F600
    // gives two.
    for (const auto &c : kEncodeOnly)
        EXPECT_EQ(text_of(StringProc::cvt_ws_as_cp936(zano_test::ws(c.units))), c.bytes);
    // A lead byte with an invalid trail takes the trail with it: 0x81 0x7F is one '?', and
    // decoding goes on at the '!'. A lead byte at the end also gives one.
    const struct {
        std::string bytes;
        std::u16string units;
    } kDecodeOnly[] = {
        {"2-", u"2-"}, {"\x81", u"?"}, {"\x81\x30", u"?"}, {"x\x81", u"x?"}, {"\x81\x7F!", u"?!"}};
    for (const auto &c : kDecodeOnly)
        EXPECT_EQ(text_of(StringProc::cvt_as_ws_cp936(as(c.bytes))), c.units);
    EXPECT_EQ(StringProc::cvt_as_ws_cp936(String<char>()).mString.size(), 0);
    EXPECT_EQ(StringProc::cvt_ws_as_cp936(String<char16_t>()).mString.size(), 0);
    // Two units reserve four bytes, the most they can need, since no code is longer than two
    // bytes.
    EXPECT_EQ(StringProc::cvt_ws_as_cp936(zano_test::ws(u"ab")).size(), 4);
}

TEST(Cp936, EveryCodeDecodesAndEveryPairEncodesAsTheTableSays) {
    namespace P = ZANO::Private;
    // All codes in one text: a double-byte code's lead byte is never a code of its own, so the
    // decoder cannot cut the text anywhere else.
    std::string bytes;
    std::u16string expected;
    // Codes ascend, so the single bytes come first and the two-byte codes follow, high byte first.
    // The expected unit comes from the pair that the code entry points at.
    for (std::int64_t i = 0; i < P::CP936_CODE_COUNT; i++) {
        const std::uint16_t code = P::cp936_codes()[i][0];
        if (code >= 0x100)
            bytes.push_back(char(code >> 8));
        bytes.push_back(char(code & 0xFF));
        expected.push_back(P::cp936_pairs()[P::cp936_codes()[i][1]][0]);
    }
    EXPECT_EQ(text_of(ZANO::StringProc::cvt_as_ws_cp936(as(bytes))), expected);

    std::u16string units;
    std::string codes;
    // Encoding runs over the pairs, not the codes, so the units that merely share a code are
    // covered too.
    for (std::int64_t i = 0; i < P::CP936_PAIR_COUNT; i++) {
        units.push_back(P::cp936_pairs()[i][0]);
        const std::uint16_t code = P::cp936_pairs()[i][1];
        if (code >= 0x100)
            codes.push_back(char(code >> 8));
        codes.push_back(char(code & 0xFF));
    }
    EXPECT_EQ(text_of(ZANO::StringProc::cvt_ws_as_cp936(zano_test::ws(units))), codes);
}

namespace {

// Runs each test under a locale of its choice and gives the process its locale back.
class NarrowText : public ::testing::Test {
protected:
    // Returns false when the locale is neither installed nor can be built; tests then skip instead
    // of failing.
    bool use_locale(const std::string &name, const std::string &source, const std::string &charmap) {
        return mLocale.use(name, source, charmap);
    }

    // Belongs to the fixture, which is created anew for each test, so a locale does not reach into
    // the next one.
    zano_test::NarrowLocale mLocale;
};

using ZANO::StringProc;

} // namespace

TEST_F(NarrowText, IsUtf8UnderTheCAndPosixLocales) {
    for (const char *name : {"C", "POSIX"}) {
        ASSERT_NE(std::setlocale(LC_CTYPE, name), nullptr);
        EXPECT_EQ(text_of(StringProc::cvt_as_ws(String<char>("abc"))), u"abc");
        EXPECT_EQ(text_of(StringProc::cvt_as_ws(String<char>("\xC3\xA9"))), u"\u00E9");
        // A byte that starts no UTF-8 form ends in the replacement, not in a failure.
        EXPECT_EQ(text_of(StringProc::cvt_as_ws(String<char>("a\xE9"))), u"a?");
        EXPECT_EQ(text_of(StringProc::cvt_ws_as(zano_test::ws(u"\u00E9"))), "\xC3\xA9");
        EXPECT_EQ(text_of(StringProc::cvt_u8s_as(u8s("\xC3\xA9"))), "\xC3\xA9");
        // An input without a buffer gives a result without one in each direction, not an allocated
        // empty text.
        EXPECT_EQ(StringProc::cvt_as_ws(String<char>()).mString.size(), 0);
        EXPECT_EQ(StringProc::cvt_ws_as(String<char16_t>()).mString.size(), 0);
        EXPECT_EQ(StringProc::cvt_u8s_as(String<STRU8>()).mString.size(), 0);
    }
}

// Under a UTF-8 page well-formed text is copied as it is; whatever the copy gives must be what
// the round trip through UTF-16 gives, for every kind of form, malformed ones included.
TEST_F(NarrowText, Utf8ToNarrowEqualsTheRoundTripThroughUtf16) {
    // Under this locale the narrow encoding is UTF-8, so both sides of the comparison yield UTF-8
    // bytes.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    std::vector<std::string> texts = {"plain/ascii/path_0001.jpg",
                                      "\xC3\xA9t\xC3\xA9",
                                      "\xE4\xB8\xAD\xE6\x96\x87",
                                      "\xF0\x9F\x98\x80",
                                      "\xC0\xAF",
                                      "\xE0\x80\xAF",
                                      "\xED\xA0\x80",
                                      "\xF4\x90\x80\x80",
                                      "\xF5\x80\x80\x80",
                                      "\x80",
                                      "abc\xC3",
                                      "\xE4\xB8",
                                      "\xFF\xFE",
                                      "12345678\xC3\xA9"};
    std::mt19937_64 random(17);
    // Holds lead bytes at the edges of their ranges, the first and last continuation bytes and
    // some ASCII, so that short random texts often hit well-formed, overlong and cut-off forms.
    const std::string alphabet = "aZ/\x7F\x80\xBF\xC2\xDF\xE0\xED\xEF\xF0\xF4\xF5";
    for (int k = 0; k < 20000; k++) {
        std::string text;
        for (std::uint64_t n = random() % 12; n > 0; n--)
            text += alphabet[random() % alphabet.size()];
        texts.push_back(text);
    }
    for (const std::string &text : texts) {
        const String<STRU8> src = u8s(text);
        // Malformed input must not take the copying path. 0xC0 0xAF decodes to '/' on the way
        // through UTF-16, and an encoded high surrogate at the end comes back as '?', so copied
        // bytes would differ from both.
        EXPECT_EQ(text_of(StringProc::cvt_u8s_as(src)),
                  text_of(StringProc::cvt_ws_as(StringProc::cvt_u8s_uws(src))))
            << text;
    }
}

TEST_F(NarrowText, IsUtf8UnderAUtf8Codeset) {
    if (!use_locale("C.UTF-8", "C", "UTF-8"))
        GTEST_SKIP() << "no C.UTF-8 locale and localedef could not build one";
    EXPECT_EQ(text_of(StringProc::cvt_as_ws(String<char>("\xE4\xB8\xAD"))), u"\u4E2D");
    EXPECT_EQ(text_of(StringProc::cvt_u8s_as(u8s("\xE4\xB8\xAD"))), "\xE4\xB8\xAD");
}

TEST_F(NarrowText, IsCodePage936UnderAGbkCodeset) {
    // The same calls as under UTF-8 now give code page 936 bytes, which shows that the encoding is
    // picked from the current locale. U+1F600 has no code and becomes one '?' for each of its two
    // units.
    if (!use_locale("zh_CN.GBK", "zh_CN", "GBK"))
        GTEST_SKIP() << "no zh_CN.GBK locale and localedef could not build one (install the locales package)";
    EXPECT_EQ(text_of(StringProc::cvt_u8s_as(u8s("\xE4\xB8\xAD"))), "\xD6\xD0");
    EXPECT_EQ(text_of(StringProc::cvt_as_ws(String<char>("\xD6\xD0"))), u"\u4E2D");
    EXPECT_EQ(text_of(StringProc::cvt_ws_as(zano_test::ws(u"\U0001F600"))), "??");
    EXPECT_EQ(StringProc::cvt_as_ws(String<char>()).mString.size(), 0);
}

// Shows that UTF-8 made narrow and turned back, as the split turns narrow identifiers into UTF-8
// keys, comes back as itself under the C locale, a UTF-8 codeset and code page 936: ASCII, an
// accented letter, Chinese and control units alike; a character code page 936 lacks comes back
// from it as '?' per UTF-16 unit.
TEST_F(NarrowText, Utf8ComesBackFromNarrowTextInEveryCodePage) {
    const struct {
        std::string mText;
        std::string mFrom936;
    } kTexts[] = {
        {"plain_01", "plain_01"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xE5\x8C\x97\xE4\xBA\xAC", "\xE5\x8C\x97\xE4\xBA\xAC"},
        {"ctl\x01\x1F\x7F", "ctl\x01\x1F\x7F"},
        {"\xF0\x9F\x98\x80", "??"},
    };
    // A fresh locale object per round undoes the previous switch. The skip leaves the whole test,
    // so pages after a missing one are not tried.
    for (const zano_test::CODE_PAGE_LOCALE &l : zano_test::kCodePageLocales) {
        zano_test::NarrowLocale locale;
        if (!locale.use(l.mName, l.mSource, l.mCharmap))
            GTEST_SKIP() << "no " << l.mName << " locale and localedef could not build one";
        const bool cp936 = std::string(l.mCharmap) == "GBK";
        for (const auto &t : kTexts) {
            const String<char> narrow = StringProc::cvt_u8s_as(u8s(t.mText));
            EXPECT_EQ(text_of(StringProc::cvt_uws_u8s(StringProc::cvt_as_ws(narrow))),
                      cp936 ? t.mFrom936 : t.mText)
                << l.mName << " " << t.mText;
        }
    }
}

// Shows that the exact conversion takes a text only where the page spells every character of
// it, and how a text is shown where it does not: what the page spells in its own bytes, the rest
// as \xHH per byte, a backslash doubled beside them. Under UTF-8 (and C) only bytes that are not
// UTF-8 are shown so; code page 936 lacks U+00E2 and U+00B9, which its best fit would read as 'a'
// and '1'; Latin-1 lacks U+0151 and Chinese. The platform's conversions take the locale the
// environment names, so the test sets it before the first one.
TEST_F(NarrowText, ExactConversionTakesOnlyWhatThePageSpells) {
    // The columns hold the expected display bytes per page. Literals such as the one ending in
    // 0xB9 are split before the '2', which would otherwise be read as a digit of the escape.
    const struct {
        const char *mText;
        // As shown under UTF-8, code page 936 and Latin-1; each page spells the text exactly
        // where its form holds no "\x".
        const char *mUtf8;
        const char *m936;
        const char *mLatin1;
    } kTexts[] = {
        {"P0_00.jpg", "P0_00.jpg", "P0_00.jpg", "P0_00.jpg"},
        {"a\\b", "a\\b", "a\\b", "a\\b"},
        {"", "", "", ""},
        {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xA8\xA6", "caf\xE9"},
        {"P0_03\xC3\xA2", "P0_03\xC3\xA2", "P0_03\\xC3\\xA2", "P0_03\xE2"},
        {"SPLIT_V\xC2\xB9"
         "2",
         "SPLIT_V\xC2\xB9"
         "2",
         "SPLIT_V\\xC2\\xB9"
         "2",
         "SPLIT_V\xB9"
         "2"},
        {"P0_00\xC5\x91", "P0_00\xC5\x91", "P0_00\\xC5\\x91", "P0_00\\xC5\\x91"},
        {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9", "\\xC3\\x89t\xA8\xA6", "\xC9t\xE9"},
        {"\xE4\xB8\xAD\\", "\xE4\xB8\xAD\\", "\xD6\xD0\\", "\\xE4\\xB8\\xAD\\\\"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\\xF0\\x9F\\x98\\x80", "\\xF0\\x9F\\x98\\x80"},
        {"SPLIT_V\xC0\xB1\\2", "SPLIT_V\\xC0\\xB1\\\\2", "SPLIT_V\\xC0\\xB1\\\\2", "SPLIT_V\\xC0\\xB1\\\\2"},
    };
    // Each page names the column it expects through a function; the lambdas capture nothing and so
    // convert to plain function pointers.
    const struct {
        const char *mName;
        const char *mSource;
        const char *mCharmap;
        const char *(*mShown)(const decltype(kTexts[0]) &);
    } kPages[] = {
        {"C", "C", "UTF-8", [](const auto &t) { return t.mUtf8; }},
        {"C.UTF-8", "C", "UTF-8", [](const auto &t) { return t.mUtf8; }},
        {"zh_CN.GBK", "zh_CN", "GBK", [](const auto &t) { return t.m936; }},
        {"en_US.ISO-8859-1", "en_US", "ISO-8859-1", [](const auto &t) { return t.mLatin1; }},
    };
    for (const auto &page : kPages) {
        zano_test::NarrowLocale locale;
        if (!locale.use(page.mName, page.mSource, page.mCharmap))
            GTEST_SKIP() << "no " << page.mName << " locale and localedef could not build one";
        const zano_test::ScopedVariable all("LC_ALL", page.mName);
        for (const auto &t : kTexts) {
            const std::string shown = page.mShown(t);
            EXPECT_EQ(text_of(StringProc::shown_u8s_as(u8s(t.mText))), shown) << page.mName << " " << t.mText;
            // Filled beforehand to show that a refused conversion leaves the output argument as it
            // was.
            String<char> narrow("unchanged");
            // An escape in the expected form means that the page lacks something. This works only
            // while no text in the table holds a backslash followed by 'x' itself, so that case is
            // tested apart, below.
            const bool exact = shown.find("\\x") == std::string::npos;
            EXPECT_EQ(StringProc::cvt_u8s_as_exact(u8s(t.mText), narrow), exact)
                << page.mName << " " << t.mText;
            EXPECT_EQ(text_of(narrow), exact ? shown : "unchanged") << page.mName << " " << t.mText;
            if (exact) {
                // Where the exact conversion succeeds, the replacing one must agree with it; they
                // may differ only on texts the exact one refuses.
                EXPECT_EQ(text_of(narrow), text_of(StringProc::cvt_u8s_as(u8s(t.mText))));
            }
        }
        // A text that holds "\x" itself is spelt, but shown with its backslashes doubled, so that
        // it reads as no shown byte.
        String<char> narrow;
        // The conversion keeps the single backslash, while the shown form doubles it, although the
        // page spells everything. A plain backslash, as in "a\\b" above, is not doubled.
        EXPECT_TRUE(StringProc::cvt_u8s_as_exact(u8s("a\\x41"), narrow));
        EXPECT_EQ(text_of(narrow), "a\\x41");
        EXPECT_EQ(text_of(StringProc::shown_u8s_as(u8s("a\\x41"))), "a\\\\x41");
    }
}

// The default locale is made once per process, from the environment; this test sets the
// environment before the first conversion that needs it.
TEST_F(NarrowText, UsesThePlatformUnderAnyOtherCodeset) {
    if (!use_locale("en_US.ISO-8859-1", "en_US", "ISO-8859-1"))
        GTEST_SKIP() << "no en_US.ISO-8859-1 locale and localedef could not build one";
    const char *const all = std::getenv("LC_ALL");
    // Copied because setenv below may invalidate the pointer from getenv. After that, the pointer
    // is compared with null but no longer read.
    const std::string saved = all != nullptr ? all : "";
    setenv("LC_ALL", "en_US.ISO-8859-1", 1);
    EXPECT_EQ(text_of(StringProc::cvt_ws_as(zano_test::ws(u"caf\u00E9"))), "caf\xE9");
    EXPECT_EQ(text_of(StringProc::cvt_as_ws(String<char>("caf\xE9"))), u"caf\u00E9");
    // A character the code page lacks, or a lone surrogate, refuses the whole text.
    EXPECT_EQ(StringProc::cvt_ws_as(zano_test::ws(u"a\u4E2D")).mString.size(), 0);
    EXPECT_EQ(StringProc::cvt_ws_as(zano_test::ws(u"a\xDC00")).mString.size(), 0);
    EXPECT_EQ(StringProc::cvt_ws_as(String<char16_t>()).mString.size(), 0);
    EXPECT_EQ(ZANO::LocaleStaticProc::static_locale_cvt_wstolas(zano_test::ws(u"ab")).size(), 6);
    // An unset variable is distinguished from one set to an empty value, and each is put back as
    // it was.
    if (all != nullptr)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

// The locale of the platform path is the conversions' own member, made once for the process.
TEST_F(NarrowText, ThePlatformPathKeepsOneLocale) {
    // Fixes the return type as a reference at compile time, since a returned copy would not be the
    // one shared object.
    static_assert(std::is_same_v<decltype(&ZANO::LocaleStaticProc::static_locale_page),
                                 const ZANO::UniqueRef<locale_t> &(*)()>);
    const ZANO::UniqueRef<locale_t> &page = ZANO::LocaleStaticProc::static_locale_page();
    // A zero handle would mean that the platform could not create the locale.
    EXPECT_NE(page.to(), locale_t(0));
    // Equal addresses show that repeated calls return the same object.
    EXPECT_EQ(&ZANO::LocaleStaticProc::static_locale_page(), &page);
}

namespace {

// The decoding rules byte by byte, as plainly as they read, to hold the fast paths to.
std::u16string decoded_by_the_rules(const std::string &bytes) {
    std::u16string ret;
    // k counts the continuation bytes still due and c gathers their bits; k at zero means that the
    // next byte starts a new form.
    int k = 0;
    std::uint32_t c = 0;
    for (const char byte : bytes) {
        // The cast to the unsigned unit comes first, as a signed char of 0xC3 would widen to a
        // huge number and fail each range test.
        const std::uint32_t b = STRU8(byte);
        if (k == 0) {
            if (b <= 0x7F) {
                ret.push_back(char16_t(b));
                continue;
            }
            // Tried in ascending order, the first row whose last byte is not exceeded wins. Stray
            // continuation bytes 0x80 to 0xBF therefore fall into the first row and act as
            // two-byte leads, while 0xFE and 0xFF match none and refuse the text.
            const struct {
                std::uint32_t last;
                std::uint32_t mask;
                int follow;
            } kLeads[] = {
                {0xDF, 0x1F, 1}, {0xEF, 0x0F, 2}, {0xF7, 0x07, 3}, {0xFB, 0x03, 4}, {0xFD, 0x01, 5}};
            bool lead = false;
            for (const auto &l : kLeads) {
                if (b <= l.last) {
                    c = b & l.mask;
                    k = l.follow;
                    lead = true;
                    break;
                }
            }
            if (!lead)
                return u"";
            continue;
        }
        // Only the upper limit is checked, so an ASCII byte inside a form is swallowed and its low
        // six bits are used.
        if (b > 0xBF)
            return u"";
        // For 0xE4 0xB8 0xAD, c goes from 4 to 0x138 to 0x4E2D. Overlong forms and encoded
        // surrogates pass unnoticed, as in the conversion under test.
        c = (c << 6) | (b & 0x3F);
        if (--k > 0)
            continue;
        if (c <= 0xFFFF) {
            ret.push_back(char16_t(c));
        } else if (c <= 0x10FFFF) {
            // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give 0xD83D and its lower ten
            // bits 0x200 give 0xDE00.
            ret.push_back(char16_t(0xD800 | ((c - 0x10000) >> 10)));
            ret.push_back(char16_t(0xDC00 | ((c - 0x10000) & 0x3FF)));
        } else {
            ret.push_back(u'?');
        }
    }
    // A form cut off by the end gives one '?', however many bytes are missing.
    if (k > 0)
        ret.push_back(u'?');
    // The text ends at the first NUL unit.
    return ret.substr(0, ret.find(char16_t(0)));
}

} // namespace

TEST(Transcoding, ArbitraryBytesDecodeAsTheRulesSay) {
    std::mt19937_64 random(77);
    // Bytes from the classes that matter: ASCII, continuations, every lead, FE and FF.
    const STRU8 kBytes[] = {0x41, 0x7F, 0x01, 0x80, 0x9F, 0xBF, 0xC0, 0xC3, 0xDF, 0xE0, 0xE4, 0xED,
                            0xEF, 0xF0, 0xF4, 0xF7, 0xF8, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0xA9, 0xB8};
    for (int round = 0; round < 20000; round++) {
        std::string bytes;
        const std::size_t len = 1 + random() % 24;
        // One byte in eight is drawn from the full range 1 to 255, the rest from the list. Zero is
        // in neither, so a zero unit can only come from an encoded form such as 0xC0 0x80.
        for (std::size_t i = 0; i < len; i++)
            bytes.push_back(
                char(random() % 8 == 0 ? STRU8(1 + random() % 255) : kBytes[random() % std::size(kBytes)]));
        ASSERT_EQ(text_of(ZANO::StringProc::cvt_u8s_uws(u8s(bytes))), decoded_by_the_rules(bytes)) << round;
    }
}
