// libFuzzer target of the XML reader and the setting merge (scripts/fuzz builds and runs it).
// The input holds up to three documents separated by NUL units (a NUL ends a document anyway);
// each one that parses is read and all of them are merged. Any input may be refused, but only
// by a failed check: a crash, a hang or a leak is a fault.

#include "zano_serialization.hpp"

#include "fuzz_input.hpp"

#include <cstdint>
#include <cstring>

namespace {

using namespace ZANO;

// The access operations over the nodes reachable by a few names.
void walk(const XmlParser &node, const std::int64_t &depth) {
    if (!node.exist() || depth > 300)
        return;
    static_cast<void>(node.name());
    static_cast<void>(node.attribute(String<STRU8>(Plain<char>("type"))));
    static_cast<void>(node.value<std::int64_t>(0));
    static_cast<void>(node.value<bool>(false));
    static const String<STRU8> kNames[] = {String<STRU8>(Plain<char>("_Vexlo")),
                                           String<STRU8>(Plain<char>("a")), String<STRU8>(Plain<char>("b")),
                                           String<STRU8>(Plain<char>("SplitProcess"))};
    for (const String<STRU8> &name : kNames)
        walk(node.child(name), depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Array<XmlParser> sources(3);
    std::int64_t at = 0;
    for (std::int64_t i = 0; i < 3 && at <= std::int64_t(size); i++) {
        const void *const nul = std::memchr(data + at, 0, size - std::size_t(at));
        const std::int64_t end =
            nul == nullptr ? std::int64_t(size) : std::int64_t(static_cast<const std::uint8_t *>(nul) - data);
        XmlParser doc;
        _CALL_TRY_([&] { doc = XmlParser(fuzz::view_of(data + at, end - at)); }, [] {});
        walk(doc, 0);
        // The first top-level element with its siblings, as the setting loader hands them on.
        XmlParser first = doc;
        first.mIndex = 1;
        _CALL_TRY_([&] { static_cast<void>(first.name()); }, [&] { first = doc; });
        sources[i] = first;
        at = end + 1;
    }
    XmlParser merged;
    _CALL_TRY_([&] { merged = XmlParser(sources); }, [] {});
    walk(merged, 0);
    return 0;
}
