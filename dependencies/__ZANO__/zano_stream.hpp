#pragma once
// Text streams: the writer that appends units to storage of a bounded size, the decimal texts of
// integers and doubles, the reader of units and typed values, the tokenizer under the document
// readers and the layout of written JSON. Writers and readers look ahead or write tentatively
// through copies that share their state; a copy is committed only when the whole step succeeded.

#include "zano_math.hpp"
#include "zano_string.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>
#include <utility>

namespace ZANO {

// Manipulator tags: arguments that select an operation, not data.
struct EOS_TAG {};
struct ENDL_TAG {};
struct BOM_TAG {};
struct GAP_TAG {};
struct HINT_IDENTIFIER_TAG {};
struct HINT_VALUE_TAG {};
struct HINT_STRING_TAG {};

// The ending unit of a text.
inline constexpr EOS_TAG EOS{};
// A line end: carriage return and line feed.
inline constexpr ENDL_TAG ENDL{};
// A UTF-8 byte-order mark, skipped when present.
inline constexpr BOM_TAG BOM{};
// A run of spaces, skipped by the tokenizer.
inline constexpr GAP_TAG GAP{};
// The tokens that the tokenizer measures before it takes them.
inline constexpr HINT_IDENTIFIER_TAG HINT_IDENTIFIER{};
inline constexpr HINT_VALUE_TAG HINT_VALUE{};
inline constexpr HINT_STRING_TAG HINT_STRING{};

namespace Private {
// 10^0 to 10^19, every power of ten below 2^64.
struct POWER_TABLE {
    std::uint64_t mItem[20];
};

consteval POWER_TABLE make_powers_of_ten() {
    POWER_TABLE ret{};
    std::uint64_t power = 1;
    for (std::int64_t i = 0; i < 20; i++, power *= 10)
        ret.mItem[i] = power;
    return ret;
}

inline constexpr POWER_TABLE POWERS_OF_TEN = make_powers_of_ten();

inline constexpr double LOG10_2 = 0.30102999566398114;
inline constexpr double LN_10 = 2.302585092994046;

// A binary exponent e2 as a decimal one and a factor: 2^e2 = 10^f * 10^e10, with e10 the floor of
// x = e2 * log10 2 and the factor 10^f, f = x - e10, by the power series.
struct DECIMAL_SCALE {
    double mPower;
    double mExponent;
};

inline DECIMAL_SCALE decimal_scale(std::int64_t e2) {
    const double x = double(e2) * LOG10_2;
    const double e10 = MathProc::floor(x, 1.0);
    return DECIMAL_SCALE{MathStaticProc::static_taylor_exp(LN_10, x - e10), e10};
}

// The scale depends on the binary exponent alone, and a finite double's significand, brought to
// [2^51, 2^52), has one of 2098: from -1125 (the smallest subnormal) to 972 (the largest double).
// Each is computed by decimal_scale itself, once, when a module writes its first double (a
// fraction of a millisecond), so the table holds exactly its results; any other exponent is
// computed as it comes.
struct DECIMAL_SCALE_TABLE {
    static constexpr std::int64_t LOWEST = -1125;
    static constexpr std::int64_t COUNT = 972 - LOWEST + 1;

    DECIMAL_SCALE_TABLE() : mItem() {
        for (std::int64_t i = 0; i < COUNT; i++)
            mItem[i] = decimal_scale(LOWEST + i);
    }

