#include "zano_filesystem.hpp"
// POSIX calls only. Splitting and joining path text is portable: zano_filesystem.cpp.

#include "zano_runtime.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ZANO {
namespace {

thread_local std::int64_t quiet_depth = 0;

// One ERROR line "<path> : <reason>" before the check that follows fails, so that a failure the
// system reports names its file and the system's own reason.
void report(const String<char> &path, const char *const &reason) {
    if (quiet_depth > 0)
        return;
    auto &rax = Singleton<ConsoleService>::instance();
    const ScopedGuard<RecursiveMutex> anx(rax.mMutex);
    rax.mSelf.error(path, " : ", String<char>(reason));
}

void report_errno(const String<char> &path, const int &code) { report(path, ::strerrordesc_np(code)); }

// A descriptor of -1 is "no handle": a failed open is never closed.
void close_if_set(int &fd) {
    if (fd != -1)
        ::close(fd);
}

template <class CALL> auto retry_interrupted(CALL &&call) {
    while (true) {
        const auto ret = call();
        if (ret != -1 || errno != EINTR)
            return ret;
    }
}

const char *c_text(const String<char> &text) noexcept {
    return text.mString.size() > 0 ? text.mString.mBuffer : "";
}

UniqueRef<int> open_descriptor(const char *const &path, const int &flags, const mode_t &mode) {
    return UniqueRef<int>(
        [&](int &fd) { fd = retry_interrupted([&] { return ::open(path, flags | O_CLOEXEC, mode); }); },
        close_if_set);
}

// The descriptor of the regular file at path, opened so that a FIFO cannot block the read, or
// -1: the open refused (its reason in errno, regular left true) or the entry is no regular file.
int open_regular(const char *const &path, struct stat &info, bool &regular) {
    regular = true;
    const int fd = retry_interrupted([&] { return ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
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
const char *open_refusal(const bool &regular) {
    return regular ? ::strerrordesc_np(errno) : "not a regular file";
}

// Only a regular file is read whole: a folder or a pipe names no content, and opening a pipe
// without O_NONBLOCK would wait for a writer (a regular file ignores the flag). info receives
// the file's status; a refusal is reported under name.
UniqueRef<int> open_regular_file(const String<char> &name, const char *const &path, struct stat &info) {
    return UniqueRef<int>(
        [&](int &fd) {
            bool regular = true;
            fd = open_regular(path, info, regular);
            if (fd == -1)
                report(name, open_refusal(regular));
        },
        close_if_set);
}

// The address of a set descriptor, or null: the checks read as the system's own texts.
const int *handle_of(const UniqueRef<int> &descriptor) {
    return descriptor.to() != -1 ? &descriptor.to() : nullptr;
}

bool stat_of(const char *const &path, struct stat &info) { return ::stat(path, &info) == 0; }

// The type bits (S_IFMT) of what path names, links followed as stat follows them, or 0 when it
// names nothing. A split tests tens of thousands of files: one call that asks for the type alone.
unsigned entry_type(const char *const &path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path, AT_NO_AUTOMOUNT, STATX_TYPE, &info) != 0)
        return 0;
    return info.stx_mode & S_IFMT;
}

bool is_file(const char *const &path) {
    const unsigned type = entry_type(path);
    return type != 0 && type != S_IFDIR;
}

bool is_folder(const char *const &path) { return entry_type(path) == S_IFDIR; }

// Moves all of size bytes by step(done), a read or a write of the rest from byte done that
// returns its count. A failed first call fails "r3x", a later one "r4x", and a call that moves
// nothing before the end "LENGTH (rax) == r8x"; each is reported under name first.
template <class STEP> void transfer_whole(const String<char> &name, const std::int64_t &size, STEP &&step) {
    if (size == 0)
        return;
    const std::int64_t first = retry_interrupted([&] { return step(std::int64_t(0)); });
    const bool r3x = first >= 0;
    if (!r3x)
        report_errno(name, errno);
    dynamic_assert(r3x);
    std::int64_t rax = first;
    while (rax > 0 && rax < size) {
        const std::int64_t more = retry_interrupted([&] { return step(rax); });
        const bool r4x = more >= 0;
        if (!r4x)
            report_errno(name, errno);
        dynamic_assert(r4x);
        if (more == 0)
            break;
        rax += more;
    }
    const std::int64_t r8x = size;
    if (rax != r8x)
        report(name, "the file ended early");
    dynamic_assert(LENGTH (rax) == r8x);
}

void write_whole(const String<char> &name, const int &fd, const STRU8 *const &data, const std::int64_t &size) {
    transfer_whole(name, size, [&](const std::int64_t &done) {
        return ::write(fd, data + done, std::size_t(size - done));
    });
}

void read_whole(const String<char> &name, const int &fd, STRU8 *const &data, const std::int64_t &size) {
    transfer_whole(name, size, [&](const std::int64_t &done) {
        return ::read(fd, data + done, std::size_t(size - done));
    });
}

// Copies from the read position of in to the end of its file. copy_file_range lets the kernel
// (or the file system) move the data; where it cannot, a read and write loop does. errno tells
// why a copy failed.
[[nodiscard]] bool copy_content(const int &in, const int &out) {
    constexpr std::size_t kChunk = std::size_t(1) << 30;
    std::int64_t done = 0;
    while (true) {
        const std::int64_t n =
            retry_interrupted([&] { return ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0); });
        if (n == 0)
            return true;
        if (n > 0) {
            done += n;
            continue;
        }
        if (done == 0 &&
            (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM))
            break;
        return false;
    }
    constexpr std::int64_t kBlock = std::int64_t(1) << 20;
    Buffer<STRU8, ARGC<-2>> block(kBlock);
    while (true) {
        const std::int64_t n =
            retry_interrupted([&] { return ::read(in, block.mBuffer, std::size_t(kBlock)); });
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        for (std::int64_t at = 0; at < n;) {
            const std::int64_t m =
                retry_interrupted([&] { return ::write(out, block.mBuffer + at, std::size_t(n - at)); });
            if (m == 0)
                errno = ENOSPC;
            if (m <= 0)
                return false;
            at += m;
        }
    }
}

// The folder part of a native path, with its last '/', or "" for a bare name.
std::string_view folder_view(const String<char> &target) {
    const std::string_view path(c_text(target));
    const std::size_t last = path.rfind('/');
    return last == std::string_view::npos ? std::string_view() : path.substr(0, last + 1);
}

String<char> folder_of(const String<char> &target) {
    const std::string_view folder = folder_view(target);
    return folder.empty() ? String<char>() : target.segment(0, std::int64_t(folder.size()) - 1);
}

// ".~zano-<pid>-<n>.locked.tmp": the name a temporary gets for the moment it needs one. Its writer
// holds an flock on the file from before it has the name until it is closed, and the kernel drops
// the lock when the writer dies: a temporary whose lock can be taken is of a process that no
// longer runs, whatever its number. A number alone cannot tell: in a container every run is
// process 1, and a live writer in another pid namespace has a number that means nothing here.
// ".~zano-<pid>-<n>.tmp" is the name earlier builds gave, without a lock; for those the number
// is all there is. The number of the writing process, or -1 for any other name; locked tells
// which of the two names it is.
long long temporary_owner(const char *const &name, bool &locked) {
    static constexpr char kHead[] = ".~zano-";
    if (std::strncmp(name, kHead, sizeof(kHead) - 1) != 0)
        return -1;
    const char *at = name + sizeof(kHead) - 1;
    long long pid = 0;
    const char *const pid_start = at;
    while (*at >= '0' && *at <= '9' && at - pid_start < 18)
        pid = pid * 10 + (*at++ - '0');
    if (at == pid_start || *at++ != '-')
        return -1;
    const char *const serial_start = at;
    while (*at >= '0' && *at <= '9')
        at++;
    locked = std::strcmp(at, ".locked.tmp") == 0;
    if (at == serial_start || (!locked && std::strcmp(at, ".tmp") != 0))
        return -1;
    return pid;
}

// Takes the lock that tells a live temporary, before the file has a name or, for a file named
// from the start, before anyone could take it for a dead one's. False where the file system
// keeps no locks; a sweep then goes by the number in the name.
bool hold_temporary(const int &fd) {
    return retry_interrupted([&] { return ::flock(fd, LOCK_EX); }) == 0;
}

// Removes the temporary name of folder where unless a live process holds its lock. False, with
// nothing removed, where the lock tells nothing (the file system keeps none, or the file cannot
// be opened to ask): then only the writer's number can tell.
bool remove_unheld(const int &where, const char *const &name) {
    const int fd = retry_interrupted(
        [&] { return ::openat(where, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC); });
    if (fd == -1)
        return errno == ENOENT;
    bool told = true;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        if (retry_interrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) {
            // The name may have been removed and given anew since it was opened: only the file
            // locked here goes.
            struct stat named {};
            if (::fstatat(where, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == info.st_dev &&
                named.st_ino == info.st_ino)
                ::unlinkat(where, name, 0);
        } else {
            told = errno == EWOULDBLOCK;
        }
    }
    ::close(fd);
    return told;
}

// The number of this process, asked once and again after a fork: a name that holds it tells
// the sweep whose temporary it is.
std::atomic<pid_t> known_process{0};

pid_t own_process() {
    static const bool reset_on_fork = ::pthread_atfork(nullptr, nullptr, [] { known_process = 0; }) == 0;
    pid_t ret = known_process.load();
    if (ret == 0 || !reset_on_fork) {
        ret = ::getpid();
        known_process = ret;
    }
    return ret;
}

// The folders swept, looked up by a view of a path's folder part: the test that every save
// makes copies nothing.
struct FOLDER_HASH {
    using is_transparent = void;
    std::size_t operator()(const std::string_view &name) const noexcept {
        return std::hash<std::string_view>()(name);
    }
};

// Removes the named temporaries that processes which no longer run left in folder: a save
// killed between naming its file and renaming it, or one of a build that wrote every
// temporary under a name. Each folder is swept once per process, before its first write.
// A process that still runs keeps its temporaries, whoever it is, and a dead one's go even
// when this process has its number.
void sweep_folder(const std::string_view &folder_part) {
    static std::mutex guard;
    static std::unordered_set<std::string, FOLDER_HASH, std::equal_to<>> swept;
    std::string folder;
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (swept.find(folder_part) != swept.end())
            return;
        folder = *swept.emplace(folder_part).first;
    }
    const int where = retry_interrupted(
        [&] { return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (where == -1)
        return;
    DIR *const directory = ::fdopendir(where);
    if (directory == nullptr) {
        ::close(where);
        return;
    }
    const long long own = own_process();
    while (const struct dirent *const entry = ::readdir(directory)) {
        if (entry->d_name[0] != '.' || (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN))
            continue;
        bool locked = false;
        const long long pid = temporary_owner(entry->d_name, locked);
        if (locked && remove_unheld(where, entry->d_name))
            continue;
        if (pid <= 0 || pid == own || pid > 0x7FFFFFFF)
            continue;
        if (::kill(pid_t(pid), 0) == -1 && errno == ESRCH)
            ::unlinkat(where, entry->d_name, 0);
    }
    ::closedir(directory);
}

// The permission bits a new file loses, read once: the umask is the process's own, and reading
// it by setting it would race with other threads that create files.
mode_t process_umask() {
    static const mode_t ret = [] {
        mode_t mask = 0777;
        const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
        if (fd == -1)
            return mask;
        char text[4096] = {};
        const ssize_t n = ::read(fd, text, sizeof(text) - 1);
        ::close(fd);
        const char *const line = n > 0 ? std::strstr(text, "\nUmask:") : nullptr;
        if (line != nullptr)
            mask = mode_t(std::strtoul(line + 7, nullptr, 8)) & 0777;
        return mask;
    }();
    return ret;
}

// An unnamed file is linked into place by its /proc name; without /proc every temporary has a
// name from its start.
bool unnamed_files_link() {
    static const bool ret = ::access("/proc/self/fd", X_OK) == 0;
    return ret;
}

// A fresh file beside a target. On Linux it has no name until it is whole (O_TMPFILE), so a
// process that dies while writing leaves nothing; where the folder's file system refuses
// unnamed files it is named ".~zano-<pid>-<n>.locked.tmp" from the start. It is locked as long
// as it is open (hold_temporary), so that no sweep takes it for a dead process's. Unless it has
// been placed on the target it is removed again: a failure on the way leaves the target as it
// was.
class PendingFile {
public:
    // The file gets mode's permission bits; name is the caller's path, under which failures
    // are reported.
    PendingFile(const String<char> &name, const String<char> &target, const mode_t &mode)
        : mName(name), mFolder(folder_of(target)), mPath(),
          mDescriptor([](int &fd) { fd = -1; }, close_if_set), mPlaced(false) {
        if (unnamed_files_link()) {
            mDescriptor = open_descriptor(mFolder.empty() ? "." : c_text(mFolder), O_TMPFILE | O_WRONLY, mode);
            if (mDescriptor.to() != -1) {
                static_cast<void>(hold_temporary(mDescriptor.to()));
                return;
            }
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOSYS) {
                report_errno(mName, errno);
                return;
            }
        }
        mDescriptor = create_named(mode);
        if (mDescriptor.to() == -1)
            report_errno(mName, errno);
    }

    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    ~PendingFile() noexcept {
        if (!mPlaced && !mPath.empty())
            ::unlink(c_text(mPath));
    }

    const UniqueRef<int> &descriptor() const noexcept { return mDescriptor; }

    // Gives the file the permission bits of one whose place or content it takes, unless it was
    // made with them: the bits the umask took, or those beyond the permissions.
    void take_mode(const mode_t &mode) const noexcept {
        if ((mode & 07777 & (process_umask() | 07000)) != 0)
            ::fchmod(mDescriptor.to(), mode & 07777);
    }

    // Puts the file at target. With keep_existing a target that exists stays and the call
    // fails; absent says the caller has just seen no target, which spares a step. A refusal
    // is reported.
    [[nodiscard]] bool place(const String<char> &target, const bool &keep_existing, const bool &absent) noexcept {
        int code = 0;
        if (mPath.empty()) {
            const std::string source = "/proc/self/fd/" + std::to_string(mDescriptor.to());
            if (keep_existing || absent) {
                mPlaced = ::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, c_text(target), AT_SYMLINK_FOLLOW) == 0;
                code = errno;
                if (mPlaced || keep_existing || code != EEXIST) {
                    if (!mPlaced)
                        report_errno(mName, code);
                    return mPlaced;
                }
            }
            // No file system replaces a file by an unnamed one: it gets a name beside the target
            // for the moment of the rename.
            write_out_large();
            if (!link_named(source)) {
                report_errno(mName, errno);
                return false;
            }
        }
        int ret = -1;
        if (keep_existing) {
            ret = ::renameat2(AT_FDCWD, c_text(mPath), AT_FDCWD, c_text(target), RENAME_NOREPLACE);
            // Some file systems cannot rename without replacing; the caller has just seen that
            // the target is absent.
            if (ret != 0 && (errno == EINVAL || errno == ENOSYS))
                ret = ::rename(c_text(mPath), c_text(target));
        } else {
            ret = ::rename(c_text(mPath), c_text(target));
        }
        mPlaced = ret == 0;
        if (!mPlaced)
            report_errno(mName, errno);
        return mPlaced;
    }

private:
    // A rename over a file makes some file systems (ext4, btrfs) write the new file's data out
    // first, so that a crash leaves one of the two whole; for a large file that makes the moment
    // it has a name as long as a write to the disk, and a kill then leaves it behind. Its data is
    // written out before it has a name. This asks for no more than the rename would: an error
    // of the write-out is left as the rename leaves it.
    void write_out_large() const noexcept {
        constexpr off_t kLarge = off_t(1) << 20;
        struct stat info {};
        if (::fstat(mDescriptor.to(), &info) == 0 && info.st_size >= kLarge)
            static_cast<void>(::sync_file_range(mDescriptor.to(), 0, 0,
                                                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                                    SYNC_FILE_RANGE_WAIT_AFTER));
    }

