/*
 * Pins the results of the number routines in MathProc and MathStaticProc to the last bit, and the
 * failures to the exact check that raises them. Most comparisons go through bits, and failures go
 * through failed_check, which cuts the expression out of the exception text. The conversion tests
 * follow a decimal NumberTriple through ieee754_e10toe2 into a binary triple and then through
 * ieee754_encode into a double. The exponential is also compared with a separate reference series
 * on random input from a fixed seed.
 */
#include "zano_math.hpp"

#include "number_reference.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace {

namespace reference = zano_test::reference;

using ZANO::MathProc;
using ZANO::MathStaticProc;
using ZANO::NumberTriple;

constexpr std::int64_t INT64_LOWEST = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t INT64_HIGHEST = std::numeric_limits<std::int64_t>::max();
const double LN_2 = std::bit_cast<double>(std::uint64_t{0x3FE62E42FEFA39EF});
const double LN_10 = 2.302585092994046;

// Comparing bit patterns tells -0.0 from 0.0, which compare equal as doubles, and makes a
// difference in the last place visible.
std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// The expression text of the check that the call fails, or "" when it passes.
std::string failed_check(const std::function<void()> &call) {
    // A message of the form "dynamic_assert failed : y > 0 : at ..." yields "y > 0". Text that
    // doesn't fit the form is returned with a malformed prefix, so the comparison fails and shows
    // it. Other exception types pass through to the test framework.
    try {
        call();
    } catch (const ZANO::Exception &e) {
        const std::string text = e.what();
        const std::string head = "dynamic_assert failed : ";
        const auto end = text.find(" : at ");
        if (text.compare(0, head.size(), head) != 0 || end == std::string::npos)
            return "malformed: " + text;
        return text.substr(head.size(), end - head.size());
    }
    return "";
}

const char *const EXPONENT_CHECK = "(r1x[1] & ~DATA (0X7FF0000000000000)) == 0";
const char *const NAN_CHECK = "biased_exponent < 2047 || fraction == 0";

} // namespace