    DECIMAL_SCALE mItem[COUNT];
};

inline DECIMAL_SCALE decimal_scale_of(std::int64_t e2) {
    static const DECIMAL_SCALE_TABLE table;
    const std::int64_t index = e2 - DECIMAL_SCALE_TABLE::LOWEST;
    if (index >= 0 && index < DECIMAL_SCALE_TABLE::COUNT)
        return table.mItem[index];
    return decimal_scale(e2);
}

// "00" to "99": the two digits of every remainder by 100.
inline constexpr char DIGIT_PAIRS[] = "00010203040506070809101112131415161718192021222324"
                                      "25262728293031323334353637383940414243444546474849"
                                      "50515253545556575859606162636465666768697071727374"
                                      "75767778798081828384858687888990919293949596979899";
} // namespace Private

// Appends units to storage of a bounded size; running out of room is a failed check. A writer
// over a view or over a given heap buffer writes into exactly that storage. A writer made with
// a capacity allocates as its text grows, up to that capacity, so a large configured size costs
// only what is written. Copies share the storage they view: a copy that writes and is dropped
// leaves this writer's text as it was.
template <class T> class TextWriter {
public:
    // Objects that write themselves into a writer.
    class Binder : public Interface {
    public:
        virtual void friend_write(TextWriter &writer) const = 0;
    };

    // Storage owned elsewhere, for example a string's writable view.
    explicit TextWriter(Buffer<T, ARGC<-5>> &&view)
        : mBuffer(), mStream(std::move(view)), mCapacity(0), mRead(0), mWrite(0) {
        mCapacity = mStream.size();
    }

    // A shared heap buffer, kept alive while any copy of the writer exists.
    explicit TextWriter(const SharedRef<Buffer<T, ARGC<-1>>> &buffer)
        : mBuffer(buffer), mStream(view_of(buffer.to())), mCapacity(0), mRead(0), mWrite(0) {
        mCapacity = mStream.size();
    }

    // Storage that grows with the text, up to capacity units.
    explicit TextWriter(std::int64_t capacity) : mBuffer(), mStream(), mCapacity(0), mRead(0), mWrite(0) {
        dynamic_assert(capacity > 0);
        mCapacity = capacity;
    }

    TextWriter(const TextWriter &) = default;

    TextWriter(TextWriter &&that) noexcept
        : mBuffer(std::move(that.mBuffer)), mStream(std::move(that.mStream)), mCapacity(that.mCapacity),
          mRead(that.mRead), mWrite(that.mWrite) {
        that.mCapacity = 0;
        that.mRead = 0;
        that.mWrite = 0;
    }

    TextWriter &operator=(const TextWriter &) = default;

    TextWriter &operator=(TextWriter &&that) noexcept {
        if (this == &that)
            return *this;
        mStream = std::move(that.mStream);
        mBuffer = std::move(that.mBuffer);
        mCapacity = that.mCapacity;
        mRead = that.mRead;
        mWrite = that.mWrite;
        that.mCapacity = 0;
        that.mRead = 0;
        that.mWrite = 0;
        return *this;
    }

    ~TextWriter() noexcept = default;

    // The most units the writer can hold.
    std::int64_t size() const noexcept { return mCapacity; }

    std::int64_t length() const noexcept { return size() == 0 ? 0 : mWrite - mRead; }

    // Storage for at least len units in all, at most the capacity, taken now: a writer whose
    // final length is known grows once, not by doubling with the old and new storage alive.
    void reserve(std::int64_t len) {
        if (len <= mStream.size() || mStream.size() >= mCapacity)
            return;
        grow_to(std::min(len, mCapacity));
    }

    // The written text from the start of the storage, without a NUL.
    Buffer<T, ARGC<-4>> raw() const {
        dynamic_assert(size () > 0);
        const std::int64_t len = length();
        if (len == 0)
            return Buffer<T, ARGC<-4>>();
        const T *const text = mStream.mBuffer;
        return Buffer<T, ARGC<-4>>(ARGVP<ARGC<0>>, &Private::as_range(text), len);
    }

    void write(const T &item) {
        if (mWrite >= mStream.size() && mStream.size() < mCapacity)
            update_resize();
        dynamic_assert(mWrite < mStream.size ());
        mStream.mBuffer[mWrite] = item;
        mWrite++;
    }

    // The text before its first NUL. On a failure the units that fitted stay written.
    void write(const String<T> &text) {
        const std::int64_t r1x = text.length();
        dynamic_assert(r1x >= 0 && r1x < VAR32_MAX);
        if (r1x > 0)
            write_units(text.mString.mBuffer, r1x);
    }

    void write(const Plain<T> &slice) { write_units(slice.self(), slice.size()); }

    void write(const Buffer<T, ARGC<-4>> &view) { write_units(view.mBuffer, view.size()); }

    // The ending NUL, committed only when it fits. With room at hand it is simply stored: the
    // tentative copy would write the same unit into the same storage.
    void write(const EOS_TAG &) {
        if (mWrite < mStream.size()) {
            mStream.mBuffer[mWrite] = T(0);
            mWrite++;
            return;
        }
        TextWriter rax(*this);
        rax.write(T(0));
        *this = std::move(rax);
    }

    // CR LF, committed only when a unit of room remains after them; stored directly when the
    // storage at hand holds them and the check would pass, as for the ending NUL.
    void write(const ENDL_TAG &) {
        if (mWrite + 2 <= mStream.size() && length() + 2 < size()) {
            mStream.mBuffer[mWrite] = T(13);
            mStream.mBuffer[mWrite + 1] = T(10);
            mWrite += 2;
            return;
        }
        TextWriter rax(*this);
        dynamic_assert(rax.length () + 2 < rax.size ());
        rax.write(T(13));
        rax.write(T(10));
        *this = std::move(rax);
    }

    // The decimal text: the digits of the magnitude, after a '-' for a negative value.
    void write(const std::int64_t &value) {
        T units[INTEGER_SCRATCH] = {};
        Buffer<T, ARGC<-5>> scratch(ARGVP<ARGC<0>>, &Private::as_range(&units[0]), INTEGER_SCRATCH);
        std::int64_t pos = scratch.size();
        compute_write_number(value, scratch, pos);
        write_units<true>(units + pos, INTEGER_SCRATCH - pos);
    }

    // At most 13 significant digits, rounded once, trailing zeros dropped; the exponent form
    // from a decimal exponent of 13 in magnitude. Non-finite values are "+inf", "-inf", "nan".
    void write(const double &value) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
        if ((bits & EXPONENT_BITS) == EXPONENT_BITS) {
            static constexpr char TEXTS[] = "+inf-infnan";
            const std::int64_t lb = value > 0 ? 0 : (value < 0 ? 4 : 8);
            const std::int64_t len = lb == 8 ? 3 : 4;
            for (std::int64_t i = 0; i < len; i++)
                write(T(TEXTS[lb + i]));
            return;
        }
        T units[DOUBLE_SCRATCH] = {};
        Buffer<T, ARGC<-5>> scratch(ARGVP<ARGC<0>>, &Private::as_range(&units[0]), DOUBLE_SCRATCH);
        std::int64_t pos = scratch.size();
        compute_write_number(value, PRECISION, scratch, pos);
        write_units<true>(units + pos, DOUBLE_SCRATCH - pos);
    }

    TextWriter &operator<<(const Plain<T> &slice) {
        write(slice);
        return *this;
    }

    // Exactly a bool: a literal must not slip in through its pointer's conversion.
    template <class B>
    requires(std::is_same_v<B, bool>) TextWriter &operator<<(const B &value) {
        static constexpr char TEXTS[] = "truefalse";
        const std::int64_t lb = value ? 0 : 4;
        const std::int64_t len = value ? 4 : 5;
        for (std::int64_t i = 0; i < len; i++)
            write(T(TEXTS[lb + i]));
        return *this;
    }

    TextWriter &operator<<(const Binder &binder) {
        binder.friend_write(*this);
        return *this;
    }