    static std::int64_t next_serial() noexcept {
        static std::atomic<std::int64_t> serial{0};
        return serial.fetch_add(1);
    }

    String<char> temporary_name() const {
        char name[64] = {};
        std::snprintf(name, sizeof(name), ".~zano-%lld-%lld.locked.tmp", static_cast<long long>(own_process()),
                      static_cast<long long>(next_serial()));
        return mFolder + String<char>(static_cast<const char *>(name));
    }

    UniqueRef<int> create_named(const mode_t &mode) {
        UniqueRef<int> ret([](int &fd) { fd = -1; }, close_if_set);
        for (std::int64_t attempt = 0; attempt < 100; attempt++) {
            mPath = temporary_name();
            ret = open_descriptor(c_text(mPath), O_WRONLY | O_CREAT | O_EXCL, mode);
            if (ret.to() == -1 && errno != EEXIST)
                break;
            // A sweep that opened the name before the lock was taken may have removed it: the
            // file is kept only while its name still names it.
            if (ret.to() != -1 && (!hold_temporary(ret.to()) || names_descriptor(ret.to())))
                break;
            ret = UniqueRef<int>([](int &fd) { fd = -1; }, close_if_set);
            errno = EEXIST;
        }
        if (ret.to() == -1) {
            const int code = errno;
            mPath = String<char>();
            errno = code;
        }
        return ret;
    }

