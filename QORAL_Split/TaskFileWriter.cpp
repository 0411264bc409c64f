#include "TaskFileWriter.hpp"

#include "zano_filesystem.hpp"

#include <cstring>

namespace QORAL {

using ZANO::FileSystemProc;
using ZANO::Plain;
using ZANO::String;
using ZANO::STRU8;

using ZANO::operator""_u8;

TaskFileWriter::TaskFileWriter(std::int64_t capacity)
    : mWriter(capacity), mRepeater(ZANO::AutoRef<ZANO::TextRepeater<STRU8>>::make("\t"_u8, ","_u8)) {
    mWriter.write("{"_u8);
    mRepeater.to().lock();
}

// Called by name, not through the writer's binder: the repeater's type is known here.
void TaskFileWriter::item() { mRepeater.to().TextRepeater<STRU8>::friend_write(mWriter); }

void TaskFileWriter::units(const Plain<char> &piece) {
    mWriter.write(ZANO::Buffer<STRU8, ZANO::ARGC<-4>>(
        ZANO::ARGVP<ZANO::ARGC<0>>, &ZANO::Private::as_range(reinterpret_cast<const STRU8 *>(piece.self())),
        piece.size()));
}

// The quotation mark, the stem, a one-digit number and the closing units stored in place where
// the storage at hand holds them: the units the pieces would write, in their order. Otherwise,
// and for longer numbers, the pieces go one by one, and a writer that runs out of room fails
// where they would.
void TaskFileWriter::key(const Plain<char> &stem, std::int64_t number, bool numbered) {
    item();
    const bool one_digit = number >= 0 && number < 10;
    const std::int64_t len = stem.size() + (numbered ? 4 : 3);
    if ((!numbered || one_digit) && len <= mWriter.mStream.size() - mWriter.mWrite) {
        STRU8 *const to = mWriter.mStream.mBuffer + mWriter.mWrite;
        to[0] = STRU8('"');
        std::memcpy(to + 1, stem.self(), std::size_t(stem.size()));
        if (numbered)
            to[len - 3] = STRU8('0' + number);
        to[len - 2] = STRU8('"');
        to[len - 1] = STRU8(':');
        mWriter.mWrite += len;
        return;
    }
    mWriter.write(STRU8('"'));
    units(stem);
    if (numbered)
        mWriter.write(number);
    mWriter.write("\":"_u8);
}

void TaskFileWriter::key(const Plain<char> &key) { this->key(key, 0, false); }

void TaskFileWriter::key(const Plain<char> &stem, std::int64_t number) { key(stem, number, true); }

void TaskFileWriter::text(const String<STRU8> &value) {
    ZANO::SerializationProc::write_json_string(mWriter, ZANO::PhanRef<const String<STRU8>>(value));
}

void TaskFileWriter::integer(std::int64_t value) { mWriter.write(value); }

void TaskFileWriter::real(double value) { mWriter.write(value); }

void TaskFileWriter::boolean(bool value) {
    if (value)
        mWriter.write("true"_u8);
    else
        mWriter.write("false"_u8);
}

void TaskFileWriter::null() { mWriter.write("null"_u8); }

void TaskFileWriter::text_member(const Plain<char> &key, const String<STRU8> &value) {
    this->key(key);
    text(value);
}

void TaskFileWriter::integer_member(const Plain<char> &key, std::int64_t value) {
    this->key(key);
    integer(value);
}

void TaskFileWriter::real_member(const Plain<char> &key, double value) {
    this->key(key);
    real(value);
}

void TaskFileWriter::boolean_member(const Plain<char> &key, bool value) {
    this->key(key);
    boolean(value);
}

void TaskFileWriter::open_object(const Plain<char> &key) {
    this->key(key);
    mWriter.write(STRU8('{'));
    mRepeater.to().lock();
}

void TaskFileWriter::open_array(const Plain<char> &key) {
    this->key(key);
    mWriter.write(STRU8('['));
    mRepeater.to().lock();
}

void TaskFileWriter::open_element() {
    item();
    mWriter.write(STRU8('{'));
    mRepeater.to().lock();
}

void TaskFileWriter::empty_array() { mWriter.write("[]"_u8); }

void TaskFileWriter::close_object() {
    mRepeater.to().unlock();
    item();
    mWriter.write(STRU8('}'));
}

void TaskFileWriter::close_array() {
    mRepeater.to().unlock();
    item();
    mWriter.write(STRU8(']'));
}

// The repeater keeps levels deeper than its flat depth on one line; the first item after them
// brings line breaking back without writing anything.
void TaskFileWriter::compact_reals(const Plain<char> &key, const double *values, std::int64_t count) {
    ZANO::TextRepeater<STRU8> &repeater = mRepeater.to();
    this->key(key);
    mWriter.write(STRU8('['));
    repeater.mFlatDepth.to() = repeater.mCounter;
    repeater.lock();
    for (std::int64_t i = 0; i < count; i++) {
        item();
        real(values[i]);
    }
    repeater.unlock();
    item();
    mWriter.write(STRU8(']'));
}

void TaskFileWriter::line(const Plain<char> &piece) {
    item();
    units(piece);
}

std::int64_t TaskFileWriter::length() const { return mWriter.length(); }

void TaskFileWriter::reserve(std::int64_t len) { mWriter.reserve(len); }

std::int64_t TaskFileWriter::text_length(const String<STRU8> &value) {
    return ZANO::SerializationProc::json_string_length(value);
}

std::int64_t TaskFileWriter::integer_length(std::int64_t value) {
    // A '-', then the digits of the magnitude; taken in the negatives, where every magnitude fits.
    std::int64_t ret = value < 0 ? 2 : 1;
    for (std::int64_t rest = value < 0 ? value : -value; rest <= -10; rest /= 10)
        ret++;
    return ret;
}

void TaskFileWriter::save(const String<char> &path) {
    close_object();
    FileSystemProc::save_file(path, mWriter.raw());
}

} // namespace QORAL
