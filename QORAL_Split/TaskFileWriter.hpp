#pragma once
// The one writer of the JSON files the library writes: the task files of the later stages, the
// project file and the joined upload list all take its layout.

#include "zano_serialization.hpp"
#include "zano_string.hpp"

#include <cstdint>

namespace QORAL {

// A task file in the layout all of them share: "{" first, every member, element and closing
// bracket on a line of its own after CR LF, a "," opening the line of every item but the first of
// its container, one TAB per open container, no blank anywhere, no line end after the last "}".
// The text grows up to the capacity given; a text that does not fit fails before anything is
// saved, and the save replaces the file whole.
class TaskFileWriter {
public:
    // The document's "{" is written and its level open.
    explicit TaskFileWriter(std::int64_t capacity);

    // A member's key, "\"key\":", on a new line; its value is written next.
    void key(const ZANO::Plain<char> &key);
    // The key of a numbered member, stem and number: "src1_0", "src11".
    void key(const ZANO::Plain<char> &stem, std::int64_t number);

    void text(const ZANO::String<ZANO::STRU8> &value);
    void integer(std::int64_t value);
    // The shortest text that reads back as the value.
    void real(double value);
    void boolean(bool value);
    void null();

    // A key with its value.
    void text_member(const ZANO::Plain<char> &key, const ZANO::String<ZANO::STRU8> &value);
    void integer_member(const ZANO::Plain<char> &key, std::int64_t value);
    void real_member(const ZANO::Plain<char> &key, double value);
    void boolean_member(const ZANO::Plain<char> &key, bool value);

    // An object or array member: the key, its bracket on the key's line, and a level of its own.
    void open_object(const ZANO::Plain<char> &key);
    void open_array(const ZANO::Plain<char> &key);
    // An object element of an array: "{" on a line of its own.
    void open_element();
    void close_object();
    void close_array();
    // An array without elements on its key's line, written after the key: "[]".
    void empty_array();

    // An array of numbers kept on the key's line: "\"gain\":[1,1,1]".
    void compact_reals(const ZANO::Plain<char> &key, const double *values, std::int64_t count);

    // A fixed text on a line of its own, written as it stands.
    void line(const ZANO::Plain<char> &piece);

    // The units written so far, and room for len in all taken at once (at most the capacity).
    std::int64_t length() const;
    void reserve(std::int64_t len);
    // The units text and integer write for a value.
    static std::int64_t text_length(const ZANO::String<ZANO::STRU8> &value);
    static std::int64_t integer_length(std::int64_t value);

    // Closes the document and replaces the file at path by the text.
    void save(const ZANO::String<char> &path);

private:
    void item();
    void units(const ZANO::Plain<char> &piece);
    void key(const ZANO::Plain<char> &stem, std::int64_t number, bool numbered);

    ZANO::TextWriter<ZANO::STRU8> mWriter;
    ZANO::AutoRef<ZANO::TextRepeater<ZANO::STRU8>> mRepeater;
};

} // namespace QORAL