    TextWriter &operator<<(const EOS_TAG &tag) {
        write(tag);
        return *this;
    }

    // The stack scratch the number writers build their texts in, right to left, with room to
    // spare past the longest texts (INTEGER_TEXT and DOUBLE_TEXT units).
    static constexpr std::int64_t INTEGER_SCRATCH = 128;
    static constexpr std::int64_t DOUBLE_SCRATCH = 256;

    // Writes the integer's text to the left of pos and leaves pos on its first unit.
    static void compute_write_number(const std::int64_t &value, Buffer<T, ARGC<-5>> &scratch,
                                     std::int64_t &pos) {
        if (value == 0) {
            pos -= 1;
            scratch.get(pos) = T('0');
            return;
        }
        // The magnitude as unsigned, so that of the most negative value exists too. Two digits
        // a step: the same digits, half the divisions.
        std::uint64_t rax = value < 0 ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
        for (; rax >= 100; rax /= 100)
            put_pair(scratch, pos, std::int64_t(rax % 100));
        if (rax >= 10)
            put_pair(scratch, pos, std::int64_t(rax));
        else
            put(scratch, pos, char('0' + rax));
        if (value < 0) {
            pos -= 1;
            scratch.get(pos) = T('-');
        }
    }

    // The same for a finite double with precision significant digits. The value is brought to
    // m * 10^e with one series value of 10^f (looked up by the binary exponent), not big-number
    // arithmetic: the texts depend on every rounding step below, so their order is part of the
    // format.
    static void compute_write_number(const double &value, const std::int64_t &precision,
                                     Buffer<T, ARGC<-5>> &scratch, std::int64_t &pos) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
        const std::uint64_t exponent_field = (bits & EXPONENT_BITS) >> 52;
        std::uint64_t significand = bits & FRACTION_BITS;
        std::int64_t e2 = -1074;
        if (exponent_field != 0) {
            significand += TWO_52;
            e2 = std::int64_t(exponent_field) - 1075;
        }
        if (significand == 0) {
            e2 = 0;
        } else {
            // Halve while even, then bring the top bit to bit 51, by bit counts instead of one
            // step a bit: an odd significand of 53 bits loses its low bit, as halving it would.
            const int zeros = std::countr_zero(significand);
            significand >>= zeros;
            e2 += zeros;
            const int width = std::bit_width(significand);
            if (width > 52) {
                significand >>= 1;
                e2 += 1;
            } else {
                significand <<= 52 - width;
                e2 -= 52 - width;
            }
        }
        const Private::DECIMAL_SCALE scale = Private::decimal_scale_of(e2);
        std::int64_t m = std::int64_t(scale.mPower * double(significand));
        std::int64_t e = std::int64_t(scale.mExponent);
        round_digits(m, e, precision);
        if (m == 0) {
            put(scratch, pos, '0');
        } else {
            const std::int64_t exponent = e + digit_count(m) - 1;
            if (MathProc::abs(exponent) >= precision)
                put_exponent_form(m, exponent, scratch, pos);
            else if (e >= 0)
                put_whole_form(m, e, scratch, pos);
            else if (exponent >= 0)
                put_point_form(m, e, scratch, pos);
            else
                put_fraction_form(m, e, precision, scratch, pos);
        }
        if ((bits & SIGN_BIT) != 0)
            put(scratch, pos, '-');
    }

    // Storage from the global heap: the view this writer has while it has storage, and the
    // buffer it came from; empty for a writer over a view.
    SharedRef<Buffer<T, ARGC<-1>>> mBuffer;
    Buffer<T, ARGC<-5>> mStream;
    std::int64_t mCapacity;
    std::int64_t mRead;
    std::int64_t mWrite;

