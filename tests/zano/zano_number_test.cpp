#include "zano_stream.hpp"

#include "number_reference.hpp"
#include "text_testing.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

namespace reference = zano_test::reference;

using ZANO::StringProc;
using ZANO::STRU8;
using ZANO::TextWriter;
using zano_test::failed_expression;
using zano_test::u8s;
using zano_test::written;

constexpr std::int64_t INT64_LOWEST = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t INT64_HIGHEST = std::numeric_limits<std::int64_t>::max();

std::string text_of_double(const double &value) {
    TextWriter<STRU8> writer(std::int64_t(64));
    writer.write(value);
    return written(writer);
}

std::string text_of_integer(const std::int64_t &value) {
    TextWriter<char> writer(std::int64_t(64));
    writer.write(value);
    return written(writer);
}

std::uint64_t bits(const double &value) { return std::bit_cast<std::uint64_t>(value); }

} // namespace

// The stack scratch the number writers build a text in: 128 units for an integer, 256 for a
// double, for both unit types.
static_assert(TextWriter<char>::INTEGER_SCRATCH == 128 && TextWriter<STRU8>::INTEGER_SCRATCH == 128);
static_assert(TextWriter<char>::DOUBLE_SCRATCH == 256 && TextWriter<STRU8>::DOUBLE_SCRATCH == 256);