    bool names_descriptor(const int &fd) const {
        struct stat opened {};
        struct stat named {};
        return ::fstat(fd, &opened) == 0 && ::lstat(c_text(mPath), &named) == 0 &&
               opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    }

    bool link_named(const std::string &source) {
        for (std::int64_t attempt = 0; attempt < 100; attempt++) {
            mPath = temporary_name();
            if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, c_text(mPath), AT_SYMLINK_FOLLOW) == 0)
                return true;
            if (errno != EEXIST)
                break;
        }
        const int code = errno;
        mPath = String<char>();
        errno = code;
        return false;
    }

    String<char> mName;
    String<char> mFolder;
    String<char> mPath;
    UniqueRef<int> mDescriptor;
    bool mPlaced;
};

// The first limit bytes of a regular file, or all of it for a negative limit.
// The bytes of the regular file at path, up to limit of them (all when limit is negative), read
// into the units that storage (count) gives for their count; returns the count. A path without
// a backslash is its own native form: the many header reads of a run copy no path.
template <class STORAGE>
std::int64_t read_file_prefix(const String<char> &path, const std::int64_t &limit, STORAGE &&storage) {
    const bool native = path.mString.size() > 0 && std::strchr(path.mString.mBuffer, '\\') == nullptr;
    const String<char> converted = native ? String<char>() : ::ZANO::Private::native_path(path);
    struct stat info {};
    const UniqueRef<int> descriptor = open_regular_file(path, c_text(native ? path : converted), info);
    const int *const me = handle_of(descriptor);
    dynamic_assert(me != nullptr);
    std::int64_t r2x = std::int64_t(info.st_size);
    if (limit >= 0 && limit < r2x)
        r2x = limit;
    constexpr auto load_file_size = &FileSystemProc::load_file_size;
    if (!(r2x >= 0 && r2x < load_file_size ()))
        report(path, "too large to read whole");
    dynamic_assert(r2x >= 0 && r2x < load_file_size ());
    read_whole(path, *me, storage(r2x), r2x);
    return r2x;
}