private:
    static constexpr std::int64_t PRECISION = 13;
    // The longest number texts: "-9223372036854775808", and the exponent form at PRECISION
    // digits, "-1.234567890123e-308" (a point form or a fraction form is shorter). They are
    // copied as short ones.
    static constexpr std::int64_t INTEGER_TEXT = sizeof("-9223372036854775808") - 1;
    static constexpr std::int64_t DOUBLE_TEXT = PRECISION + sizeof("-.e-308") - 1;
    static_assert(INTEGER_TEXT <= 32 && DOUBLE_TEXT <= 32, "a number's text is copied as a short one");
    // Below this a rounding on doubles is exact on integers (see round_digits).
    static constexpr std::int64_t EXACT_ROUNDING = std::int64_t(1) << 49;
    static constexpr std::uint64_t SIGN_BIT = std::uint64_t(1) << 63;
    static constexpr std::uint64_t EXPONENT_BITS = std::uint64_t(0x7FF) << 52;
    static constexpr std::uint64_t TWO_52 = std::uint64_t(1) << 52;
    static constexpr std::uint64_t FRACTION_BITS = TWO_52 - 1;

    static Buffer<T, ARGC<-5>> view_of(Buffer<T, ARGC<-1>> &storage) {
        if (storage.size() == 0)
            return Buffer<T, ARGC<-5>>();
        return Buffer<T, ARGC<-5>>(ARGVP<ARGC<0>>, &Private::as_range(storage.mBuffer), storage.size());
    }

    // The next storage size by the growth rule of the containers, at most the capacity; the
    // written units move over, and copies that still view the old storage keep it alive.
    void update_resize() {
        std::int64_t next = Private::grown_size(mStream.size());
        if (next < 0 || next > mCapacity)
            next = mCapacity;
        grow_to(next);
    }

    // The units past the write position are never read, so the new storage is left unfilled.
    void grow_to(std::int64_t next) {
        SharedRef<Buffer<T, ARGC<-1>>> rax = SharedRef<Buffer<T, ARGC<-1>>>::make(next, ARGVP<TEMP<T>>);
        Buffer<T, ARGC<-5>> view = view_of(rax.to());
        if (mWrite > 0)
            BasicProc::mem_copy(Private::as_range(view.mBuffer),
                                Private::as_range(std::as_const(mStream.mBuffer)), mWrite);
        mStream = std::move(view);
        mBuffer = std::move(rax);
    }

    // len units. When all of them fit the storage at hand, one copy does what writing them unit
    // by unit would; otherwise they go one by one, so the storage grows or the first unit without
    // room fails, after those that fitted. SHORT: len is at most 32, as for a number's text.
    template <bool SHORT = false> void write_units(const T *const units, std::int64_t len) {
        if (len <= mStream.size() - mWrite) [[likely]] {
            if constexpr (SHORT && sizeof(T) == 1)
                copy_short_units(mStream.mBuffer + mWrite, units, len);
            else
                copy_units(mStream.mBuffer + mWrite, units, len);
            mWrite += len;
            return;
        }
        write_units_one_by_one(units, len);
    }

    // Out of line, so the copy above stays small enough to inline.
    [[gnu::noinline]] void write_units_one_by_one(const T *const units, std::int64_t len) {
        for (std::int64_t i = 0; i < len; i++)
            write(units[i]);
    }

    // memmove, without a call for the short texts a writer mostly gets (numbers, keys, indents):
    // two fixed-size copies that overlap in the middle, both loaded before either is stored.
    static void copy_units(T *const dst, const T *const src, std::int64_t len) noexcept {
        if (std::size_t(len) * sizeof(T) > 32)
            std::memmove(dst, src, std::size_t(len) * sizeof(T));
        else
            copy_short_units(dst, src, len);
    }

    // The same for at most 32 bytes.
    static void copy_short_units(T *const dst, const T *const src, std::int64_t len) noexcept {
        const std::size_t bytes = std::size_t(len) * sizeof(T);
        unsigned char *const to = reinterpret_cast<unsigned char *>(dst);
        const unsigned char *const from = reinterpret_cast<const unsigned char *>(src);
        if (bytes >= 16) {
            copy_ends<16>(to, from, bytes);
        } else if (bytes >= 8) {
            copy_ends<8>(to, from, bytes);
        } else if (bytes >= 4) {
            copy_ends<4>(to, from, bytes);
        } else if (bytes > 0) {
            const unsigned char first = from[0];
            const unsigned char middle = from[bytes / 2];
            const unsigned char last = from[bytes - 1];
            to[0] = first;
            to[bytes / 2] = middle;
            to[bytes - 1] = last;
        }
    }

    // bytes from N to 2 N as the first N and the last N.
    template <std::size_t N>
    static void copy_ends(unsigned char *const to, const unsigned char *const from,
                          std::size_t bytes) noexcept {
        unsigned char head[N] = {};
        unsigned char tail[N] = {};
        std::memcpy(head, from, N);
        std::memcpy(tail, from + bytes - N, N);
        std::memcpy(to, head, N);
        std::memcpy(to + bytes - N, tail, N);
    }

    // The decimal digits of m's magnitude, 0 for 0: from the bit width, then one comparison.
    static std::int64_t digit_count(std::int64_t m) noexcept {
        const std::uint64_t magnitude = m < 0 ? std::uint64_t(0) - std::uint64_t(m) : std::uint64_t(m);
        if (magnitude == 0)
            return 0;
        // The count or one less: the bit width times 1233 / 4096, just below log10 2.
        const std::int64_t guess = (std::int64_t(std::bit_width(magnitude)) * 1233) >> 12;
        return guess + (magnitude >= Private::POWERS_OF_TEN.mItem[guess] ? 1 : 0);
    }

    // m divided by 10 count times, truncating: one division by 10^count. A significand scaled
    // to [2^51, 2^52) has 16 or 17 digits, so at precision 13 the count is 2 or 3 (and mostly 1
    // for a fraction form), and a division by a constant is a multiplication.
    static void cut_digits(std::int64_t &m, std::int64_t count) noexcept {
        switch (count) {
        case 1:
            m /= 10;
            return;
        case 2:
            m /= 100;
            return;
        case 3:
            m /= 1000;
            return;
        default:
            if (count > 0)
                m = count < 19 ? m / std::int64_t(Private::POWERS_OF_TEN.mItem[count]) : 0;
        }
    }

    // m * 10^e (m >= 0) to at most precision digits: cut to precision + 1 digits, then the last
    // one rounded half up, once, as floor (m + 5, 10) / 10 on doubles. The plain steps drop the
    // trailing zeros of m first and round only when more than precision digits remain. No text
    // depends on the trailing zeros of m, only on the value m * 10^e (every form drops them or
    // writes them as they stand); so where the rounding is exact on integers, zeros that the
    // plain steps drop would be rounded away as they are, and need no loop.
    static void round_digits(std::int64_t &m, std::int64_t &e, std::int64_t precision) {
        const std::int64_t digits = digit_count(m);
        if (digits <= precision)
            return;
        std::int64_t kept = m;
        cut_digits(kept, digits - precision - 1);
        if (kept < EXACT_ROUNDING) {
            // x = kept + 5 is a whole double, and 0.1 as a double is 0.1 (1 + d) with
            // 0 < d < 2^-53: 0.1 x is above x / 10 by less than 0.007, rounded by less than 2^-7,
            // so its floor is the quotient (kept + 5) / 10 on integers, and whole * 10 is exact.
            m = (kept + 5) / 10;
            e += digits - precision;
            return;
        }
        while (m != 0 && m % 10 == 0) {
            m /= 10;
            e += 1;
        }
        const std::int64_t rest = digit_count(m);
        if (rest > precision) {
            cut_digits(m, rest - precision - 1);
            e += rest - precision - 1;
            m = std::int64_t(MathProc::floor(double(m) + 5.0, 10.0)) / 10;
            e += 1;
        }
    }

    static void put(Buffer<T, ARGC<-5>> &scratch, std::int64_t &pos, char unit) {
        pos -= 1;
        scratch.get(pos) = T(unit);
    }

    // The count units (count > 0) to the left of pos, for a step that stores them all at once;
    // pos moves onto the first. One check of both ends, with the text of a store's own check:
    // index is the run's first unit, and size (named for that text) counts the places a run of
    // count units may start at, so that its last unit lies inside the scratch too. Inlined
    // always: as a call it keeps the integer writer from being inlined into write.
    [[gnu::always_inline]] static T *store_run(Buffer<T, ARGC<-5>> &scratch, std::int64_t &pos,
                                               std::int64_t count) {
        const std::int64_t index = pos - count;
        const auto size = [&scratch, count] { return scratch.size() - count + 1; };
        dynamic_assert(index >= 0 && index < size ());
        pos = index;
        return scratch.mBuffer + index;
    }

    // The two digits of pair, 0 to 99, as put would store them low digit first.
    static void put_pair(Buffer<T, ARGC<-5>> &scratch, std::int64_t &pos, std::int64_t pair) {
        put_pair_at(store_run(scratch, pos, 2), std::uint64_t(pair));
    }

    static void put_pair_at(T *const at, std::uint64_t pair) noexcept {
        at[0] = T(Private::DIGIT_PAIRS[2 * pair]);
        at[1] = T(Private::DIGIT_PAIRS[2 * pair + 1]);
    }

    // The low count digits of m (m >= 0), leaving the rest in m. One check at each end for all
    // of them.
    static void put_digits(std::int64_t &m, std::int64_t count, Buffer<T, ARGC<-5>> &scratch,
                           std::int64_t &pos) {
        if (count <= 0)
            return;
        T *at = store_run(scratch, pos, count) + count;
        std::uint64_t rest = std::uint64_t(m);
        std::int64_t left = count;
        if (left >= 8) {
            // Eight digits from four pairs that do not wait on each other, beside the division
            // that leaves the rest.
            const std::uint32_t low = std::uint32_t(rest % 100000000);
            rest /= 100000000;
            const std::uint32_t upper = low / 10000;
            const std::uint32_t lower = low % 10000;
            at -= 8;
            put_pair_at(at, upper / 100);
            put_pair_at(at + 2, upper % 100);
            put_pair_at(at + 4, lower / 100);
            put_pair_at(at + 6, lower % 100);
            left -= 8;
        }
        for (; left >= 2; left -= 2) {
            const std::uint64_t pair = rest % 100;
            rest /= 100;
            at -= 2;
            put_pair_at(at, pair);
        }
        if (left == 1) {
            at[-1] = T('0' + rest % 10);
            rest /= 10;
        }
        m = std::int64_t(rest);
    }

    // d[.ddd]e[+|-]x: the leading digit, the others without trailing zeros, the exponent bare.
    static void put_exponent_form(std::int64_t m, std::int64_t exponent, Buffer<T, ARGC<-5>> &scratch,
                                  std::int64_t &pos) {
        compute_write_number(exponent, scratch, pos);
        if (exponent > 0)
            put(scratch, pos, '+');
        put(scratch, pos, 'e');
        while (m >= 10 && m % 10 == 0)
            m /= 10;
        const std::int64_t rest = digit_count(m) - 1;
        put_digits(m, rest, scratch, pos);
        if (rest > 0)
            put(scratch, pos, '.');
        put_digits(m, 1, scratch, pos);
    }

    // The digits and e zeros, no point.
    static void put_whole_form(std::int64_t m, std::int64_t e, Buffer<T, ARGC<-5>> &scratch,
                               std::int64_t &pos) {
        for (std::int64_t i = 0; i < e; i++)
            put(scratch, pos, '0');
        put_digits(m, digit_count(m), scratch, pos);
    }

    // The integer digits, then the fraction without trailing zeros (no point when none is left).
    static void put_point_form(std::int64_t m, std::int64_t e, Buffer<T, ARGC<-5>> &scratch,
                               std::int64_t &pos) {
        std::int64_t fraction = -e;
        while (fraction > 0 && m % 10 == 0) {
            m /= 10;
            fraction -= 1;
        }
        put_digits(m, fraction, scratch, pos);
        if (fraction > 0)
            put(scratch, pos, '.');
        put_digits(m, digit_count(m), scratch, pos);
    }

    // 0.0…ddd for a value below 1: digits past precision decimal places are cut, not rounded.
    static void put_fraction_form(std::int64_t m, std::int64_t e, std::int64_t precision,
                                  Buffer<T, ARGC<-5>> &scratch, std::int64_t &pos) {
        if (-e > precision) {
            cut_digits(m, -e - precision);
            e = -precision;
        }
        while (m != 0 && m % 10 == 0) {
            m /= 10;
            e += 1;
        }
        if (m == 0) {
            put(scratch, pos, '0');
            return;
        }
        const std::int64_t digits = digit_count(m);
        put_digits(m, digits, scratch, pos);
        for (std::int64_t i = digits; i < -e; i++)
            put(scratch, pos, '0');
        put(scratch, pos, '.');
        put(scratch, pos, '0');
    }
};

