/*
 * Checks the code page 936 table and its two lookups. The table has two arrays: pairs of a UTF-16
 * unit and its code, sorted by unit, and one entry per distinct code that holds the index of the
 * pair it decodes to. The table tests fix order, ranges and counts, and the lookup tests go
 * through both index functions, which return a pair index or -1. The last test parses the mapping
 * file, where there is one, and compares the arrays with it.
 */
#include "zano_string_cp936.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ZANO::Private::CP936_CODE_COUNT;
using ZANO::Private::cp936_codes;
using ZANO::Private::cp936_decode_index;
using ZANO::Private::cp936_encode_index;
using ZANO::Private::CP936_PAIR_COUNT;
using ZANO::Private::cp936_pairs;

// A pair holds the unit in column 0 and the code in column 1; neither helper checks the index.
std::uint16_t code_of(std::int64_t pair_index) { return cp936_pairs()[pair_index][1]; }
char16_t unicode_of(std::int64_t pair_index) { return cp936_pairs()[pair_index][0]; }

// Inverts the pair array. Indices are pushed in ascending order, and a list longer than one marks
// a code that several units encode to.
std::map<std::uint16_t, std::vector<std::int64_t>> pairs_by_code() {
    std::map<std::uint16_t, std::vector<std::int64_t>> ret;
    for (std::int64_t i = 0; i < CP936_PAIR_COUNT; i++)
        ret[code_of(i)].push_back(i);
    return ret;
}

} // namespace

// Strict order by unit also proves that no unit occurs twice, so encoding is never ambiguous.
// Codes may repeat, which the tests below count.
TEST(Cp936Table, PairsAreSortedByUnicodeWithValidCodes) {
    const auto &pairs = cp936_pairs();
    EXPECT_EQ(pairs[0][0], 0x0001);
    EXPECT_EQ(pairs[CP936_PAIR_COUNT - 1][0], 0xFFE5);
    for (std::int64_t i = 1; i < CP936_PAIR_COUNT; i++)
        ASSERT_LT(pairs[i - 1][0], pairs[i][0]) << "pair " << i;
    for (std::int64_t i = 0; i < CP936_PAIR_COUNT; i++) {
        const unsigned unicode = pairs[i][0];
        const unsigned code = pairs[i][1];
        // Surrogates have no pair, so the halves of a character beyond U+FFFF cannot be found
        // here.
        ASSERT_FALSE(unicode >= 0xD800 && unicode <= 0xDFFF) << "pair " << i;
        ASSERT_NE(code, 0u) << "pair " << i;
        // A code below 0x100 is one byte, so the lead and trail ranges do not apply to it.
        if (code < 0x100)
            continue;
        const unsigned lead = code >> 8;
        const unsigned trail = code & 0xFF;
        // A two-byte code splits as lead and trail: 0xD6D0 gives 0xD6 and 0xD0. Trail bytes begin
        // at 0x40 and leave out 0x7F, so a trail can be an ASCII letter and text must be read from
        // its start.
        ASSERT_TRUE(lead >= 0x81 && lead <= 0xFE) << "pair " << i;
        ASSERT_TRUE(trail >= 0x40 && trail <= 0xFE && trail != 0x7F) << "pair " << i;
    }
}

TEST(Cp936Table, Counts) {
    std::int64_t single_byte = 0;
    std::int64_t private_use = 0;
    for (std::int64_t i = 0; i < CP936_PAIR_COUNT; i++) {
        single_byte += code_of(i) < 0x100;
        // The range has 0xE864 - 0xE000 + 1 = 0x865 = 2149 units, so the expected count says that
        // each of them has a two-byte code. U+F8F5 lies outside it and has a single-byte code.
        private_use += unicode_of(i) >= 0xE000 && unicode_of(i) <= 0xE864 && code_of(i) >= 0x100;
    }
    EXPECT_EQ(CP936_PAIR_COUNT, 24481);
    EXPECT_EQ(single_byte, 143);
    EXPECT_EQ(private_use, 2149);
    const auto by_code = pairs_by_code();
    // 24481 pairs over 24069 codes leave 412 additional pairs, which fall on the 378 shared codes
    // counted below.
    EXPECT_EQ(static_cast<std::int64_t>(by_code.size()), 24069);
    EXPECT_EQ(CP936_CODE_COUNT, 24069);
    std::int64_t shared = 0;
    for (const auto &[code, indices] : by_code)
        shared += indices.size() > 1;
    EXPECT_EQ(shared, 378);
}

