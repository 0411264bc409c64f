#include "zano_temporary_posix.hpp"
// Temporaries: how a save or a copy writes a new file beside its target and puts it there whole,
// and how what a killed process left on the way goes again. POSIX calls only.
//
// A new content goes to a pending file in the target's folder (PendingFile). Where the folder's
// file system takes unnamed files it has no name until it is whole (O_TMPFILE), and is linked
// into place by its /proc name: a process that dies while writing leaves nothing. It needs a
// name only for the moment of a rename over an existing target (no file system renames an
// unnamed file), or from the start where the file system refuses unnamed files or /proc is
// missing. The name is ".~zano-<pid>-<n>.locked.tmp" in the target's folder: <pid> the writer's
// process number, <n> a serial of the process. Such a name can be foreseen, and anyone who may
// write in the folder can leave an entry under it (a folder, a link, a file held locked), which
// the sweep rightly keeps: a name found taken is no refusal, and the next tries take numbers
// nobody can foresee. ".~zano-<pid>-<n>.tmp" is the name earlier builds gave, without a lock. No
// other name is a temporary's.
//
// The lock: the writer takes an flock on the file from before it has a name until it is closed,
// and the kernel drops the lock when the writer dies. A file named from the start is locked as
// soon as it is made and kept only while its name still names it: a sweep that opened the name
// before the lock was taken may have removed it, and the writer then takes another name. A
// temporary whose lock can be taken is of a process that no longer runs, whatever its number: in
// a container every run is process 1, and a live writer in another pid namespace has a number
// that means nothing here.
//
// The sweep: before its first save or copy into a folder a process sweeps that folder, once.
// A ".locked.tmp" whose lock can be taken goes (only the file locked, should the name have been
// given anew meanwhile); one whose lock is held stays, whoever holds it. One that cannot be
// opened to ask (another user's, of mode 600) stays too, whatever its number: its writer may be
// alive in another pid namespace, and its owner's next run sweeps it. Where the file system keeps
// no locks, and for the ".tmp" of earlier builds, only the number can tell: a temporary of a
// number that no running process has goes, one of this process's own number stays.
//
// A pending file takes the target's permissions; unless it has been placed it is removed with
// its name when it is destroyed, so a failure leaves the target as it was. The aside copy
// (copy_aside) is a pending file filled from the source; the probe of a folder for a new file
// (new_file_probe) sweeps the folder as a save does, then makes one that is never placed.

