#pragma once
// Private to the POSIX file calls: the bottom of their layer, which runs one way, down. The file
// calls (zano_filesystem_posix.cpp) stand on the temporaries (zano_temporary_posix.hpp) and on
// this; the temporaries stand on this alone; this stands on neither. Here: the ERROR line of a
// refusal, descriptors that close themselves and their names in /proc, calls that go on after a
// signal, the open of a file read whole.

#include "zano_filesystem.hpp"

#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace ZANO {
namespace Private {

// One ERROR line "<path> : <reason>" before the check that follows fails, so that a failure the
// system reports names its file and the system's own reason. Silent under QuietFileErrors.
void report(const String<char> &path, const char *reason);

void report_errno(const String<char> &path, int code);

// A descriptor of -1 is "no handle": a failed open is never closed.
void close_if_set(int &fd);

// An owner that holds no descriptor yet (-1), released as every descriptor is.
UniqueRef<int> no_descriptor();

// The name of an open descriptor in /proc: the way to an unnamed file, and the name the system
// gives the file it reaches.
std::string descriptor_link(int fd);

// The call again while a signal interrupts it.
template <class CALL> auto retry_interrupted(CALL &&call) {
    while (true) {
        const auto ret = call();
        if (ret != -1 || errno != EINTR)
            return ret;
    }
}

// The text of a path for a system call: "" for a text without storage.
const char *c_text(const String<char> &text) noexcept;

UniqueRef<int> open_descriptor(const char *path, int flags, mode_t mode);

// Only a regular file is read whole: a folder or a pipe names no content, and opening a pipe
// without O_NONBLOCK would wait for a writer (a regular file ignores the flag). info receives
// the file's status; a refusal is reported under name.
UniqueRef<int> open_regular_file(const String<char> &name, const char *path, struct stat &info);

// Why open_regular_file would refuse path, in the words it reports: the system's reason, or "not
// a regular file"; null for a regular file that opens. Nothing is printed.
const char *regular_file_refusal(const char *path);

} // namespace Private
} // namespace ZANO
