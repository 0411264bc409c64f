#include "zano_serialization.hpp"
// The JSON and XML readers, their access operations, the setting merge and the JSON string
// writer; loading documents from files is in zano_serialization_files.cpp.
//
// Both readers copy the text once, with two NUL units after it, and read it in place: the NUL
// ends every scan without a bounds test per unit, and a string never grows when its escapes are
// converted, so its text is written back over its own units.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace ZANO {

namespace {

// ---------------------------------------------------------------------------------------------
// Unit classes

enum : STRU8 {
    UNIT_SPACE = 1,        // SP, TAB, VT, BS, CR, LF, FF
    UNIT_DIGIT = 2,        // 0 to 9
    UNIT_NAME_HEAD = 4,    // an ASCII letter or '_'
    UNIT_NAME = 8,         // a name unit after the first: also digits, '-', '.' and ':'
    UNIT_STRING_STOP = 16, // ends a plain run inside a quoted string: '"', '\', NUL, and the
                           // control units and DEL that may not stand raw
};

struct UNIT_TABLE {
    STRU8 mClass[256];
    // The unit an escape letter stands for; 0 for a letter that is no escape.
    STRU8 mEscape[256];

    constexpr UNIT_TABLE() : mClass{}, mEscape{} {
        for (const STRU8 unit : {32, 9, 11, 8, 13, 10, 12})
            mClass[unit] |= UNIT_SPACE;
        for (std::int64_t unit = '0'; unit <= '9'; unit++)
            mClass[unit] |= UNIT_DIGIT | UNIT_NAME;
        for (std::int64_t unit = 'A'; unit <= 'Z'; unit++)
            mClass[unit] |= UNIT_NAME_HEAD | UNIT_NAME;
        for (std::int64_t unit = 'a'; unit <= 'z'; unit++)
            mClass[unit] |= UNIT_NAME_HEAD | UNIT_NAME;
        mClass[STRU8('_')] |= UNIT_NAME_HEAD | UNIT_NAME;
        for (const STRU8 unit : {STRU8('-'), STRU8('.'), STRU8(':')})
            mClass[unit] |= UNIT_NAME;
        for (std::int64_t unit = 0; unit < 33; unit++)
            if ((mClass[unit] & UNIT_SPACE) == 0)
                mClass[unit] |= UNIT_STRING_STOP;
        for (const STRU8 unit : {STRU8('"'), STRU8('\\'), STRU8(127)})
            mClass[unit] |= UNIT_STRING_STOP;
        const STRU8 escapes[][2] = {{'t', 9},  {'v', 11},  {'b', 8},  {'r', 13}, {'n', 10},
                                    {'f', 12}, {'\'', 39}, {'"', 34}, {'/', 47}, {'\\', 92}};
        for (const auto &escape : escapes)
            mEscape[escape[0]] = escape[1];
    }
};

constexpr UNIT_TABLE UNITS{};

bool is_unit(STRU8 unit, STRU8 flag) noexcept { return (UNITS.mClass[unit] & flag) != 0; }

// ---------------------------------------------------------------------------------------------
// Storage of the readers

// Raw storage of trivially copyable records that grows by the containers' rule; the records
// are copied bytewise when it grows.
template <class T> class PodList {
    static_assert(std::is_trivially_copyable_v<T>, "records of a PodList are copied as bytes");

public:
    PodList() noexcept : mBlock(nullptr), mSize(0), mLength(0) {}

    explicit PodList(std::int64_t size_) : mBlock(nullptr), mSize(0), mLength(0) { update_resize(size_); }

    PodList(PodList &&that) noexcept : mBlock(that.mBlock), mSize(that.mSize), mLength(that.mLength) {
        that.mBlock = nullptr;
        that.mSize = 0;
        that.mLength = 0;
    }

    PodList(const PodList &) = delete;
    PodList &operator=(const PodList &) = delete;
    PodList &operator=(PodList &&) = delete;

    ~PodList() noexcept {
        if (mBlock != nullptr)
            GlobalHeap::free(mBlock);
        mBlock = nullptr;
    }

    std::int64_t length() const noexcept { return mLength; }

    T *self() const noexcept { return static_cast<T *>(static_cast<void *>(mBlock)); }

    T &operator[](std::int64_t index) const {
        dynamic_assert(index >= 0 && index < length ());
        return self()[index];
    }

    // The index of a new record, its bytes unset.
    std::int64_t append() {
        if (mLength == mSize)
            update_resize(::ZANO::Private::grown_size(mSize));
        return mLength++;
    }

    // len records, the new ones with their bytes unset; they are filled through self().
    void resize(std::int64_t len) {
        dynamic_assert(len >= 0);
        if (len > mSize) {
            const std::int64_t grown = ::ZANO::Private::grown_size(mSize);
            update_resize(grown > len ? grown : len);
        }
        mLength = len;
    }

private:
    void update_resize(std::int64_t size_) {
        ScopedPtr<TEMP<T>[], GlobalHeap> rax = GlobalHeap::alloc(ARGVP<TEMP<T>>, size_);
        TEMP<T> *const block = &(*rax.to())[0];
        // The node tree of a large document is tens of megabytes written once, front to back:
        // with 4 KiB pages a third of a parse went to page faults.
        GlobalHeap::ask_huge_pages(block, size_ * std::int64_t(sizeof(T)));
        if (mLength > 0)
            std::memcpy(static_cast<void *>(block), static_cast<const void *>(mBlock),
                        std::size_t(mLength) * sizeof(T));
        if (mBlock != nullptr)
            GlobalHeap::free(mBlock);
        mBlock = block;
        mSize = size_;
        rax.clear();
    }

    TEMP<T> *mBlock;
    std::int64_t mSize;
    std::int64_t mLength;
};

// Records that are built, moved and destroyed one by one (texts among their fields), in a
// heap buffer that grows by the containers' rule. Removed records stay built until reused.
template <class T> class WorkList {
public:
    WorkList() noexcept : mItems(), mLength(0) {}

    std::int64_t length() const noexcept { return mLength; }

    T &operator[](std::int64_t index) {
        dynamic_assert(index >= 0 && index < length ());
        return mItems.mBuffer[index];
    }

    // The index of a new record in its default state.
    std::int64_t append() {
        if (mLength == mItems.size())
            update_resize();
        mItems.mBuffer[mLength] = T();
        return mLength++;
    }

    void pop() {
        dynamic_assert(length () > 0);
        mLength--;
    }

    void clear() noexcept { mLength = 0; }

    // The records moved into a buffer of exactly their count; the list is left empty.
    Buffer<T, ARGC<-2>> take() {
        Buffer<T, ARGC<-2>> ret(mLength);
        for (std::int64_t i = 0; i < mLength; i++)
            ret.mBuffer[i] = std::move(mItems.mBuffer[i]);
        mLength = 0;
        return ret;
    }

private:
    void update_resize() {
        Buffer<T, ARGC<-2>> rax(::ZANO::Private::grown_size(mItems.size()));
        if (mLength > 0)
            BasicProc::mem_move(::ZANO::Private::as_range(rax.mBuffer),
                                ::ZANO::Private::as_range(mItems.mBuffer), mLength);
        std::swap(mItems, rax);
    }

    Buffer<T, ARGC<-2>> mItems;
    std::int64_t mLength;
};

// A copy of the text with two NUL units after it; a 0 byte inside it ends the text as well.
PodList<STRU8> copy_text(const Buffer<STRU8, ARGC<-4>> &data) {
    const std::int64_t len = data.size();
    PodList<STRU8> ret(::ZANO::Private::checked_sum(len, 2));
    ret.resize(len + 2);
    STRU8 *const text = ret.self();
    if (len > 0)
        std::memcpy(text, data.mBuffer, std::size_t(len));
    text[len] = 0;
    text[len + 1] = 0;
    return ret;
}

// A text of exactly len units.
String<STRU8> text_of(const STRU8 *units, std::int64_t len) {
    String<STRU8> ret;
    if (len <= 0)
        return ret;
    ret = String<STRU8>(len);
    std::memcpy(ret.mString.mBuffer, units, std::size_t(len));
    return ret;
}

// The units of a string before its first NUL.
struct TEXT_SPAN {
    const STRU8 *mText;
    std::int64_t mLength;
};

TEXT_SPAN span_of(const String<STRU8> &text) noexcept {
    if (text.mString.size() == 0)
        return TEXT_SPAN{nullptr, 0};
    return TEXT_SPAN{text.mString.mBuffer, text.length()};
}

// ---------------------------------------------------------------------------------------------
// The tokens of both readers

// Reads tokens off a NUL-ended text in place: spaces, fixed texts, numbers, quoted strings with
// escapes, and names. Checks fail with the texts of the system's tokenizer. A unit after a NUL
// is never looked at: every look beyond the current unit first tests that unit.
class TokenReader {
public:
    struct SPAN {
        std::int64_t mFirst;
        std::int64_t mLength;
    };