Buffer<STRU8, ARGC<-2>> load_file_prefix(const String<char> &path, const std::int64_t &limit) {
    Buffer<STRU8, ARGC<-2>> ret;
    read_file_prefix(path, limit, [&ret](const std::int64_t &count) {
        ret = Buffer<STRU8, ARGC<-2>>(count);
        return ret.mBuffer;
    });
    return ret;
}

// The regular file at path holds exactly data. Any doubt (a read that fails or ends early) reads
// as a difference: the caller then writes the file anew.
bool holds_exactly(const char *const &path, const Buffer<STRU8, ARGC<-4>> &data) {
    // A plain descriptor closed on every way out: this runs once a saved file, and a handle
    // object would cost a heap holder each time.
    struct DESCRIPTOR {
        int mFd;
        ~DESCRIPTOR() { close_if_set(mFd); }
    };
    const DESCRIPTOR descriptor{
        retry_interrupted([&] { return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); })};
    if (descriptor.mFd == -1)
        return false;
    constexpr std::int64_t kBlock = std::int64_t(1) << 20;
    // Most saved files are small: their block is on the stack.
    constexpr std::int64_t kSmall = 4096;
    const std::int64_t size = data.size();
    const std::int64_t block_size = std::min(kBlock, size) + 1;
    STRU8 small[kSmall];
    Buffer<STRU8, ARGC<-2>> large;
    if (block_size > kSmall)
        large = Buffer<STRU8, ARGC<-2>>(block_size);
    STRU8 *const block = block_size > kSmall ? large.mBuffer : small;
    std::int64_t done = 0;
    while (true) {
        const std::int64_t asked = std::min(kBlock, size - done) + 1;
        const std::int64_t n =
            retry_interrupted([&] { return ::read(descriptor.mFd, block, std::size_t(asked)); });
        if (n < 0 || done + n > size)
            return false;
        if (n == 0)
            return done == size;
        if (std::memcmp(block, data.mBuffer + done, std::size_t(n)) != 0)
            return false;
        done += n;
        // A regular file reads short only at its end: no read is needed to learn that it ends.
        if (n < asked)
            return done == size;
    }
}

