/*
 * Checks the in-memory text writer, the reader, the tokenizer over a reader and the repeater that
 * lays out nested JSON, by comparing stored bytes, positions and the exact wording of the check
 * that fails. The fixtures chain together: a string feeds a reader, a reader feeds a tokenizer,
 * and a writer is paired with a repeater. Each viewing object is declared after what it views, so
 * member order matters. Tokenizer cases follow a fixed order: a hint read measures the token at
 * the current position, then a read into a string takes it. Repeater cases raise the depth for a
 * level, ask for a layout step before each item, and lower the depth before the closing bracket.
 */
#include "zano_stream.hpp"

#include "zano_serialization.hpp"

#include "text_testing.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace {

using ZANO::ARGC;
using ZANO::Buffer;
using ZANO::Plain;
using ZANO::RegularReader;
using ZANO::SharedRef;
using ZANO::String;
using ZANO::STRU8;
using ZANO::TextReader;
using ZANO::TextRepeater;
using ZANO::TextWriter;
using ZANO::operator""_u8;
using zano_test::failed_expression;
using zano_test::u8s;
using zano_test::written;

// Compared as text with what failed_expression returns, so the spacing before the parentheses
// counts. Rewording that condition in the writer means changing this string too.
const char *const FULL_CHECK = "mWrite < mStream.size ()";

// A writer over the first `size` units of a larger array, so a unit written past the view shows.
struct ViewedStorage {
    // mUnits is declared before mWriter, so it is zeroed first and then filled with '#' by view().
    // With the two members swapped, the zeroing would come second and wipe out the fill.
    explicit ViewedStorage(std::int64_t size) : mUnits(), mWriter(view(size)) {}

    // Fills the whole array, not just the first `size` units, so the units beyond the view hold a
    // known mark. The size must not exceed the 16 units of mUnits.
    Buffer<STRU8, ARGC<-5>> view(std::int64_t size) {
        for (STRU8 &unit : mUnits)
            unit = '#';
        return Buffer<STRU8, ARGC<-5>>(ZANO::ARGVP<ARGC<0>>, &ZANO::Private::as_range(&mUnits[0]), size);
    }

    // Returns all 16 units whatever the writer's length is, which lets a test see both uncommitted
    // units and the marks after the view.
    std::string storage() const {
        return std::string(reinterpret_cast<const char *>(mUnits), sizeof(mUnits));
    }

    STRU8 mUnits[16];
    TextWriter<STRU8> mWriter;
};

// A reader over the text of a string that outlives it.
struct ReadText {
    // The reader views mText, so mText has to stay declared ahead of mReader and must not be
    // replaced while the reader is in use.
    explicit ReadText(const std::string &text) : mText(u8s(text)), mReader(view()) {}

    Buffer<STRU8, ARGC<-4>> view() const {
        // An empty string has no unit 0 whose address could be taken, so the reader gets an empty
        // buffer instead.
        if (mText.mString.size() == 0)
            return Buffer<STRU8, ARGC<-4>>();
        return Buffer<STRU8, ARGC<-4>>(ZANO::ARGVP<ARGC<0>>, &ZANO::Private::as_range(&mText.get(0)),
                                       mText.size());
    }

    String<STRU8> mText;
    TextReader<STRU8> mReader;
};

// A tokenizer over a text, as the document parsers make one.
struct Tokens {
    // The tokenizer refers to the reader inside mText, so mText must be built first and live as
    // long. With the 2 passed here, get(0) and get(1) can be asked for, while get(2) fails its
    // index check.
    explicit Tokens(const std::string &text)
        : mText(text), mTokens(ZANO::PhanRef<TextReader<STRU8>>(mText.mReader), 2) {}

    ReadText mText;
    RegularReader mTokens;
};

// Takes the token measured by the last hint read. The measurement is used up by this, so a second
// call without a new hint returns an empty string.
std::string taken(RegularReader &tokens) {
    String<STRU8> out;
    tokens.read(out);
    return zano_test::text_of(out);
}

} // namespace

TEST(TextWriter, OverflowFailsCheckAndWritesNothingPastTheView) {
    ViewedStorage storage(4);
    for (const char unit : std::string("abcd"))
        storage.mWriter.write(STRU8(unit));
    EXPECT_EQ(failed_expression([&] { storage.mWriter.write(STRU8('e')); }), FULL_CHECK);
    EXPECT_EQ(storage.mWriter.mWrite, 4);
    // With no room at all, not even the first unit of a text or a number is stored, and the
    // position stays at 4.
    EXPECT_EQ(failed_expression([&] { storage.mWriter.write(u8s("xyz")); }), FULL_CHECK);
    EXPECT_EQ(failed_expression([&] { storage.mWriter.write(std::int64_t(7)); }), FULL_CHECK);
    // A line end has its own check, which asks for more than two free units, so its failure reads
    // differently from that of a plain unit.
    EXPECT_EQ(failed_expression([&] { storage.mWriter.write(ZANO::ENDL); }),
              "rax.length () + 2 < rax.size ()");
    EXPECT_EQ(failed_expression([&] { storage.mWriter.write(ZANO::EOS); }), FULL_CHECK);
    EXPECT_EQ(storage.mWriter.length(), 4);
    EXPECT_EQ(storage.storage(), "abcd############");
}