    explicit TokenReader(STRU8 *text) noexcept : mText(text), mRead(0) {}

    STRU8 get(std::int64_t index) const noexcept { return mText[mRead + index]; }

    STRU8 operator[](std::int64_t index) const noexcept { return get(index); }

    void next() noexcept { mRead++; }

    // A UTF-8 byte-order mark, only as the first three units of the text.
    void read_bom() noexcept {
        if (get(0) == 0xEF && get(1) == 0xBB && get(2) == 0xBF)
            mRead += 3;
    }

    void read_gap() noexcept {
        while (is_unit(get(0), UNIT_SPACE))
            next();
    }

    // Consumes exactly this text; a NUL never matches, so the read never passes the end.
    void read(const Plain<STRU8> &text) {
        const STRU8 *const data = text.self();
        for (std::int64_t i = 0; i < text.size(); i++) {
            dynamic_assert(get (0) == data[i]);
            next();
        }
    }

    // [+|-]d[ddd][.ddd][e|E[+|-]d[ddd]]: a leading 0 ends the integer part; the point needs no
    // digit after it. The text stays as written.
    SPAN read_number() {
        std::int64_t k = mRead;
        if (mText[k] == STRU8('+') || mText[k] == STRU8('-'))
            k++;
        const STRU8 r1x = mText[k];
        dynamic_assert(r1x >= STRU8 ('0') && r1x <= STRU8 ('9'));
        k++;
        if (r1x != STRU8('0')) {
            while (is_unit(mText[k], UNIT_DIGIT))
                k++;
        }
        if (mText[k] == STRU8('.')) {
            k++;
            while (is_unit(mText[k], UNIT_DIGIT))
                k++;
        }
        if (mText[k] == STRU8('e') || mText[k] == STRU8('E')) {
            k++;
            if (mText[k] == STRU8('+') || mText[k] == STRU8('-'))
                k++;
            const STRU8 rax[1] = {mText[k]};
            dynamic_assert(rax[0] >= STRU8 ('0') && rax[0] <= STRU8 ('9'));
            while (is_unit(mText[k], UNIT_DIGIT))
                k++;
        }
        const SPAN ret{mRead, k - mRead};
        mRead = k;
        return ret;
    }

    // A letter or '_', then letters, digits, '_', '-', '.' and ':'.
    SPAN read_identifier() {
        const STRU8 unit = get(0);
        const bool r1x = unit >= STRU8('A') && unit <= STRU8('Z');
        const bool r2x = unit >= STRU8('a') && unit <= STRU8('z');
        const bool r3x = unit == STRU8('_');
        dynamic_assert(r1x || r2x || r3x);
        std::int64_t k = mRead + 1;
        while (is_unit(mText[k], UNIT_NAME))
            k++;
        const SPAN ret{mRead, k - mRead};
        mRead = k;
        return ret;
    }

    // "...": the content with its escapes converted, written over its own units. Raw units
    // from 0x80 up pass unchanged; of the control units only the spaces may stand raw. With
    // code_points, \uXXXX (a surrogate pair joined) is taken too and written as UTF-8.
    SPAN read_string(bool code_points) {
        {
            const STRU8 rax[1] = {get(0)};
            dynamic_assert(rax[0] == STRU8 ('\"'));
        }
        next();
        const std::int64_t first = mRead;
        STRU8 *const out = mText + first;
        std::int64_t w = 0;
        while (true) {
            STRU8 unit = mText[mRead];
            while (!is_unit(unit, UNIT_STRING_STOP)) {
                out[w++] = unit;
                unit = mText[++mRead];
            }
            if (unit == STRU8('"') || unit == 0)
                break;
            if (unit == STRU8('\\')) {
                const STRU8 letter = mText[mRead + 1];
                if (code_points && letter == STRU8('u')) {
                    mRead += 2;
                    read_code_point(out, w);
                    continue;
                }
                const STRU8 str_e = UNITS.mEscape[letter];
                const std::int64_t ix = str_e == 0 ? VAR_NONE : std::int64_t(letter);
                dynamic_assert(ix != VAR_NONE);
                out[w++] = str_e;
                mRead += 2;
                continue;
            }
            const bool r2x = true;
            dynamic_assert(!r2x);
        }
        {
            const STRU8 rax[1] = {get(0)};
            dynamic_assert(rax[0] == STRU8 ('\"'));
        }
        next();
        // The closing quotation mark or a unit the escapes freed: never read again.
        out[w] = 0;
        return SPAN{first, w};
    }

    std::int64_t position() const noexcept { return mRead; }

private:
    // Four hex digits after "\u", and for a high surrogate the "\u" and low surrogate after it.
    // A NUL cannot be part of a text, and half a pair has no UTF-8 form: both are refused.
    void read_code_point(STRU8 *out, std::int64_t &w) {
        std::int64_t code_point = read_hex4();
        if (code_point >= 0xD800 && code_point <= 0xDBFF) {
            const bool surrogate_paired = get(0) == STRU8('\\') && get(1) == STRU8('u');
            dynamic_assert(surrogate_paired);
            mRead += 2;
            const std::int64_t low = read_hex4();
            const bool low_surrogate = low >= 0xDC00 && low <= 0xDFFF;
            dynamic_assert(low_surrogate);
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
        } else {
            const bool surrogate_paired = code_point < 0xDC00 || code_point > 0xDFFF;
            dynamic_assert(surrogate_paired);
        }
        dynamic_assert(code_point != 0);
        if (code_point < 0x80) {
            out[w++] = STRU8(code_point);
        } else if (code_point < 0x800) {
            out[w++] = STRU8(0xC0 | (code_point >> 6));
            out[w++] = STRU8(0x80 | (code_point & 0x3F));
        } else if (code_point < 0x10000) {
            out[w++] = STRU8(0xE0 | (code_point >> 12));
            out[w++] = STRU8(0x80 | ((code_point >> 6) & 0x3F));
            out[w++] = STRU8(0x80 | (code_point & 0x3F));
        } else {
            out[w++] = STRU8(0xF0 | (code_point >> 18));
            out[w++] = STRU8(0x80 | ((code_point >> 12) & 0x3F));
            out[w++] = STRU8(0x80 | ((code_point >> 6) & 0x3F));
            out[w++] = STRU8(0x80 | (code_point & 0x3F));
        }
    }