TEST(NumberText, DoublesAreWrittenWithThirteenDigits) {
    const struct {
        double value;
        const char *text;
    } kCases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {123.0, "123"},
        {100.0, "100"},
        {1.0 / 3.0, "0.3333333333333"},
        {3.141592653589793, "3.14159265359"},
        {9.9999999999999, "10"},
        {9.999999999999999e13, "1e+14"},
        {1e12, "1000000000000"},
        {1e13, "1e+13"},
        {1.2345678901234e13, "1.234567890123e+13"},
        {1e20, "1e+20"},
        {1e100, "1e+100"},
        {6.02214076e23, "6.02214076e+23"},
        {1e-5, "0.00001"},
        {1e-12, "0.000000000001"},
        {1.25e-12, "0.0000000000012"},
        {1e-13, "1e-13"},
        {-1.5e-30, "-1.5e-30"},
        {std::numeric_limits<double>::denorm_min(), "4.940656458413e-324"},
        {std::numeric_limits<double>::max(), "1.797693134862e+308"},
        {std::numeric_limits<double>::infinity(), "+inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto &c : kCases)
        EXPECT_EQ(text_of_double(c.value), c.text) << c.text;
}

TEST(NumberText, IntegersAreWrittenInFull) {
    const struct {
        std::int64_t value;
        const char *text;
    } kCases[] = {{0, "0"},
                  {42, "42"},
                  {-7, "-7"},
                  {INT64_HIGHEST, "9223372036854775807"},
                  {INT64_LOWEST, "-9223372036854775808"}};
    for (const auto &c : kCases) {
        EXPECT_EQ(text_of_integer(c.value), c.text);
        TextWriter<STRU8> writer(std::int64_t(64));
        writer.write(c.value);
        EXPECT_EQ(written(writer), c.text);
    }
}

TEST(NumberText, AFullWriterKeepsTheDigitsThatFitted) {
    TextWriter<STRU8> writer(std::int64_t(3));
    EXPECT_EQ(failed_expression([&] { writer.write(-12.5); }), "mWrite < mStream.size ()");
    EXPECT_EQ(written(writer), "-12");
}

// A scratch too small for the text fails at the first store outside it, with the check of
// every store into the view: the single units, the two-digit steps of an integer and the runs
// of digits of a double alike, and a start past the view's end as well as one before the text.
TEST(NumberText, AScratchTooSmallFailsAtTheStoreOutsideIt) {
    using SCRATCH = ZANO::Buffer<STRU8, ZANO::ARGC<-5>>;
    using WRITE = std::function<void(SCRATCH &, std::int64_t &)>;
    const auto integer = [](std::int64_t value) -> WRITE {
        return [value](SCRATCH &scratch, std::int64_t &pos) {
            TextWriter<STRU8>::compute_write_number(value, scratch, pos);
        };
    };
    const auto real = [](double value) -> WRITE {
        return [value](SCRATCH &scratch, std::int64_t &pos) {
            TextWriter<STRU8>::compute_write_number(value, 13, scratch, pos);
        };
    };
    const struct {
        const char *step;
        std::int64_t size;
        std::int64_t pos;
        WRITE write;
    } kCases[] = {
        {"the digit 0", 1, 0, integer(0)},
        {"one digit", 1, 0, integer(7)},
        {"the sign", 1, 1, integer(-7)},
        {"two digits", 3, 3, integer(1234)},
        {"two digits past the end", 4, 5, integer(12)},
        {"a run of whole digits", 5, 5, real(123456789.0)},
        {"a run of exponent digits", 10, 10, real(1.234567890123e13)},
        {"the point's leading 0", 2, 2, real(0.5)},
    };
    for (const auto &c : kCases) {
        STRU8 units[16] = {};
        SCRATCH scratch(ZANO::ARGVP<ZANO::ARGC<0>>, &ZANO::Private::as_range(&units[0]), c.size);
        std::int64_t pos = c.pos;
        EXPECT_EQ(failed_expression([&] { c.write(scratch, pos); }), "index >= 0 && index < size ()")
            << c.step;
    }
}

TEST(NumberParsing, ReadsWholeTexts) {
    EXPECT_EQ(StringProc::parse_int64(u8s("12")), 12);
    EXPECT_EQ(StringProc::parse_int64(u8s("-0")), 0);
    EXPECT_EQ(StringProc::parse_int64(u8s("+7")), 7);
    EXPECT_EQ(StringProc::parse_int64(u8s("9223372036854775807")), INT64_HIGHEST);
    EXPECT_EQ(StringProc::parse_int64(u8s("-9223372036854775808")), INT64_LOWEST);
    EXPECT_EQ(StringProc::parse_int64(u8s("007")), 7);

    const struct {
        const char *text;
        double value;
    } kDoubles[] = {{"1.5", 1.5},
                    {"1.5e3", 1500.0},
                    {"100", 100.0},
                    {"0.05", 0.05},
                    {"012", 12.0},
                    {"1e-3", 0.001},
                    {"2E+2", 200.0},
                    {"+inf", HUGE_VAL},
                    {"-INF", -HUGE_VAL},
                    {"1e-400", 0.0},
                    {"0e999", 0.0},
                    {"0.1", 0.1},
                    {"123456789012345678901", 123456789012345678901.0},
                    {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
                    {"1.7976931348623157e308", std::numeric_limits<double>::max()}};
    for (const auto &c : kDoubles)
        EXPECT_EQ(bits(StringProc::parse_double(u8s(c.text))), bits(c.value)) << c.text;
    EXPECT_EQ(bits(StringProc::parse_double(u8s("-0"))), bits(-0.0));
    EXPECT_EQ(bits(StringProc::parse_double(u8s("-1e-400"))), bits(-0.0));
    EXPECT_TRUE(std::isnan(StringProc::parse_double(u8s("nan"))));
    EXPECT_FALSE(std::signbit(StringProc::parse_double(u8s("NAN"))));
    EXPECT_TRUE(std::signbit(StringProc::parse_double(u8s("-nan"))));

    EXPECT_TRUE(StringProc::parse_bool(u8s("true")));
    EXPECT_TRUE(StringProc::parse_bool(u8s("TRUE")));
    EXPECT_FALSE(StringProc::parse_bool(u8s("false")));
    EXPECT_FALSE(StringProc::parse_bool(u8s("FALSE")));
}

TEST(NumberParsing, RefusesTextsOutsideTheGrammar) {
    const struct {
        const char *text;
        const char *check;
    } kIntegers[] = {{"-", "r1x.varify_number_item (top)"},       {"x1", "r1x.varify_number_item (top)"},
                     {"12 ", "rbx == r1x.varify_ending_item ()"}, {"1.5", "rbx == r1x.varify_ending_item ()"},
                     {"9223372036854775808", "data <= r2x"},      {"-9223372036854775809", "data <= r2x"}},
      kDoubles[] = {{".5", "r3x"},
                    {"5.", "r1x.varify_number_item (top)"},
                    {"1e", "r1x.varify_number_item (top)"},
                    {"1e+", "r1x.varify_number_item (top)"},
                    {"1e2147483648", "r1x >= VAR32_MIN && r1x <= VAR32_MAX"},
                    {"1e400", "!too_large"},
                    {"1.8e308", "!too_large"},
                    {"0.000001e315", "!too_large"},
                    {"iNf", "rax == REAL ('n')"},
                    {"inx", "rax == REAL ('f')"},
                    {"INf", "rax == REAL ('F')"},
                    {"nAn", "rax == REAL ('a')"},
                    {"NaN", "rax == REAL ('A')"},
                    {"infinity", "rbx == r1x.varify_ending_item ()"},
                    {"1.5x", "rbx == r1x.varify_ending_item ()"}},
      kBooleans[] = {{"True", "rax == REAL ('R')"},
                     {"tRUE", "rax == REAL ('r')"},
                     {"fals", "rax == REAL ('e')"},
                     {"FALSe", "rax == REAL ('E')"},
                     {"yes", "false"},
                     {"true!", "rbx == r1x.varify_ending_item ()"}};
    for (const auto &c : kIntegers)
        EXPECT_EQ(failed_expression([&] { StringProc::parse_int64(u8s(c.text)); }), c.check) << c.text;
    for (const auto &c : kDoubles)
        EXPECT_EQ(failed_expression([&] { StringProc::parse_double(u8s(c.text)); }), c.check) << c.text;
    for (const auto &c : kBooleans)
        EXPECT_EQ(failed_expression([&] { StringProc::parse_bool(u8s(c.text)); }), c.check) << c.text;
    EXPECT_EQ(failed_expression([] { StringProc::parse_int64(ZANO::String<STRU8>()); }),
              "mString.size () > 0");
    // A string with storage but no text fails in the read itself.
    const ZANO::String<STRU8> no_text(std::int64_t(4));
    EXPECT_EQ(failed_expression([&] { StringProc::parse_int64(no_text); }), "r1x.varify_number_item (top)");
    EXPECT_EQ(failed_expression([&] { StringProc::parse_double(no_text); }), "r3x");
    EXPECT_EQ(failed_expression([&] { StringProc::parse_bool(no_text); }), "false");
}

namespace {

// A double of random sign and fraction from 2^-200 to 2^200, about 1e-60 to 1e60. The text's
// digits come from a series for 10^f whose argument loses bits as the exponent grows: from about
// 1e+-80 on the thirteenth digit can be off by one, and a text need not read back to itself there.
double random_double(std::mt19937_64 &random) {
    const std::uint64_t exponent = std::uint64_t(1023 - 200) + random() % 401;
    return std::bit_cast<double>((random() & 0x800FFFFFFFFFFFFFULL) | (exponent << 52));
}

// A text of the reader's grammar: sign, digits with leading zeros, fraction, exponent.
std::string random_number_text(std::mt19937_64 &random) {
    std::string ret;
    const auto digits = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; i++)
            ret.push_back(char('0' + random() % 10));
    };
    const std::uint64_t sign = random() % 3;
    if (sign == 1)
        ret.push_back('-');
    if (sign == 2)
        ret.push_back('+');
    if (random() % 4 == 0)
        ret.push_back('0');
    digits(1 + random() % 24);
    if (random() % 2 == 0) {
        ret.push_back('.');
        digits(1 + random() % 24);
    }
    if (random() % 2 == 0) {
        ret.push_back(random() % 2 == 0 ? 'e' : 'E');
        const std::uint64_t exponent_sign = random() % 3;
        if (exponent_sign == 1)
            ret.push_back('-');
        if (exponent_sign == 2)
            ret.push_back('+');
        ret += std::to_string(random() % 340);
    }
    return ret;
}

// Writing a double, reading the text back and writing that again gives the same text.
void check_round_trips(const std::uint64_t &seed, const int &count) {
    std::mt19937_64 random(seed);
    for (int i = 0; i < count; i++) {
        const double value = i % 2 == 0 ? random_double(random) : double(std::int64_t(random() >> 11)) * 1e-6;
        const std::string text = text_of_double(value);
        const double back = StringProc::parse_double(u8s(text));
        ASSERT_EQ(text_of_double(back), text) << "value bits " << bits(value);
    }
}

// The reader gives the correctly rounded double: the one std::from_chars gives.
void check_against_from_chars(const std::uint64_t &seed, const int &count) {
    std::mt19937_64 random(seed);
    for (int i = 0; i < count; i++) {
        const std::string text = random_number_text(random);
        const std::size_t skip = text[0] == '+' ? 1 : 0;
        double expected = 0;
        const auto [ptr, ec] = std::from_chars(text.data() + skip, text.data() + text.size(), expected);
        ASSERT_EQ(ptr, text.data() + text.size()) << text;
        if (ec == std::errc::result_out_of_range) {
            // Beyond the doubles: zero when too small, a failed check when too large.
            const double nearest = std::strtod(text.c_str(), nullptr);
            if (std::isinf(nearest))
                ASSERT_EQ(failed_expression([&] { StringProc::parse_double(u8s(text)); }), "!too_large")
                    << text;
            else
                ASSERT_EQ(bits(StringProc::parse_double(u8s(text))), bits(nearest)) << text;
            continue;
        }
        ASSERT_EQ(bits(StringProc::parse_double(u8s(text))), bits(expected)) << text;
    }
}

} // namespace

