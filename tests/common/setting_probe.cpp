// Loads the settings as a process started here would, and prints what its readers would see:
//     setting_probe <working folder> <process element> <setting>...
// prints "<setting>=<value>" per setting ("<none>" when there is none), or "failed: <text>".
// The setting tests run copies of it from folders of their own, so the executable's folder is
// theirs too.
#include "ConsistencyProc.hpp"

#include <cstdio>

namespace {

ZANO::String<ZANO::STRU8> utf8_of(const char *const &text) {
    return ZANO::String<ZANO::STRU8>(reinterpret_cast<const ZANO::STRU8 *>(text));
}

const char *text_of(const ZANO::String<ZANO::STRU8> &text) {
    return text.mString.size() > 0 ? reinterpret_cast<const char *>(text.c_text()) : "";
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3)
        return 2;
    try {
        const ZANO::XmlParser settings =
            QORAL::ConsistencyProc::load_Vexlo_setting_xml(ZANO::String<char>(argv[1]));
        const ZANO::XmlParser process = settings.child(utf8_of("_Vexlo")).child(utf8_of(argv[2]));
        for (int i = 3; i < argc; i++) {
            const ZANO::XmlParser leaf = process.child(utf8_of(argv[i]));
            std::printf("%s=%s\n", argv[i], leaf.exist() ? text_of(leaf.value()) : "<none>");
        }
    } catch (const ZANO::Exception &e) {
        std::printf("failed: %s\n", e.what());
    }
    std::fflush(stdout);
    return 0;
}