// Texts of every length around the sizes the writer copies in one step (4, 8, 16 and 32 units)
// and a JSON string with escapes, through views of every size: the text whole where it fits;
// otherwise the units that fitted, then the failed check, and nothing stored past them.
TEST(TextWriter, AppendsATextWholeOrUpToTheFirstUnitWithoutRoom) {
    // Tries one text in views from 0 units up to one more than it needs with its '[' in front. For
    // "abc" the sizes run from 0 to 5: size 2 must hold "[a" and fail, size 4 is an exact fit, and
    // size 5 leaves one unit spare.
    const auto check = [](const std::string &expected_text, const auto &write) {
        for (std::int64_t size = 0; size <= std::int64_t(expected_text.size()) + 2; size++) {
            // The array must be larger than the biggest view, so that there are zeros left to
            // inspect. The longest text here, the JSON string of 50 units, gives views of up to
            // 52.
            STRU8 units[64] = {};
            TextWriter<STRU8> writer(
                Buffer<STRU8, ARGC<-5>>(ZANO::ARGVP<ARGC<0>>, &ZANO::Private::as_range(&units[0]), size));
            // The leading '[' makes the text start at unit 1 instead of at the start of the
            // storage. A view of size 0 has no room for it, so there the text is written alone.
            const std::int64_t prefix = size > 0 ? 1 : 0;
            if (prefix > 0)
                writer.write(STRU8('['));
            const std::string expected = ("[" + expected_text).substr(0, std::size_t(size));
            // An empty text fits even in a view of size 0, since writing nothing reaches no check.
            const bool fits = std::int64_t(expected_text.size()) + prefix <= size;
            EXPECT_EQ(failed_expression([&] { write(writer); }), fits ? "" : FULL_CHECK)
                << expected_text << " in " << size;
            // Compares the full array, zeros included, so a unit stored after the failure point or
            // outside the view shows up as a difference.
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(units), sizeof(units)),
                      expected + std::string(sizeof(units) - expected.size(), '\0'))
                << expected_text << " in " << size;
        }
    };
    for (std::size_t len = 0; len <= 40; len++) {
        std::string text;
        for (std::size_t i = 0; i < len; i++)
            text += char('a' + i % 26);
        const String<STRU8> string = u8s(text);
        check(text, [&](TextWriter<STRU8> &writer) { writer.write(string); });
        // A writer that grows takes the text across its growth steps.
        TextWriter<STRU8> growing(std::int64_t(64));
        // One unit ahead of the text shifts it, so the text does not begin at the start of the
        // growing storage.
        growing.write(STRU8('x'));
        growing.write(string);
        EXPECT_EQ(written(growing), "x" + text);
    }
    // The literal is split after \x01 because a hex escape takes every hex digit that follows;
    // unsplit, it would swallow the "cdef" as well.
    const String<STRU8> escaped = u8s("a\tb\x01"
                                      "cdefghijklmnopqrstuvwxyz0123456789\"/");
    check("\"a\\tb\\u0001cdefghijklmnopqrstuvwxyz0123456789\\\"\\/\"", [&](TextWriter<STRU8> &writer) {
        ZANO::SerializationProc::write_json_string(writer, ZANO::PhanRef<const String<STRU8>>(escaped));
    });
}

// The end mark counts as a unit: after "abc" it takes index 3, making the length 4 and filling the
// view. A second one finds no room, and the position stays where it was.
TEST(TextWriter, CommitsEndOfTextOnlyWhenItFits) {
    ViewedStorage storage(4);
    storage.mWriter.write(u8s("abc"));
    storage.mWriter << ZANO::EOS;
    EXPECT_EQ(storage.mWriter.length(), 4);
    // The explicit count of 5 is needed because the expected text has a zero in the middle; the
    // '#' after it proves that index 4 was not touched.
    EXPECT_EQ(storage.storage().substr(0, 5), std::string("abc\0#", 5));
    EXPECT_EQ(failed_expression([&] { storage.mWriter.write(ZANO::EOS); }), FULL_CHECK);
    EXPECT_EQ(storage.mWriter.mWrite, 4);
}