// 10^6 doubles in all, in parts that each stay short under the sanitizers.
TEST(NumberRoundTrip, DoublesPart1) { check_round_trips(1, 250000); }
TEST(NumberRoundTrip, DoublesPart2) { check_round_trips(2, 250000); }
TEST(NumberRoundTrip, DoublesPart3) { check_round_trips(3, 250000); }
TEST(NumberRoundTrip, DoublesPart4) { check_round_trips(4, 250000); }

// 10^6 texts in all.
TEST(NumberParsing, AgreesWithFromCharsPart1) { check_against_from_chars(11, 250000); }
TEST(NumberParsing, AgreesWithFromCharsPart2) { check_against_from_chars(12, 250000); }
TEST(NumberParsing, AgreesWithFromCharsPart3) { check_against_from_chars(13, 250000); }
TEST(NumberParsing, AgreesWithFromCharsPart4) { check_against_from_chars(14, 250000); }

namespace {

// Every exponent field, subnormals included, with significands that have few, many and all
// bits set; powers of ten and their neighbours; the values around the rounding and form edges.
std::vector<double> edge_doubles() {
    std::vector<double> ret;
    const std::uint64_t fractions[] = {0,
                                       1,
                                       2,
                                       3,
                                       0x8000000000000ULL,
                                       0xFFFFFFFFFFFFFULL,
                                       0xFFFFFFFFFFFFEULL,
                                       0x5555555555555ULL,
                                       0x0000000000FFFULL,
                                       0x123456789ABCDULL};
    for (std::uint64_t field = 0; field < 0x800; field++)
        for (const std::uint64_t fraction : fractions)
            for (const std::uint64_t sign : {std::uint64_t(0), std::uint64_t(1) << 63})
                ret.push_back(std::bit_cast<double>(sign | (field << 52) | fraction));
    for (int bit = 0; bit < 52; bit++)
        ret.push_back(std::bit_cast<double>(std::uint64_t(1) << bit));
    for (int k = -330; k <= 310; k++) {
        const double power = std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
        ret.push_back(power);
        ret.push_back(std::nextafter(power, 0.0));
        ret.push_back(std::nextafter(power, HUGE_VAL));
        ret.push_back(9.9999999999999 * power);
        ret.push_back(9.99999999999995 * power);
        ret.push_back(1.00000000000005 * power);
        ret.push_back(1.25 * power);
    }
    for (std::int64_t i = -1000; i <= 1000; i++) {
        ret.push_back(double(i));
        ret.push_back(double(i) / 8.0);
        ret.push_back(double(i) * 0.01);
    }
    return ret;
}

// Random bit patterns: every exponent as often as any other, NaNs and infinities among them.
void check_against_reference(const std::uint64_t &seed, const int &count) {
    std::mt19937_64 random(seed);
    for (int i = 0; i < count; i++) {
        const double value = std::bit_cast<double>(random());
        ASSERT_EQ(text_of_double(value), reference::text(value)) << "value bits " << bits(value);
    }
}

// Doubles whose scaled significand ends in zeros or sits on a rounding edge, which random bit
// patterns seldom give: decimals of 1 to 17 digits at powers of ten and their neighbours, whole
// numbers, and significands with few bits set.
double short_double(std::mt19937_64 &random) {
    const std::uint64_t kind = random() % 4;
    if (kind <= 1) {
        const std::uint64_t digits = 1 + random() % 17;
        const std::uint64_t mantissa = random() % ZANO::Private::POWERS_OF_TEN.mItem[digits];
        const std::string text = std::to_string(mantissa) + "e" + std::to_string(int(random() % 81) - 40);
        const double value = std::strtod(text.c_str(), nullptr);
        return kind == 0 ? value : std::nextafter(value, random() % 2 == 0 ? 0.0 : HUGE_VAL);
    }
    if (kind == 2)
        return double(std::int64_t(random()) >> (random() % 64));
    const std::uint64_t low_zeros = (std::uint64_t(1) << (random() % 53)) - 1;
    return std::bit_cast<double>(random() & ~low_zeros);
}

void check_short_against_reference(const std::uint64_t &seed, const int &count) {
    std::mt19937_64 random(seed);
    for (int i = 0; i < count; i++) {
        const double value = short_double(random);
        ASSERT_EQ(text_of_double(value), reference::text(value)) << "value bits " << bits(value);
    }
}

std::string text_at_precision(const double &value, const std::int64_t &precision) {
    STRU8 units[256] = {};
    ZANO::Buffer<STRU8, ZANO::ARGC<-5>> scratch(ZANO::ARGVP<ZANO::ARGC<0>>,
                                                &ZANO::Private::as_range(&units[0]), 256);
    std::int64_t pos = scratch.size();
    TextWriter<STRU8>::compute_write_number(value, precision, scratch, pos);
    return std::string(reinterpret_cast<const char *>(units + pos), std::size_t(256 - pos));
}

} // namespace