TEST(Cp936Table, SingleByteCodesAreAsciiLookAlikesEuroAndFF) {
    // Comparing whole maps catches a missing or an unexpected single-byte pair as well as a wrong
    // one. The 127 ASCII units and 16 others make the 143 counted above.
    std::map<char16_t, std::uint16_t> expected;
    for (char16_t c = 0x01; c < 0x80; c++)
        expected[c] = c;
    const std::map<char16_t, std::uint16_t> extra = {
        {0x00A6, 0x7C}, {0x00AA, 0x61}, {0x00AD, 0x2D}, {0x00B2, 0x32}, {0x00B3, 0x33}, {0x00B9, 0x31},
        {0x00BA, 0x6F}, {0x00D0, 0x44}, {0x00DD, 0x59}, {0x00DE, 0x54}, {0x00E2, 0x61}, {0x00F0, 0x65},
        {0x00FD, 0x79}, {0x00FE, 0x74}, {0x20AC, 0x80}, {0xF8F5, 0xFF}};
    expected.insert(extra.begin(), extra.end());
    std::map<char16_t, std::uint16_t> actual;
    for (std::int64_t i = 0; i < CP936_PAIR_COUNT; i++)
        if (code_of(i) < 0x100)
            actual[unicode_of(i)] = code_of(i);
    EXPECT_EQ(actual, expected);
}

TEST(Cp936Table, PrivateUseRangeIsContiguous) {
    // Since the units are sorted and without gaps here, a unit's index is the first index plus its
    // distance from 0xE000; U+E010 sits 16 after the first.
    const std::int64_t first = cp936_encode_index(0xE000);
    ASSERT_GE(first, 0);
    for (char16_t u = 0xE000; u <= 0xE864; u++) {
        ASSERT_EQ(cp936_encode_index(u), first + (u - 0xE000)) << std::hex << unsigned(u);
        ASSERT_GE(code_of(first + (u - 0xE000)), 0x100);
    }
}

// Each distinct code has one entry, sorted by code; a code held by one pair
// decodes to it, and a shared code to one of the pairs that hold it.
TEST(Cp936Table, DecodeEntriesCoverEveryCodeOnce) {
    const auto &codes = cp936_codes();
    const auto by_code = pairs_by_code();
    ASSERT_EQ(static_cast<std::int64_t>(by_code.size()), CP936_CODE_COUNT);
    // The map iterates in ascending code order, so walking it in step with the array proves the
    // array sorted, complete and free of duplicates at once.
    auto expected = by_code.begin();
    for (std::int64_t i = 0; i < CP936_CODE_COUNT; i++, expected++) {
        const std::uint16_t code = codes[i][0];
        const std::int64_t pair = codes[i][1];
        ASSERT_EQ(code, expected->first) << "entry " << i;
        ASSERT_LT(pair, CP936_PAIR_COUNT);
        ASSERT_EQ(code_of(pair), code) << "entry " << i;
        // For a shared code the index is only required to point at some pair with that code; which
        // one it must be is checked by the shared-code lookup test.
        if (expected->second.size() == 1) {
            ASSERT_EQ(pair, expected->second[0]) << "entry " << i;
        }
    }
}

TEST(Cp936Lookup, TellingRows) {
    const struct {
        char16_t unicode;
        std::uint16_t code;
    } kRows[] = {
        // The single-byte look-alikes are checked with the single-byte codes.
        {0x00A2, 0xA1E9}, {0x00A3, 0xA1EA}, {0xFFE5, 0xA3A4}, {0xE000, 0xAAA1}, {0x20AC, 0x80},
        {0xF8F5, 0xFF},   {0x0041, 0x41},   {0x4E2D, 0xD6D0}, {0x4E00, 0xD2BB}, {0x00E9, 0xA8A6},
        {0x00C9, 0xA8A6}, {0x00B2, 0x32},   {0x00AD, 0x2D},
    };
    // Checking the unit of the found pair as well as its code catches an index that is off but
    // lands on a pair sharing the code, as U+00C9 and U+00E9 do.
    for (const auto &row : kRows) {
        const std::int64_t pair = cp936_encode_index(row.unicode);
        ASSERT_GE(pair, 0) << std::hex << unsigned(row.unicode);
        EXPECT_EQ(unicode_of(pair), row.unicode);
        EXPECT_EQ(code_of(pair), row.code) << std::hex << unsigned(row.unicode);
    }
}

// A shared code decodes to the code page's own character, not to a best-fit one.
TEST(Cp936Lookup, SharedCodesDecodeToTheCodePagesOwnCharacter) {
    // Each unit in others encodes to the code but is not what the code decodes to. So U+00AD
    // becomes 0x2D and comes back as U+002D.
    const struct {
        std::uint16_t code;
        char16_t unicode;
        std::vector<char16_t> others;
    } kRows[] = {
        {0xD2BB, 0x4E00, {0x3192, 0x3280}},
        {0xD6D0, 0x4E2D, {0x3197}},
        {0xBDF0, 0x91D1, {0x322E, 0x328E, 0xF90A}},
        {0x2D, 0x002D, {0x00AD}},
        {0x61, 0x0061, {0x00AA, 0x00E2}},
        {0xA8A6, 0x00E9, {0x00C9}},
        {0x32, 0x0032, {0x00B2}},
        {0x80, 0x20AC, {}},
        {0xFF, 0xF8F5, {}},
        {0xAAA1, 0xE000, {}},
    };
    for (const auto &row : kRows) {
        const std::int64_t pair = cp936_decode_index(row.code);
        ASSERT_GE(pair, 0) << std::hex << row.code;
        EXPECT_EQ(unicode_of(pair), row.unicode) << std::hex << row.code;
        for (const char16_t other : row.others) {
            const std::int64_t other_pair = cp936_encode_index(other);
            ASSERT_GE(other_pair, 0) << std::hex << unsigned(other);
            EXPECT_EQ(code_of(other_pair), row.code) << std::hex << unsigned(other);
        }
    }
}