    std::int64_t read_hex4() {
        std::int64_t ret = 0;
        for (std::int64_t i = 0; i < 4; i++) {
            const STRU8 unit = get(0);
            std::int64_t digit = VAR_NONE;
            if (unit >= STRU8('0') && unit <= STRU8('9'))
                digit = unit - STRU8('0');
            else if (unit >= STRU8('a') && unit <= STRU8('f'))
                digit = unit - STRU8('a') + 10;
            else if (unit >= STRU8('A') && unit <= STRU8('F'))
                digit = unit - STRU8('A') + 10;
            const bool hex_digit = digit != VAR_NONE;
            dynamic_assert(hex_digit);
            ret = ret * 16 + digit;
            next();
        }
        return ret;
    }

    STRU8 *mText;
    std::int64_t mRead;
};

// The conversions of the values with defaults; each fails a check on a text it cannot take.
template <class T> T convert_value(const String<STRU8> &text) {
    if constexpr (std::is_same_v<T, String<STRU8>>)
        return text;
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return StringProc::parse_int64(text);
    else if constexpr (std::is_same_v<T, double>)
        return StringProc::parse_double(text);
    else if constexpr (std::is_same_v<T, bool>)
        return StringProc::parse_bool(text);
    else
        return StringProc::shown_u8s_as(text);
}

// The nesting count of one parse, taken before a value or element is read and given back
// when it is done or has failed (ScopedGuard).
class RecursiveCounter {
public:
    RecursiveCounter() noexcept : mSelf(0) {}

    void lock() {
        dynamic_assert(mSelf <= DEFAULT_RECURSIVE_SIZE::compile ());
        mSelf++;
    }

    void unlock() noexcept { mSelf--; }

    std::int64_t mSelf;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// JSON document

// One value, in pre-order: a container's first element or member is the node after it.
// Scalars keep their text as a span of the document's text; a member's key stands there too,
// ended by a NUL.
namespace {
// An index, count or offset of a document (every one of them below 2^32 - 1, VAR_NONE aside) in
// four bytes: the node tree of a large document is megabytes written once and read in walks.
class NODE_FIELD {
public:
    NODE_FIELD() noexcept = default;
    NODE_FIELD(std::int64_t value) noexcept : mValue(std::uint32_t(value)) {}

    operator std::int64_t() const noexcept { return mValue == kNone ? VAR_NONE : std::int64_t(mValue); }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFU;

    std::uint32_t mValue;
};

// The largest text a document's fields can index, its two ending NULs included.
constexpr std::int64_t DOCUMENT_TEXT_LIMIT = std::int64_t(0xFFFFFFFEU) - 2;

// A text longer than the fields can index is refused before anything is read.
const Buffer<STRU8, ARGC<-4>> &indexable(const Buffer<STRU8, ARGC<-4>> &data) {
    dynamic_assert(data.size () <= DOCUMENT_TEXT_LIMIT);
    return data;
}
} // namespace

struct JsonParser::NODE_PACK {
    // 1 null, 2 number, string or boolean, 3 array, 4 object.
    NODE_FIELD mClazz;
    // The next element or member of the same container, in document order.
    NODE_FIELD mBrother;
    // A scalar's text length; a container's count of elements or members.
    NODE_FIELD mLength;
    // A scalar's first text unit; for an object, its first entry in the key index once built.
    NODE_FIELD mText;
    NODE_FIELD mKey;
};

namespace {
enum : std::int64_t { CLAZZ_NULL = 1, CLAZZ_VALUE = 2, CLAZZ_ARRAY = 3, CLAZZ_OBJECT = 4 };

// Objects with more members than this are searched through a key index, built on their first
// lookup; smaller ones by walking their members.
constexpr std::int64_t KEY_INDEX_LENGTH = 16;

// A NUL-ended key against a name of len units, in byte order; a proper prefix comes first.
std::int64_t compare_key(const STRU8 *key, const TEXT_SPAN &name) noexcept {
    const int order =
        name.mLength > 0 ? std::strncmp(reinterpret_cast<const char *>(key),
                                        reinterpret_cast<const char *>(name.mText), std::size_t(name.mLength))
                         : 0;
    if (order != 0)
        return order;
    return key[name.mLength] == 0 ? 0 : 1;
}

// compare_key (...) == 0, inline: the walk of a small object tests most keys for equality, and
// most differ within their first units. A mismatch stops at the key's NUL at the latest.
bool same_key(const STRU8 *key, const TEXT_SPAN &name) noexcept {
    for (std::int64_t i = 0; i < name.mLength; i++)
        if (key[i] != name.mText[i])
            return false;
    return key[name.mLength] == 0;
}

// A number or literal read from its span of the document's text, as StringProc reads it from
// the text value () gives.
template <class T> T parse_span(const STRU8 *text, std::int64_t len) {
    std::int64_t pos = 0;
    ::ZANO::Private::TEXT_CURSOR<STRU8> cursor(text, pos, len);
    T ret = T();
    if constexpr (std::is_same_v<T, std::int64_t>)
        cursor.read_int64(ret);
    else if constexpr (std::is_same_v<T, double>)
        cursor.read_double(ret);
    else
        cursor.read_bool(ret);
    cursor.read_ending();
    return ret;
}
} // namespace

struct JsonParser::HEAP_PACK {
    PodList<STRU8> mText;
    PodList<NODE_PACK> mNodes;
    // Per indexed object, its member nodes ordered by key, equal keys in document order.
    PodList<std::int64_t> mKeyIndex;
    // The texts that value () has handed out, built on first use.
    Buffer<String<STRU8>, ARGC<-2>> mValues;

    HEAP_PACK(PodList<STRU8> &&text, PodList<NODE_PACK> &&nodes)
    noexcept : mText(std::move(text)), mNodes(std::move(nodes)), mKeyIndex(), mValues() {}

    NODE_PACK &operator[](std::int64_t index) const { return mNodes[index]; }

    const STRU8 *key_of(std::int64_t index) const { return mText.self() + mNodes[index].mKey; }

    // The member node of that key in an object, or VAR_NONE.
    std::int64_t find_member(std::int64_t ix, const TEXT_SPAN &name) {
        const NODE_PACK &node = mNodes[ix];
        if (node.mLength == 0)
            return VAR_NONE;
        if (node.mLength <= KEY_INDEX_LENGTH) {
            for (std::int64_t m = ix + 1; m != VAR_NONE; m = mNodes[m].mBrother)
                if (same_key(key_of(m), name))
                    return m;
            return VAR_NONE;
        }
        if (node.mText == VAR_NONE)
            update_key_index(ix);
        const std::int64_t *const entries = mKeyIndex.self() + mNodes[ix].mText;
        const std::int64_t *const last = entries + node.mLength;
        const std::int64_t *const found =
            std::lower_bound(entries, last, name, [&](std::int64_t m, const TEXT_SPAN &item) {
                return compare_key(key_of(m), item) < 0;
            });
        return found != last && compare_key(key_of(*found), name) == 0 ? *found : VAR_NONE;
    }

private:
    // The object's members sorted by key, then by node index, so the first entry of a key is
    // its first occurrence.
    void update_key_index(std::int64_t ix) {
        const std::int64_t first = mKeyIndex.length();
        mKeyIndex.resize(first + mNodes[ix].mLength);
        std::int64_t *const entries = mKeyIndex.self() + first;
        std::int64_t iw = 0;
        for (std::int64_t m = ix + 1; m != VAR_NONE; m = mNodes[m].mBrother)
            entries[iw++] = m;
        std::sort(entries, entries + iw, [&](std::int64_t a, std::int64_t b) {
            const int order = std::strcmp(reinterpret_cast<const char *>(key_of(a)),
                                          reinterpret_cast<const char *>(key_of(b)));
            return order != 0 ? order < 0 : a < b;
        });
        mNodes[ix].mText = first;
    }
};

// One parse: built, used and dropped inside the constructor, so a failure publishes nothing.
class JsonParser::Private::InitializeLambda {
public:
    InitializeLambda(JsonParser &context, const Buffer<STRU8, ARGC<-4>> &data, std::int64_t *stop = nullptr)
        : mContext(context), mText(copy_text(indexable(data))), mRis(mText.self()), mRecursiveCounter(),
          mLatestIndex(VAR_NONE), mNodeTree(initial_size(data.size())), mStop(stop) {}