// In a view of 10, eight units leave exactly two free, yet 8 + 2 < 10 is false, so the line end is
// refused and the length stays 8. With seven, 7 + 2 < 10 holds and both units are written.
TEST(TextWriter, CommitsALineEndOnlyWithAUnitOfRoomAfterIt) {
    ViewedStorage eight(10);
    eight.mWriter.write(u8s("12345678"));
    EXPECT_EQ(failed_expression([&] { eight.mWriter.write(ZANO::ENDL); }), "rax.length () + 2 < rax.size ()");
    EXPECT_EQ(eight.mWriter.length(), 8);
    ViewedStorage seven(10);
    seven.mWriter.write(u8s("1234567"));
    seven.mWriter.write(ZANO::ENDL);
    EXPECT_EQ(written(seven.mWriter), "1234567\r\n");
}

TEST(TextWriter, WritesTextsLiteralsViewsAndBooleans) {
    TextWriter<STRU8> writer(std::int64_t(64));
    writer.write(String<STRU8>());
    writer.write(u8s("ab"));
    writer << ":"_u8 << true << Plain<STRU8>(""_u8) << false;
    const String<STRU8> tail = u8s("xyz");
    writer.write(tail.raw());
    EXPECT_EQ(written(writer), "ab:truefalsexyz");
    // size() reports the capacity given at construction, not the length of the text.
    EXPECT_EQ(writer.size(), 64);
}

// Viewing a writer that has a capacity but no text gives an empty view. A writer over an empty
// buffer fails the size check instead, and an empty shared reference is refused at construction.
TEST(TextWriter, RawViewsTheText) {
    TextWriter<STRU8> fresh(std::int64_t(8));
    EXPECT_EQ(fresh.raw().size(), 0);
    TextWriter<char> none(Buffer<char, ARGC<-5>>{});
    EXPECT_EQ(failed_expression([&] { none.raw(); }), "size () > 0");
    EXPECT_EQ(failed_expression([&] { TextWriter<STRU8> w{SharedRef<Buffer<STRU8, ARGC<-1>>>()}; }),
              "exist ()");
}

// A shadow starts at the writer's position and stores into the same units, but advances a position
// of its own. Its "cd" therefore lands in units 2 and 3 while the writer's length stays 2, so the
// writer's next text would go over it.
TEST(TextWriter, AShadowThatIsDroppedLeavesTheTextAsItWas) {
    ViewedStorage storage(8);
    storage.mWriter.write(u8s("ab"));
    {
        TextWriter<STRU8> shadow(storage.mWriter);
        shadow.write(u8s("cd"));
    }
    EXPECT_EQ(storage.mWriter.length(), 2);
    EXPECT_EQ(storage.storage().substr(0, 4), "abcd");
}

// A shared buffer of 3 units does not grow, so the fourth unit fails. Once the original writer is
// given another buffer, the copy still holds a reference and can read "abc".
TEST(TextWriter, OverASharedBufferKeepsItAliveAndFixed) {
    TextWriter<STRU8> writer(SharedRef<Buffer<STRU8, ARGC<-1>>>::make(std::int64_t(3)));
    writer.write(u8s("abc"));
    EXPECT_EQ(failed_expression([&] { writer.write(STRU8('d')); }), FULL_CHECK);
    const TextWriter<STRU8> copy = writer;
    writer = TextWriter<STRU8>(std::int64_t(1));
    EXPECT_EQ(written(copy), "abc");
}

// A configured capacity is a limit, not an allocation: storage follows the text.
TEST(TextWriter, WithACapacityGrowsUpToIt) {
    TextWriter<STRU8> huge(std::int64_t(1) << 50);
    huge.write(u8s("small"));
    EXPECT_EQ(written(huge), "small");
    // The storage is checked directly through mStream, since size() would give the huge capacity.
    EXPECT_LE(huge.mStream.size(), 256);

    TextWriter<STRU8> writer(std::int64_t(1000));
    std::string expected;
    for (int i = 0; i < 1000; i++) {
        writer.write(STRU8('a' + i % 26));
        expected.push_back(char('a' + i % 26));
    }
    EXPECT_EQ(written(writer), expected);
    // Growth is cut off at the capacity, so the last step ends at exactly 1000 and the unit after
    // that fails.
    EXPECT_EQ(writer.mStream.size(), 1000);
    EXPECT_EQ(failed_expression([&] { writer.write(STRU8('!')); }), FULL_CHECK);
    EXPECT_EQ(failed_expression([] { TextWriter<STRU8> w(std::int64_t(0)); }), "capacity > 0");
    EXPECT_EQ(failed_expression([] { TextWriter<char> w(std::int64_t(-5)); }), "capacity > 0");
}