// Copies src beside dst and puts the copy at dst once whole: with keep_existing only where dst
// is absent, otherwise over the old dst, which stays until then. False after a reported failure.
bool copy_aside(const String<char> &dst, const String<char> &src, const bool &keep_existing) {
    const String<char> target = ::ZANO::Private::native_path(dst);
    const String<char> source = ::ZANO::Private::native_path(src);
    sweep_folder(folder_view(target));
    struct stat info {};
    const UniqueRef<int> input = open_regular_file(src, c_text(source), info);
    if (input.to() == -1)
        return false;
    PendingFile pending(dst, target, mode_t(info.st_mode & 07777));
    if (pending.descriptor().to() == -1)
        return false;
    pending.take_mode(mode_t(info.st_mode & 07777));
    if (!copy_content(input.to(), pending.descriptor().to())) {
        report_errno(dst, errno);
        return false;
    }
    // A copy where no file is yet is linked there, without a name of its own on the way.
    struct stat old {};
    return pending.place(target, keep_existing, keep_existing || ::lstat(c_text(target), &old) != 0);
}

} // namespace

namespace Private {

// The path as the system takes it: the text before the first NUL, '\' turned into '/' where it
// is a whole character. A path string without storage fails in raw () ("mString.size () > 0").
String<char> native_path(const String<char> &path) {
    const Buffer<char, ARGC<-4>> rax = path.raw();
    String<char> ret(rax.size());
    const bool double_byte = StringProc::narrow_double_byte();
    for (std::int64_t i = 0; i < rax.size(); i++) {
        const char unit = rax.get(i);
        ret.get(i) = unit == '\\' ? '/' : unit;
        // The byte after a lead byte is the trail of one character, whatever its value.
        if (double_byte && StringProc::narrow_lead_byte(unit) && i + 1 < rax.size()) {
            i++;
            ret.get(i) = rax.get(i);
        }
    }
    return ret;
}

} // namespace Private