    InitializeLambda(const InitializeLambda &) = delete;
    InitializeLambda &operator=(const InitializeLambda &) = delete;

    // Runs when a failed check leaves the parse too: the position is where reading stopped.
    ~InitializeLambda() noexcept {
        if (mStop != nullptr)
            *mStop = mRis.position();
    }

    void generate() {
        mRis.read_bom();
        mLatestIndex = VAR_NONE;
        mRis.read_gap();
        if (mRis[0] != STRU8('\0'))
            update_shift_e4();
        mRis.read_gap();
        update_shift_e12();
        dynamic_assert(mLatestIndex == 0);
        update_heap();
    }

private:
    // Room for the nodes of a typical document from the start (about one per 16 bytes), so it
    // never grows; pages that no node reaches are never touched.
    static std::int64_t initial_size(std::int64_t len) noexcept { return len / 8 + 64; }

    std::int64_t append_node(std::int64_t clazz) {
        const std::int64_t ix = mNodeTree.append();
        mNodeTree.self()[ix] = NODE_PACK{clazz, VAR_NONE, 0, 0, VAR_NONE};
        return ix;
    }

    void append_scalar(const TokenReader::SPAN &span) {
        const std::int64_t ix = mNodeTree.append();
        mNodeTree.self()[ix] = NODE_PACK{CLAZZ_VALUE, VAR_NONE, span.mLength, span.mFirst, VAR_NONE};
        mLatestIndex = ix;
    }

    // One value.
    void update_shift_e4() {
        ScopedGuard<RecursiveCounter> guard(mRecursiveCounter);
        switch (mRis[0]) {
        case STRU8('"'):
            append_scalar(mRis.read_string(true));
            return;
        case STRU8('+'):
        case STRU8('-'):
        case STRU8('0'):
        case STRU8('1'):
        case STRU8('2'):
        case STRU8('3'):
        case STRU8('4'):
        case STRU8('5'):
        case STRU8('6'):
        case STRU8('7'):
        case STRU8('8'):
        case STRU8('9'):
            append_scalar(mRis.read_number());
            return;
        case STRU8('t'):
        case STRU8('T'):
        case STRU8('f'):
        case STRU8('F'):
            update_shift_e2();
            return;
        case STRU8('n'):
            mLatestIndex = append_node(CLAZZ_NULL);
            mRis.read("null"_u8);
            return;
        case STRU8('['):
            update_shift_container(CLAZZ_ARRAY);
            return;
        case STRU8('{'):
            update_shift_container(CLAZZ_OBJECT);
            return;
        default:
            dynamic_assert(false);
        }
    }

    // The literal the first unit chooses, exactly.
    void update_shift_e2() {
        const std::int64_t first = mRis.position();
        const STRU8 unit = mRis[0];
        if (unit == STRU8('t'))
            mRis.read("true"_u8);
        else if (unit == STRU8('T'))
            mRis.read("TRUE"_u8);
        else if (unit == STRU8('f'))
            mRis.read("false"_u8);
        else
            mRis.read("FALSE"_u8);
        append_scalar(TokenReader::SPAN{first, mRis.position() - first});
    }

    // An array, or an object whose members are a key, ":" and a value. Elements and members
    // are chained in document order; the first one is the node after the container.
    void update_shift_container(std::int64_t clazz) {
        ScopedGuard<RecursiveCounter> guard(mRecursiveCounter);
        const bool object = clazz == CLAZZ_OBJECT;
        mRis.read(object ? "{"_u8 : "["_u8);
        const std::int64_t ix = append_node(clazz);
        mRis.read_gap();
        std::int64_t count = 0;
        if (mRis[0] != STRU8(object ? '}' : ']')) {
            std::int64_t prev = VAR_NONE;
            while (true) {
                std::int64_t key = VAR_NONE;
                if (object) {
                    key = mRis.read_string(true).mFirst;
                    mRis.read_gap();
                    mRis.read(":"_u8);
                    mRis.read_gap();
                }
                update_shift_e4();
                NODE_PACK *const nodes = mNodeTree.self();
                nodes[mLatestIndex].mKey = key;
                if (prev != VAR_NONE)
                    nodes[prev].mBrother = mLatestIndex;
                prev = mLatestIndex;
                count++;
                mRis.read_gap();
                if (mRis[0] != STRU8(','))
                    break;
                mRis.next();
                mRis.read_gap();
            }
        }
        mRis.read(object ? "}"_u8 : "]"_u8);
        NODE_PACK &node = mNodeTree.self()[ix];
        node.mLength = count;
        node.mText = VAR_NONE;
        mLatestIndex = ix;
    }

    void update_shift_e12() { dynamic_assert(mRis[0] == STRU8 ('\0')); }

    void update_heap() {
        mContext.mHeap = SharedRef<HEAP_PACK>::make(std::move(mText), std::move(mNodeTree));
        mContext.mIndex = 0;
    }