// The scale of a binary exponent, looked up, is the series value itself: for every exponent a
// double's significand can have and for some beyond, which are computed as they come.
TEST(NumberTextReference, DecimalScalesAreTheSeriesValues) {
    for (std::int64_t e2 = -1300; e2 <= 1100; e2++) {
        const double x = double(e2) * 0.30102999566398114;
        const double e10 = reference::floor_times(x, 1.0);
        const ZANO::Private::DECIMAL_SCALE scale = ZANO::Private::decimal_scale_of(e2);
        ASSERT_EQ(bits(scale.mPower), bits(reference::series(2.302585092994046, x - e10))) << e2;
        ASSERT_EQ(bits(scale.mExponent), bits(e10)) << e2;
    }
}

TEST(NumberTextReference, EdgeDoublesAreWrittenAsThePlainSteps) {
    for (const double &value : edge_doubles())
        ASSERT_EQ(text_of_double(value), reference::text(value)) << "value bits " << bits(value);
}

// 10^6 random doubles in all.
TEST(NumberTextReference, RandomDoublesPart1) { check_against_reference(21, 250000); }
TEST(NumberTextReference, RandomDoublesPart2) { check_against_reference(22, 250000); }
TEST(NumberTextReference, RandomDoublesPart3) { check_against_reference(23, 250000); }
TEST(NumberTextReference, RandomDoublesPart4) { check_against_reference(24, 250000); }