// Shows that a reserve takes its room at once, never more than the capacity, leaves the text and
// a copy's text as they were, and that the writer grows past it as before.
TEST(TextWriter, ReserveTakesTheRoomAtOnceUpToTheCapacity) {
    TextWriter<STRU8> writer(std::int64_t(1000));
    writer.write(u8s("ab"));
    const TextWriter<STRU8> copy = writer;
    // The amount is the total size wanted, not room on top of the text: with two units written,
    // 600 gives 600. The smaller request that follows does not shrink the storage.
    writer.reserve(600);
    EXPECT_EQ(writer.mStream.size(), 600);
    writer.reserve(10);
    EXPECT_EQ(writer.mStream.size(), 600);
    writer.write(u8s("cd"));
    EXPECT_EQ(written(writer), "abcd");
    EXPECT_EQ(written(copy), "ab");
    // Starts at 4 because "abcd" is already there, and ends with 601 units, one more than was
    // reserved, which forces a growth step.
    for (int i = 4; i < 601; i++)
        writer.write(STRU8('x'));
    EXPECT_EQ(writer.length(), 601);
    EXPECT_GT(writer.mStream.size(), 600);
    // A request above the capacity is cut down to 1000 rather than refused.
    writer.reserve(5000);
    EXPECT_EQ(writer.mStream.size(), 1000);
    for (int i = 601; i < 1000; i++)
        writer.write(STRU8('y'));
    EXPECT_EQ(failed_expression([&] { writer.write(STRU8('!')); }), FULL_CHECK);
    EXPECT_EQ(written(writer).substr(0, 4), "abcd");
}

TEST(TextWriter, GrowsThroughACommittedShadow) {
    TextWriter<STRU8> writer(std::int64_t(600));
    // Fills the current storage to its last unit, so the line end has to make the storage grow.
    // The final length is 256 + 2 + 1 for the line end and the end mark.
    for (int i = 0; i < 256; i++)
        writer.write(STRU8('x'));
    EXPECT_EQ(writer.mStream.size(), 256);
    writer.write(ZANO::ENDL);
    writer << ZANO::EOS;
    EXPECT_EQ(writer.length(), 259);
    EXPECT_EQ(written(writer), std::string(256, 'x') + std::string("\r\n\0", 3));
}

// Reading past the end keeps giving 0 and leaves mRead at 2, so callers can treat 0 as the end
// without counting units.
TEST(TextReader, ReadsUnitsAndStopsAtTheEnd) {
    ReadText text("ab");
    STRU8 unit = 1;
    text.mReader.read(unit);
    EXPECT_EQ(unit, 'a');
    text.mReader.read(unit);
    text.mReader.read(unit);
    EXPECT_EQ(unit, 0);
    text.mReader.read(unit);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(text.mReader.mRead, 2);
    text.mReader.read(ZANO::EOS);
}

// A mark cut short must not lose its units: for EF BB 41 the next read still gives EF. Without any
// mark, the read changes nothing.
TEST(TextReader, SkipsOnlyACompleteByteOrderMark) {
    const struct {
        const char *text;
        STRU8 next;
    } kCases[] = {{"\xEF\xBB\xBF\x41", 0x41}, {"\xEF\xBB\x41", 0xEF}, {"\xEF", 0xEF}, {"\x41", 0x41}};
    for (const auto &c : kCases) {
        ReadText text(c.text);
        text.mReader.read(ZANO::BOM);
        STRU8 unit = 0;
        text.mReader.read(unit);
        EXPECT_EQ(unit, c.next) << c.text;
    }
}

// The tables are the reader's HEAP_PACK, shared through its first field and reached through
// its Private::Attribute, for both unit types.
template <class T> constexpr bool tables_reached_through_the_attribute() {
    using READER = TextReader<T>;
    static_assert(std::is_same_v<decltype(READER::mHeap), ZANO::SharedRef<typename READER::HEAP_PACK>>);
    static_assert(std::is_same_v<decltype(std::declval<const READER &>().attribute()),
                                 typename READER::Private::Attribute>);
    return true;
}
// Calling the function in a constant expression instantiates it for both unit types, which is what
// makes the assertions inside it take effect.
static_assert(tables_reached_through_the_attribute<char>() && tables_reached_through_the_attribute<STRU8>());

