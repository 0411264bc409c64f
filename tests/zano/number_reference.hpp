/*
 * Turns a double into decimal text using only plain arithmetic: text splits the bits into a
 * significand and a power of two, converts that power to a power of ten through floor_times and
 * series, rounds the resulting integer and then picks plain or scientific notation. Every
 * intermediate rounding can reach the last digit, so the order of the operations matters.
 */
#pragma once
// The double texts as first written, in plain steps: the reference that the writer's faster
// paths are compared with, bit for bit and unit for unit.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

// A division for every reciprocal of the series, a loop a bit and a loop a digit: the writer's
// table of reciprocals, bit counts, digit pairs and one-copy append must give the same texts.
namespace zano_test::reference {

inline double series(const double &a, const double &b) {
    const double x = a * b;
    // volatile keeps the reciprocal a step of its own, rounded before the multiplication; x / k
    // rounds once and can differ in the last bit.
    volatile double one = 1.0;
    double sum = 1.0;
    double term = 1.0;
    for (double k = 1.0;; k = k + 1.0) {
        term = term * ((one / k) * x);
        if (std::fabs(term) < 0x1p-52)
            return sum;
        sum = sum + term;
    }
}

inline double floor_times(const double &x, const double &y) {
    volatile double one = 1.0;
    const double quotient = (one / y) * x;
    double whole = quotient;
    // From 2^52 on a double has no fraction left. Below that the cast cuts toward zero, so -15.35
    // gives -15 and needs the step down to -16.
    if (std::fabs(quotient) < 0x1p52) {
        whole = double(std::int64_t(quotient));
        if (whole > quotient)
            whole = whole - 1.0;
    }
    return whole * y;
}

inline std::int64_t digit_count(std::int64_t m) {
    std::int64_t ret = 0;
    for (; m != 0; m /= 10)
        ret++;
    return ret;
}

inline std::string without_trailing_zeros(std::string digits) {
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    return digits;
}

// At most precision significant digits; the writer uses 13.
inline std::string text(const double &value, const std::int64_t &precision = 13) {
    const std::uint64_t b = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t field = (b >> 52) & 0x7FF;
    if (field == 0x7FF)
        return value > 0 ? "+inf" : (value < 0 ? "-inf" : "nan");
    std::uint64_t significand = b & 0xFFFFFFFFFFFFFULL;
    std::int64_t e2 = -1074;
    if (field != 0) {
        significand += std::uint64_t(1) << 52;
        e2 = std::int64_t(field) - 1075;
    }
    // Zero skips the scaling loops, as doubling would never bring it into range.
    if (significand == 0)
        e2 = 0;
    while (significand != 0 && significand % 2 == 0) {
        significand /= 2;
        e2 += 1;
    }
    if (significand != 0) {
        // Scales to 2^51 <= significand < 2^52; an odd 53-bit significand loses its lowest bit
        // here.
        while (significand >= std::uint64_t(1) << 52) {
            significand /= 2;
            e2 += 1;
        }
        while (2 * significand < std::uint64_t(1) << 52) {
            significand *= 2;
            e2 -= 1;
        }
    }
    // 2^e2 is split into 10^e10 * p with p from 1 to about 10, so m fits 64 bits.
    const double x = double(e2) * 0.30102999566398114;
    const double e10 = floor_times(x, 1.0);
    const double p = series(2.302585092994046, x - e10);
    std::int64_t m = std::int64_t(p * double(significand));
    std::int64_t e = std::int64_t(e10);
    while (m != 0 && m % 10 == 0) {
        m /= 10;
        e += 1;
    }
    const std::int64_t n = digit_count(m);
    if (n > precision) {
        // Leaves one digit beyond precision for rounding half up: at precision 2, 1996 is cut to
        // 199, then 204 is floored to 200 and gives 20, with e raised by 2.
        for (std::int64_t i = 0; i < n - precision - 1; i++) {
            m /= 10;
            e += 1;
        }
        m = std::int64_t(floor_times(double(m) + 5.0, 10.0)) / 10;
        e += 1;
    }
    std::string ret;
    if (m == 0) {
        ret = "0";
    } else {
        const std::string digits = std::to_string(m);
        const std::int64_t exponent = e + std::int64_t(digits.size()) - 1;
        // The exponent is that of the leading digit: 15 with e = 20 gives 1.5e+21.
        if (std::llabs(exponent) >= precision) {
            const std::string rest = without_trailing_zeros(digits.substr(1));
            ret = digits.substr(0, 1) + (rest.empty() ? "" : "." + rest) + "e" + (exponent > 0 ? "+" : "") +
                  std::to_string(exponent);
        } else if (e >= 0) {
            ret = digits + std::string(std::size_t(e), '0');
        } else if (exponent >= 0) {
            const std::string fraction = without_trailing_zeros(digits.substr(std::size_t(exponent + 1)));
            ret = digits.substr(0, std::size_t(exponent + 1)) + (fraction.empty() ? "" : "." + fraction);
        } else {
            // Decimal places beyond precision are cut, not rounded: 1234567890123 with e = -15
            // becomes 0.0012345678901.
            for (; - e > precision; e++)
                m /= 10;
            while (m != 0 && m % 10 == 0) {
                m /= 10;
                e += 1;
            }
            if (m == 0) {
                ret = "0";
            } else {
                const std::string kept = std::to_string(m);
                ret = "0." + std::string(std::size_t(-e) - kept.size(), '0') + kept;
            }
        }
    }
    // Reading the sign bit gives negative zero its minus, which a comparison with 0 would miss.
    return (b >> 63) != 0 ? "-" + ret : ret;
}

} // namespace zano_test::reference