namespace Private {
// The typed reads over a run of units: a position that moves as units are committed, and the
// end of the text. Past the end every unit reads as 0. The readers and the whole-text parsers
// share it, so a value reads the same through either.
template <class T> class TEXT_CURSOR {
    static_assert(sizeof(T) == 1, "typed values are read from 8-bit units");

public:
    TEXT_CURSOR(const T *text, std::int64_t &read, std::int64_t write)
    noexcept : mText(text), mRead(read), mWrite(write) {}

    static T varify_ending_item() noexcept { return T(0); }

    static bool varify_number_item(const T &item) noexcept { return item >= T('0') && item <= T('9'); }

    T peek() const noexcept { return mRead < mWrite ? mText[mRead] : T(0); }

    T next() noexcept { return mRead < mWrite ? mText[mRead++] : T(0); }

    // An optional sign and at least one digit; the magnitude may reach 2^63 only after '-'.
    void read_int64(std::int64_t &out) {
        const TEXT_CURSOR &r1x = *this;
        T top = next();
        const bool negative = top == T('-');
        if (top == T('-') || top == T('+'))
            top = next();
        dynamic_assert(r1x.varify_number_item (top));
        const std::uint64_t limit = negative ? std::uint64_t(1) << 63 : (std::uint64_t(1) << 63) - 1;
        std::uint64_t data = std::uint64_t(top - T('0'));
        while (varify_number_item(peek())) {
            const std::uint64_t digit = std::uint64_t(peek() - T('0'));
            const std::uint64_t r2x = (limit - digit) / 10;
            dynamic_assert(data <= r2x);
            data = data * 10 + digit;
            mRead++;
        }
        out = negative ? std::int64_t(0 - data) : std::int64_t(data);
    }

    // An optional sign, then "inf", "INF", "nan", "NAN" or a decimal number with an optional
    // fraction of at least one digit and an optional exponent within 32 bits. The number is the
    // correctly rounded double of its text; a '-' flips the sign bit.
    void read_double(double &out) {
        using REAL = T;
        T top = next();
        const bool negative = top == T('-');
        if (top == T('-') || top == T('+'))
            top = next();
        double ret = 0;
        if (top == T('i')) {
            T rax = next();
            dynamic_assert(rax == REAL ('n'));
            rax = next();
            dynamic_assert(rax == REAL ('f'));
            ret = std::numeric_limits<double>::infinity();
        } else if (top == T('I')) {
            T rax = next();
            dynamic_assert(rax == REAL ('N'));
            rax = next();
            dynamic_assert(rax == REAL ('F'));
            ret = std::numeric_limits<double>::infinity();
        } else if (top == T('n')) {
            T rax = next();
            dynamic_assert(rax == REAL ('a'));
            rax = next();
            dynamic_assert(rax == REAL ('n'));
            ret = std::numeric_limits<double>::quiet_NaN();
        } else if (top == T('N')) {
            T rax = next();
            dynamic_assert(rax == REAL ('A'));
            rax = next();
            dynamic_assert(rax == REAL ('N'));
            ret = std::numeric_limits<double>::quiet_NaN();
        } else {
            const bool r3x = varify_number_item(top);
            dynamic_assert(r3x);
            ret = compute_read_number(top);
        }
        if (negative)
            ret = std::bit_cast<double>(std::bit_cast<std::uint64_t>(ret) ^ (std::uint64_t(1) << 63));
        out = ret;
    }

    // "true", "TRUE", "false" or "FALSE"; the first letter decides the case of the others.
    void read_bool(bool &out) {
        using REAL = T;
        const T top = next();
        T rax = 0;
        if (top == T('t')) {
            rax = next();
            dynamic_assert(rax == REAL ('r'));
            rax = next();
            dynamic_assert(rax == REAL ('u'));
            rax = next();
            dynamic_assert(rax == REAL ('e'));
            out = true;
        } else if (top == T('T')) {
            rax = next();
            dynamic_assert(rax == REAL ('R'));
            rax = next();
            dynamic_assert(rax == REAL ('U'));
            rax = next();
            dynamic_assert(rax == REAL ('E'));
            out = true;
        } else if (top == T('f')) {
            rax = next();
            dynamic_assert(rax == REAL ('a'));
            rax = next();
            dynamic_assert(rax == REAL ('l'));
            rax = next();
            dynamic_assert(rax == REAL ('s'));
            rax = next();
            dynamic_assert(rax == REAL ('e'));
            out = false;
        } else if (top == T('F')) {
            rax = next();
            dynamic_assert(rax == REAL ('A'));
            rax = next();
            dynamic_assert(rax == REAL ('L'));
            rax = next();
            dynamic_assert(rax == REAL ('S'));
            rax = next();
            dynamic_assert(rax == REAL ('E'));
            out = false;
        } else {
            dynamic_assert(false);
        }
    }

    // The next unit must end the text; it passes at the end of the text.
    void read_ending() {
        const TEXT_CURSOR &r1x = *this;
        const T rbx = peek();
        dynamic_assert(rbx == r1x.varify_ending_item ());
        next();
    }

private:
    // The digits from top, already read; the unit after the number stays unread.
    double compute_read_number(T top) {
        const TEXT_CURSOR &r1x = *this;
        const std::int64_t start = mRead - 1;
        // Where the first non-zero digit stands, to tell an underflow from an overflow.
        std::int64_t integer_digits = top == T('0') ? 0 : 1;
        while (varify_number_item(peek())) {
            const T unit = next();
            if (integer_digits > 0 || unit != T('0'))
                integer_digits++;
        }
        std::int64_t fraction_zeros = 0;
        bool fraction_digit = false;
        if (peek() == T('.')) {
            next();
            top = next();
            dynamic_assert(r1x.varify_number_item (top));
            while (true) {
                if (!fraction_digit && top == T('0'))
                    fraction_zeros++;
                else
                    fraction_digit = true;
                if (!varify_number_item(peek()))
                    break;
                top = next();
            }
        }
        std::int64_t exponent = 0;
        if (peek() == T('e') || peek() == T('E')) {
            next();
            read_int64(exponent);
            const std::int64_t r1x = exponent;
            dynamic_assert(r1x >= VAR32_MIN && r1x <= VAR32_MAX);
        }
        const char *const first = reinterpret_cast<const char *>(mText + start);
        const char *const last = reinterpret_cast<const char *>(mText + mRead);
        double ret = 0;
        const std::from_chars_result r2x = std::from_chars(first, last, ret);
        if (r2x.ec == std::errc::result_out_of_range) {
            // Too small rounds to zero; too large has no double.
            const std::int64_t lead = integer_digits > 0 ? integer_digits - 1 : -(fraction_zeros + 1);
            const bool too_large = lead + exponent >= 0;
            dynamic_assert(!too_large);
            return 0.0;
        }
        dynamic_assert(r2x.ec == std::errc () && r2x.ptr == last);
        return ret;
    }

    const T *mText;
    std::int64_t &mRead;
    std::int64_t mWrite;
};
} // namespace Private