QuietFileErrors::QuietFileErrors() noexcept { quiet_depth++; }

QuietFileErrors::~QuietFileErrors() noexcept { quiet_depth--; }

Buffer<STRU8, ARGC<-2>> FileSystemProc::load_file(const String<char> &path) {
    return load_file_prefix(path, -1);
}

Buffer<STRU8, ARGC<-2>> FileSystemProc::load_file_head(const String<char> &path, const std::int64_t &len) {
    dynamic_assert(len >= 0);
    return load_file_prefix(path, len);
}

std::int64_t FileSystemProc::load_file_head(const String<char> &path, STRU8 *const into, const std::int64_t &len) {
    dynamic_assert(len >= 0);
    return read_file_prefix(path, len, [into](const std::int64_t &) { return into; });
}

// A probe, then the least work: a file that already holds the bytes is left untouched (a re-run
// rewrites nothing); a new file is written unnamed and linked into place; an old one is replaced
// by a rename, which keeps it whole until the new one is. System calls for a new file: stat,
// open, flock, write, link, close; for one that holds the bytes: stat, open, read, close.
void FileSystemProc::save_file(const String<char> &path, const Buffer<STRU8, ARGC<-4>> &data) {
    dynamic_assert(data.size () < load_file_size ());
    // A path without a backslash is its own native form: a save that finds its bytes in place
    // copies nothing.
    const bool native = path.mString.size() > 0 && std::strchr(path.mString.mBuffer, '\\') == nullptr;
    const String<char> converted = native ? String<char>() : ::ZANO::Private::native_path(path);
    const String<char> &target = native ? path : converted;
    sweep_folder(folder_view(target));
    struct stat info {};
    const bool existing = stat_of(c_text(target), info);
    if (existing && S_ISREG(info.st_mode) && std::int64_t(info.st_size) == data.size() &&
        holds_exactly(c_text(target), data))
        return;
    // A read-only file is not replaced, as it could not be rewritten in place.
    if (existing && ::faccessat(AT_FDCWD, c_text(target), W_OK, AT_EACCESS) != 0) {
        report_errno(path, errno);
        // The check a refused open of the file gives.
        const int *const me = nullptr;
        dynamic_assert(me != nullptr);
    }
    const mode_t mode = existing ? mode_t(info.st_mode & 07777) : mode_t(0666);
    PendingFile pending(path, target, mode);
    const int *const me = handle_of(pending.descriptor());
    dynamic_assert(me != nullptr);
    if (existing)
        pending.take_mode(mode);
    write_whole(path, *me, data.mBuffer, data.size());
    const bool replaced = pending.place(target, false, !existing);
    dynamic_assert(replaced);
}

void FileSystemProc::copy_file(const String<char> &dst, const String<char> &src) {
    const bool r1x = find_file(dst);
    dynamic_assert(!r1x);
    if (!find_file(src))
        return;
    const bool copied = copy_aside(dst, src, true);
    dynamic_assert(copied);
}

void FileSystemProc::replace_by_copy(const String<char> &dst, const String<char> &src) {
    if (!find_file(src))
        return;
    const bool copied = copy_aside(dst, src, false);
    dynamic_assert(copied);
}