    JsonParser &mContext;
    PodList<STRU8> mText;
    TokenReader mRis;
    RecursiveCounter mRecursiveCounter;
    std::int64_t mLatestIndex;
    PodList<NODE_PACK> mNodeTree;
    std::int64_t *mStop;
};

JsonParser::JsonParser(const Buffer<STRU8, ARGC<-4>> &data) : mHeap(), mIndex(VAR_NONE) {
    JsonParser ret;
    Private::InitializeLambda(ret, data).generate();
    *this = std::move(ret);
}

JsonParser JsonParser::Private::parse(const Buffer<STRU8, ARGC<-4>> &data, std::int64_t &stop) {
    JsonParser ret;
    Private::InitializeLambda(ret, data, &stop).generate();
    return ret;
}

bool JsonParser::exist() const {
    if (!mHeap.exist() || mIndex == VAR_NONE)
        return false;
    return mHeap.to()[mIndex].mClazz != CLAZZ_NULL;
}

bool JsonParser::string_type() const { return mHeap.to()[mIndex].mClazz == CLAZZ_VALUE; }

namespace {
// The units of a span up to its first NUL: what a text built from them holds.
TEXT_SPAN span_to_nul(const STRU8 *text, std::int64_t len) noexcept {
    const void *const nul = len > 0 ? std::memchr(text, 0, std::size_t(len)) : nullptr;
    const std::int64_t ret = nul != nullptr ? static_cast<const STRU8 *>(nul) - text : len;
    return TEXT_SPAN{ret > 0 ? text : nullptr, ret > 0 ? ret : 0};
}
} // namespace

JsonParser JsonParser::child(const String<STRU8> &name) const { return member(span_of(name)); }

JsonParser JsonParser::child(const Plain<STRU8> &name) const {
    return member(span_to_nul(name.self(), name.size()));
}

template <class SPAN> JsonParser JsonParser::member(const SPAN &name) const {
    JsonParser ret(mHeap, VAR_NONE);
    if (!mHeap.exist() || mIndex == VAR_NONE)
        return ret;
    // The document is reached once: a capture's points look up tens of members each. A large
    // object's key index is built on its first lookup.
    HEAP_PACK &heap = mHeap.to();
    if (heap[mIndex].mClazz == CLAZZ_OBJECT)
        ret.mIndex = heap.find_member(mIndex, name);
    return ret;
}

Array<JsonParser> JsonParser::list() const {
    if (!exist() || mHeap.to()[mIndex].mClazz != CLAZZ_ARRAY)
        return Array<JsonParser>();
    const HEAP_PACK &heap = mHeap.to();
    Array<JsonParser> ret(heap[mIndex].mLength);
    std::int64_t m = mIndex + 1;
    for (std::int64_t i = 0; i < ret.length(); i++) {
        ret[i] = JsonParser(mHeap, m);
        m = heap[m].mBrother;
    }
    return ret;
}

Array<JsonParser> JsonParser::list(const std::int64_t &size_) const {
    Array<JsonParser> ret(size_);
    if (!exist())
        return ret;
    const HEAP_PACK &heap = mHeap.to();
    const NODE_PACK &node = heap[mIndex];
    const bool r1x = node.mClazz == CLAZZ_ARRAY;
    dynamic_assert(r1x);
    std::int64_t m = mIndex + 1;
    for (std::int64_t i = 0; i < size_ && i < node.mLength; i++) {
        ret[i] = JsonParser(mHeap, m);
        m = heap[m].mBrother;
    }
    return ret;
}

const String<STRU8> &JsonParser::value() const {
    dynamic_assert(exist ());
    dynamic_assert(string_type ());
    HEAP_PACK &heap = mHeap.to();
    if (heap.mValues.size() == 0)
        heap.mValues = Buffer<String<STRU8>, ARGC<-2>>(heap.mNodes.length());
    String<STRU8> &ret = heap.mValues[mIndex];
    const NODE_PACK &node = heap[mIndex];
    if (ret.mString.size() == 0 && node.mLength > 0)
        ret = text_of(heap.mText.self() + node.mText, node.mLength);
    return ret;
}

Buffer<STRU8, ARGC<-4>> JsonParser::units() const {
    if (!mHeap.exist() || mIndex == VAR_NONE)
        return Buffer<STRU8, ARGC<-4>>();
    const HEAP_PACK &heap = mHeap.to();
    const NODE_PACK &node = heap[mIndex];
    if (node.mClazz != CLAZZ_VALUE)
        return Buffer<STRU8, ARGC<-4>>();
    const TEXT_SPAN span = span_to_nul(heap.mText.self() + node.mText, node.mLength);
    if (span.mLength == 0)
        return Buffer<STRU8, ARGC<-4>>();
    return Buffer<STRU8, ARGC<-4>>(ARGVP<ARGC<0>>, &::ZANO::Private::as_range(span.mText), span.mLength);
}

// Numbers, literals and texts are read from the document's text itself: the texts of value ()
// are built only for its own callers.
template <class T> T JsonParser::value(const T &def) const {
    if (!mHeap.exist() || mIndex == VAR_NONE)
        return def;
    const HEAP_PACK &heap = mHeap.to();
    const NODE_PACK &node = heap[mIndex];
    if (node.mClazz != CLAZZ_VALUE)
        return def;
    const STRU8 *const text = heap.mText.self() + node.mText;
    if constexpr (std::is_same_v<T, String<STRU8>>) {
        return text_of(text, node.mLength);
    } else if constexpr (std::is_same_v<T, String<char>>) {
        T ret = T();
        _CALL_TRY_([&] { ret = StringProc::shown_u8s_as(text_of(text, node.mLength)); }, [&] { ret = def; });
        return ret;
    } else {
        T ret = T();
        _CALL_TRY_([&] { ret = parse_span<T>(text, node.mLength); }, [&] { ret = def; });
        return ret;
    }
}

template String<STRU8> JsonParser::value<String<STRU8>>(const String<STRU8> &) const;
template std::int64_t JsonParser::value<std::int64_t>(const std::int64_t &) const;
template double JsonParser::value<double>(const double &) const;
template bool JsonParser::value<bool>(const bool &) const;
template String<char> JsonParser::value<String<char>>(const String<char> &) const;

// ---------------------------------------------------------------------------------------------
// XML document

namespace {
// A run of entries in one of a document's tables.
struct RANGE_PACK {
    std::int64_t mFirst;
    std::int64_t mLength;

    std::int64_t size() const noexcept { return mLength; }
    std::int64_t length() const noexcept { return mLength; }
};

struct ATTRIBUTE_PACK {
    String<STRU8> mName;
    String<STRU8> mValue;
};
} // namespace

// One element, or the document node (no name, no attributes).
struct XmlParser::NODE_PACK {
    String<STRU8> mName;
    // The element's attributes in document order: a run of the document's attribute table.
    RANGE_PACK mAttributeMappingSet;
    // The element's children: the first one and how many (linked through mBrother).
    RANGE_PACK mMemberSet;
    std::int64_t mParent;
    std::int64_t mBrother;
    std::int64_t mChild;

    NODE_PACK()
    noexcept
        : mName(), mAttributeMappingSet{0, 0}, mMemberSet{VAR_NONE, 0}, mParent(VAR_NONE), mBrother(VAR_NONE),
          mChild(VAR_NONE) {}
    NODE_PACK(NODE_PACK &&) noexcept = default;
    NODE_PACK &operator=(NODE_PACK &&) noexcept = default;
};

struct XmlParser::HEAP_PACK {
    Buffer<NODE_PACK, ARGC<-2>> mNodes;
    Buffer<ATTRIBUTE_PACK, ARGC<-2>> mAttributes;

    HEAP_PACK(Buffer<NODE_PACK, ARGC<-2>> &&nodes, Buffer<ATTRIBUTE_PACK, ARGC<-2>> &&attributes)
    noexcept : mNodes(std::move(nodes)), mAttributes(std::move(attributes)) {}

    NODE_PACK &operator[](std::int64_t index) { return mNodes.get(index); }

    const ATTRIBUTE_PACK &attribute(const NODE_PACK &node, std::int64_t k) const {
        return mAttributes.get(node.mAttributeMappingSet.mFirst + k);
    }
};

namespace {
// The nodes and attributes of a document being built; each node's attributes are appended
// together, so they form one run.
struct XML_TREE {
    WorkList<XmlParser::NODE_PACK> mNodeTree;
    WorkList<ATTRIBUTE_PACK> mAttributeTree;

    // Links a new child k of parent after prev (or as the first one) and makes it prev.
    void update_chain(std::int64_t parent, std::int64_t k, std::int64_t &prev) {
        XmlParser::NODE_PACK &node = mNodeTree[parent];
        if (prev == VAR_NONE) {
            node.mChild = k;
            node.mMemberSet.mFirst = k;
        } else {
            mNodeTree[prev].mBrother = k;
        }
        node.mMemberSet.mLength++;
        prev = k;
    }

    template <class T> SharedRef<T> update_heap() {
        Buffer<XmlParser::NODE_PACK, ARGC<-2>> nodes = mNodeTree.take();
        Buffer<ATTRIBUTE_PACK, ARGC<-2>> attributes = mAttributeTree.take();
        return SharedRef<T>::make(std::move(nodes), std::move(attributes));
    }
};
} // namespace

// One parse of a text.
class XmlParser::Private::InitializeX1Lambda {
public:
    InitializeX1Lambda(XmlParser &context, const Buffer<STRU8, ARGC<-4>> &data)
        : mContext(context), mText(copy_text(data)), mRis(mText.self()), mRecursiveCounter(),
          mLatestIndex(VAR_NONE), mLatestString(), mTree(), mNodeTree(mTree.mNodeTree), mAttributeNameSet(),
          mAttributeNameSlot() {}

