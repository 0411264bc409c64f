#include "zano_string.hpp"
// Transcoding between UTF-8 and UTF-16, the built-in code page 936, and the choice of the narrow
// code page by the locale in force. The only file that asks the C library about locales.

#include "zano_string_cp936.hpp"

#include <climits>
#include <clocale>
#include <cstring>
#include <cuchar>
#include <cwchar>
#include <langinfo.h>
#include <locale.h>
#include <utility>

namespace ZANO {

namespace {
constexpr char16_t REPLACEMENT = u'?';

// The writable units of a fresh string of capacity len: zero-filled, so the text ends wherever
// writing stopped.
template <class T> T *units_of(String<T> &string) noexcept {
    return string.size() > 0 ? string.mString.mBuffer : nullptr;
}

template <class T> const T *units_of(const String<T> &string) noexcept {
    return string.mString.size() > 0 ? string.mString.mBuffer : nullptr;
}

// A failed conversion empties its whole result; the capacity stays.
template <class T> void erase_units(String<T> &string) noexcept {
    T *const units = units_of(string);
    for (std::int64_t i = 0; i < string.size(); i++)
        units[i] = T(0);
}

// Eight bytes at a time while every one is ASCII: most text is.
std::int64_t copy_ascii_run(const STRU8 *src, std::int64_t len, char16_t *dst) noexcept {
    std::int64_t i = 0;
    while (i + 8 <= len) {
        std::uint64_t word = 0;
        std::memcpy(&word, src + i, 8);
        if ((word & 0x8080808080808080ULL) != 0)
            break;
        for (std::int64_t k = 0; k < 8; k++)
            dst[i + k] = char16_t(src[i + k]);
        i += 8;
    }
    return i;
}

enum class NARROW_PAGE { UTF8, CP936, RUNTIME };

bool same_text(const char *a, const char *b) noexcept { return std::strcmp(a, b) == 0; }

// Read at every call: a host that changes its locale changes the page of later conversions. The
// "C" and "POSIX" locales, which a process has until it calls setlocale, take narrow text as
// UTF-8, as file names on this platform are.
NARROW_PAGE narrow_page() {
    const char *const r1x = std::setlocale(LC_CTYPE, nullptr);
    dynamic_assert(r1x != nullptr);
    if (same_text(r1x, "C") || same_text(r1x, "POSIX"))
        return NARROW_PAGE::UTF8;
    const char *const codeset = nl_langinfo(CODESET);
    if (codeset == nullptr)
        return NARROW_PAGE::RUNTIME;
    if (same_text(codeset, "UTF-8"))
        return NARROW_PAGE::UTF8;
    if (same_text(codeset, "GBK") || same_text(codeset, "GB2312") || same_text(codeset, "GB18030") ||
        same_text(codeset, "CP936"))
        return NARROW_PAGE::CP936;
    return NARROW_PAGE::RUNTIME;
}

// The same units read as the other unit type of the same width.
template <class T, class U> String<T> retype(const String<U> &src) {
    static_assert(sizeof(T) == sizeof(U));
    String<T> ret(src.size());
    T *const dst = units_of(ret);
    const U *const from = units_of(src);
    for (std::int64_t i = 0; i < ret.size(); i++)
        dst[i] = T(from[i]);
    return ret;
}

// Runs the conversion with the default locale as this thread's locale, and restores the old one.
class ScopedLocale {
public:
    explicit ScopedLocale(locale_t page) noexcept : mPrevious(uselocale(page)) {}
    ScopedLocale(const ScopedLocale &) = delete;
    ScopedLocale &operator=(const ScopedLocale &) = delete;
    ~ScopedLocale() noexcept { uselocale(mPrevious); }

private:
    locale_t mPrevious;
};
} // namespace

String<char16_t> StringProc::cvt_u8s_uws(const String<STRU8> &src) {
    const std::int64_t len = src.length();
    String<char16_t> ret(len);
    if (len == 0)
        return ret;
    const STRU8 *const text = units_of(src);
    char16_t *const out = units_of(ret);
    std::int64_t iw = 0;
    const auto emit = [&](std::uint32_t code) noexcept {
        if (code <= 0xFFFF) {
            out[iw++] = char16_t(code);
        } else if (code <= 0x10FFFF) {
            out[iw++] = char16_t(0xD800 | (((code - 0x10000) >> 10) & 0x3FF));
            out[iw++] = char16_t(0xDC00 | ((code - 0x10000) & 0x3FF));
        } else {
            out[iw++] = REPLACEMENT;
        }
    };
    // Whether the count bytes after index are all continuation bytes 80..BF.
    const auto continued = [&](std::int64_t index, std::int64_t count) noexcept {
        if (index + count >= len)
            return false;
        for (std::int64_t j = 1; j <= count; j++)
            if (text[index + j] < 0x80 || text[index + j] > 0xBF)
                return false;
        return true;
    };
    // k: continuation bytes still expected; c: the code gathered so far.
    std::int64_t k = 0;
    std::uint32_t c = 0;
    for (std::int64_t i = 0; i < len; i++) {
        if (k == 0) {
            const std::int64_t run = copy_ascii_run(text + i, len - i, out + iw);
            i += run;
            iw += run;
            if (i >= len)
                break;
            // A whole form read in one step gives the code that the bytes one by one give.
            const std::uint32_t b = text[i];
            if (b >= 0x80 && b <= 0xDF && continued(i, 1)) {
                emit(((b & 0x1F) << 6) | (text[i + 1] & 0x3F));
                i += 1;
                continue;
            }
            if (b >= 0xE0 && b <= 0xEF && continued(i, 2)) {
                emit(((b & 0x0F) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3F));
                i += 2;
                continue;
            }
            if (b >= 0xF0 && b <= 0xF7 && continued(i, 3)) {
                emit(((b & 0x07) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) |
                     (text[i + 3] & 0x3F));
                i += 3;
                continue;
            }
        }
        const std::uint32_t b = text[i];
        if (k == 0) {
            if (b <= 0x7F) {
                out[iw++] = char16_t(b);
            } else if (b <= 0xDF) {
                // Stray continuation bytes and the lead bytes C0 and C1 start two-byte forms too.
                c = b & 0x1F;
                k = 1;
            } else if (b <= 0xEF) {
                c = b & 0x0F;
                k = 2;
            } else if (b <= 0xF7) {
                c = b & 0x07;
                k = 3;
            } else if (b <= 0xFB) {
                c = b & 0x03;
                k = 4;
            } else if (b <= 0xFD) {
                c = b & 0x01;
                k = 5;
            } else {
                erase_units(ret);
                return ret;
            }
            continue;
        }
        // Only the upper bound is tested: an ASCII byte here gives its low six bits.
        if (b > 0xBF) {
            erase_units(ret);
            return ret;
        }
        c = (c << 6) | (b & 0x3F);
        k -= 1;
        if (k == 0)
            emit(c);
    }
    if (k > 0)
        out[iw++] = REPLACEMENT;
    return ret;
}

String<STRU8> StringProc::cvt_uws_u8s(const String<char16_t> &src) {
    const std::int64_t len = src.length();
    String<STRU8> ret(Private::checked_sum(Private::checked_sum(len, len), len));
    if (len == 0)
        return ret;
    const char16_t *const text = units_of(src);
    STRU8 *const out = units_of(ret);
    std::int64_t iw = 0;
    // A high surrogate waits for its low one: h holds its ten bits.
    bool waiting = false;
    std::uint32_t h = 0;
    for (std::int64_t i = 0; i < len; i++) {
        const std::uint32_t u = text[i];
        if (waiting) {
            if (u < 0xDC00 || u > 0xDFFF) {
                erase_units(ret);
                return ret;
            }
            const std::uint32_t c = ((h << 10) | (u & 0x3FF)) + 0x10000;
            out[iw++] = STRU8(0xF0 | ((c >> 18) & 0x07));
            out[iw++] = STRU8(0x80 | ((c >> 12) & 0x3F));
            out[iw++] = STRU8(0x80 | ((c >> 6) & 0x3F));
            out[iw++] = STRU8(0x80 | (c & 0x3F));
            waiting = false;
        } else if (u <= 0x7F) {
            out[iw++] = STRU8(u);
        } else if (u <= 0x7FF) {
            out[iw++] = STRU8(0xC0 | ((u >> 6) & 0x1F));
            out[iw++] = STRU8(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            h = u & 0x3FF;
            waiting = true;
        } else {
            // A lone low surrogate is written as the three bytes it would take.
            out[iw++] = STRU8(0xE0 | (u >> 12));
            out[iw++] = STRU8(0x80 | ((u >> 6) & 0x3F));
            out[iw++] = STRU8(0x80 | (u & 0x3F));
        }
    }
    if (waiting)
        out[iw++] = STRU8(REPLACEMENT);
    return ret;
}

String<STRU8> StringProc::cvt_uas_u8s(const String<char> &src) {
    String<STRU8> ret = retype<STRU8>(src);
    const std::int64_t len = ret.length();
    const STRU8 *const text = units_of(std::as_const(ret));
    for (std::int64_t ix = 0; ix < len; ix++) {
        // The unit read as unsigned, so that every byte above 0x7F fails.
        const STRU8 i = text[ix];
        dynamic_assert(i <= STRUA (0X7F));
    }
    return ret;
}

String<char16_t> StringProc::cvt_as_ws(const String<char> &src) {
    switch (narrow_page()) {
    case NARROW_PAGE::UTF8:
        return cvt_u8s_uws(retype<STRU8>(src));
    case NARROW_PAGE::CP936:
        return cvt_as_ws_cp936(src);
    case NARROW_PAGE::RUNTIME:
        break;
    }
    return LocaleStaticProc::static_locale_cvt_lastows(src);
}

String<char> StringProc::cvt_ws_as(const String<char16_t> &src) {
    switch (narrow_page()) {
    case NARROW_PAGE::UTF8:
        return retype<char>(cvt_uws_u8s(src));
    case NARROW_PAGE::CP936:
        return cvt_ws_as_cp936(src);
    case NARROW_PAGE::RUNTIME:
        break;
    }
    return LocaleStaticProc::static_locale_cvt_wstolas(src);
}

namespace {
// The length of the well-formed form that begins at text[i] (shortest forms of code points up
// to U+10FFFF, no surrogates), 0 where none does.
std::int64_t utf8_form_length(const STRU8 *text, std::int64_t i, std::int64_t len) noexcept {
    const auto continuation = [&](std::int64_t at) noexcept {
        return at < len && text[at] >= 0x80 && text[at] <= 0xBF;
    };
    const std::uint32_t b = text[i];
    if (b <= 0x7F)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        return continuation(i + 1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (!continuation(i + 1) || !continuation(i + 2))
            return 0;
        const std::uint32_t second = text[i + 1];
        return (b == 0xE0 && second < 0xA0) || (b == 0xED && second > 0x9F) ? 0 : 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3))
            return 0;
        const std::uint32_t second = text[i + 1];
        return (b == 0xF0 && second < 0x90) || (b == 0xF4 && second > 0x8F) ? 0 : 4;
    }
    return 0;
}

// The text that UTF-8 to UTF-16 and back gives unchanged.
bool well_formed_utf8(const STRU8 *text, std::int64_t len) noexcept {
    std::int64_t i = 0;
    while (i < len) {
        std::uint64_t word = 0;
        if (i + 8 <= len) {
            std::memcpy(&word, text + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const std::int64_t form = utf8_form_length(text, i, len);
        if (form == 0)
            return false;
        i += form;
    }
    return true;
}
} // namespace

bool StringProc::well_formed_u8s(const String<STRU8> &src) noexcept {
    return well_formed_utf8(units_of(src), src.length());
}

// Where the narrow page is UTF-8, well-formed text is its own conversion: only text that the
// round trip through UTF-16 would change takes it.
String<char> StringProc::cvt_u8s_as(const String<STRU8> &src) {
    const std::int64_t len = src.length();
    const STRU8 *const text = units_of(src);
    if (len > 0 && narrow_page() == NARROW_PAGE::UTF8 && well_formed_utf8(text, len)) {
        String<char> ret(len);
        std::memcpy(units_of(ret), text, std::size_t(len));
        return ret;
    }
    return cvt_ws_as(cvt_u8s_uws(src));
}

namespace {
// The narrow text of src where the page spells every character of it: well-formed UTF-8 reads to
// UTF-16 exactly, so only the page can lose a character, and then the narrow text reads back to
// other UTF-16.
bool spelt_exactly(NARROW_PAGE page, const String<STRU8> &src, String<char> &ret) {
    if (!well_formed_utf8(units_of(src), src.length()))
        return false;
    String<char> narrow = StringProc::cvt_u8s_as(src);
    if (page != NARROW_PAGE::UTF8 && !StringProc::cvt_as_ws(narrow).equal(StringProc::cvt_u8s_uws(src)))
        return false;
    ret = std::move(narrow);
    return true;
}

// The len units at text as a string of their own.
String<STRU8> utf8_text(const STRU8 *text, std::int64_t len) {
    String<STRU8> ret(len);
    std::memcpy(units_of(ret), text, std::size_t(len));
    return ret;
}

// Whether a text shown as it is would read as holding a shown byte.
bool holds_escape(const STRU8 *text, std::int64_t len) noexcept {
    for (std::int64_t i = 0; i + 1 < len; i++)
        if (text[i] == '\\' && text[i + 1] == 'x')
            return true;
    return false;
}
} // namespace

bool StringProc::cvt_u8s_as_exact(const String<STRU8> &src, String<char> &ret) {
    return spelt_exactly(narrow_page(), src, ret);
}

String<char> StringProc::shown_u8s_as(const String<STRU8> &src) {
    const std::int64_t len = src.length();
    const STRU8 *const text = units_of(src);
    const NARROW_PAGE page = narrow_page();
    String<char> ret;
    if (!holds_escape(text, len) && spelt_exactly(page, src, ret))
        return ret;
    // Four units a byte: "\xHH", a doubled backslash, or its share of a character the page spells,
    // which no page of this platform writes in more than four units per byte of its UTF-8 form.
    const std::int64_t twice = Private::checked_sum(len, len);
    ret = String<char>(Private::checked_sum(twice, twice));
    char *const out = units_of(ret);
    std::int64_t iw = 0;
    for (std::int64_t i = 0; i < len;) {
        const std::int64_t form = utf8_form_length(text, i, len);
        String<char> spelt;
        if (form == 1) {
            out[iw++] = char(text[i]);
            if (text[i] == '\\')
                out[iw++] = '\\';
        } else if (form > 1 && spelt_exactly(page, utf8_text(text + i, form), spelt) &&
                   spelt.length() <= 4 * form) {
            std::memcpy(out + iw, units_of(std::as_const(spelt)), std::size_t(spelt.length()));
            iw += spelt.length();
        } else {
            constexpr char kDigits[] = "0123456789ABCDEF";
            for (std::int64_t k = 0; k < (form > 0 ? form : 1); k++) {
                out[iw++] = '\\';
                out[iw++] = 'x';
                out[iw++] = kDigits[text[i + k] >> 4];
                out[iw++] = kDigits[text[i + k] & 0x0F];
            }
        }
        i += form > 0 ? form : 1;
    }
    return ret;
}

Buffer<char, ARGC<-4>> StringProc::ascii_view(const Buffer<STRU8, ARGC<-4>> &units) noexcept {
    const STRU8 *const text = units.mBuffer;
    const std::int64_t len = units.size();
    std::int64_t i = 0;
    std::uint64_t any = 0;
    for (; i + 8 <= len; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + i, 8);
        any |= word;
    }
    for (; i < len; i++)
        any |= text[i];
    if (len == 0 || (any & 0x8080808080808080ULL) != 0)
        return Buffer<char, ARGC<-4>>();
    using CHARS = const char(*)[];
    return Buffer<char, ARGC<-4>>(ARGVP<ARGC<0>>, reinterpret_cast<CHARS>(text), len);
}

bool StringProc::narrow_double_byte() { return narrow_page() == NARROW_PAGE::CP936; }

// Both maps are sized for every pair before they are filled, so filling never grows them.
struct StringProc::CP936_TABLE {
    HashSet<char16_t> mMap;
    Buffer<char16_t[2], ARGC<-4>> mPairs;