void FileSystemProc::move_file(const String<char> &dst, const String<char> &src) {
    const String<char> target = ::ZANO::Private::native_path(dst);
    const String<char> source = ::ZANO::Private::native_path(src);
    ::unlink(c_text(target));
    const bool r1x = find_file(dst);
    dynamic_assert(!r1x);
    struct stat info {};
    if (::lstat(c_text(source), &info) != 0)
        return;
    bool moved = ::rename(c_text(source), c_text(target)) == 0;
    if (!moved && errno == EXDEV && S_ISREG(info.st_mode)) {
        copy_file(dst, src);
        moved = ::unlink(c_text(source)) == 0;
    }
    if (!moved)
        report_errno(dst, errno);
    dynamic_assert(moved);
}

void FileSystemProc::erase_file(const String<char> &path) {
    const String<char> file = ::ZANO::Private::native_path(path);
    ::unlink(c_text(file));
}

void FileSystemProc::remove_file(const String<char> &path) {
    const String<char> file = ::ZANO::Private::native_path(path);
    const bool file_removed = ::unlink(c_text(file)) == 0 || errno == ENOENT;
    if (!file_removed)
        report_errno(path, errno);
    dynamic_assert(file_removed);
}

bool FileSystemProc::find_file(const String<char> &path) {
    const char *const text = path.c_text();
    // A path without a backslash is its own native form: the many tests of a run copy nothing.
    if (std::strchr(text, '\\') == nullptr)
        return is_file(text);
    return is_file(c_text(::ZANO::Private::native_path(path)));
}

const char *FileSystemProc::read_refusal(const String<char> &path) {
    const String<char> file = ::ZANO::Private::native_path(path);
    struct stat info {};
    bool regular = true;
    const int fd = open_regular(c_text(file), info, regular);
    if (fd == -1)
        return open_refusal(regular);
    ::close(fd);
    return nullptr;
}

bool FileSystemProc::find_directory(const String<char> &path) {
    const String<char> folder = ::ZANO::Private::native_path(path);
    return is_folder(c_text(folder));
}

bool FileSystemProc::identical_file(const String<char> &a, const String<char> &b) {
    const String<char> file_a = ::ZANO::Private::native_path(a);
    struct stat info_a {};
    if (!stat_of(c_text(file_a), info_a) || S_ISDIR(info_a.st_mode) || info_a.st_nlink == 0)
        return false;
    const String<char> file_b = ::ZANO::Private::native_path(b);
    struct stat info_b {};
    if (!stat_of(c_text(file_b), info_b) || S_ISDIR(info_b.st_mode) || info_b.st_nlink == 0)
        return false;
    return info_a.st_dev == info_b.st_dev && info_a.st_ino == info_b.st_ino;
}

void FileSystemProc::build_directory(const String<char> &path) {
    const String<char> folder = ::ZANO::Private::native_path(path);
    if (is_folder(c_text(folder)))
        return;
    const String<char> r1x = absolute_path(folder);
    const Deque<String<char>> r2x = decouple_path_name(r1x);
    dynamic_assert(r2x.length () >= 1);
    // A resolved path that starts at the root keeps it.
    String<char> level = r1x.get(0) == '/' ? String<char>("/") : String<char>();
    int refusal = 0;
    for (std::int64_t i = 0; i < r2x.length(); i++) {
        if (i > 0)
            level += String<char>("/");
        level += r2x.get(r2x.find_pos(i));
        // Levels that exist already, and failures, show in the final test; the reason of the
        // first refusal is kept for the report.
        if (::mkdir(c_text(level), 0777) != 0 && errno != EEXIST && refusal == 0)
            refusal = errno;
    }
    const bool folder_built = is_folder(c_text(folder));
    if (!folder_built)
        report(path, refusal != 0 ? ::strerrordesc_np(refusal) : "not a folder");
    dynamic_assert(folder_built);
}

void FileSystemProc::enum_directory(const String<char> &folder, Deque<String<char>> &files,
                                    Deque<String<char>> &folders) {
    const String<char> where = ::ZANO::Private::native_path(folder);
    DIR *const directory = ::opendir(c_text(where));
    if (directory == nullptr)
        return;
    const UniqueRef<DIR *> search([&](DIR *&handle) { handle = directory; },
                                  [](DIR *&handle) {
                                      if (handle != nullptr)
                                          ::closedir(handle);
                                  });
    // The caller's text, with one separator before the names unless it ends in one already.
    // The native text tells a separator from the trail byte of a double-byte character.
    const std::int64_t length = where.length();
    const char last = length > 0 ? where.raw().get(length - 1) : '/';
    const String<char> base = last == '/' ? folder : folder + String<char>("/");
    Deque<String<char>> names;
    Deque<bool> kinds;
    while (const struct dirent *const entry = ::readdir(search.to())) {
        const char *const name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        String<char> full = base + String<char>(name);
        bool is_sub = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)
            is_sub = is_folder(c_text(::ZANO::Private::native_path(full)));
        names.add(full);
        kinds.add(is_sub);
    }
    const std::int64_t count = names.length();
    if (count == 0)
        return;
    // Sorted by byte order so "the first file" is the same on every machine.
    Array<std::int64_t> order(count);
    for (std::int64_t i = 0; i < count; i++)
        order[i] = i;
    std::sort(&order[0], &order[0] + count, [&](const std::int64_t &x, const std::int64_t &y) {
        return names.get(names.find_pos(x)).compare(names.get(names.find_pos(y))) < 0;
    });
    for (std::int64_t i = 0; i < count; i++) {
        const std::int64_t at = order[i];
        const String<char> &full = names.get(names.find_pos(at));
        if (kinds.get(kinds.find_pos(at)))
            folders.add(full);
        else
            files.add(full);
    }
}