    void generate() {
        mRis.read_bom();
        update_shift_e9();
        mContext.mHeap = mTree.update_heap<HEAP_PACK>();
        mContext.mIndex = 0;
    }

private:
    void update_shift_e9() {
        if (mRis[0] == STRU8('<') && mRis[1] == STRU8('?')) {
            mRis.next();
            mRis.next();
            mRis.read("xml"_u8);
            mRis.read_gap();
            mRis.read("version"_u8);
            mRis.read_gap();
            mRis.read("="_u8);
            mRis.read_gap();
            mRis.read("\""_u8);
            mRis.read("1.0"_u8);
            mRis.read("\""_u8);
            mRis.read_gap();
            if (mRis[0] != STRU8('?')) {
                mRis.read("encoding"_u8);
                mRis.read_gap();
                mRis.read("="_u8);
                mRis.read_gap();
                mRis.read("\""_u8);
                mRis.read("utf-8"_u8);
                mRis.read("\""_u8);
                mRis.read_gap();
            }
            mRis.read("?>"_u8);
        }
        mRis.read_gap();
        const std::int64_t ix = mNodeTree.append();
        update_shift_content(ix);
        mNodeTree[ix].mChild = mLatestIndex;
        mRis.read_gap();
        dynamic_assert(mRis[0] == STRU8 ('\0'));
        mLatestIndex = ix;
    }

    // Comments and child elements up to the first unit that opens neither.
    void update_shift_content(const std::int64_t &parent) {
        ScopedGuard<RecursiveCounter> guard(mRecursiveCounter);
        std::int64_t first = VAR_NONE;
        std::int64_t prev = VAR_NONE;
        while (true) {
            if (mRis[0] == STRU8('<') && mRis[1] == STRU8('!')) {
                mRis.read("<!--"_u8);
                while (mRis[0] != STRU8('\0')) {
                    if (mRis[0] == STRU8('-') && mRis[1] == STRU8('-'))
                        break;
                    mRis.next();
                }
                mRis.read("-->"_u8);
            } else if (mRis[0] == STRU8('<') && mRis[1] != STRU8('/')) {
                update_shift_e5(parent);
                if (first == VAR_NONE)
                    first = mLatestIndex;
                mTree.update_chain(parent, mLatestIndex, prev);
            } else {
                mLatestIndex = first;
                return;
            }
            mRis.read_gap();
        }
    }

    // One element.
    void update_shift_e5(const std::int64_t &parent) {
        ScopedGuard<RecursiveCounter> guard(mRecursiveCounter);
        mRis.next();
        const std::int64_t ix = mNodeTree.append();
        mNodeTree[ix].mName = read_name();
        mNodeTree[ix].mParent = parent;
        mNodeTree[ix].mAttributeMappingSet.mFirst = mTree.mAttributeTree.length();
        mRis.read_gap();
        while (is_unit(mRis[0], UNIT_NAME_HEAD)) {
            update_shift_e3(ix);
            mRis.read_gap();
        }
        update_attribute_names();
        mRis.read_gap();
        if (mRis[0] != STRU8('>')) {
            mRis.read("/>"_u8);
            mLatestIndex = ix;
            return;
        }
        mRis.next();
        mRis.read_gap();
        update_shift_content(ix);
        mRis.read_gap();
        mRis.read("</"_u8);
        mLatestString = read_name();
        dynamic_assert(mNodeTree[ix].mName == mLatestString);
        mRis.read_gap();
        mRis.read(">"_u8);
        mLatestIndex = ix;
    }

    // One attribute of the element; a name it already has is refused.
    void update_shift_e3(const std::int64_t &element) {
        mLatestString = read_name();
        const std::int64_t ix = mAttributeNameSet.find(mLatestString);
        dynamic_assert(ix == VAR_NONE);
        mAttributeNameSet.add(mLatestString, 0);
        mAttributeNameSlot[mAttributeNameSlot.append()] = mAttributeNameSet.mTop;
        const std::int64_t p = mTree.mAttributeTree.append();
        mTree.mAttributeTree[p].mName = std::move(mLatestString);
        mNodeTree[element].mAttributeMappingSet.mLength++;
        mRis.read_gap();
        mRis.read("="_u8);
        mRis.read_gap();
        const TokenReader::SPAN value = mRis.read_string(false);
        mTree.mAttributeTree[p].mValue = text_of(mText.self() + value.mFirst, value.mLength);
    }

    // The names of one element's attributes leave the set once its start tag is read, each by
    // itself, so a set that once held many names costs nothing for the next elements.
    void update_attribute_names() {
        for (std::int64_t i = 0; i < mAttributeNameSlot.length(); i++)
            mAttributeNameSet.erase(mAttributeNameSlot[i]);
        mAttributeNameSlot.clear();
    }

    String<STRU8> read_name() {
        const TokenReader::SPAN span = mRis.read_identifier();
        return text_of(mText.self() + span.mFirst, span.mLength);
    }

    XmlParser &mContext;
    PodList<STRU8> mText;
    TokenReader mRis;
    RecursiveCounter mRecursiveCounter;
    std::int64_t mLatestIndex;
    String<STRU8> mLatestString;
    XML_TREE mTree;
    WorkList<NODE_PACK> &mNodeTree;
    Set<String<STRU8>> mAttributeNameSet;
    WorkList<std::int64_t> mAttributeNameSlot;
};

XmlParser::XmlParser(const Buffer<STRU8, ARGC<-4>> &data) : mHeap(), mIndex(VAR_NONE) {
    XmlParser ret;
    Private::InitializeX1Lambda(ret, data).generate();
    *this = std::move(ret);
}

bool XmlParser::exist() const { return mHeap.exist() && mIndex != VAR_NONE; }

const String<STRU8> &XmlParser::name() const {
    dynamic_assert(exist ());
    return mHeap.to()[mIndex].mName;
}

// A leaf is an element without children: an element with an end tag and nothing inside it is
// one as well as an empty-element tag.
const String<STRU8> &XmlParser::value() const {
    dynamic_assert(exist ());
    dynamic_assert(mHeap.to ()[mIndex].mMemberSet.size () == 0);
    dynamic_assert(mHeap.to ()[mIndex].mAttributeMappingSet.length () == 1);
    const HEAP_PACK &heap = mHeap.to();
    return heap.attribute(mHeap.to()[mIndex], 0).mValue;
}

const String<STRU8> &XmlParser::attribute(const String<STRU8> &name) const {
    static const String<STRU8> NONE;
    if (!exist())
        return NONE;
    const HEAP_PACK &heap = mHeap.to();
    const NODE_PACK &node = mHeap.to()[mIndex];
    for (std::int64_t k = 0; k < node.mAttributeMappingSet.length(); k++) {
        const ATTRIBUTE_PACK &item = heap.attribute(node, k);
        if (item.mName.equal(name))
            return item.mValue;
    }
    return NONE;
}

XmlParser XmlParser::child(const String<STRU8> &name) const {
    XmlParser ret(mHeap, VAR_NONE);
    if (!exist())
        return ret;
    HEAP_PACK &heap = mHeap.to();
    for (std::int64_t m = heap[mIndex].mChild; m != VAR_NONE; m = heap[m].mBrother) {
        if (heap[m].mName.equal(name)) {
            ret.mIndex = m;
            break;
        }
    }
    return ret;
}

template <class T> T XmlParser::value(const T &def) const {
    T ret = T();
    _CALL_TRY_([&] { ret = convert_value<T>(value()); }, [&] { ret = def; });
    return ret;
}

template std::int64_t XmlParser::value<std::int64_t>(const std::int64_t &) const;
template bool XmlParser::value<bool>(const bool &) const;

// ---------------------------------------------------------------------------------------------
// Setting merge

namespace {
// How the children of a node merge, from its attribute "type".
enum NODE_CLAZZ : std::int64_t {
    NODE_CLAZZ_ARRAY = 3,
    NODE_CLAZZ_OBJECT = 4,
    NODE_CLAZZ_TABLE = 5,
    NODE_CLAZZ_FINAL = 6,
};

// An attribute name of one found node, for the joins under an object.
struct FOUND_KEY {
    std::int64_t mFound;
    String<STRU8> mName;