TEST(MathProc, AbsFailsForNaNAndTheMostNegativeInteger) {
    EXPECT_EQ(MathProc::abs(-7.5), 7.5);
    EXPECT_EQ(bits(MathProc::abs(-0.0)), bits(0.0));
    EXPECT_EQ(MathProc::abs(std::int64_t{-7}), 7);
    EXPECT_EQ(MathProc::abs(INT64_HIGHEST), INT64_HIGHEST);
    EXPECT_EQ(MathProc::abs(-std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::infinity());
    // The lowest integer has no positive counterpart, since 2^63 is one more than the highest
    // value. NaN fails the same check because its comparison with 0 is false.
    EXPECT_EQ(failed_check([] { MathProc::abs(INT64_LOWEST); }), "ret >= _ARG1 (0)");
    EXPECT_EQ(failed_check([] { MathProc::abs(std::nan("")); }), "ret >= _ARG1 (0)");
}

// The bound is the double epsilon, 2^-52: that value is still inverted to 2^52, while 1e-16 is
// smaller and gives 0. Negative zero gives positive zero, which the bit comparison would catch
// otherwise.
TEST(MathProc, InverseIsZeroBelowEpsilon) {
    const struct {
        double in;
        double out;
    } kCases[] = {{4.0, 0.25},
                  {-4.0, -0.25},
                  {0.0, 0.0},
                  {-0.0, 0.0},
                  {1e-16, 0.0},
                  {0x1p-52, 0x1p52},
                  {std::numeric_limits<double>::infinity(), 0.0}};
    for (const auto &c : kCases)
        EXPECT_EQ(bits(MathProc::inverse(c.in)), bits(c.out)) << c.in;
    EXPECT_EQ(failed_check([] { MathProc::inverse(std::nan("")); }), "ret >= _ARG1 (0)");
}

// The result is the quotient rounded toward minus infinity, times the step: -15 / 10 is -1.5,
// which goes to -2 and gives -20, not -10. A zero, negative or NaN step fails.
TEST(MathProc, FloorTimesStep) {
    const struct {
        double x;
        double y;
        double out;
    } kCases[] = {
        {95.0, 10.0, 90.0},
        {100.0, 10.0, 100.0},
        {4.0, 10.0, 0.0},
        {-15.0, 10.0, -20.0},
        {-20.0, 10.0, -20.0},
        {-2.5, 1.0, -3.0},
        {2.5, 1.0, 2.0},
        {1e300, 10.0, 1e300},
        {12345678901234567.0 + 5.0, 10.0, 1234567890123457.0 * 10.0},
    };
    for (const auto &c : kCases)
        EXPECT_EQ(bits(MathProc::floor(c.x, c.y)), bits(c.out)) << c.x << " " << c.y;
    EXPECT_EQ(failed_check([] { MathProc::floor(15.0, 0.0); }), "y > 0");
    EXPECT_EQ(failed_check([] { MathProc::floor(15.0, -10.0); }), "y > 0");
    EXPECT_EQ(failed_check([] { MathProc::floor(15.0, std::nan("")); }), "y > 0");
    EXPECT_EQ(failed_check([] { MathProc::floor(std::nan(""), 10.0); }), "ret >= _ARG1 (0)");
}

// The two arguments are multiplied to form the exponent, so ln 2 and 0.5 give the square root of
// 2. The values are those of the series itself, down to 10.000000000000004 for ln 10, so
// reordering the summation can break them.
TEST(MathStaticProc, TaylorExpExactBits) {
    const struct {
        double a;
        double b;
        std::uint64_t out;
    } kCases[] = {
        {1.0, 1.0, bits(2.7182818284590455)}, // one unit above the double nearest to e
        {LN_2, 0.5, bits(1.4142135623730951)},  {LN_2, 0.0, bits(1.0)}, {0.0, 0.0, bits(1.0)},
        {LN_10, 1.0, bits(10.000000000000004)},
    };
    for (const auto &c : kCases)
        EXPECT_EQ(bits(MathStaticProc::static_taylor_exp(c.a, c.b)), c.out) << c.a << " " << c.b;
}

// The formatter's arguments (ln 10 by a fraction), the reader's (ln 2 by a fraction) and
// products up to 700, whose series run far past the table of reciprocals.
TEST(MathStaticProc, TaylorExpMatchesTheSeriesWithDivisions) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    std::uniform_real_distribution<double> product(0.0, 700.0);
    for (int i = 0; i < 20000; i++) {
        const double f = fraction(random);
        ASSERT_EQ(bits(MathStaticProc::static_taylor_exp(LN_10, f)), bits(reference::series(LN_10, f))) << f;
        ASSERT_EQ(bits(MathStaticProc::static_taylor_exp(LN_2, f)), bits(reference::series(LN_2, f))) << f;
    }
    for (int i = 0; i < 200; i++) {
        const double x = product(random);
        ASSERT_EQ(bits(MathStaticProc::static_taylor_exp(1.0, x)), bits(reference::series(1.0, x))) << x;
    }
    // Adds the ends of the range by hand, because the random fractions are drawn from an interval
    // that leaves out 1.0.
    for (const double f : {0.0, 0x1p-60, 0.5, std::nextafter(1.0, 0.0), 1.0})
        EXPECT_EQ(bits(MathStaticProc::static_taylor_exp(LN_10, f)), bits(reference::series(LN_10, f))) << f;
}

// Products whose terms would overflow fail instead of looping without end;
// those just below that still sum.
TEST(MathStaticProc, TaylorExpFailsForNegativeNaNAndEndlessProducts) {
    EXPECT_EQ(failed_check([] { MathStaticProc::static_taylor_exp(LN_2, -0.5); }), "r1x >= 0");
    EXPECT_EQ(failed_check([] { MathStaticProc::static_taylor_exp(std::nan(""), 1.0); }), "r1x >= 0");
    const char *const endless = "magnitude <= std::numeric_limits<double>::max()";
    EXPECT_EQ(failed_check([] { MathStaticProc::static_taylor_exp(800.0, 1.0); }), endless);
    // The product, 1e308, is still a finite double, so the check has to consider the growth of the
    // terms and not just an infinite argument.
    EXPECT_EQ(failed_check([] { MathStaticProc::static_taylor_exp(1e300, 1e8); }), endless);
    EXPECT_EQ(
        failed_check([] { MathStaticProc::static_taylor_exp(std::numeric_limits<double>::infinity(), 1.0); }),
        endless);
    // Compares a ratio because e^700 is about 1e304, where an absolute tolerance would mean
    // nothing.
    const double e700 = MathStaticProc::static_taylor_exp(700.0, 1.0);
    EXPECT_NEAR(e700 / std::exp(700.0), 1.0, 1e-12);
}

