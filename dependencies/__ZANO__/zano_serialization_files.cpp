#include "zano_serialization.hpp"
// Documents loaded from files, and the console line of a skipped setting file: kept apart from
// the readers, which stand on the strings alone.

#include "zano_filesystem.hpp"
#include "zano_runtime.hpp"

#include <exception>

namespace ZANO {

namespace {
// Prints the ERROR line of a document that did not parse, while the failed check leaves the
// parse: no handler sees the failure, which reaches the caller as it was.
class ParseReport {
public:
    ParseReport(const Buffer<STRU8, ARGC<-4>> &data, const String<char> &file) noexcept
        : mStop(0), mData(data), mFile(file), mFailures(std::uncaught_exceptions()) {}

    ParseReport(const ParseReport &) = delete;
    ParseReport &operator=(const ParseReport &) = delete;

    ~ParseReport() noexcept {
        if (std::uncaught_exceptions() <= mFailures)
            return;
        std::int64_t line = 1;
        std::int64_t column = 1;
        const std::int64_t stop = mStop < mData.size() ? mStop : mData.size();
        for (std::int64_t i = 0; i < stop; i++) {
            if (mData.mBuffer[i] == STRU8('\n')) {
                line++;
                column = 1;
            } else {
                column++;
            }
        }
        _CALL_TRY_(
            [&] {
                Private::with_console([&](ConsoleService &console) {
                    console.error(mFile, " : not a valid JSON document, reading stopped at line ", line,
                                  ", column ", column);
                });
            },
            [] {});
    }

    std::int64_t mStop;

private:
    const Buffer<STRU8, ARGC<-4>> &mData;
    const String<char> &mFile;
    const int mFailures;
};

// A file that is there, or one the system hides (in a folder the user cannot search, behind a
// link loop): either is loaded, so that a hidden one's refused open names it with the system's
// reason instead of reading as absent.
bool there_or_hidden(const String<char> &path) {
    return FileSystemProc::find_file(path) || FileSystemProc::find_refusal(path) != nullptr;
}
} // namespace

JsonParser JsonParser::load_file(const String<char> &path) {
    if (!there_or_hidden(path))
        return JsonParser();
    const Buffer<STRU8, ARGC<-2>> rax = FileSystemProc::load_file(path);
    return parse_file(rax.raw(), path);
}

JsonParser JsonParser::parse_file(const Buffer<STRU8, ARGC<-4>> &data, const String<char> &file) {
    ParseReport report(data, file);
    return Private::parse(data, report.mStop);
}

XmlParser XmlParser::load_setting_file(const String<char> &path) {
    XmlParser ret;
    if (!there_or_hidden(path))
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
        ::ZANO::Private::with_console(
            [&](ConsoleService &console) { console.warn(path, " : not a readable setting file, skipped"); });
    }
    return ret;
}

} // namespace ZANO