// Entries added through the attribute are seen by a copy of the reader, as both use the same
// tables. A key can be entered once, even if the new value differs, and 0 is refused as an
// escape's value or as a space because it stands for the end of the text.
TEST(TextReader, TablesAreSharedByCopiesAndTakeEachEntryOnce) {
    ReadText text("a");
    TextReader<STRU8>::Private::Attribute attr = text.mReader.attribute();
    attr.modify_escape_r('n', 10);
    attr.modify_space(' ');
    const TextReader<STRU8> copy = text.mReader;
    EXPECT_EQ(copy.attribute().convert_escape_r('n'), 10);
    EXPECT_TRUE(copy.attribute().varify_space(' '));
    EXPECT_FALSE(copy.attribute().varify_space('x'));
    EXPECT_EQ(failed_expression([&] { attr.modify_escape_r('n', 13); }), "ix == VAR_NONE");
    EXPECT_EQ(failed_expression([&] { attr.modify_space(' '); }), "ix == VAR_NONE");
    EXPECT_EQ(failed_expression([&] { attr.modify_escape_r('z', 0); }), "str_e != varify_ending_item ()");
    EXPECT_EQ(failed_expression([&] { attr.modify_space(0); }), "item != varify_ending_item ()");
    // Asking for an escape that was never entered fails a check instead of returning a default,
    // unlike the space lookup, which answers false.
    EXPECT_EQ(failed_expression([&] { attr.convert_escape_r('q'); }), "ix != VAR_NONE");
}

TEST(TextReader, TypedReadsLeaveTheNextUnitUnread) {
    ReadText text("-12,2.5e1;TRUE");
    std::int64_t integer = 0;
    double real = 0;
    bool flag = false;
    STRU8 unit = 0;
    text.mReader.read(integer);
    text.mReader.read(unit);
    text.mReader.read(real);
    // The failed end check does not use up the ';', so the next read still receives it.
    EXPECT_EQ(failed_expression([&] { text.mReader.read(ZANO::EOS); }), "rbx == r1x.varify_ending_item ()");
    text.mReader.read(unit);
    EXPECT_EQ(unit, ';');
    // Booleans are accepted in upper case as well as in the lower case that the writer produces.
    text.mReader.read(flag);
    EXPECT_EQ(integer, -12);
    EXPECT_EQ(real, 25.0);
    EXPECT_TRUE(flag);
    text.mReader.read(ZANO::EOS);
}

// Measuring does not move the reader. After the first result of 3, four reads are needed to pass
// "abc" and its '/'; "de" then measures 2, and "f" measures 1 because the end stops it.
TEST(TextReader, MeasuresUpToASpaceOrTheEnd) {
    const String<char> path("abc/de\\f");
    TextReader<char> reader(path.raw());
    reader.attribute().modify_space('/');
    reader.attribute().modify_space('\\');
    EXPECT_EQ(reader.measure(), 3);
    for (int i = 0; i < 4; i++) {
        char unit = 0;
        reader.read(unit);
    }
    EXPECT_EQ(reader.measure(), 2);
    for (int i = 0; i < 3; i++) {
        char unit = 0;
        reader.read(unit);
    }
    EXPECT_EQ(reader.measure(), 1);
}

// The hint measures the longest number at the current position. A leading zero ends the whole
// part, so "0123" measures 1, while a plus sign and a point without digits after it are accepted:
// "+4" and "1." both measure 2.
TEST(RegularReader, MeasuresNumbers) {
    const struct {
        const char *text;
        std::int64_t length;
    } kCases[] = {{"-0.5e+3,", 7}, {"1.", 2},    {"0123", 1}, {"12.5E7x", 6},
                  {"+4", 2},       {"7e-0]", 4}, {"3.e1", 4}, {"00", 1}};
    for (const auto &c : kCases) {
        Tokens tokens(c.text);
        tokens.mTokens.read(ZANO::HINT_VALUE);
        EXPECT_EQ(tokens.mTokens.mHintLength, c.length) << c.text;
        EXPECT_EQ(taken(tokens.mTokens), std::string(c.text).substr(0, std::size_t(c.length))) << c.text;
    }
    // A digit is required first, after any sign, and again after an exponent and its sign. Leading
    // spaces are not skipped, so " 1" is refused too.
    const struct {
        const char *text;
        const char *check;
    } kRefused[] = {{"-", "r1x >= STRU8 ('0') && r1x <= STRU8 ('9')"},
                    {".5", "r1x >= STRU8 ('0') && r1x <= STRU8 ('9')"},
                    {"1e", "rax[0] >= STRU8 ('0') && rax[0] <= STRU8 ('9')"},
                    {"1e+", "rax[0] >= STRU8 ('0') && rax[0] <= STRU8 ('9')"},
                    {" 1", "r1x >= STRU8 ('0') && r1x <= STRU8 ('9')"}};
    for (const auto &c : kRefused) {
        Tokens tokens(c.text);
        EXPECT_EQ(failed_expression([&] { tokens.mTokens.read(ZANO::HINT_VALUE); }), c.check) << c.text;
    }
}