// Reads units one at a time from a read-only view, and typed values written as text. The escape
// and space tables travel with the reader and its copies.
template <class T> class TextReader {
public:
    // The tables: escape letter to unit, and the units that count as spaces. A reader and its
    // copies share them; Private::Attribute reads and fills them.
    struct HEAP_PACK {
        HashSet<T> mEscape;
        HashSet<T> mSpace;

        HEAP_PACK() : mEscape(), mSpace() {}
    };

    struct Private {
        class Attribute;
    };

    explicit TextReader(Buffer<T, ARGC<-4>> &&view)
        : mHeap(SharedRef<HEAP_PACK>::make()), mStream(std::move(view)), mRead(0), mWrite(0) {
        mWrite = mStream.size();
    }

    TextReader(const TextReader &) = default;

    TextReader(TextReader &&that) noexcept
        : mHeap(std::move(that.mHeap)), mStream(std::move(that.mStream)), mRead(that.mRead),
          mWrite(that.mWrite) {
        that.mRead = 0;
        that.mWrite = 0;
    }

    TextReader &operator=(const TextReader &) = default;

    TextReader &operator=(TextReader &&that) noexcept {
        if (this == &that)
            return *this;
        mHeap = std::move(that.mHeap);
        mStream = std::move(that.mStream);
        mRead = that.mRead;
        mWrite = that.mWrite;
        that.mRead = 0;
        that.mWrite = 0;
        return *this;
    }

    ~TextReader() noexcept = default;

    // The tables of this reader and its copies.
    typename Private::Attribute attribute() const { return typename Private::Attribute(mHeap.to()); }

    // The next unit; at the end of the text 0, without moving.
    void read(T &item) { item = cursor().next(); }

    void read(const EOS_TAG &) { cursor().read_ending(); }

    // Skips EF BB BF when they come next, and nothing else.
    void read(const BOM_TAG &) requires(std::is_same_v<T, STRU8>) {
        if (peek(0) == T(0xEF) && peek(1) == T(0xBB) && peek(2) == T(0xBF))
            mRead += 3;
    }

    // Units from the read position up to the first ending unit or space; consumes nothing.
    std::int64_t measure() const {
        const typename Private::Attribute attr = attribute();
        std::int64_t ret = 0;
        while (true) {
            const T item = peek(ret);
            if (item == attr.varify_ending_item() || attr.varify_space(item))
                return ret;
            ret++;
        }
    }

    void read(std::int64_t &out) { cursor().read_int64(out); }

    void read(double &out) { cursor().read_double(out); }

    void read(bool &out) { cursor().read_bool(out); }

    SharedRef<HEAP_PACK> mHeap;
    Buffer<T, ARGC<-4>> mStream;
    std::int64_t mRead;
    std::int64_t mWrite;

private:
    friend class RegularReader;

    // The unit ahead units after the read position, 0 past the end.
    T peek(std::int64_t ahead) const noexcept {
        return ahead < mWrite - mRead ? mStream.mBuffer[mRead + ahead] : T(0);
    }

    ::ZANO::Private::TEXT_CURSOR<T> cursor() noexcept {
        return ::ZANO::Private::TEXT_CURSOR<T>(mStream.mBuffer, mRead, mWrite);
    }
};