// 6 * 10^5 doubles in all whose digits the writer rounds without dropping zeros first.
TEST(NumberTextReference, ShortDoublesPart1) { check_short_against_reference(31, 200000); }
TEST(NumberTextReference, ShortDoublesPart2) { check_short_against_reference(32, 200000); }
TEST(NumberTextReference, ShortDoublesPart3) { check_short_against_reference(33, 200000); }

// Other precisions take the same steps: from 15 digits on, the rounding on doubles is no longer
// exact on integers and the zeros are dropped first, as in the plain steps.
TEST(NumberTextReference, EveryPrecisionIsWrittenAsThePlainSteps) {
    std::mt19937_64 random(41);
    for (std::int64_t precision = 1; precision <= 18; precision++) {
        for (int i = 0; i < 10000; i++) {
            const double value = i % 2 == 0 ? short_double(random) : std::bit_cast<double>(random());
            if (!std::isfinite(value))
                continue;
            ASSERT_EQ(text_at_precision(value, precision), reference::text(value, precision))
                << "value bits " << bits(value) << " at precision " << precision;
        }
    }
}

// A text appended whole where it fits, and otherwise unit by unit up to the first unit without
// room: a writer over a view of every size from empty to one past the text, after a prefix.
TEST(NumberTextReference, AFullViewKeepsTheUnitsThatFitted) {
    const double doubles[] = {-12.5, 0.0, 1e-300, -1.234567890123e-5, 6.02214076e23, 123456789.0};
    const std::int64_t integers[] = {0, -7, 4096, std::numeric_limits<std::int64_t>::min()};
    const auto check = [](const std::string &text, const auto &write) {
        for (std::int64_t size = 0; size <= std::int64_t(text.size()) + 2; size++) {
            STRU8 units[64] = {};
            const std::int64_t prefix = size > 0 ? 1 : 0;
            TextWriter<STRU8> writer(ZANO::Buffer<STRU8, ZANO::ARGC<-5>>(
                ZANO::ARGVP<ZANO::ARGC<0>>, &ZANO::Private::as_range(&units[0]), size));
            if (prefix > 0)
                writer.write(STRU8('['));
            const std::string expected = ("[" + text).substr(0, std::size_t(size));
            const bool fits = std::int64_t(text.size()) + prefix <= size;
            EXPECT_EQ(failed_expression([&] { write(writer); }), fits ? "" : "mWrite < mStream.size ()")
                << text << " in " << size;
            EXPECT_EQ(writer.mWrite, std::int64_t(expected.size()));
            // Nothing stored past the text, inside the view or beyond it.
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(units), sizeof(units)),
                      expected + std::string(sizeof(units) - expected.size(), '\0'))
                << text << " in " << size;
        }
    };
    for (const double &value : doubles)
        check(reference::text(value), [&](TextWriter<STRU8> &writer) { writer.write(value); });
    for (const std::int64_t &value : integers)
        check(std::to_string(value), [&](TextWriter<STRU8> &writer) { writer.write(value); });
}
