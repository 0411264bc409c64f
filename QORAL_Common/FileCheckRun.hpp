#pragma once
// The files that one run of a process has found. A scene of thousands of records names its
// calibration files and sources again and again, and a run tests each once: the paths it found
// are kept by the outermost FileCheckRun on the stack of the thread that runs the process, for
// that run alone. check_file_existance on that thread consults them; another thread (a host that
// runs a split and a fusion side by side) has its own run or none, and a thread without a run
// tests every path every time. Files may change between runs, so what was found is forgotten
// when the outermost run ends.

#include "zano_string.hpp"

#include <memory>

namespace QORAL {

class FileCheckRun {
public:
    // The outermost run of the calling thread holds the found paths; a run made inside it shares
    // them. A run must end on the thread that made it.
    FileCheckRun();
    FileCheckRun(const FileCheckRun &) = delete;
    FileCheckRun &operator=(const FileCheckRun &) = delete;
    ~FileCheckRun() noexcept;

    // Whether path names an existing entry that is not a folder: true without a test when the
    // calling thread's run found it before; otherwise tested, and kept by that run when found.
    // Nothing is printed and nothing fails.
    [[nodiscard]] static bool find_file(const ZANO::String<char> &path);

    struct PACK;

private:
    std::unique_ptr<PACK> mPack;
};

// Many tests of check_file_existance gathered, then made one after another in the order added:
// a test of the system evicts what the caches held, so the work of building the paths is done
// before the first test, not between tests. The lines and the failure of a missing file, and
// which paths are tested, are those of check_file_existance called for each path in turn; a
// path the batch holds already is tested once. A missing path is tested once more, by the check
// that reports it, and the tests go on if it is there then. A batch dropped before it runs
// leaves no path it was given counted as found. A batch belongs to the thread that made it.
class FileCheckBatch {
public:
    FileCheckBatch();
    FileCheckBatch(const FileCheckBatch &) = delete;
    FileCheckBatch &operator=(const FileCheckBatch &) = delete;
    ~FileCheckBatch() noexcept;

    void add(const ZANO::String<char> &path);
    // Tests every path added since the last run; the first missing one stops the run.
    void run();

private:
    struct PACK;
    std::unique_ptr<PACK> mPack;
};

// While one lives, the calling thread's run remembers nothing it finds: for a caller that tests
// each of its paths once already, where the memo would only copy them.
class UnkeptFileChecks {
public:
    UnkeptFileChecks();
    UnkeptFileChecks(const UnkeptFileChecks &) = delete;
    UnkeptFileChecks &operator=(const UnkeptFileChecks &) = delete;
    ~UnkeptFileChecks() noexcept;

private:
    FileCheckRun::PACK *mRun;
};

} // namespace QORAL