    friend bool operator==(const FOUND_KEY &, const FOUND_KEY &) = default;
    friend std::strong_ordering operator<=>(const FOUND_KEY &, const FOUND_KEY &) = default;
};
} // namespace

// One merge. Pending result nodes wait on a stack; the children of the node taken from it are
// collected as found nodes, then made result nodes and pushed, so the last child's subtree is
// built first. Source handles and collected attributes are chained in tables of the merge,
// so a node's lists never grow storage of their own.
class XmlParser::Private::InitializeX2Lambda {
public:
    InitializeX2Lambda(XmlParser &context, const Array<XmlParser> &sources)
        : mContext(context), mSourceArray(sources), mTypeString("type"), mTableString("table"),
          mObjectString("object"), mArrayString("array"), mFinalString("final"), mNodeStack(), mFoundNode(),
          mFoundNodeNameSet(), mFoundAttributeSet(), mFoundSlot(), mFoundAttribute(), mBaseNode(), mTree(),
          mTempNode() {}

    void generate() {
        const std::int64_t root = mTree.mNodeTree.append();
        update_root_node(root);
        while (mNodeStack.length() > 0) {
            mTempNode = mNodeStack[mNodeStack.length() - 1];
            mNodeStack.pop();
            for (std::int64_t e = mTempNode.mBaseNode; e != VAR_NONE; e = mBaseNode[e].mNext) {
                const XmlParser h = mBaseNode[e].mHandle;
                if (mTempNode.mClazz == NODE_CLAZZ_OBJECT)
                    update_found_object_node(h);
                else if (mTempNode.mClazz == NODE_CLAZZ_ARRAY)
                    update_found_array_node(h);
                else
                    update_found_table_node(h);
            }
            update_found_node();
        }
        mContext.mHeap = mTree.update_heap<HEAP_PACK>();
        mContext.mIndex = root;
    }

private:
    struct FOUND_NODE {
        String<STRU8> mName;
        std::int64_t mClazz;
        // Chains in mFoundAttribute and mBaseNode: first and last entry.
        std::int64_t mAttributeFirst;
        std::int64_t mAttributeLast;
        std::int64_t mBaseFirst;
        std::int64_t mBaseLast;

        FOUND_NODE()
        noexcept
            : mName(), mClazz(0), mAttributeFirst(VAR_NONE), mAttributeLast(VAR_NONE), mBaseFirst(VAR_NONE),
              mBaseLast(VAR_NONE) {}
    };

    struct STACK_NODE {
        std::int64_t mIndex;
        std::int64_t mClazz;
        // The first of the chain of source handles whose nodes become this node's children.
        std::int64_t mBaseNode;
    };

    struct FOUND_ATTRIBUTE {
        ATTRIBUTE_PACK mItem;
        std::int64_t mNext;

        FOUND_ATTRIBUTE() noexcept : mItem(), mNext(VAR_NONE) {}
    };

    struct BASE_NODE {
        XmlParser mHandle;
        std::int64_t mNext;

        BASE_NODE() noexcept : mHandle(), mNext(VAR_NONE) {}
    };

    // The document node merges as an object, so the sources' nodes of one name are joined.
    void update_root_node(const std::int64_t &root) {
        std::int64_t first = VAR_NONE;
        std::int64_t last = VAR_NONE;
        for (std::int64_t i = 0; i < mSourceArray.length(); i++) {
            if (mSourceArray[i].exist())
                append_base(first, last, mSourceArray[i]);
        }
        if (first != VAR_NONE)
            mNodeStack[mNodeStack.append()] = STACK_NODE{root, NODE_CLAZZ_OBJECT, first};
    }

    void append_base(std::int64_t &first, std::int64_t &last, const XmlParser &handle) {
        const std::int64_t e = mBaseNode.append();
        mBaseNode[e].mHandle = handle;
        if (last == VAR_NONE)
            first = e;
        else
            mBaseNode[last].mNext = e;
        last = e;
    }

    void append_attribute(FOUND_NODE &f, const ATTRIBUTE_PACK &item) {
        const std::int64_t e = mFoundAttribute.append();
        mFoundAttribute[e].mItem = item;
        if (f.mAttributeLast == VAR_NONE)
            f.mAttributeFirst = e;
        else
            mFoundAttribute[f.mAttributeLast].mNext = e;
        f.mAttributeLast = e;
    }

    std::int64_t node_type(const XmlParser &n) const {
        const String<STRU8> &r1x = n.attribute(mTypeString);
        if (r1x.equal(mTableString))
            return NODE_CLAZZ_TABLE;
        if (r1x.equal(mObjectString))
            return NODE_CLAZZ_OBJECT;
        if (r1x.equal(mArrayString))
            return NODE_CLAZZ_ARRAY;
        if (r1x.equal(mFinalString))
            return NODE_CLAZZ_FINAL;
        dynamic_assert(r1x.empty ());
        return NODE_CLAZZ_TABLE;
    }

    static XmlParser first_child(const XmlParser &n) {
        return XmlParser(n.mHeap, n.mHeap.to()[n.mIndex].mChild);
    }

    static XmlParser next_sibling(const XmlParser &n) {
        return XmlParser(n.mHeap, n.mHeap.to()[n.mIndex].mBrother);
    }

    // A found node of its own for n, with a copy of its attributes and a handle on its children.
    void update_found_own_node(const XmlParser &n, const String<STRU8> &r1x, std::int64_t r2x) {
        const std::int64_t ix = mFoundNode.append();
        FOUND_NODE &f = mFoundNode[ix];
        f.mName = r1x;
        f.mClazz = r2x;
        const HEAP_PACK &heap = n.mHeap.to();
        const NODE_PACK &node = n.mHeap.to()[n.mIndex];
        for (std::int64_t k = 0; k < node.mAttributeMappingSet.length(); k++)
            append_attribute(f, heap.attribute(node, k));
        append_base(f.mBaseFirst, f.mBaseLast, first_child(n));
    }

    // Under a table or a final node: every node stays a child of its own.
    void update_found_table_node(const XmlParser &h) {
        for (XmlParser n = h; n.exist(); n = next_sibling(n)) {
            const String<STRU8> &r1x = n.name();
            const std::int64_t r2x = node_type(n);
            update_found_own_node(n, r1x, r2x);
        }
    }

    // Under an object: nodes of one name join; the attribute seen first keeps its value.
    void update_found_object_node(const XmlParser &h) {
        for (XmlParser n = h; n.exist(); n = next_sibling(n)) {
            const String<STRU8> &r1x = n.name();
            const std::int64_t r2x = node_type(n);
            std::int64_t ix = mFoundNodeNameSet.map(r1x);
            if (ix != VAR_NONE) {
                dynamic_assert(mFoundNode[ix].mClazz == r2x);
                dynamic_assert(r2x != NODE_CLAZZ_FINAL);
            } else {
                ix = mFoundNode.append();
                mFoundNodeNameSet.add(r1x, ix);
                mFoundSlot[mFoundSlot.append()] = FOUND_SLOT{mFoundNodeNameSet.mTop, VAR_NONE};
                mFoundNode[ix].mName = r1x;
                mFoundNode[ix].mClazz = r2x;
            }
            const HEAP_PACK &heap = n.mHeap.to();
            const NODE_PACK &node = n.mHeap.to()[n.mIndex];
            for (std::int64_t k = 0; k < node.mAttributeMappingSet.length(); k++) {
                const ATTRIBUTE_PACK &item = heap.attribute(node, k);
                const FOUND_KEY key{ix, item.mName};
                if (mFoundAttributeSet.find(key) != VAR_NONE)
                    continue;
                mFoundAttributeSet.add(key, 0);
                mFoundSlot[mFoundSlot.append()] = FOUND_SLOT{VAR_NONE, mFoundAttributeSet.mTop};
                append_attribute(mFoundNode[ix], item);
            }
            FOUND_NODE &f = mFoundNode[ix];
            append_base(f.mBaseFirst, f.mBaseLast, first_child(n));
        }
    }

