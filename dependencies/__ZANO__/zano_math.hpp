#pragma once
// Scalar helpers and the number conversion primitives that number texts are
// written and read with. Every result of the primitives is fixed by the operations
// written here, their rounding included; only sqrt calls the C runtime.

#include "zano_core.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace ZANO {

// {mantissa, exponent, sign}: the value mantissa * 10^exponent or mantissa * 2^exponent,
// by the operation. The mantissa is read as an unsigned 64-bit value and only
// the top bit of the sign counts.
struct NumberTriple {
    std::int64_t mMantissa;
    std::int64_t mExponent;
    std::int64_t mSign;
};

class MathProc {
public:
    // 2^-52: below it a magnitude counts as zero for a reciprocal.
    static constexpr double EPSILON = 2.220446049250313e-16;

    // |x|. Fails for a NaN and for the most negative integer, which have no magnitude of their type.
    template <class T> static T abs(const T &x) {
        using _ARG1 = T;
        const T ret = x > _ARG1(0) ? x : negate(x);
        // clang-format off
        dynamic_assert(ret >= _ARG1 (0));
        // clang-format on
        return ret;
    }

    // 1 / x, or 0 when |x| is below EPSILON (an infinite x gives 0 too). Fails for a NaN.
    static double inverse(const double &x) {
        const double magnitude = abs(x);
        if (magnitude < EPSILON)
            return 0.0;
        return 1.0 / x;
    }

    // The C runtime's square root, unchecked: a negative argument gives NaN, which the
    // next abs on the way turns into a failed check.
    static double sqrt(const double &x) noexcept { return std::sqrt(x); }

    // The floor of x / y, times y, the quotient being x times inverse (y). Fails when y is not above 0.
    static double floor(const double &x, const double &y) {
        dynamic_assert(y > 0);
        const double quotient = inverse(y) * x;
        // From 2^52 up every double is whole, and a cast to 64 bits could overflow.
        double whole = quotient;
        if (abs(quotient) < 0x1p52) {
            whole = static_cast<double>(static_cast<std::int64_t>(quotient));
            if (whole > quotient)
                whole = whole - 1.0;
        }
        return whole * y;
    }

    // {m, e10, s} to {m2, e2, s} with m2 * 2^e2 close to m * 10^e10; m2 is odd or 0.
    // Fails for a decimal exponent beyond +-2^60, where the exponent sums would overflow.
    static NumberTriple ieee754_e10toe2(const NumberTriple &triple);

    // The double of m * 2^e with the sign of s; low mantissa bits are cut, not rounded.
    // Fails when the value is 2^1024 or more and not exactly an infinity's bits, so
    // that no finite triple gives a NaN.
    static double ieee754_encode(const NumberTriple &triple);

private:
    template <class T> static T negate(const T &x) {
        if constexpr (std::is_integral_v<T>) {
            // Wraps for the most negative value instead of overflowing; abs then fails its check.
            using U = std::make_unsigned_t<T>;
            return static_cast<T>(U(0) - static_cast<U>(x));
        } else {
            return -x;
        }
    }
};

namespace Private {
// The series of the formatter's arguments, below ln 10, ends within 25 terms.
inline constexpr std::int64_t RECIPROCAL_COUNT = 32;

// 1 / k for k = 1 to RECIPROCAL_COUNT.
struct RECIPROCAL_TABLE {
    double mItem[RECIPROCAL_COUNT];
};

consteval RECIPROCAL_TABLE make_reciprocals() {
    RECIPROCAL_TABLE ret{};
    for (std::int64_t i = 0; i < RECIPROCAL_COUNT; i++)
        ret.mItem[i] = 1.0 / static_cast<double>(i + 1);
    return ret;
}

inline constexpr RECIPROCAL_TABLE RECIPROCALS = make_reciprocals();
} // namespace Private

class MathStaticProc {
public:
    // e^(a * b) by its power series, stopped at the first term below EPSILON.
    // Fails for a negative or NaN product, and for a product so large (above about
    // 709) that a term overflows and the series would never end.
    // Inline, and with the first reciprocals 1 / k from a table, because every double the
    // writer formats runs this loop: the table holds the very doubles inverse (k) returns
    // (a quotient of two exact doubles is rounded the same while compiling as at run time).
    static double static_taylor_exp(const double &a, const double &b) {
        const double r1x = a * b;
        dynamic_assert(r1x >= 0);
        double sum = 1.0;
        double term = 1.0;
        double k = 1.0;
        for (std::int64_t i = 0;; i++) {
            const double reciprocal =
                i < Private::RECIPROCAL_COUNT ? Private::RECIPROCALS.mItem[i] : MathProc::inverse(k);
            term = term * (reciprocal * r1x);
            const double magnitude = MathProc::abs(term);
            if (magnitude < MathProc::EPSILON)
                return sum;
            // An overflowed term stays infinite: the series would never end.
            dynamic_assert(magnitude <= std::numeric_limits<double>::max());
            sum = sum + term;
            k = k + 1.0;
        }
    }
};

} // namespace ZANO