// The tables of a reader, seen through its pack, which must outlive this view. A letter or a
// space is registered once; the ending unit is neither.
template <class T> class TextReader<T>::Private::Attribute {
public:
    explicit Attribute(HEAP_PACK &heap) noexcept : mHeap(&heap) {}

    static T varify_ending_item() noexcept { return T(0); }

    static bool varify_number_item(const T &item) noexcept { return item >= T('0') && item <= T('9'); }

    bool varify_space(const T &item) const { return mHeap->mSpace.find(item) != VAR_NONE; }

    void modify_escape_r(const T &letter, const T &str_e) {
        dynamic_assert(str_e != varify_ending_item ());
        const std::int64_t ix = mHeap->mEscape.find(letter);
        dynamic_assert(ix == VAR_NONE);
        mHeap->mEscape.add(letter, std::int64_t(std::make_unsigned_t<T>(str_e)));
    }

    void modify_space(const T &item) {
        dynamic_assert(item != varify_ending_item ());
        const std::int64_t ix = mHeap->mSpace.find(item);
        dynamic_assert(ix == VAR_NONE);
        mHeap->mSpace.add(item, VAR_NONE);
    }

    T convert_escape_r(const T &letter) const {
        const std::int64_t ix = mHeap->mEscape.find(letter);
        dynamic_assert(ix != VAR_NONE);
        return T(mHeap->mEscape.mSet.get(ix).mMap);
    }

private:
    HEAP_PACK *mHeap;
};