    // Under an array: every node stays a child of its own, all named as the first; only the
    // first may be final.
    void update_found_array_node(const XmlParser &h) {
        for (XmlParser n = h; n.exist(); n = next_sibling(n)) {
            const String<STRU8> &r1x = n.name();
            const std::int64_t r2x = node_type(n);
            if (mFoundNode.length() > 0) {
                const std::int64_t ix = 0;
                dynamic_assert(mFoundNode[ix].mName == r1x);
                dynamic_assert(r2x != NODE_CLAZZ_FINAL);
            }
            update_found_own_node(n, r1x, r2x);
        }
    }

    // The found nodes become the children of the node in work, in the order they were found,
    // and wait on the stack for their own children.
    void update_found_node() {
        WorkList<NODE_PACK> &nodes = mTree.mNodeTree;
        WorkList<ATTRIBUTE_PACK> &attributes = mTree.mAttributeTree;
        std::int64_t prev = VAR_NONE;
        for (std::int64_t i = 0; i < mFoundNode.length(); i++) {
            FOUND_NODE &f = mFoundNode[i];
            const std::int64_t k = nodes.append();
            nodes[k].mName = std::move(f.mName);
            nodes[k].mParent = mTempNode.mIndex;
            nodes[k].mAttributeMappingSet.mFirst = attributes.length();
            for (std::int64_t e = f.mAttributeFirst; e != VAR_NONE; e = mFoundAttribute[e].mNext) {
                attributes[attributes.append()] = std::move(mFoundAttribute[e].mItem);
                nodes[k].mAttributeMappingSet.mLength++;
            }
            mTree.update_chain(mTempNode.mIndex, k, prev);
            mNodeStack[mNodeStack.append()] = STACK_NODE{k, f.mClazz, f.mBaseFirst};
        }
        // Each entry leaves its set by itself, so a node that once had many children costs
        // nothing for the next nodes.
        for (std::int64_t i = 0; i < mFoundSlot.length(); i++) {
            if (mFoundSlot[i].mName != VAR_NONE)
                mFoundNodeNameSet.erase(mFoundSlot[i].mName);
            else
                mFoundAttributeSet.erase(mFoundSlot[i].mAttribute);
        }
        mFoundSlot.clear();
        mFoundNode.clear();
    }

    struct FOUND_SLOT {
        std::int64_t mName;
        std::int64_t mAttribute;
    };

    XmlParser &mContext;
    const Array<XmlParser> &mSourceArray;
    const String<STRU8> mTypeString;
    const String<STRU8> mTableString;
    const String<STRU8> mObjectString;
    const String<STRU8> mArrayString;
    const String<STRU8> mFinalString;
    WorkList<STACK_NODE> mNodeStack;
    WorkList<FOUND_NODE> mFoundNode;
    Set<String<STRU8>> mFoundNodeNameSet;
    Set<FOUND_KEY> mFoundAttributeSet;
    WorkList<FOUND_SLOT> mFoundSlot;
    WorkList<FOUND_ATTRIBUTE> mFoundAttribute;
    WorkList<BASE_NODE> mBaseNode;
    XML_TREE mTree;
    STACK_NODE mTempNode;
};

XmlParser::XmlParser(const Array<XmlParser> &sources) : mHeap(), mIndex(VAR_NONE) {
    XmlParser ret;
    Private::InitializeX2Lambda(ret, sources).generate();
    *this = std::move(ret);
}

// ---------------------------------------------------------------------------------------------
// JSON string writer

namespace {
// Per unit: 0 written as it is, 1 written as \u00XX, else the letter of its two-unit escape.
struct WRITE_TABLE {
    STRU8 mEscape[256];

    constexpr WRITE_TABLE() : mEscape{} {
        for (std::int64_t unit = 0; unit < 32; unit++)
            mEscape[unit] = 1;
        mEscape[127] = 1;
        const STRU8 escapes[][2] = {{9, 't'},  {8, 'b'},  {13, 'r'}, {10, 'n'},
                                    {12, 'f'}, {34, '"'}, {47, '/'}, {92, '\\'}};
        for (const auto &escape : escapes)
            mEscape[escape[0]] = escape[1];
    }
};

constexpr WRITE_TABLE WRITE_ESCAPES{};
} // namespace

TextWriter<STRU8> &SerializationProc::write_json_string(TextWriter<STRU8> &writer,
                                                        const PhanRef<const String<STRU8>> &text) {
    static constexpr char HEX[] = "0123456789abcdef";
    // The storage always ends with a NUL, the text's end: the scan below stops there without a
    // pass of its own to measure the text.
    const String<STRU8> &string = text.to();
    const STRU8 *at = string.mString.mBuffer;
    const STRU8 *const end = at + string.mString.size();
    writer.write(STRU8('"'));
    // Where the storage at hand holds the longest text the string could give (each unit six,
    // and the closing quotation mark), the units are stored in place as they are scanned: the
    // units the appends below would write.
    if (6 * string.mString.size() + 1 <= writer.mStream.size() - writer.mWrite) {
        STRU8 *to = writer.mStream.mBuffer + writer.mWrite;
        for (; at != end && *at != 0; at++) {
            const STRU8 unit = *at;
            const STRU8 escape = WRITE_ESCAPES.mEscape[unit];
            if (escape == 0) {
                *to++ = unit;
                continue;
            }
            *to++ = STRU8('\\');
            if (escape == 1) {
                to[0] = STRU8('u');
                to[1] = STRU8('0');
                to[2] = STRU8('0');
                to[3] = STRU8(HEX[unit >> 4]);
                to[4] = STRU8(HEX[unit & 15]);
                to += 5;
            } else {
                *to++ = escape;
            }
        }
        *to++ = STRU8('"');
        writer.mWrite = to - writer.mStream.mBuffer;
        return writer;
    }
    while (at != end) {
        // A run of units written as they are goes in one append; a writer that runs out of
        // room takes it unit by unit, so what fitted stays written as before. NUL is of the
        // \u00XX class, so the run stops at the text's end too.
        const STRU8 *run_end = at;
        while (run_end != end && WRITE_ESCAPES.mEscape[*run_end] == 0)
            run_end++;
        if (run_end != at)
            writer.write(Buffer<STRU8, ARGC<-4>>(ARGVP<ARGC<0>>, &Private::as_range(at), run_end - at));
        if (run_end == end || *run_end == 0)
            break;
        const STRU8 unit = *run_end;
        const STRU8 escape = WRITE_ESCAPES.mEscape[unit];
        if (escape == 1) {
            const STRU8 sequence[] = {STRU8('\\'),           STRU8('u'),           STRU8('0'), STRU8('0'),
                                      STRU8(HEX[unit >> 4]), STRU8(HEX[unit & 15])};
            writer.write(Buffer<STRU8, ARGC<-4>>(ARGVP<ARGC<0>>, &Private::as_range(&sequence[0]), 6));
        } else {
            const STRU8 sequence[] = {STRU8('\\'), escape};
            writer.write(Buffer<STRU8, ARGC<-4>>(ARGVP<ARGC<0>>, &Private::as_range(&sequence[0]), 2));
        }
        at = run_end + 1;
    }
    writer.write(STRU8('"'));
    return writer;
}

std::int64_t SerializationProc::json_string_length(const String<STRU8> &text) {
    const STRU8 *const units = text.mString.mBuffer;
    std::int64_t ret = 2;
    for (std::int64_t i = 0; i < text.mString.size() && units[i] != 0; i++) {
        const STRU8 escape = WRITE_ESCAPES.mEscape[units[i]];
        ret += escape == 0 ? 1 : (escape == 1 ? 6 : 2);
    }
    return ret;
}

} // namespace ZANO
