#include "zano_debugger.hpp"
// POSIX calls only: starting and waiting for programs, process information, the clock, local
// time, the terminal and the loader.

#include "zano_filesystem.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

namespace ZANO {
namespace {

void write_parts(int fd, struct iovec *parts, int count, bool &broken) {
    int first = 0;
    while (first < count) {
        const ssize_t n = ::writev(fd, parts + first, count - first);
        if (n < 0 && errno == EINTR)
            continue;
        broken = n < 0 && errno == EPIPE;
        if (n <= 0)
            return;
        std::size_t left = std::size_t(n);
        while (first < count && left >= parts[first].iov_len) {
            left -= parts[first].iov_len;
            first++;
        }
        if (first < count) {
            parts[first].iov_base = static_cast<char *>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
}

// A reader that has gone (a closed pipe) or a full disk never stops the process: the line is
// dropped, and the run goes on as if it had been read. SIGPIPE is held back on this thread
// for the write, and one the write raised is taken off before it is let through.
void write_fully(int fd, struct iovec *parts, int count) {
    sigset_t pipe_signal;
    ::sigemptyset(&pipe_signal);
    ::sigaddset(&pipe_signal, SIGPIPE);
    sigset_t saved;
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &saved);
    bool broken = false;
    write_parts(fd, parts, count, broken);
    // Where the caller holds SIGPIPE back itself, what is pending is left to it.
    if (broken && ::sigismember(&saved, SIGPIPE) == 0) {
        const struct timespec now {};
        while (::sigtimedwait(&pipe_signal, nullptr, &now) == -1 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

void write_text(int fd, const char *text, std::size_t len) {
    struct iovec part {
        const_cast<char *>(text), len
    };
    write_fully(fd, &part, 1);
}

const char *ansi_colour(std::int64_t colour) noexcept {
    switch (colour) {
    case 9:
        return "\033[0;94m";
    case 10:
        return "\033[0;92m";
    case 11:
        return "\033[0;96m";
    case 12:
        return "\033[0;91m";
    case 14:
        return "\033[0;93m";
    case 15:
        return "\033[0;97m";
    default:
        return "\033[0;37m";
    }
}

constexpr char kColourReset[] = "\033[0m";

} // namespace

std::int64_t GlobalRuntime::system_exec(const Deque<String<char>> &command) {
    dynamic_assert(!command.empty ());
    // An argument vector, not a shell: a folder named "a;b" must stay one argument.
    const std::int64_t count = command.length();
    static char empty_text[1] = {0};
    Array<char *> argv(count + 1);
    for (std::int64_t i = 0; i < count; i++) {
        const String<char> &argument = command.get(command.find_pos(i));
        argv[i] = argument.mString.size() > 0 ? argument.mString.mBuffer : empty_text;
    }
    argv[count] = nullptr;
    pid_t child = 0;
    const bool r5x = ::posix_spawnp(&child, argv[0], nullptr, nullptr, &argv[0], environ) == 0;
    dynamic_assert(r5x);
    int status = 0;
    pid_t waited_for = -1;
    do {
        waited_for = ::waitpid(child, &status, 0);
    } while (waited_for == -1 && errno == EINTR);
    const bool waited = waited_for == child;
    dynamic_assert(waited);
    if (WIFSIGNALED(status))
        return 128 + std::int64_t(WTERMSIG(status));
    return std::int64_t(WEXITSTATUS(status));
}

std::int64_t GlobalRuntime::working_set_size() {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return 0;
    char text[128] = {};
    const ssize_t n = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    // The second field is the resident size in pages.
    char *rest = nullptr;
    std::strtoll(text, &rest, 10);
    const long long pages = std::strtoll(rest, nullptr, 10);
    return std::int64_t(pages) * std::int64_t(::sysconf(_SC_PAGESIZE));
}

String<char> GlobalRuntime::executable_folder() {
    // The link has no length limit of its own: the buffer grows until the name fits.
    for (std::int64_t size = 256; size <= (std::int64_t(1) << 24); size *= 2) {
        String<char> rax(size);
        const ssize_t n = ::readlink("/proc/self/exe", rax.mString.mBuffer, std::size_t(size));
        if (n < 0)
            break;
        if (n < size)
            return FileSystemProc::path_folder(rax) + String<char>("/");
    }
    // A failed query gives the folder of an empty text.
    return FileSystemProc::path_folder(String<char>(1)) + String<char>("/");
}

const String<char> &GlobalRuntime::static_executable_folder() {
    static const String<char> ret = executable_folder();
    return ret;
}

namespace Private {

std::int64_t NativeRuntime::clock_ticks() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t(now.tv_sec) * 10000000 + std::int64_t(now.tv_nsec) / 100;
}

void NativeRuntime::local_calendar(std::int64_t seconds, std::int64_t (&fields)[8]) {
    // Read TZ again at every call, as a change of the zone must show in the next stamp.
    ::tzset();
    const time_t when = time_t(seconds);
    struct tm local {};
    ::localtime_r(&when, &local);
    fields[0] = std::int64_t(local.tm_year) + 1900;
    fields[1] = std::int64_t(local.tm_mon) + 1;
    fields[2] = std::int64_t(local.tm_mday);
    fields[3] = std::int64_t(local.tm_wday) + 1;
    fields[4] = std::int64_t(local.tm_yday) + 1;
    fields[5] = std::int64_t(local.tm_hour);
    fields[6] = std::int64_t(local.tm_min);
    fields[7] = std::int64_t(local.tm_sec);
}

int NativeRuntime::standard_output() { return ::fcntl(STDOUT_FILENO, F_GETFD) != -1 ? STDOUT_FILENO : -1; }

// Colours only on a terminal, so that captured output is plain text. The colour is reset
// before the line end: the next program writing to the terminal starts in its own colours.
void NativeRuntime::console_write(int fd, std::int64_t colour, const char *text, std::int64_t len) {
    if (fd == -1)
        return;
    const bool terminal = ::isatty(fd) == 1;
    const char *const code = ansi_colour(colour);
    struct iovec parts[4] = {};
    int count = 0;
    if (terminal)
        parts[count++] = {const_cast<char *>(code), std::char_traits<char>::length(code)};
    if (len > 0)
        parts[count++] = {const_cast<char *>(text), std::size_t(len)};
    if (terminal)
        parts[count++] = {const_cast<char *>(kColourReset), sizeof(kColourReset) - 1};
    parts[count++] = {const_cast<char *>("\n"), 1};
    write_fully(fd, parts, count);
}

void NativeRuntime::console_pause(int fd) {
    if (::isatty(STDIN_FILENO) != 1)
        return;
    if (fd != -1 && ::isatty(fd) == 1)
        write_text(fd, kColourReset, sizeof(kColourReset) - 1);
    static constexpr char kPrompt[] = "Press any key to continue . . . ";
    if (fd != -1)
        write_text(fd, kPrompt, sizeof(kPrompt) - 1);
    struct termios saved {};
    const bool raw = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (raw) {
        struct termios one_key = saved;
        one_key.c_lflag &= ~tcflag_t(ICANON | ECHO);
        one_key.c_cc[VMIN] = 1;
        one_key.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &one_key);
    }
    char key = 0;
    while (::read(STDIN_FILENO, &key, 1) == -1 && errno == EINTR) {
    }
    if (raw)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (fd != -1)
        write_text(fd, "\n", 1);
}

void NativeRuntime::console_clear(int fd) {
    static constexpr char kClear[] = "\033[H\033[2J";
    if (fd != -1 && ::isatty(fd) == 1)
        write_text(fd, kClear, sizeof(kClear) - 1);
}

void NativeRuntime::keep_module_loaded() {
    const char *const file = module_file(reinterpret_cast<const void *>(&NativeRuntime::keep_module_loaded));
    if (file == nullptr)
        return;
    // The handle is never closed: that is what keeps the module. For the executable itself the
    // call finds nothing to open, and nothing is needed.
    void *const handle = ::dlopen(file, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    static_cast<void>(handle);
}

const char *NativeRuntime::module_file(const void *address) noexcept {
    Dl_info info{};
    if (::dladdr(address, &info) == 0)
        return nullptr;
    return info.dli_fname;
}

void *NativeRuntime::open_module(const char *file, const char *&reason) noexcept {
    reason = nullptr;
    void *const ret = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (ret != nullptr)
        return ret;
    const char *text = ::dlerror();
    if (text == nullptr)
        text = "cannot be loaded";
    // The loader's text starts with the file it could not open, which the caller names itself;
    // one that names another file (a dependency of the module) is kept whole.
    const std::size_t len = std::strlen(file);
    if (std::strncmp(text, file, len) == 0 && text[len] == ':' && text[len + 1] == ' ')
        text += len + 2;
    reason = text;
    return nullptr;
}

void *NativeRuntime::module_symbol(void *module, const char *name) noexcept { return ::dlsym(module, name); }

} // namespace Private

} // namespace ZANO