    CP936_TABLE() : mMap(Private::CP936_PAIR_COUNT), mPairs() {
        using PAIRS = const char16_t(*)[][2];
        mPairs = Buffer<char16_t[2], ARGC<-4>>(
            ARGVP<ARGC<0>>, reinterpret_cast<PAIRS>(&Private::cp936_pairs()), Private::CP936_PAIR_COUNT);
    }

    // The character of a pair found through the map.
    char16_t unicode(std::int64_t ix) const { return mPairs.get(mMap.mSet.get(ix).mMap)[0]; }

    std::uint16_t code(std::int64_t ix) const { return mPairs.get(mMap.mSet.get(ix).mMap)[1]; }
};

// Unicode to the index of its pair.
const StringProc::CP936_TABLE &StringProc::static_cp936_encode_table() {
    static const CP936_TABLE ret = [] {
        CP936_TABLE rax;
        for (std::int64_t i = 0; i < Private::CP936_PAIR_COUNT; i++)
            rax.mMap.add(Private::cp936_pairs()[i][0], i);
        return rax;
    }();
    return ret;
}

// Code to the pair of the character the code page itself gives it; of the characters that share
// a code by best fit, the others only encode.
const StringProc::CP936_TABLE &StringProc::static_cp936_decode_table() {
    static const CP936_TABLE ret = [] {
        CP936_TABLE rax;
        for (std::int64_t i = 0; i < Private::CP936_CODE_COUNT; i++)
            rax.mMap.add(char16_t(Private::cp936_codes()[i][0]), std::int64_t(Private::cp936_codes()[i][1]));
        return rax;
    }();
    return ret;
}

String<char16_t> StringProc::cvt_as_ws_cp936(const String<char> &src) {
    const std::int64_t len = src.length();
    String<char16_t> ret(len);
    if (len == 0)
        return ret;
    const CP936_TABLE &table = static_cp936_decode_table();
    const char *const text = units_of(src);
    char16_t *const out = units_of(ret);
    std::int64_t iw = 0;
    std::int64_t lead = VAR_NONE;
    for (std::int64_t i = 0; i < len; i++) {
        const std::int64_t b = std::int64_t(STRU8(text[i]));
        if (lead == VAR_NONE) {
            // A byte that is no code of its own leads a double-byte code.
            const std::int64_t ix = table.mMap.find(char16_t(b));
            if (ix != VAR_NONE)
                out[iw++] = table.unicode(ix);
            else
                lead = b;
            continue;
        }
        // Both bytes go, also when the trail is an ASCII unit that the pair swallows.
        const std::int64_t ix = table.mMap.find(char16_t((lead << 8) | b));
        out[iw++] = ix != VAR_NONE ? table.unicode(ix) : REPLACEMENT;
        lead = VAR_NONE;
    }
    if (lead != VAR_NONE)
        out[iw++] = REPLACEMENT;
    return ret;
}

// Surrogates are not paired: no surrogate has a code, so a character beyond the BMP gives "??".
String<char> StringProc::cvt_ws_as_cp936(const String<char16_t> &src) {
    const std::int64_t len = src.length();
    String<char> ret(Private::checked_sum(len, len));
    if (len == 0)
        return ret;
    const CP936_TABLE &table = static_cp936_encode_table();
    const char16_t *const text = units_of(src);
    char *const out = units_of(ret);
    std::int64_t iw = 0;
    for (std::int64_t i = 0; i < len; i++) {
        const std::int64_t ix = table.mMap.find(text[i]);
        if (ix == VAR_NONE) {
            out[iw++] = char(REPLACEMENT);
            continue;
        }
        const std::uint16_t code = table.code(ix);
        if (code >= 0x100)
            out[iw++] = char(STRU8(code >> 8));
        out[iw++] = char(STRU8(code & 0xFF));
    }
    return ret;
}

// Made once: the fallback conversions use it, whatever the current locale becomes later.
const UniqueRef<locale_t> &LocaleStaticProc::static_locale_page() {
    static const UniqueRef<locale_t> ret(
        [](locale_t &me) {
            me = newlocale(LC_CTYPE_MASK, "", locale_t(0));
            dynamic_assert(me != nullptr);
        },
        [](locale_t &me) {
            if (me != nullptr)
                freelocale(me);
        });
    return ret;
}

// The default locale's multibyte text to UTF-16. A sequence the locale refuses, or one cut short
// at the end, gives the empty string.
String<char16_t> LocaleStaticProc::static_locale_cvt_lastows(const String<char> &src) {
    const std::int64_t len = src.length();
    if (len == 0)
        return String<char16_t>();
    String<char16_t> ret(Private::checked_sum(len, 1));
    dynamic_assert(ret.size () < VAR32_MAX);
    const ScopedLocale scope(static_locale_page().to());
    const char *const text = units_of(src);
    char16_t *const out = units_of(ret);
    std::mbstate_t state{};
    std::int64_t iw = 0;
    for (std::int64_t i = 0; i < len;) {
        char32_t c = 0;
        const std::size_t used = std::mbrtoc32(&c, text + i, std::size_t(len - i), &state);
        if (used == std::size_t(-1) || used == std::size_t(-2) || used == 0)
            return String<char16_t>();
        // No multibyte form is shorter than the UTF-16 units it stands for; the test guards it.
        const std::int64_t units = c > 0xFFFF ? 2 : 1;
        if (iw + units > ret.size())
            return String<char16_t>();
        if (c > 0xFFFF) {
            out[iw++] = char16_t(0xD800 | ((c - 0x10000) >> 10));
            out[iw++] = char16_t(0xDC00 | ((c - 0x10000) & 0x3FF));
        } else {
            out[iw++] = char16_t(c);
        }
        i += std::int64_t(used);
    }
    return ret;
}

// UTF-16 to the default locale's multibyte text, in room for two bytes per unit and two more. A
// character the locale cannot represent, a lone surrogate, or a longer text gives the empty string.
String<char> LocaleStaticProc::static_locale_cvt_wstolas(const String<char16_t> &src) {
    const std::int64_t len = src.length();
    if (len == 0)
        return String<char>();
    String<char> ret(Private::checked_sum(Private::checked_sum(len, len), 2));
    dynamic_assert(ret.size () < VAR32_MAX);
    const ScopedLocale scope(static_locale_page().to());
    const char16_t *const text = units_of(src);
    char *const out = units_of(ret);
    std::mbstate_t state{};
    std::int64_t iw = 0;
    for (std::int64_t i = 0; i < len; i++) {
        char32_t c = text[i];
        if (c >= 0xDC00 && c <= 0xDFFF)
            return String<char>();
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= len || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return String<char>();
            c = 0x10000 + ((c & 0x3FF) << 10) + (char32_t(text[i + 1]) & 0x3FF);
            i++;
        }
        char bytes[MB_LEN_MAX] = {};
        const std::size_t used = std::c32rtomb(bytes, c, &state);
        if (used == std::size_t(-1) || iw + std::int64_t(used) > ret.size())
            return String<char>();
        for (std::size_t k = 0; k < used; k++)
            out[iw++] = bytes[k];
    }
    return ret;
}

} // namespace ZANO