// Cuts UTF-8 text into the tokens of the JSON and XML readers: spaces, fixed texts, numbers,
// quoted strings with escapes, and names. A variable-length token is measured first, without
// consuming anything, then taken into a string sized once.
class RegularReader {
public:
    struct HEAP_PACK {
        TextReader<STRU8> mReader;
    };

    // Fills the reader's tables (so a reader serves one tokenizer), skips a byte-order mark and
    // reads size units of look-ahead.
    RegularReader(PhanRef<TextReader<STRU8>> &&reader, const std::int64_t &size_);

    // A look-ahead copy: it reads through its own copy of the reader and leaves this one alone.
    RegularReader(const RegularReader &that);

    RegularReader &operator=(RegularReader &&that) noexcept;

    ~RegularReader() noexcept = default;

    // The look-ahead unit index, 0 being the next unit of the text.
    STRU8 get(const std::int64_t &index) const;

    void next();

    void read(const GAP_TAG &);

    // Consumes exactly this text.
    void read(const Plain<STRU8> &text);

    // Measure a name, a number or a quoted string; consume nothing.
    void read(const HINT_IDENTIFIER_TAG &);
    void read(const HINT_VALUE_TAG &);
    void read(const HINT_STRING_TAG &);

    // Consumes the measured token: a number or name as written, a string without its quotes
    // and with its escapes converted. Without a hint it consumes nothing.
    void read(String<STRU8> &out);

    SharedRef<HEAP_PACK> mHeap;
    PhanRef<TextReader<STRU8>> mReader;
    Deque<STRU8> mCache;
    bool mHintQuoted;
    std::int64_t mHintLength;

private:
    bool exist() const noexcept { return mReader.exist(); }

    // The unit index units ahead, in the look-ahead or beyond it in the text.
    STRU8 ahead(std::int64_t index) const;
};

template <class T> class TextRepeater;

// The layout of written JSON: what comes between two items. A line break, the separator and one
// indent per level, so the separator of a member opens its line; inside a list kept on one line,
// only the separator. The layout is shared by every file the system writes.
template <> class TextRepeater<STRU8> : public TextWriter<STRU8>::Binder {
public:
    TextRepeater(const Plain<STRU8> &indent, const Plain<STRU8> &gap);

    // Enter and leave a level (ScopedGuard).
    void lock();
    void unlock();

    void friend_write(TextWriter<STRU8> &writer) const override;

    std::int64_t mMaxDepth;
    String<STRU8> mIndent;
    String<STRU8> mGap;
    std::int64_t mCounter;
    // Levels deeper than this stay on one line; the writers set it before opening such a list.
    SharedRef<std::int64_t> mFlatDepth;
    // One flag per open level, innermost last: true while the level has had no item.
    SharedRef<Deque<bool>> mLevelEmpty;
};

namespace Private {
// One argument of String<T>::make, written through the writer.
template <class T, class A> inline void write_make_argument(TextWriter<T> &writer, const A &item) {
    if constexpr (std::is_same_v<A, String<T>> || std::is_same_v<A, Plain<T>> ||
                  std::is_same_v<A, std::int64_t>) {
        writer.write(item);
    } else if constexpr (std::is_same_v<A, std::int32_t>) {
        writer.write(std::int64_t(item));
    } else if constexpr (std::is_same_v<A, Plain<char>>) {
        for (std::int64_t i = 0; i < item.size(); i++)
            writer.write(T(item.self()[i]));
    } else if constexpr (std::is_array_v<A>) {
        write_make_argument(writer, Plain<std::remove_cv_t<std::remove_extent_t<A>>>(item));
    } else if constexpr (std::is_same_v<A, Function<void(TextWriter<T> &)>>) {
        item.invoke(writer);
    } else {
        static_assert(std::is_invocable_v<const A &, TextWriter<T> &>,
                      "make takes strings, literals, integers and functions of the writer");
        item(writer);
    }
}
} // namespace Private

template <class T> template <class... ARGS> inline String<T> String<T, ARGC<-2>>::make(const ARGS &...args) {
    constexpr bool one_int32 = sizeof...(ARGS) == 1 && (std::is_same_v<ARGS, std::int32_t> && ...);
    String ret(std::int64_t(one_int32 ? 63 : 8195));
    {
        TextWriter<T> rax(ret.raw());
        (Private::write_make_argument(rax, args), ...);
        rax.write(EOS);
    }
    return ret;
}

inline std::int64_t StringProc::parse_int64(const String<STRU8> &src) {
    const Buffer<STRU8, ARGC<-4>> rax = src.raw();
    std::int64_t pos = 0;
    Private::TEXT_CURSOR<STRU8> cursor(rax.mBuffer, pos, rax.size());
    std::int64_t ret = 0;
    cursor.read_int64(ret);
    cursor.read_ending();
    return ret;
}

inline double StringProc::parse_double(const String<STRU8> &src) {
    const Buffer<STRU8, ARGC<-4>> rax = src.raw();
    std::int64_t pos = 0;
    Private::TEXT_CURSOR<STRU8> cursor(rax.mBuffer, pos, rax.size());
    double ret = 0;
    cursor.read_double(ret);
    cursor.read_ending();
    return ret;
}

inline bool StringProc::parse_bool(const String<STRU8> &src) {
    const Buffer<STRU8, ARGC<-4>> rax = src.raw();
    std::int64_t pos = 0;
    Private::TEXT_CURSOR<STRU8> cursor(rax.mBuffer, pos, rax.size());
    bool ret = false;
    cursor.read_bool(ret);
    cursor.read_ending();
    return ret;
}

} // namespace ZANO