#include "zano_file_calls_posix.hpp"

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
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ZANO {
namespace Private {
namespace {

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

// A folder's native path as folder_of gives it: with one '/' at its end.
String<char> folder_path(const String<char> &folder) {
    const std::string_view path(c_text(folder));
    return path.empty() || path.back() == '/' ? folder : folder + String<char>("/");
}

// The number of the writing process in a temporary's name, or -1 for any other name; locked
// tells which of the two names it is.
long long temporary_owner(const char *name, bool &locked) {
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

// Takes the lock that tells a live temporary. False where the file system keeps no locks.
bool hold_temporary(int fd) {
    return retry_interrupted([&] { return ::flock(fd, LOCK_EX); }) == 0;
}

// Removes the temporary name of folder where unless a live process holds its lock. A file that
// cannot be opened to ask is left: its lock cannot be tested, and its number tells nothing of a
// writer in another pid namespace. False, with nothing removed, where the file system keeps no
// locks: then only the writer's number can tell.
bool remove_unheld(int where, const char *name) {
    const int fd = retry_interrupted(
        [&] { return ::openat(where, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC); });
    if (fd == -1)
        return true;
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
// temporary under a name.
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

// Copies from the read position of in to the end of its file. copy_file_range lets the kernel
// (or the file system) move the data; where it cannot, a read and write loop does. errno tells
// why a copy failed.
[[nodiscard]] bool copy_content(int in, int out) {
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

} // namespace

void sweep_folder_of(const String<char> &target) { sweep_folder(folder_view(target)); }

struct PendingFile::FORMED_FOLDER {};

PendingFile::PendingFile(const String<char> &name, const String<char> &target, mode_t mode)
    : PendingFile(name, folder_of(target), mode, FORMED_FOLDER{}) {}

PendingFile::PendingFile(const String<char> &name, const String<char> &folder, mode_t mode,
                         const FORMED_FOLDER &)
    : mName(name), mFolder(folder), mPath(), mDescriptor(no_descriptor()), mRefusal(0), mPlaced(false) {
    if (unnamed_files_link()) {
        mDescriptor = open_descriptor(mFolder.empty() ? "." : c_text(mFolder), O_TMPFILE | O_WRONLY, mode);
        if (mDescriptor.to() != -1) {
            static_cast<void>(hold_temporary(mDescriptor.to()));
            return;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOSYS) {
            mRefusal = errno;
            report_errno(mName, mRefusal);
            return;
        }
    }
    mDescriptor = create_named(mode);
    if (mDescriptor.to() == -1)
        mRefusal = errno;
}

PendingFile::~PendingFile() noexcept {
    if (!mPlaced && !mPath.empty())
        ::unlink(c_text(mPath));
}

void PendingFile::take_mode(mode_t mode) const noexcept {
    if ((mode & 07777 & (process_umask() | 07000)) != 0)
        ::fchmod(mDescriptor.to(), mode & 07777);
}

bool PendingFile::place(const String<char> &target, const Replace replace) noexcept {
    const bool keep_existing = replace == Replace::KeepExisting;
    int code = 0;
    if (mPath.empty()) {
        const std::string source = descriptor_link(mDescriptor.to());
        if (replace != Replace::Existing) {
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
        if (!link_named(source))
            return false;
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

// A rename over a file makes some file systems (ext4, btrfs) write the new file's data out
// first, so that a crash leaves one of the two whole; for a large file that makes the moment
// it has a name as long as a write to the disk, and a kill then leaves it behind. Its data is
// written out before it has a name. This asks for no more than the rename would: an error
// of the write-out is left as the rename leaves it.
void PendingFile::write_out_large() const noexcept {
    constexpr off_t kLarge = off_t(1) << 20;
    struct stat info {};
    if (::fstat(mDescriptor.to(), &info) == 0 && info.st_size >= kLarge)
        static_cast<void>(::sync_file_range(mDescriptor.to(), 0, 0,
                                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                                SYNC_FILE_RANGE_WAIT_AFTER));
}

std::int64_t PendingFile::next_serial() noexcept {
    static std::atomic<std::int64_t> serial{0};
    return serial.fetch_add(1);
}

// The name of the attempt-th try for one temporary. The first takes the process's next serial;
// should that name be taken (anyone who may write in the folder can foresee it, above all where
// every run is process 1), the others take numbers nobody can foresee, so that entries left
// under a run's names do not stop it. Where the system gives no random number at once, a later
// try takes the next serial as the first does, which can be foreseen: entries left under every
// name tried then stop the temporary.
String<char> PendingFile::temporary_name(std::int64_t attempt) const {
    unsigned long long serial = 0;
    if (attempt == 0 || ::getrandom(&serial, sizeof(serial), GRND_NONBLOCK) != ssize_t(sizeof(serial)))
        serial = static_cast<unsigned long long>(next_serial());
    char name[64] = {};
    std::snprintf(name, sizeof(name), ".~zano-%lld-%llu.locked.tmp", static_cast<long long>(own_process()),
                  serial);
    return mFolder + String<char>(static_cast<const char *>(name));
}

// The tries at a free name for one temporary. A name that another has taken is no refusal of
// the system; only after every try, or on any other refusal, is the temporary reported, under
// the name it could not get.
constexpr std::int64_t kNameAttempts = 100;

// A file named from the start, locked before anyone could take it for a dead one's.
UniqueRef<int> PendingFile::create_named(mode_t mode) {
    UniqueRef<int> ret = no_descriptor();
    for (std::int64_t attempt = 0; attempt < kNameAttempts; attempt++) {
        mPath = temporary_name(attempt);
        ret = open_descriptor(c_text(mPath), O_WRONLY | O_CREAT | O_EXCL, mode);
        if (ret.to() == -1 && errno != EEXIST)
            break;
        // A sweep that opened the name before the lock was taken may have removed it: the
        // file is kept only while its name still names it.
        if (ret.to() != -1 && (!hold_temporary(ret.to()) || names_descriptor(ret.to())))
            break;
        ret = no_descriptor();
        errno = EEXIST;
    }
    if (ret.to() == -1)
        report_without_name(errno);
    return ret;
}

bool PendingFile::names_descriptor(int fd) const {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(c_text(mPath), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The unnamed file, locked since it was made, gets its name for the rename.
bool PendingFile::link_named(const std::string &source) {
    for (std::int64_t attempt = 0; attempt < kNameAttempts; attempt++) {
        mPath = temporary_name(attempt);
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, c_text(mPath), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    report_without_name(errno);
    return false;
}

// Where the tries at a name end without one: after the last try, or at a refusal other than a
// name taken, the first try's included. The temporary is reported under the name it could not
// get, and has none; errno stays code.
void PendingFile::report_without_name(int code) {
    report_errno(mPath, code);
    mPath = String<char>();
    errno = code;
}

int new_file_probe(const String<char> &name, const String<char> &folder) {
    const String<char> where = folder_path(folder);
    sweep_folder(c_text(where));
    const PendingFile probe(name, where, 0600, PendingFile::FORMED_FOLDER{});
    return probe.refusal();
}

bool copy_aside(const String<char> &dst, const String<char> &src, const Replace replace) {
    const String<char> target = native_path(dst);
    const String<char> source = native_path(src);
    sweep_folder_of(target);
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
    const bool absent = replace == Replace::Existing && ::lstat(c_text(target), &old) != 0;
    return pending.place(target, absent ? Replace::Absent : replace);
}

} // namespace Private
} // namespace ZANO