TEST(MathProc, DecimalToBinaryAndEncodeExactBits) {
    const struct {
        NumberTriple decimal;
        NumberTriple binary;
        std::uint64_t out;
    } kCases[] = {
        {{1, 0, 0}, {(std::int64_t{1} << 48) - 1, -48, 0}, bits(0.9999999999999964)},
        {{15, -1, 0}, {844424930131965, -49, 0}, bits(1.4999999999999947)},
        {{1, -1, 0}, {56294995342131, -49, 0}, bits(0.09999999999999964)},
        {{5, 0, 0}, {175921860444159, -45, 0}, bits(4.999999999999972)},
        {{5, 0, -1}, {175921860444159, -45, -1}, bits(-4.999999999999972)},
        {{1, 308, 0}, {1252605225005631, 973, 0}, bits(1.0000000000000184e308)},
        {{1, -400, 0}, {1319362149369977, -1379, 0}, bits(0.0)},
        {{1, -320, 0}, {69544884687325, -1109, 0}, bits(1e-320)},
        // A zero mantissa keeps floor (e * log2 10) as its exponent.
        {{0, 5, -1}, {0, 16, -1}, bits(-0.0)},
        {{0, -1, 0}, {0, -4, 0}, bits(0.0)},
    };
    // Checks the binary triple before encoding it, so a mismatch can be traced to one of the two
    // steps. The conversion lands slightly low: 1 becomes (2^48 - 1) * 2^-48, which encodes as
    // 0.9999999999999964. These values are the expected ones, not the nearest doubles.
    for (const auto &c : kCases) {
        const NumberTriple binary = MathProc::ieee754_e10toe2(c.decimal);
        EXPECT_EQ(binary.mMantissa, c.binary.mMantissa) << c.decimal.mMantissa << "e" << c.decimal.mExponent;
        EXPECT_EQ(binary.mExponent, c.binary.mExponent) << c.decimal.mMantissa << "e" << c.decimal.mExponent;
        EXPECT_EQ(binary.mSign, c.binary.mSign);
        EXPECT_EQ(bits(MathProc::ieee754_encode(binary)), c.out)
            << c.decimal.mMantissa << "e" << c.decimal.mExponent;
    }
}

TEST(MathProc, DecimalToBinaryFailures) {
    // The largest double's digits land on the top exponent field with a fraction: a NaN, refused.
    const NumberTriple largest = MathProc::ieee754_e10toe2({17976931348623157, 292, 0});
    // This mantissa is 2^50 + 21, so with the exponent 974 the value lies just above 2^1024, past
    // the largest finite double.
    EXPECT_EQ(largest.mMantissa, 1125899906842645);
    EXPECT_EQ(largest.mExponent, 974);
    EXPECT_EQ(failed_check([&] { MathProc::ieee754_encode(largest); }), NAN_CHECK);
    EXPECT_EQ(failed_check([] {
                  MathProc::ieee754_encode(MathProc::ieee754_e10toe2({1, 320, 0}));
              }),
              EXPONENT_CHECK);
    const char *const range =
        "decimal_exponent >= -DECIMAL_EXPONENT_LIMIT && decimal_exponent <= DECIMAL_EXPONENT_LIMIT";
    EXPECT_EQ(failed_check([] { MathProc::ieee754_e10toe2({1, INT64_HIGHEST, 0}); }), range);
    EXPECT_EQ(failed_check([] { MathProc::ieee754_e10toe2({0, INT64_LOWEST, 0}); }), range);
    // The limit is 2^60 itself: one more is refused by the conversion, while the edge value below
    // converts and then fails in the encoder. The range applies to a zero mantissa as well.
    EXPECT_EQ(failed_check([] { MathProc::ieee754_e10toe2({1, (std::int64_t{1} << 60) + 1, 0}); }), range);
    const NumberTriple edge = MathProc::ieee754_e10toe2({1, std::int64_t{1} << 60, 0});
    EXPECT_EQ(failed_check([&] { MathProc::ieee754_encode(edge); }), EXPONENT_CHECK);
}

