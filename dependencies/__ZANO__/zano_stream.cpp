#include "zano_stream.hpp"
// The tokenizer under the JSON and XML readers and the layout of written JSON.

namespace ZANO {

namespace {
// Units that the document readers skip between tokens and that may stand raw inside a string.
constexpr STRU8 SPACE_UNITS[] = {32, 9, 11, 8, 13, 10, 12};

// The escapes, letter after a backslash to unit: exactly those the JSON string writer produces.
constexpr STRU8 ESCAPE_UNITS[][2] = {{'t', 9},  {'v', 11},  {'b', 8},  {'r', 13}, {'n', 10},
                                     {'f', 12}, {'\'', 39}, {'"', 34}, {'/', 47}, {'\\', 92}};

bool is_digit(STRU8 unit) noexcept { return unit >= STRU8('0') && unit <= STRU8('9'); }

bool is_control(STRU8 unit) noexcept { return unit < 33 || unit == 127; }

bool is_name_unit(STRU8 unit) noexcept {
    return (unit >= STRU8('A') && unit <= STRU8('Z')) || (unit >= STRU8('a') && unit <= STRU8('z')) ||
           is_digit(unit) || unit == STRU8('_') || unit == STRU8('-') || unit == STRU8('.') ||
           unit == STRU8(':');
}
} // namespace

RegularReader::RegularReader(PhanRef<TextReader<STRU8>> &&reader, const std::int64_t &size_)
    : mHeap(), mReader(std::move(reader)), mCache(), mHintQuoted(false), mHintLength(0) {
    dynamic_assert(exist ());
    TextReader<STRU8> &source = mReader.to();
    TextReader<STRU8>::Private::Attribute attr = source.attribute();
    for (const STRU8 &unit : SPACE_UNITS)
        attr.modify_space(unit);
    for (const auto &escape : ESCAPE_UNITS)
        attr.modify_escape_r(escape[0], escape[1]);
    source.read(BOM);
    mCache = Deque<STRU8>(size_);
    for (std::int64_t i = 0; i < size_; i++) {
        STRU8 unit = 0;
        source.read(unit);
        mCache.add(unit);
    }
}

RegularReader::RegularReader(const RegularReader &that)
    : mHeap(), mReader(), mCache(that.mCache), mHintQuoted(false), mHintLength(0) {
    dynamic_assert(that.exist ());
    mHeap = SharedRef<HEAP_PACK>::make(HEAP_PACK{that.mReader.to()});
    mReader = PhanRef<TextReader<STRU8>>(mHeap.to().mReader);
}

RegularReader &RegularReader::operator=(RegularReader &&that) noexcept {
    if (this == &that)
        return *this;
    mHeap = std::move(that.mHeap);
    mReader = std::move(that.mReader);
    mCache = std::move(that.mCache);
    mHintQuoted = that.mHintQuoted;
    mHintLength = that.mHintLength;
    that.mHintQuoted = false;
    that.mHintLength = 0;
    return *this;
}

STRU8 RegularReader::get(const std::int64_t &index) const {
    dynamic_assert(index >= 0 && index < mCache.length ());
    return mCache.get(mCache.find_pos(index));
}

void RegularReader::next() {
    mCache.take();
    STRU8 unit = 0;
    mReader.to().read(unit);
    mCache.add(unit);
}

STRU8 RegularReader::ahead(std::int64_t index) const {
    const std::int64_t cached = mCache.length();
    if (index < cached)
        return get(index);
    return mReader.to().peek(index - cached);
}

void RegularReader::read(const GAP_TAG &) {
    const TextReader<STRU8>::Private::Attribute attr = mReader.to().attribute();
    while (attr.varify_space(get(0)))
        next();
}

void RegularReader::read(const Plain<STRU8> &text) {
    const STRU8 *const data = text.self();
    for (std::int64_t i = 0; i < text.size(); i++) {
        dynamic_assert(get (0) == data[i]);
        next();
    }
}

// [+|-]d[ddd][.ddd][e|E[+|-]d[ddd]]; a leading 0 ends the integer part, and a point needs no
// digit after it here (the conversion to a double refuses one without).
void RegularReader::read(const HINT_VALUE_TAG &) {
    mHintQuoted = false;
    mHintLength = 0;
    std::int64_t k = 0;
    if (ahead(k) == STRU8('+') || ahead(k) == STRU8('-'))
        k++;
    const STRU8 r1x = ahead(k);
    dynamic_assert(r1x >= STRU8 ('0') && r1x <= STRU8 ('9'));
    k++;
    if (r1x != STRU8('0')) {
        while (is_digit(ahead(k)))
            k++;
    }
    if (ahead(k) == STRU8('.')) {
        k++;
        while (is_digit(ahead(k)))
            k++;
    }
    if (ahead(k) == STRU8('e') || ahead(k) == STRU8('E')) {
        k++;
        if (ahead(k) == STRU8('+') || ahead(k) == STRU8('-'))
            k++;
        const STRU8 rax[1] = {ahead(k)};
        dynamic_assert(rax[0] >= STRU8 ('0') && rax[0] <= STRU8 ('9'));
        while (is_digit(ahead(k)))
            k++;
    }
    mHintLength = k;
}

// "…": raw units from 128 up pass as they are (UTF-8), an escape pair counts as one unit, and
// of the control units only the registered spaces may stand raw.
void RegularReader::read(const HINT_STRING_TAG &) {
    mHintQuoted = true;
    mHintLength = 0;
    const TextReader<STRU8>::Private::Attribute attr = mReader.to().attribute();
    {
        const STRU8 rax[1] = {ahead(0)};
        dynamic_assert(rax[0] == STRU8 ('\"'));
    }
    std::int64_t k = 1;
    std::int64_t len = 0;
    while (ahead(k) != STRU8('"') && ahead(k) != STRU8(0)) {
        const STRU8 unit = ahead(k);
        k++;
        if (unit == STRU8('\\')) {
            attr.convert_escape_r(ahead(k));
            k++;
        } else {
            const bool r2x = is_control(unit) && !attr.varify_space(unit);
            dynamic_assert(!r2x);
        }
        len++;
    }
    {
        const STRU8 rax[1] = {ahead(k)};
        dynamic_assert(rax[0] == STRU8 ('\"'));
    }
    mHintLength = len;
}

// A letter or '_', then letters, digits, '_', '-', '.' and ':'.
void RegularReader::read(const HINT_IDENTIFIER_TAG &) {
    mHintQuoted = false;
    mHintLength = 0;
    const STRU8 unit = ahead(0);
    const bool r1x = unit >= STRU8('A') && unit <= STRU8('Z');
    const bool r2x = unit >= STRU8('a') && unit <= STRU8('z');
    const bool r3x = unit == STRU8('_');
    dynamic_assert(r1x || r2x || r3x);
    std::int64_t k = 1;
    while (is_name_unit(ahead(k)))
        k++;
    mHintLength = k;
}

void RegularReader::read(String<STRU8> &out) {
    const bool quoted = mHintQuoted;
    const std::int64_t n = mHintLength;
    mHintQuoted = false;
    mHintLength = 0;
    if (n > out.size())
        out = String<STRU8>(n);
    else
        out.clear();
    const TextReader<STRU8>::Private::Attribute attr = mReader.to().attribute();
    if (quoted) {
        dynamic_assert(get (0) == STRU8 ('\"'));
        next();
    }
    for (std::int64_t i = 0; i < n; i++) {
        const STRU8 unit = get(0);
        next();
        if (unit == STRU8('\\')) {
            const STRU8 letter = get(0);
            next();
            out.get(i) = attr.convert_escape_r(letter);
        } else {
            const bool r5x = is_control(unit) && !attr.varify_space(unit);
            dynamic_assert(!r5x);
            out.get(i) = unit;
        }
    }
    if (quoted) {
        dynamic_assert(get (0) == STRU8 ('\"'));
        next();
    }
}

TextRepeater<STRU8>::TextRepeater(const Plain<STRU8> &indent, const Plain<STRU8> &gap)
    : mMaxDepth(256), mIndent(indent), mGap(gap), mCounter(0), mFlatDepth(), mLevelEmpty() {
    mFlatDepth = SharedRef<std::int64_t>::make(mMaxDepth);
    mLevelEmpty = SharedRef<Deque<bool>>::make(2 * mMaxDepth);
    mLevelEmpty.to().add(true);
}

void TextRepeater<STRU8>::lock() {
    dynamic_assert(mCounter < mMaxDepth);
    mCounter += 1;
    mLevelEmpty.to().add(true);
}

// The enclosing level counts as empty again: the closing bracket that follows gets no separator.
void TextRepeater<STRU8>::unlock() {
    Deque<bool> &flags = mLevelEmpty.to();
    flags.pop();
    flags.pop();
    flags.add(true);
    mCounter -= 1;
}

void TextRepeater<STRU8>::friend_write(TextWriter<STRU8> &writer) const {
    std::int64_t &flat_depth = mFlatDepth.to();
    Deque<bool> &flags = mLevelEmpty.to();
    // The innermost level's flag, set in place: what a pop and an add would leave.
    bool &level_flag = flags.get(flags.tail());
    const bool level_empty = level_flag;
    if (mCounter > flat_depth) {
        if (!level_empty)
            writer.write(mGap);
        level_flag = false;
        return;
    }
    if (mCounter == flat_depth && level_empty) {
        // The first item after a one-line list: line breaking comes back.
        flat_depth = mMaxDepth;
        level_flag = false;
        return;
    }
    // The texts measured once, not once a level.
    const std::int64_t gap_length = level_empty ? 0 : mGap.length();
    const std::int64_t indent_length = mIndent.length();
    level_flag = false;
    // The line end, the separator and the indents stored in one step where the storage at hand
    // holds them and the line end's own check passes: the units the pieces would write, in
    // their order. Otherwise the pieces go one by one, and a writer that runs out of room fails
    // where they would.
    const std::int64_t block_length = 2 + gap_length + mCounter * indent_length;
    if (block_length <= writer.mStream.size() - writer.mWrite && writer.length() + 2 < writer.size()) {
        STRU8 *const to = writer.mStream.mBuffer + writer.mWrite;
        to[0] = STRU8(13);
        to[1] = STRU8(10);
        std::int64_t at = 2;
        if (gap_length > 0)
            std::memcpy(to + at, mGap.mString.mBuffer, std::size_t(gap_length));
        at += gap_length;
        if (indent_length == 1)
            std::memset(to + at, mIndent.mString.mBuffer[0], std::size_t(mCounter));
        for (std::int64_t i = 0; indent_length > 1 && i < mCounter; i++, at += indent_length)
            std::memcpy(to + at, mIndent.mString.mBuffer, std::size_t(indent_length));
        writer.mWrite += block_length;
        return;
    }
    writer.write(ENDL);
    if (gap_length > 0)
        writer.write(mGap);
    const Buffer<STRU8, ARGC<-4>> indent(
        ARGVP<ARGC<0>>, &Private::as_range(std::as_const(mIndent.mString.mBuffer)), indent_length);
    for (std::int64_t i = 0; i < mCounter; i++)
        writer.write(indent);
}

} // namespace ZANO
