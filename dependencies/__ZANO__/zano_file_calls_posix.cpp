#include "zano_file_calls_posix.hpp"
// POSIX calls only: the helpers the file calls and the temporaries share, and the switch that
// silences their ERROR lines.

#include "zano_runtime.hpp"

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace ZANO {
namespace {
// In the thread's static block, not one the loader allocates on first use in a module loaded at
// run time: the sanitizers' leak checker misreads such a block at some addresses and faults at exit.
__attribute__((tls_model("initial-exec"))) thread_local std::int64_t quiet_depth = 0;

// The descriptor of the regular file at path, opened so that a FIFO cannot block the read, or
// -1: the open refused (its reason in errno, regular left true) or the entry is no regular file.
int open_regular(const char *path, struct stat &info, bool &regular) {
    regular = true;
    const int fd =
        Private::retry_interrupted([&] { return ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
    if (fd == -1)
        return -1;
    regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (regular)
        return fd;
    ::close(fd);
    return -1;
}

// Why open_regular gave no descriptor, read at once from errno: the system's reason, or "not a
// regular file" for an entry that opened but holds no content to read.
const char *open_refusal(bool regular) { return regular ? ::strerrordesc_np(errno) : "not a regular file"; }
} // namespace

QuietFileErrors::QuietFileErrors() noexcept { quiet_depth++; }

QuietFileErrors::~QuietFileErrors() noexcept { quiet_depth--; }

void Private::report(const String<char> &path, const char *reason) {
    if (quiet_depth > 0)
        return;
    with_console([&](ConsoleService &console) { console.error(path, " : ", String<char>(reason)); });
}

void Private::report_errno(const String<char> &path, int code) { report(path, ::strerrordesc_np(code)); }

void Private::close_if_set(int &fd) {
    if (fd != -1)
        ::close(fd);
}

UniqueRef<int> Private::no_descriptor() {
    return UniqueRef<int>([](int &fd) { fd = -1; }, close_if_set);
}

std::string Private::descriptor_link(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

const char *Private::c_text(const String<char> &text) noexcept {
    return text.mString.size() > 0 ? text.mString.mBuffer : "";
}

UniqueRef<int> Private::open_descriptor(const char *path, int flags, mode_t mode) {
    return UniqueRef<int>(
        [&](int &fd) { fd = retry_interrupted([&] { return ::open(path, flags | O_CLOEXEC, mode); }); },
        close_if_set);
}

UniqueRef<int> Private::open_regular_file(const String<char> &name, const char *path, struct stat &info) {
    return UniqueRef<int>(
        [&](int &fd) {
            bool regular = true;
            fd = open_regular(path, info, regular);
            if (fd == -1)
                report(name, open_refusal(regular));
        },
        close_if_set);
}

const char *Private::regular_file_refusal(const char *path) {
    struct stat info {};
    bool regular = true;
    const int fd = open_regular(path, info, regular);
    if (fd == -1)
        return open_refusal(regular);
    ::close(fd);
    return nullptr;
}

} // namespace ZANO
