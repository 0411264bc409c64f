#pragma once
// Text: the string type over one heap buffer of units, joining and building strings, and the
// conversions between narrow, UTF-8 and UTF-16 text. The writers and readers are in
// zano_stream.hpp, which this header brings in at its end: String<T>::make writes through them.

#include "zano_array.hpp"

#include <compare>
#include <cstdint>
#include <cstring>
#include <locale.h>
#include <type_traits>
#include <utility>

namespace ZANO {

// The narrow unit: text in the process code page.
using STRUA = char;

// The longest C text, in units, that a string is built from.
using DEFAULT_HUGESTRING_SIZE = ARGC<8388607>;

template <class T> class TextWriter;
template <class T> class TextReader;
template <class T, class SIZE = ARGC<-2>> class String;

namespace Private {
// The units of a narrow literal as UTF-8 units: a string literal's template parameter object
// lives until exit, so a view of it never dangles.
template <std::int64_t N> struct STRU8_TEXT {
    STRU8 mText[N];

    consteval STRU8_TEXT(const char (&text)[N]) : mText{} {
        for (std::int64_t i = 0; i < N; i++)
            mText[i] = STRU8(text[i]);
    }
};
} // namespace Private

// A UTF-8 literal: "\t"_u8 is a Plain<STRU8> over static storage.
template <Private::STRU8_TEXT TEXT> constexpr Plain<STRU8> operator""_u8() noexcept {
    return Plain<STRU8>(TEXT.mText);
}

// A text of units up to the first NUL in one exactly sized heap buffer. The buffer counts a
// last unit that is always NUL: a string of buffer size n holds n - 1 units of capacity. No
// buffer at all is the empty string. Lengths are never cached: texts are short.
template <class T> class String<T, ARGC<-2>> {
    static_assert(std::is_same_v<T, char> || std::is_same_v<T, STRU8> || std::is_same_v<T, char16_t>,
                  "a string holds narrow, UTF-8 or UTF-16 units");

public:
    class ITERATOR;

    String() noexcept : mString() {}

    // A C text, scanned for its end: at most DEFAULT_HUGESTRING_SIZE units.
    template <class P>
    requires(std::is_same_v<P, const T *> || std::is_same_v<P, T *>) String(const P &text) : mString() {
        const T *const src = text;
        // Tested here as well as in the length, so that no path hands the copy a null source.
        if (src != nullptr)
            assign_units(src, plain_string_length(src));
    }

    // A literal, exactly its stored length; a UTF-8 string takes a narrow literal unit by unit.
    String(const Plain<T> &text) : mString() { assign_units(text.self(), text.size()); }

    String(const Plain<char> &text) requires(std::is_same_v<T, STRU8>) : mString() {
        assign_units(text.self(), text.size());
    }

    // len units of capacity, all NUL. A negative len fails in the buffer ("len > 0").
    explicit String(const std::int64_t &len) : mString(buffer_size_for(len)) {}

    String(const String &) = default;
    String(String &&) noexcept = default;
    String &operator=(const String &) = default;
    String &operator=(String &&) noexcept = default;
    ~String() noexcept = default;

    // Capacity in units, without the ending NUL.
    std::int64_t size() const noexcept { return mString.size() > 0 ? mString.size() - 1 : 0; }

    // Units before the first NUL.
    std::int64_t length() const noexcept {
        if (mString.size() == 0)
            return 0;
        const T *const text = mString.mBuffer;
        if constexpr (sizeof(T) == 1)
            return std::int64_t(std::strlen(reinterpret_cast<const char *>(text)));
        std::int64_t ret = 0;
        while (text[ret] != T(0))
            ret++;
        return ret;
    }

    bool empty() const noexcept { return mString.size() == 0 || mString.mBuffer[0] == T(0); }

    // The text up to its NUL, for a C interface: an empty text when the string has no storage.
    // Valid while the string lives and does not change.
    const T *c_text() const &noexcept {
        static constexpr T kNone[1] = {T(0)};
        return mString.size() > 0 ? mString.mBuffer : kNone;
    }

    // The ending NUL lies outside [0, size ()), so no write can reach it.
    T &get(const std::int64_t &index) & {
        dynamic_assert(index >= 0 && index < size ());
        return mString.get(index);
    }

    const T &get(const std::int64_t &index) const & {
        dynamic_assert(index >= 0 && index < size ());
        return mString.get(index);
    }

    ITERATOR begin() const;
    ITERATOR end() const;

    // The whole capacity, for a writer to write into.
    Buffer<T, ARGC<-5>> raw() & {
        dynamic_assert(mString.size () > 0);
        if (size() == 0)
            return Buffer<T, ARGC<-5>>();
        return Buffer<T, ARGC<-5>>(ARGVP<ARGC<0>>, &Private::as_range(mString.mBuffer), size());
    }

    // The text, for a reader to read.
    Buffer<T, ARGC<-4>> raw() const & {
        dynamic_assert(mString.size () > 0);
        const std::int64_t len = length();
        if (len == 0)
            return Buffer<T, ARGC<-4>>();
        const T *const text = mString.mBuffer;
        return Buffer<T, ARGC<-4>>(ARGVP<ARGC<0>>, &Private::as_range(text), len);
    }

    // Every unit NUL; the capacity stays.
    void clear() { mString.clear(); }

    // Units lb to rb, both included; an empty range gives the empty string unchecked.
    String segment(const std::int64_t &lb, const std::int64_t &rb) const {
        if (rb < lb)
            return String();
        dynamic_assert(lb >= 0 && lb < size ());
        dynamic_assert(rb >= 0 && rb < size ());
        const std::int64_t count = rb - lb + 1;
        String ret(count);
        for (std::int64_t i = 0; i < count; i++)
            ret.get(i) = get(lb + i);
        return ret;
    }

    // Equal texts; capacities play no part.
    bool equal(const String &that) const noexcept {
        const bool a_empty = empty();
        const bool b_empty = that.empty();
        if (a_empty || b_empty)
            return a_empty == b_empty;
        const T *const a = mString.mBuffer;
        const T *const b = that.mString.mBuffer;
        std::int64_t i = 0;
        while (a[i] != T(0) && a[i] == b[i])
            i++;
        return a[i] == b[i];
    }

    // Whether the string holds the literal and its NUL: "SPLIT_V1" does not equal "SPLIT_V11".
    bool equal(const Plain<T> &that) const {
        const std::int64_t n = that.size();
        if (mString.size() < n + 1)
            return false;
        return BasicProc::mem_equal(as_units(mString.mBuffer), as_units(that.self()), n + 1);
    }

    // -1, 0 or 1 by unsigned units; a proper prefix comes first.
    std::int64_t compare(const String &that) const noexcept {
        static constexpr T NONE[1] = {T(0)};
        const T *const a = mString.size() > 0 ? mString.mBuffer : NONE;
        const T *const b = that.mString.size() > 0 ? that.mString.mBuffer : NONE;
        using U = std::make_unsigned_t<T>;
        std::int64_t i = 0;
        while (a[i] != T(0) && a[i] == b[i])
            i++;
        if (U(a[i]) < U(b[i]))
            return -1;
        return U(a[i]) > U(b[i]) ? 1 : 0;
    }

    // 64-bit FNV-1a of the text, never negative. The empty string (no buffer) has no text to hash.
    std::int64_t hash() const requires(sizeof(T) == 1) {
        const Buffer<T, ARGC<-4>> rax = raw();
        if (rax.size() == 0)
            return BasicProc::mem_hash(as_units(mString.mBuffer), 0);
        return BasicProc::mem_hash(as_units(rax.mBuffer), rax.size());
    }

    // The length of a C text; a null text has none. A text with no NUL in its first
    // DEFAULT_HUGESTRING_SIZE + 1 units fails.
    static std::int64_t plain_string_length(const T *const &text) {
        if (text == nullptr)
            return 0;
        constexpr std::int64_t limit = DEFAULT_HUGESTRING_SIZE::compile() + 1;
        std::int64_t ret = -1;
        if constexpr (sizeof(T) == 1) {
            const std::int64_t len = std::int64_t(strnlen(reinterpret_cast<const char *>(text), limit));
            ret = len < limit ? len : -1;
        } else {
            for (std::int64_t i = 0; i < limit; i++) {
                if (text[i] == T(0)) {
                    ret = i;
                    break;
                }
            }
        }
        dynamic_assert(ret >= 0 && ret <= DEFAULT_HUGESTRING_SIZE::compile ());
        return ret;
    }

    // a's text followed by b's, in a string of exactly that capacity.
    friend String operator+(const String &a, const String &b) {
        const std::int64_t la = a.length();
        const std::int64_t lb = b.length();
        String ret(Private::checked_sum(la, lb));
        ret.copy_units(0, a.units(), la);
        ret.copy_units(la, b.units(), lb);
        return ret;
    }

    // In place while the capacity allows, else an exact-size new string: repeated appends to a
    // full string reallocate every time.
    String &operator+=(const String &that) {
        append(that.units(), that.length());
        return *this;
    }

    String &operator+=(const Plain<T> &that) {
        append(that.self(), that.size());
        return *this;
    }

    // A new string holding the written form of every argument, in order: strings, literals,
    // 64- and 32-bit integers, and functions that take the writer. The text and its NUL must fit
    // in 8195 units (63 for a single 32-bit integer); the writer's check fails otherwise.
    template <class... ARGS> static String make(const ARGS &...args);

    friend bool operator==(const String &a, const String &b) noexcept { return a.equal(b); }

    friend std::strong_ordering operator<=>(const String &a, const String &b) noexcept {
        const std::int64_t ret = a.compare(b);
        return ret < 0 ? std::strong_ordering::less
                       : (ret > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    }

    Buffer<T, ARGC<-2>> mString;

private:
    static std::int64_t buffer_size_for(std::int64_t len) noexcept {
        if (len <= 0)
            return len;
        return Private::checked_sum(len, 1);
    }

    static const T (&as_units(const T *first) noexcept)[] { return *reinterpret_cast<const T(*)[]>(first); }

    // The first unit of the text, or null for the empty string.
    const T *units() const noexcept { return mString.size() > 0 ? mString.mBuffer : nullptr; }

    template <class U> void assign_units(const U *src, std::int64_t len) {
        if (len == 0)
            return;
        String ret(len);
        if constexpr (std::is_same_v<U, T>) {
            ret.copy_units(0, src, len);
        } else {
            for (std::int64_t i = 0; i < len; i++)
                ret.mString.mBuffer[i] = T(src[i]);
        }
        *this = std::move(ret);
    }

    // Copies len units of src to units at, at + 1, ... of this string's buffer.
    void copy_units(std::int64_t at, const T *src, std::int64_t len) {
        if (len == 0)
            return;
        BasicProc::mem_copy(Private::as_range(mString.mBuffer + at), as_units(src), len);
    }

    void append(const T *src, std::int64_t lb) {
        const std::int64_t la = length();
        const std::int64_t total = Private::checked_sum(la, lb);
        if (mString.size() > 0 && total >= 0 && total <= size()) {
            copy_units(la, src, lb);
            mString.get(total) = T(0);
            return;
        }
        String ret(total);
        ret.copy_units(0, units(), la);
        ret.copy_units(la, src, lb);
        *this = std::move(ret);
    }
};

// Walks the text from index 0 to length () - 1; it borrows the string, which must outlive it.
template <class T> class String<T, ARGC<-2>>::ITERATOR {
public:
    ITERATOR(const String &string, std::int64_t index) noexcept : mString(string), mIndex(index) {}

    const T &operator*() const { return mString.to().get(mIndex); }

    ITERATOR &operator++() noexcept {
        mIndex++;
        return *this;
    }

    bool operator==(const ITERATOR &that) const noexcept { return mIndex == that.mIndex; }

private:
    PhanRef<const String> mString;
    std::int64_t mIndex;
};

template <class T> inline typename String<T, ARGC<-2>>::ITERATOR String<T, ARGC<-2>>::begin() const {
    return ITERATOR(*this, 0);
}

template <class T> inline typename String<T, ARGC<-2>>::ITERATOR String<T, ARGC<-2>>::end() const {
    return ITERATOR(*this, length());
}

// Conversions between narrow text (the process code page), UTF-8 and UTF-16, and the parsers
// of whole texts. Malformed or unmappable text never throws: it gives '?' or, where a
// conversion gives up, the empty string.
class StringProc {
public:
    // UTF-8 to UTF-16, into a capacity of one unit per input byte.
    static String<char16_t> cvt_u8s_uws(const String<STRU8> &src);

    // UTF-16 to UTF-8, into a capacity of three bytes per input unit.
    static String<STRU8> cvt_uws_u8s(const String<char16_t> &src);

    // A copy of ASCII text as UTF-8; fails on the first unit above 0x7F.
    static String<STRU8> cvt_uas_u8s(const String<char> &src);

    // Narrow text to UTF-16 and back, by the locale in force at each call.
    static String<char16_t> cvt_as_ws(const String<char> &src);
    static String<char> cvt_ws_as(const String<char16_t> &src);

    // UTF-8 to narrow text, through UTF-16.
    static String<char> cvt_u8s_as(const String<STRU8> &src);

    // Whether the text is well-formed UTF-8: the shortest form of each code point up to
    // U+10FFFF, no surrogates. The conversions read other bytes loosely, so a name read from a
    // document is tested with it before it becomes part of a path.
    [[nodiscard]] static bool well_formed_u8s(const String<STRU8> &src) noexcept;

    // UTF-8 to narrow text where the page spells it exactly: well-formed, and every character one
    // the page has, so that the narrow text converts back to the same UTF-8. Elsewhere the
    // conversion would drop the text or put a best-fit neighbour in a character's place (code
    // page 936 writes 'a' for U+00E2): false, and ret is left as it was.
    [[nodiscard]] static bool cvt_u8s_as_exact(const String<STRU8> &src, String<char> &ret);

    // The text as the page shows it: what the page spells, converted, and each byte of the rest
    // (a character the page lacks, a byte that begins no well-formed form) as "\xHH". Where a
    // byte is shown so, or the text holds "\x" itself, each backslash of the text is shown as
    // "\\", so that "\xFF" reads one way. Equal to no text without a backslash that the page
    // cannot spell: a text read from a document and shown so is matched as it is written.
    static String<char> shown_u8s_as(const String<STRU8> &src);

    // The units of an ASCII text in place as narrow text, which they are in every code page;
    // empty for any other text. Names nearly always are ASCII, and then are never converted.
    static Buffer<char, ARGC<-4>> ascii_view(const Buffer<STRU8, ARGC<-4>> &units) noexcept;

    // Narrow text is code page 936 under the locale in force, so a lead byte and the byte after
    // it are one character; then narrow_lead_byte tells a lead byte (0x81 to 0xFE there).
    [[nodiscard]] static bool narrow_double_byte();
    [[nodiscard]] static constexpr bool narrow_lead_byte(char unit) noexcept {
        return STRU8(unit) >= 0x81 && STRU8(unit) <= 0xFE;
    }

    // The built-in code page 936: its bytes to UTF-16, and UTF-16 to its bytes.
    static String<char16_t> cvt_as_ws_cp936(const String<char> &src);
    static String<char> cvt_ws_as_cp936(const String<char16_t> &src);

    // The whole text as one value; a unit left after the value fails.
    static std::int64_t parse_int64(const String<STRU8> &src);
    static double parse_double(const String<STRU8> &src);
    static bool parse_bool(const String<STRU8> &src);

    // The code page 936 maps with a view of the pair table, built once on first use.
    struct CP936_TABLE;
    static const CP936_TABLE &static_cp936_encode_table();
    static const CP936_TABLE &static_cp936_decode_table();
};

// The conversions of narrow text under any other locale: the platform's own, with the user's
// default character-type locale made once. A text the locale refuses gives the empty string.
class LocaleStaticProc {
public:
    static String<char16_t> static_locale_cvt_lastows(const String<char> &src);
    static String<char> static_locale_cvt_wstolas(const String<char16_t> &src);

    // The user's default character-type locale, made on first use and kept until unload; a
    // platform that cannot make it fails "me != nullptr", and the next call tries again.
    static const UniqueRef<locale_t> &static_locale_page();
};

} // namespace ZANO

#include "zano_stream.hpp"