// The hint length counts the units of the decoded value, not of the source: the ten escapes take
// 20 units but measure 10. Other text is counted in bytes, so a three-byte character measures 3.
TEST(RegularReader, MeasuresAndTakesQuotedStrings) {
    const struct {
        const char *text;
        std::int64_t length;
        std::string value;
    } kCases[] = {{R"("a\"b")", 3, "a\"b"},
                  {R"("")", 0, ""},
                  {"\"\t\r\n\"", 3, "\t\r\n"},
                  {R"("\t\v\b\r\n\f\'\"\/\\")", 10, "\t\v\b\r\n\f'\"/\\"},
                  {"\"\xE4\xB8\xAD\"", 3, "\xE4\xB8\xAD"}};
    for (const auto &c : kCases) {
        Tokens tokens(c.text);
        tokens.mTokens.read(ZANO::HINT_STRING);
        EXPECT_TRUE(tokens.mTokens.mHintQuoted);
        EXPECT_EQ(tokens.mTokens.mHintLength, c.length) << c.text;
        EXPECT_EQ(taken(tokens.mTokens), c.value) << c.text;
        // A next unit of 0 shows that taking the string also passed its closing quote.
        EXPECT_EQ(tokens.mTokens.get(0), 0) << c.text;
    }
    const struct {
        const char *text;
        const char *check;
    } kRefused[] = {{"\"a\x01\"", "!r2x"},
                    {"\"a\x7F\"", "!r2x"},
                    {R"("\u0041")", "ix != VAR_NONE"},
                    {R"("\q")", "ix != VAR_NONE"},
                    {"\"abc", "rax[0] == STRU8 ('\\\"')"},
                    {"abc\"", "rax[0] == STRU8 ('\\\"')"}};
    for (const auto &c : kRefused) {
        Tokens tokens(c.text);
        EXPECT_EQ(failed_expression([&] { tokens.mTokens.read(ZANO::HINT_STRING); }), c.check) << c.text;
    }
}

// Digits, ':', '-' and '.' may continue a name, and an underscore may start one, but a digit may
// not.
TEST(RegularReader, MeasuresNames) {
    Tokens name("xml:lang-x.1=");
    name.mTokens.read(ZANO::HINT_IDENTIFIER);
    EXPECT_EQ(taken(name.mTokens), "xml:lang-x.1");
    EXPECT_EQ(name.mTokens.get(0), '=');
    Tokens underscore("_a");
    underscore.mTokens.read(ZANO::HINT_IDENTIFIER);
    EXPECT_EQ(taken(underscore.mTokens), "_a");
    Tokens digit("1abc");
    EXPECT_EQ(failed_expression([&] { digit.mTokens.read(ZANO::HINT_IDENTIFIER); }), "r1x || r2x || r3x");
}

TEST(RegularReader, SkipsSpacesAndAMarkOnlyWhenAsked) {
    Tokens tokens("\xEF\xBB\xBF \t\r\n\v\b\f{\"k\" : 12}");
    // The byte order mark is already gone once the tokenizer is built, while the spaces after it
    // stay until GAP is read.
    EXPECT_EQ(tokens.mTokens.get(0), ' ');
    EXPECT_EQ(failed_expression([&] { tokens.mTokens.read(ZANO::HINT_STRING); }), "rax[0] == STRU8 ('\\\"')");
    tokens.mTokens.read(ZANO::GAP);
    tokens.mTokens.read("{"_u8);
    tokens.mTokens.read(ZANO::HINT_STRING);
    EXPECT_EQ(taken(tokens.mTokens), "k");
    EXPECT_EQ(taken(tokens.mTokens), "");
    tokens.mTokens.read(ZANO::GAP);
    // A literal that does not match leaves its unit in place, so the ':' can still be read
    // afterwards.
    EXPECT_EQ(failed_expression([&] { tokens.mTokens.read("="_u8); }), "get (0) == data[i]");
    tokens.mTokens.read(":"_u8);
    tokens.mTokens.read(ZANO::GAP);
    tokens.mTokens.read(ZANO::HINT_VALUE);
    EXPECT_EQ(taken(tokens.mTokens), "12");
    tokens.mTokens.read("}"_u8);
    // Past the end, the whole look-ahead reads as 0; an index of 2 lies outside the look-ahead and
    // fails.
    EXPECT_EQ(tokens.mTokens.get(0), 0);
    EXPECT_EQ(tokens.mTokens.get(1), 0);
    EXPECT_EQ(failed_expression([&] { tokens.mTokens.get(2); }), "index >= 0 && index < mCache.length ()");
}