// The value is mantissa times 2^exponent, so {3, -1} is 1.5, and bits that don't fit are cut. For
// {1, 1023} the exponent field is 1023 + 1023 = 2046, the highest finite one; {1, 1024} reaches
// 2047 with an empty fraction and is accepted as infinity. A zero mantissa gives a signed zero
// whatever its exponent here.
TEST(MathProc, EncodeExactBits) {
    const std::uint64_t two_53 = std::uint64_t{1} << 53;
    const struct {
        NumberTriple in;
        std::uint64_t out;
    } kCases[] = {
        {{1, 0, 0}, bits(1.0)},
        {{3, -1, 0}, bits(1.5)},
        {{5, 0, -1}, bits(-5.0)},
        {{5, 0, INT64_LOWEST}, bits(-5.0)},
        {{5, 0, 1}, bits(5.0)}, // only the top bit of the sign counts
        {{1, -1074, 0}, 0x0000000000000001},
        {{1, -1075, 0}, bits(0.0)}, // shifted out, not rounded
        {{3, -1075, 0}, 0x0000000000000001},
        {{static_cast<std::int64_t>(two_53 + 1), 0, 0}, bits(9007199254740992.0)}, // cut, not rounded
        {{-1, 0, 0}, 0x43EFFFFFFFFFFFFF}, // the mantissa is unsigned: 2^64 - 1, cut to 53 bits
        {{1, 1023, 0}, 0x7FE0000000000000},
        {{static_cast<std::int64_t>(two_53 - 1), 971, 0}, bits(std::numeric_limits<double>::max())},
        {{1, 1024, 0}, bits(std::numeric_limits<double>::infinity())},
        {{1, 1024, -1}, bits(-std::numeric_limits<double>::infinity())},
        {{0, 0, 0}, bits(0.0)},
        {{0, 99999, -1}, bits(-0.0)},
        {{0, INT64_HIGHEST, 0}, bits(0.0)},
        {{1, INT64_LOWEST, 0}, bits(0.0)},
        {{1, -100000, -1}, bits(-0.0)},
    };
    for (const auto &c : kCases)
        EXPECT_EQ(bits(MathProc::ieee754_encode(c.in)), c.out) << c.in.mMantissa << " * 2^" << c.in.mExponent;
}

// Exponent fields above 2047 fail, also those whose high bits a 12-bit field
// would drop; a finite triple never encodes as a NaN.
TEST(MathProc, EncodeFailsOutsideTheExponentRange) {
    // For {1, 1025} the field would be 2048, one bit too wide. {3, 1023} is 1.5 * 2^1024, so its
    // field is 2047 with a fraction left over, which is the pattern of a NaN. The cases near the
    // highest integer also need an exponent sum that doesn't wrap into the valid range.
    const struct {
        NumberTriple in;
        const char *check;
    } kCases[] = {
        {{1, 1025, 0}, EXPONENT_CHECK},
        {{1, 4000, 0}, EXPONENT_CHECK}, // field 0x139F: its low 12 bits alone would pass
        {{1, 5000, 0}, EXPONENT_CHECK},
        {{1, INT64_HIGHEST, 0}, EXPONENT_CHECK},
        {{-1, INT64_HIGHEST - 5, 0}, EXPONENT_CHECK},
        {{3, 1023, 0}, NAN_CHECK},
        {{static_cast<std::int64_t>((std::uint64_t{1} << 53) - 1), 972, 0}, NAN_CHECK},
    };
    for (const auto &c : kCases)
        EXPECT_EQ(failed_check([&] { MathProc::ieee754_encode(c.in); }), c.check)
            << c.in.mMantissa << " * 2^" << c.in.mExponent;
}