// Both lookups must return the stored index itself, not merely an equivalent pair.
TEST(Cp936Lookup, EveryEntryIsFoundAndGapsAreNot) {
    for (std::int64_t i = 0; i < CP936_PAIR_COUNT; i++)
        ASSERT_EQ(cp936_encode_index(unicode_of(i)), i);
    for (std::int64_t i = 0; i < CP936_CODE_COUNT; i++)
        ASSERT_EQ(cp936_decode_index(cp936_codes()[i][0]), cp936_codes()[i][1]);
    // These include the unit before the first pair, one just past the last (0xFFE5) and two
    // surrogates.
    for (const char16_t unicode : {0x0000, 0x00A0, 0xD83D, 0xDE00, 0xFFFF, 0xFFE6})
        EXPECT_EQ(cp936_encode_index(unicode), -1) << std::hex << unsigned(unicode);
    // 0x81 and 0xFE are lead bytes without a trail; 0x8130, 0x817F and 0x81FF have a trail outside
    // the permitted range.
    for (const std::uint16_t code : {0x00, 0x81, 0xFE, 0x8130, 0x817F, 0x81FF, 0xFFFF, 0xA27F})
        EXPECT_EQ(cp936_decode_index(code), -1) << std::hex << code;
}

// Checks the committed table against the mapping file itself wherever it is at hand: beside the
// repository (../shared/data/bestfit936.txt) or where QORAL_CP936_MAPPING names it. The
// generator checks the same at generation time; build machines need not have the file.
TEST(Cp936Table, MatchesTheMappingFile) {
    const char *const named = std::getenv("QORAL_CP936_MAPPING");
    const char *const source = std::getenv("QORAL_SOURCE_DIR");
    std::string path;
    if (named != nullptr && *named != '\0')
        path = named;
    else if (source != nullptr)
        path = std::string(source) + "/../shared/data/bestfit936.txt";
    std::ifstream file(path, std::ios::binary);
    if (!file)
        GTEST_SKIP() << "no mapping file at '" << path << "'";
    // The file states the two directions separately: own collects what each code decodes to, pairs
    // what each unit encodes to, in file order.
    std::map<std::uint16_t, char16_t> own;
    std::vector<std::pair<char16_t, std::uint16_t>> pairs;
    std::string section;
    unsigned lead = 0;
    for (std::string line; std::getline(file, line);) {
        // Cuts the comment after ';'. Without one, find gives npos and the whole line is kept.
        std::istringstream fields(line.substr(0, line.find(';')));
        std::string first;
        std::string second;
        if (!(fields >> first))
            continue;
        if (first == "MBTABLE" || first == "DBCSTABLE" || first == "WCTABLE" || first == "DBCSRANGE") {
            section = first;
            // The lead byte is searched in the uncut line; 11 is the length of "LeadByte = ", so
            // parsing starts at the number. It stays in force for the rows that follow.
            if (first == "DBCSTABLE")
                lead = std::stoul(line.substr(line.find("LeadByte = ") + 11), nullptr, 16);
            continue;
        }
        // Only rows of two fields, the first starting with 0x, are data.
        if (!(fields >> second) || first.rfind("0x", 0) != 0)
            continue;
        const auto a = std::stoul(first, nullptr, 16);
        const auto b = std::stoul(second, nullptr, 16);
        // Zero is dropped in both directions because the table has no pair for it.
        if (section == "MBTABLE" && a != 0)
            own[a] = b;
        else if (section == "DBCSTABLE")
            own[(lead << 8) | a] = b;
        else if (section == "WCTABLE" && a != 0)
            pairs.emplace_back(a, b);
    }
    // The size is asserted first because the loop indexes pairs up to CP936_PAIR_COUNT.
    ASSERT_EQ(static_cast<std::int64_t>(pairs.size()), CP936_PAIR_COUNT);
    for (std::int64_t i = 0; i < CP936_PAIR_COUNT; i++) {
        ASSERT_EQ(unicode_of(i), pairs[i].first) << "pair " << i;
        ASSERT_EQ(code_of(i), pairs[i].second) << "pair " << i;
    }
    ASSERT_EQ(static_cast<std::int64_t>(own.size()), CP936_CODE_COUNT);
    // Going through the decode index proves that shared codes pick the character the file's own
    // decoding sections give.
    for (const auto &[code, unicode] : own) {
        const std::int64_t pair = cp936_decode_index(code);
        ASSERT_GE(pair, 0) << std::hex << code;
        ASSERT_EQ(unicode_of(pair), unicode) << std::hex << code;
    }
}