String<char> FileSystemProc::working_path() {
    char *const text = ::getcwd(nullptr, 0);
    const bool current_folder_read = text != nullptr && text[0] == '/';
    if (!current_folder_read)
        report(String<char>("."), text == nullptr ? ::strerrordesc_np(errno) : "not reachable from the root");
    String<char> ret = current_folder_read ? String<char>(static_cast<const char *>(text)) : String<char>();
    std::free(text);
    dynamic_assert(current_folder_read);
    if (ret.get(ret.length() - 1) != '/')
        ret += String<char>("/");
    return ret;
}

class StreamLoader::Private::Implement final : public StreamLoader::Abstract {
public:
    // The append handle first: the file is created when missing and kept when present.
    explicit Implement(const String<char> &path) : mRead(), mAppend(), mPath(path) {
        const String<char> file = ::ZANO::Private::native_path(path);
        mAppend = open_descriptor(c_text(file), O_WRONLY | O_CREAT | O_APPEND, 0666);
        const int *me = handle_of(mAppend);
        if (me == nullptr)
            report_errno(path, errno);
        dynamic_assert(me != nullptr);
        mRead = open_descriptor(c_text(file), O_RDONLY, 0);
        me = handle_of(mRead);
        if (me == nullptr)
            report_errno(path, errno);
        dynamic_assert(me != nullptr);
    }

    void read(const Buffer<STRU8, ARGC<-5>> &data) override {
        dynamic_assert(data.size () < load_file_size ());
        std::int64_t r2x = 0;
        if (data.size() > 0) {
            const std::int64_t n =
                retry_interrupted([&] { return ::read(mRead.to(), data.mBuffer, std::size_t(data.size())); });
            r2x = n > 0 ? n : 0;
        }
        dynamic_assert(r2x >= 0 && r2x < load_file_size ());
        for (std::int64_t i = r2x; i < data.size(); i++)
            data.get(i) = 0;
    }

    void write(const Buffer<STRU8, ARGC<-4>> &data) override {
        dynamic_assert(data.size () < load_file_size ());
        std::int64_t r2x = 0;
        if (data.size() > 0) {
            const std::int64_t n = retry_interrupted(
                [&] { return ::write(mAppend.to(), data.mBuffer, std::size_t(data.size())); });
            r2x = n > 0 ? n : 0;
            if (r2x != data.size())
                report_errno(mPath, n < 0 ? errno : ENOSPC);
        }
        dynamic_assert(r2x == data.size ());
    }

    void flush() override { ::fsync(mAppend.to()); }

private:
    static constexpr std::int64_t load_file_size() noexcept { return FileSystemProc::load_file_size(); }

    // Destroyed in reverse: the append handle is released first.
    UniqueRef<int> mRead;
    UniqueRef<int> mAppend;
    // Names the file in the ERROR line of a failing append.
    String<char> mPath;

    // The two handles lead the object, the read handle first; the path follows them.
    static constexpr void check_layout() noexcept {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        static_assert(offsetof(Implement, mRead) == sizeof(void *));
        static_assert(offsetof(Implement, mAppend) > offsetof(Implement, mRead));
        static_assert(offsetof(Implement, mPath) > offsetof(Implement, mAppend));
#pragma GCC diagnostic pop
    }
};

StreamLoader::StreamLoader(const String<char> &path) : mThis(StrongRef<Private::Implement>::make(path)) {}

void StreamLoader::read(const Buffer<STRU8, ARGC<-5>> &data) { mThis.to().read(data); }

void StreamLoader::write(const Buffer<STRU8, ARGC<-4>> &data) { mThis.to().write(data); }

void StreamLoader::flush() { mThis.to().flush(); }

} // namespace ZANO
