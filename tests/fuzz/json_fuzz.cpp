// libFuzzer target of the JSON reader and the JSON string writer (scripts/fuzz builds and runs it).
// Any input may be refused, but only by a failed check: a crash, a hang, a leak or a text that
// does not read back the way it was written is a fault.

#include "zano_serialization.hpp"

#include "fuzz_input.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using namespace ZANO;

// The text written as a JSON string must read back to itself whenever the reader takes it.
void check_written(const String<STRU8> &text) {
    TextWriter<STRU8> writer(8 * text.length() + 8);
    SerializationProc::write_json_string(writer, PhanRef<const String<STRU8>>(text));
    const Buffer<STRU8, ARGC<-4>> written = writer.raw();
    String<STRU8> back;
    bool taken = false;
    _CALL_TRY_(
        [&] {
            back = JsonParser(written).value();
            taken = true;
        },
        [] {});
    if (taken && !back.equal(text))
        std::abort();
}

// Every access operation over every value reachable by position and by a few names.
void walk(const JsonParser &node, const std::int64_t &depth) {
    if (!node.exist() || depth > 300)
        return;
    static const String<STRU8> kNames[] = {String<STRU8>(Plain<char>("a")), String<STRU8>(Plain<char>("")),
                                           String<STRU8>(Plain<char>("k")),
                                           String<STRU8>(Plain<char>("split_type"))};
    for (const String<STRU8> &name : kNames)
        walk(node.child(name), depth + 1);
    const Array<JsonParser> items = node.list();
    for (std::int64_t i = 0; i < items.length(); i++)
        walk(items[i], depth + 1);
    _CALL_TRY_([&] { static_cast<void>(node.list(2)); }, [] {});
    static_cast<void>(node.value<std::int64_t>(0));
    static_cast<void>(node.value<double>(0.5));
    static_cast<void>(node.value<bool>(false));
    static_cast<void>(node.value<String<char>>(String<char>()));
    const String<STRU8> text = node.value<String<STRU8>>(String<STRU8>());
    check_written(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::int64_t len = std::int64_t(size);
    // The input itself as a text (up to its first NUL), through the writer and back.
    const void *const nul = std::memchr(data, 0, size);
    const std::int64_t text_len =
        nul == nullptr ? len : std::int64_t(static_cast<const std::uint8_t *>(nul) - data);
    String<STRU8> text(text_len);
    if (text_len > 0)
        std::memcpy(text.mString.mBuffer, data, std::size_t(text_len));
    check_written(text);

    JsonParser doc;
    _CALL_TRY_([&] { doc = JsonParser(fuzz::view_of(data, len)); }, [] {});
    walk(doc, 0);
    return 0;
}
