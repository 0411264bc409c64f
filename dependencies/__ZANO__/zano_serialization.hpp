#pragma once
// Documents: the read-only JSON and XML documents with their access by name and position and
// their values with defaults, the merge of several setting documents into one, and the string
// form of JSON text that every writer of the system puts out (zano_serialization.cpp).
//
// A document handle is {shared node heap, node index}: parsing builds every node of a text at
// once, lookups return further handles into the same heap, and the heap lives as long as any
// handle into it. The share count is plain: the handles of one document belong to one thread
// at a time.

#include "zano_string.hpp"

#include <cstdint>

namespace ZANO {

// The nesting limit of both parsers' counters: every value or element costs a level, every
// container or element with an end tag one more, so 128 nested containers pass and 129 fail.
using DEFAULT_RECURSIVE_SIZE = ARGC<256>;

class JsonParser {
public:
    struct NODE_PACK;
    struct HEAP_PACK;

    struct Private {
        class InitializeLambda;

        // As the constructor; stop is the position in data where reading stopped, set also
        // when the parse fails.
        static JsonParser parse(const Buffer<STRU8, ARGC<-4>> &data, std::int64_t &stop);
    };

    // The null parser: nothing exists in it, every lookup finds nothing.
    JsonParser() noexcept : mHeap(), mIndex(VAR_NONE) {}

    // The whole text (UTF-8) as one document, designating its root value. The view is read
    // only during the call. A malformed text fails the check that meets the fault, and no
    // document results.
    explicit JsonParser(const Buffer<STRU8, ARGC<-4>> &data);

    JsonParser(const JsonParser &) = default;
    JsonParser(JsonParser &&) noexcept = default;
    JsonParser &operator=(const JsonParser &) = default;
    // The source gives up its heap and keeps its index.
    JsonParser &operator=(JsonParser &&) noexcept = default;
    ~JsonParser() noexcept = default;

    // A value is designated and it is not a JSON null.
    [[nodiscard]] bool exist() const;

    // The value of the member of that name (its first occurrence), or a handle that does not
    // exist when this is no object or has no such member.
    JsonParser child(const String<STRU8> &name) const;
    // The same lookup by a literal, which builds no text: readers look up thousands of members.
    JsonParser child(const Plain<STRU8> &name) const;

    // The elements of an array in order; empty for anything else.
    Array<JsonParser> list() const;

    // Exactly size_ handles: the first elements of the array, then null parsers. An existing
    // value that is no array fails "r1x".
    Array<JsonParser> list(const std::int64_t &size_) const;

    // The text of a number (as written), a string (unescaped) or a boolean (as written).
    const String<STRU8> &value() const;

    // The text converted to T (String<STRU8>, std::int64_t, double, bool or String<char>); def
    // whenever the value is missing, of another kind or does not convert. Never fails. A
    // String<char> is the text as the code page shows it (StringProc::shown_u8s_as): what the page
    // cannot spell reads as "\xHH", so the text matches no other text, in every locale.
    template <class T> T value(const T &def) const;

    // The units value<String<STRU8>> (...) copies, up to the first NUL, read in place; none when
    // the value is missing or of another kind. Valid while a handle of the document lives.
    Buffer<STRU8, ARGC<-4>> units() const;

    // The document of a file, or the null parser when there is no such file (or a folder stands
    // there). A file that exists but cannot be read, or is empty or malformed, fails; so does one
    // the system hides (find_refusal), whose refused open names it with the system's reason.
    static JsonParser load_file(const String<char> &path);

    // The document of data, the content of file. A malformed text first prints the ERROR line
    // "<file> : not a valid JSON document, reading stopped at line <l>, column <c>" (both
    // counted from 1, the column in bytes), then fails as the constructor does.
    static JsonParser parse_file(const Buffer<STRU8, ARGC<-4>> &data, const String<char> &file);

    SharedRef<HEAP_PACK> mHeap;
    std::int64_t mIndex;

private:
    JsonParser(const SharedRef<HEAP_PACK> &heap, std::int64_t index) : mHeap(heap), mIndex(index) {}

    bool string_type() const;

    // The member of an object by a span of name units (a type of the readers' own).
    template <class SPAN> JsonParser member(const SPAN &name) const;
};

class XmlParser {
public:
    struct NODE_PACK;
    struct HEAP_PACK;

    struct Private {
        class InitializeX1Lambda;
        class InitializeX2Lambda;
    };

    XmlParser() noexcept : mHeap(), mIndex(VAR_NONE) {}

    // The whole text (UTF-8) as one document, designating the document node, whose children
    // are the top-level elements. Fails on the first fault; no document results.
    explicit XmlParser(const Buffer<STRU8, ARGC<-4>> &data);

    // A new document merging the nodes the sources designate, each with its following
    // siblings; earlier sources win. Its document node holds the merged nodes. Handles that do
    // not exist are skipped. The sources are only read.
    explicit XmlParser(const Array<XmlParser> &sources);

    XmlParser(const XmlParser &) = default;
    XmlParser(XmlParser &&) noexcept = default;
    XmlParser &operator=(const XmlParser &) = default;
    XmlParser &operator=(XmlParser &&) noexcept = default;
    ~XmlParser() noexcept = default;

    [[nodiscard]] bool exist() const;

    // The element name; empty for the document node.
    const String<STRU8> &name() const;

    // The value of a leaf: an element without children that has exactly one attribute.
    const String<STRU8> &value() const;

    // The value of the attribute of that name, or an empty text; never fails.
    const String<STRU8> &attribute(const String<STRU8> &name) const;

    // The first child element of that name, or a handle that does not exist.
    XmlParser child(const String<STRU8> &name) const;

    // The leaf's value as T (std::int64_t or bool); def whenever anything fails.
    template <class T> T value(const T &def) const;

    // The document of a setting file, or the null parser: silently when there is no such file,
    // and with one WARN line naming it when the file cannot be read (the system hiding it
    // included) or is not a document this reader takes. A skipped file never stops a run.
    static XmlParser load_setting_file(const String<char> &path);

    SharedRef<HEAP_PACK> mHeap;
    std::int64_t mIndex;

private:
    XmlParser(const SharedRef<HEAP_PACK> &heap, std::int64_t index) : mHeap(heap), mIndex(index) {}
};

class SerializationProc {
public:
    // The text as a JSON string: quotation marks around it, TAB, BS, CR, LF, FF, quotation
    // mark, slash and backslash as their two-unit escapes, the other control units and DEL as
    // \u00XX; every other unit, UTF-8 sequences included, unchanged. Only the units before the
    // first NUL count. A full writer fails in its own check with what fitted written.
    static TextWriter<STRU8> &write_json_string(TextWriter<STRU8> &writer,
                                                const PhanRef<const String<STRU8>> &text);

    // The number of units write_json_string writes for text, quotation marks included.
    static std::int64_t json_string_length(const String<STRU8> &text);
};

} // namespace ZANO