// The two units fit into the caller's six, so its storage is reused: the address and size() stay
// the same. The length of the result must therefore come from the text, not from size().
TEST(RegularReader, TakesIntoTheCallersStringWhenItIsLargeEnough) {
    Tokens tokens("\"ab\"");
    String<STRU8> out = u8s("longer");
    const STRU8 *const before = out.c_text();
    tokens.mTokens.read(ZANO::HINT_STRING);
    tokens.mTokens.read(out);
    EXPECT_EQ(zano_test::text_of(out), "ab");
    EXPECT_EQ(out.size(), 6);
    EXPECT_EQ(out.c_text(), before);
}

// The shadow advances two units to 'c' without moving the tokenizer or the reader beneath it, as
// the later name is still read whole.
TEST(RegularReader, AShadowReadsAheadAndLeavesTheTokenizerAlone) {
    Tokens tokens("abc");
    {
        RegularReader shadow(tokens.mTokens);
        shadow.next();
        shadow.next();
        EXPECT_EQ(shadow.get(0), 'c');
    }
    EXPECT_EQ(tokens.mTokens.get(0), 'a');
    tokens.mTokens.read(ZANO::HINT_IDENTIFIER);
    EXPECT_EQ(taken(tokens.mTokens), "abc");
}

// The second tokenizer fails with the same check as a table entry added twice, so every new
// tokenizer needs a reader that has not served one yet. Copying a tokenizer as a shadow is not
// affected.
TEST(RegularReader, AReaderServesOneTokenizer) {
    ReadText text("x");
    const RegularReader first(ZANO::PhanRef<TextReader<STRU8>>(text.mReader), 2);
    EXPECT_EQ(
        failed_expression([&] { RegularReader second(ZANO::PhanRef<TextReader<STRU8>>(text.mReader), 2); }),
        "ix == VAR_NONE");
    EXPECT_EQ(failed_expression([] { RegularReader none(ZANO::PhanRef<TextReader<STRU8>>(), 2); }),
              "exist ()");
}

namespace {

using ZANO::ScopedGuard;

// The JSON writers' use of the repeater: the punctuation, keys and values are the caller's.
struct JsonText {
    // The first literal is the indent for one level, the second the separator put between items of
    // a level.
    explicit JsonText(const std::int64_t &capacity = 4096)
        : mWriter(capacity), mRepeater(ZANO::AutoRef<TextRepeater<STRU8>>::make("\t"_u8, ","_u8)) {}

    JsonText &put(const char *text) {
        mWriter.write(u8s(text));
        return *this;
    }

    // Writes the layout due before an item, which depends on the repeater's state: a line break
    // and indent for the first item of a level, and a separator as well for later ones. It must
    // come before the item's text.
    JsonText &item() {
        mWriter << mRepeater.to();
        return *this;
    }

    TextWriter<STRU8> mWriter;
    ZANO::AutoRef<TextRepeater<STRU8>> mRepeater;
};

} // namespace

TEST(TextRepeater, LaysOutTheWorkedExampleByteForByte) {
    JsonText json;
    json.put("{");
    {
        // The guard raises the depth for its scope and lowers it at the end. Closing brackets are
        // put after the scope, so they get the outer indent and no separator.
        ScopedGuard<TextRepeater<STRU8>> object(json.mRepeater.to());
        json.item().put("\"a\":1");
        json.item().put("\"b\":{");
        {
            ScopedGuard<TextRepeater<STRU8>> inner(json.mRepeater.to());
            json.item().put("\"c\":2");
        }
        json.item().put("}");
        json.item().put("\"d\":[");
        // Setting the flat depth to the current counter, before the list's guard raises it, keeps
        // deeper levels on one line. Here the counter is 1, so the list at depth 2 comes out as
        // [1,2].
        json.mRepeater.to().mFlatDepth.to() = json.mRepeater.to().mCounter;
        {
            ScopedGuard<TextRepeater<STRU8>> list(json.mRepeater.to());
            json.item().put("1");
            json.item().put("2");
        }
        json.item().put("]");
    }
    json.item().put("}");
    EXPECT_EQ(written(json.mWriter),
              "{\r\n\t\"a\":1\r\n,\t\"b\":{\r\n\t\t\"c\":2\r\n\t}\r\n,\t\"d\":[1,2]\r\n}");
    // With every level closed, the repeater is back in its starting state: depth 0, the flat depth
    // at its limit of 256 and one entry left for the outermost level.
    EXPECT_EQ(json.mRepeater.to().mCounter, 0);
    EXPECT_EQ(json.mRepeater.to().mFlatDepth.to(), 256);
    EXPECT_EQ(json.mRepeater.to().mLevelEmpty.to().length(), 1);
}

