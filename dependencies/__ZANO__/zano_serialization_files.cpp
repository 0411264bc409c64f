#include "zano_serialization.hpp"
// Documents loaded from files, and the console line of a skipped setting file: kept apart from
// the readers, which stand on the strings alone.

#include "zano_filesystem.hpp"
#include "zano_runtime.hpp"

namespace ZANO {

JsonParser JsonParser::load_file(const String<char> &path) {
    if (!FileSystemProc::find_file(path))
        return JsonParser();
    const Buffer<STRU8, ARGC<-2>> rax = FileSystemProc::load_file(path);
    return JsonParser(rax.raw());
}

XmlParser XmlParser::load_setting_file(const String<char> &path) {
    XmlParser ret;
    if (!FileSystemProc::find_file(path))
        return ret;
    bool skipped = false;
    // The WARN line below names the file; the refusal itself is not an error of the run.
    const QuietFileErrors quiet;
    _CALL_TRY_(
        [&] {
            const Buffer<STRU8, ARGC<-2>> rax = FileSystemProc::load_file(path);
            ret = XmlParser(rax.raw());
        },
        [&] { skipped = true; });
    if (skipped) {
        auto &rax = Singleton<ConsoleService>::instance();
        const ScopedGuard<RecursiveMutex> anx(rax.mMutex);
        rax.mSelf.warn(path, " : not a readable setting file, skipped");
    }
    return ret;
}

} // namespace ZANO