// An empty level still puts its closing bracket on a line of its own, unless it is flat, which
// gives []. The list "z" is broken over lines again, so the flat setting lasts for one list and
// has to be set anew for the next.
TEST(TextRepeater, LaysOutEmptyLevels) {
    JsonText json;
    json.put("{");
    {
        ScopedGuard<TextRepeater<STRU8>> object(json.mRepeater.to());
        json.item().put("\"e\":{");
        { ScopedGuard<TextRepeater<STRU8>> inner(json.mRepeater.to()); }
        json.item().put("}");
        json.item().put("\"l\":[");
        json.mRepeater.to().mFlatDepth.to() = json.mRepeater.to().mCounter;
        { ScopedGuard<TextRepeater<STRU8>> list(json.mRepeater.to()); }
        json.item().put("]");
        json.item().put("\"z\":[");
        {
            ScopedGuard<TextRepeater<STRU8>> broken(json.mRepeater.to());
            json.item().put("0");
        }
        json.item().put("]");
    }
    json.item().put("}");
    EXPECT_EQ(written(json.mWriter),
              "{\r\n\t\"e\":{\r\n\t}\r\n,\t\"l\":[]\r\n,\t\"z\":[\r\n\t\t0\r\n\t]\r\n}");
}

// Members at three levels, the first item of a level and later ones, closed again.
void write_levels(JsonText &json) {
    json.put("{");
    {
        ScopedGuard<TextRepeater<STRU8>> object(json.mRepeater.to());
        json.item().put("\"a\":1");
        json.item().put("\"b\":{");
        {
            ScopedGuard<TextRepeater<STRU8>> inner(json.mRepeater.to());
            json.item().put("\"c\":[");
            {
                ScopedGuard<TextRepeater<STRU8>> list(json.mRepeater.to());
                json.item().put("2");
                json.item().put("3");
            }
            json.item().put("]");
        }
        json.item().put("}");
    }
    json.item().put("}");
}

// Shows that a writer that runs out of room inside a line break holds a prefix of the whole text
// at every capacity, failing in the check of the unit or of the line end that did not fit, and
// that a break of many levels lays out every indent.
TEST(TextRepeater, FullWriterKeepsWhatFitted) {
    JsonText whole;
    write_levels(whole);
    const std::string text = written(whole.mWriter);
    ASSERT_EQ(text,
              "{\r\n\t\"a\":1\r\n,\t\"b\":{\r\n\t\t\"c\":[\r\n\t\t\t2\r\n,\t\t\t3\r\n\t\t]\r\n\t}\r\n}");
    // Starts at 1 because a capacity of 0 is refused at construction, and stops before the size at
    // which the whole text would fit.
    for (std::size_t capacity = 1; capacity < text.size(); capacity++) {
        JsonText json{std::int64_t(capacity)};
        const std::string failure = failed_expression([&] { write_levels(json); });
        EXPECT_TRUE(failure == "mWrite < mStream.size ()" || failure == "rax.length () + 2 < rax.size ()")
            << capacity << ": " << failure;
        const std::string part = written(json.mWriter);
        // Compares only as much as was written, since the text may stop short of the capacity: a
        // line end needs a spare unit after it and is never stored in half.
        EXPECT_EQ(part, text.substr(0, part.size())) << capacity;
    }

    JsonText deep;
    TextRepeater<STRU8> &repeater = deep.mRepeater.to();
    for (int i = 0; i < 70; i++)
        repeater.lock();
    deep.item().put("x");
    deep.item().put("y");
    // The separator follows the line break and precedes the indent, so the second item starts with
    // a comma and then its 70 tabs.
    EXPECT_EQ(written(deep.mWriter), "\r\n" + std::string(70, '\t') + "x\r\n," + std::string(70, '\t') + "y");
    for (int i = 0; i < 70; i++)
        repeater.unlock();
}

// The refused 257th lock leaves the counter at 256, so exactly 256 unlocks bring it back to 0 and
// one more fails.
TEST(TextRepeater, NestsAtMost256Levels) {
    JsonText json;
    TextRepeater<STRU8> &repeater = json.mRepeater.to();
    for (int i = 0; i < 256; i++)
        repeater.lock();
    EXPECT_EQ(failed_expression([&] { repeater.lock(); }), "mCounter < mMaxDepth");
    for (int i = 0; i < 256; i++)
        repeater.unlock();
    EXPECT_EQ(repeater.mCounter, 0);
    EXPECT_EQ(failed_expression([&] { repeater.unlock(); }), "!empty ()");
}
