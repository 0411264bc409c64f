#include "zano_filesystem.hpp"
// POSIX calls only. Splitting and joining path text is portable: zano_filesystem.cpp. The
// temporaries that saves and copies write beside their targets: zano_temporary_posix.cpp; what
// both stand on (reports, descriptors, retries): zano_file_calls_posix.cpp.

#include "zano_file_calls_posix.hpp"
#include "zano_runtime.hpp"
#include "zano_temporary_posix.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace ZANO {
namespace {
using Private::c_text;
using Private::close_if_set;
using Private::copy_aside;
using Private::descriptor_link;
using Private::native_path;
using Private::new_file_probe;
using Private::open_descriptor;
using Private::open_regular_file;
using Private::PendingFile;
using Private::regular_file_refusal;
using Private::Replace;
using Private::report;
using Private::report_errno;
using Private::retry_interrupted;
using Private::sweep_folder_of;

// The address of a set descriptor, or null: the checks read as the system's own texts.
const int *handle_of(const UniqueRef<int> &descriptor) {
    return descriptor.to() != -1 ? &descriptor.to() : nullptr;
}

bool stat_of(const char *path, struct stat &info) { return ::stat(path, &info) == 0; }

// What one statx of a path gives, links followed as stat follows them: the record of the fields
// asked for, or the system's reason (an errno) where the path names nothing.
struct ENTRY {
    struct statx mInfo;
    int mRefusal;

    // The type bits (S_IFMT), or 0 where the path names nothing.
    unsigned type() const noexcept { return mRefusal == 0 ? mInfo.stx_mode & S_IFMT : 0; }

    [[nodiscard]] bool is_file() const noexcept { return type() != 0 && type() != S_IFDIR; }
};

// Whether a look at a link sees what it leads to, or the link itself.
enum class LINKS { FOLLOWED, NOT_FOLLOWED };

// A split tests tens of thousands of files: each look asks for no more than its caller reads,
// the type alone unless told (a look that needs the size asks for STATX_SIZE too).
ENTRY look_at(const char *path, unsigned fields = STATX_TYPE, LINKS links = LINKS::FOLLOWED) {
    ENTRY ret{{}, 0};
    const int flags = AT_NO_AUTOMOUNT | (links == LINKS::FOLLOWED ? 0 : AT_SYMLINK_NOFOLLOW);
    if (::statx(AT_FDCWD, path, flags, fields, &ret.mInfo) != 0)
        ret.mRefusal = errno;
    return ret;
}

bool is_folder(const char *path) { return look_at(path).type() == S_IFDIR; }

// Whether a look that found nothing, refused with code, says that nothing is there: no such
// entry, or a file on the way. Any other refusal (a folder on the way that cannot be searched, a
// link loop, a name too long) hides what may be there.
bool names_absence(int code) { return code == ENOENT || code == ENOTDIR; }

// For a look at name that found nothing: returns where nothing is there; where the system hides
// what may be there, names it with the system's reason and fails, so that a caller who takes a
// missing entry for a default never takes a hidden one for missing.
void check_absent(const String<char> &name, int code) {
    const bool found_or_absent = names_absence(code);
    if (!found_or_absent)
        report_errno(name, code);
    dynamic_assert(found_or_absent);
}

// Moves all of size bytes by step(done), a read or a write of the rest from byte done that
// returns its count. A failed first call fails "r3x", a later one "r4x", and a call that moves
// nothing before the end "LENGTH (rax) == r8x"; each is reported under name first.
template <class STEP> void transfer_whole(const String<char> &name, std::int64_t size, STEP &&step) {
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

void write_whole(const String<char> &name, int fd, const STRU8 *data, std::int64_t size) {
    transfer_whole(name, size,
                   [&](std::int64_t done) { return ::write(fd, data + done, std::size_t(size - done)); });
}

void read_whole(const String<char> &name, int fd, STRU8 *data, std::int64_t size) {
    transfer_whole(name, size,
                   [&](std::int64_t done) { return ::read(fd, data + done, std::size_t(size - done)); });
}

// Makes the folder at the native path folder and every missing parent, level by level along its
// resolved path: the system's reason (an errno) of the first level refused, or 0. Levels that
// exist already are no refusal; whether the folder stands at the end is the caller's test.
int build_levels(const String<char> &folder) {
    const String<char> r1x = FileSystemProc::absolute_path(folder);
    const Deque<String<char>> r2x = FileSystemProc::decouple_path_name(r1x);
    dynamic_assert(r2x.length () >= 1);
    // A resolved path that starts at the root keeps it.
    String<char> level = r1x.get(0) == '/' ? String<char>("/") : String<char>();
    int refusal = 0;
    for (std::int64_t i = 0; i < r2x.length(); i++) {
        if (i > 0)
            level += String<char>("/");
        level += r2x.get(r2x.find_pos(i));
        if (::mkdir(c_text(level), 0777) != 0 && errno != EEXIST && refusal == 0)
            refusal = errno;
    }
    return refusal;
}

// The path as the system takes it. A path without a backslash is its own native form and
// reaches the system as it is, so that the many tests, header reads and saves of a run copy no
// path; any other is converted into converted (native_path, which fails "mString.size () > 0"
// for a path without storage).
const String<char> &native_form(const String<char> &path, String<char> &converted) {
    if (path.mString.size() > 0 && std::strchr(path.mString.mBuffer, '\\') == nullptr)
        return path;
    converted = native_path(path);
    return converted;
}

// The look of the find_ probes at path as the caller gives it. A path without storage
// names no file, as a missing entry does; native_form would refuse it.
ENTRY look_up(const String<char> &path, unsigned fields = STATX_TYPE) {
    if (path.mString.size() == 0)
        return ENTRY{{}, ENOENT};
    String<char> converted;
    return look_at(c_text(native_form(path, converted)), fields);
}

// The bytes of the regular file at path, up to limit of them (all when limit is negative), read
// into the units that storage (count) gives for their count; returns the count.
template <class STORAGE>
std::int64_t read_file_prefix(const String<char> &path, std::int64_t limit, STORAGE &&storage) {
    String<char> converted;
    const String<char> &file = native_form(path, converted);
    struct stat info {};
    const UniqueRef<int> descriptor = open_regular_file(path, c_text(file), info);
    const int *const me = handle_of(descriptor);
    dynamic_assert(me != nullptr);
    std::int64_t r2x = std::int64_t(info.st_size);
    if (limit >= 0 && limit < r2x)
        r2x = limit;
    constexpr auto load_file_size = &FileSystemProc::load_file_size;
    if (!(r2x >= 0 && r2x < load_file_size()))
        report(path, "too large to read whole");
    dynamic_assert(r2x >= 0 && r2x < load_file_size ());
    read_whole(path, *me, storage(r2x), r2x);
    return r2x;
}

Buffer<STRU8, ARGC<-2>> load_file_prefix(const String<char> &path, std::int64_t limit) {
    Buffer<STRU8, ARGC<-2>> ret;
    read_file_prefix(path, limit, [&ret](std::int64_t count) {
        ret = Buffer<STRU8, ARGC<-2>>(count);
        return ret.mBuffer;
    });
    return ret;
}

// The regular file at path holds exactly data. Any doubt (a read that fails or ends early) reads
// as a difference: the caller then writes the file anew.
bool holds_exactly(const char *path, const Buffer<STRU8, ARGC<-4>> &data) {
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

// What the target of a move names beside its source: another file (or nothing), another name of
// the same file (a hard link), or the same entry spelled twice.
enum class NAMES { OTHER_FILES, TWO_ENTRIES, ONE_ENTRY };

// The folder part of a native path, without its last '/': "." for a bare name, "/" for a name
// at the root.
std::string folder_text(std::string_view path) {
    const std::size_t last = path.rfind('/');
    if (last == std::string_view::npos)
        return ".";
    return last == 0 ? std::string("/") : std::string(path.substr(0, last));
}

// The same entry is the same name in the same folder; source_info is the source's own status.
NAMES names_of_one_file(const char *target, const char *source, const struct stat &source_info) {
    struct stat info {};
    if (::lstat(target, &info) != 0 || info.st_dev != source_info.st_dev || info.st_ino != source_info.st_ino)
        return NAMES::OTHER_FILES;
    const std::string_view a(target);
    const std::string_view b(source);
    struct stat folder_a {};
    struct stat folder_b {};
    const bool one_entry = a.substr(a.rfind('/') + 1) == b.substr(b.rfind('/') + 1) &&
                           stat_of(folder_text(a).c_str(), folder_a) &&
                           stat_of(folder_text(b).c_str(), folder_b) && folder_a.st_dev == folder_b.st_dev &&
                           folder_a.st_ino == folder_b.st_ino;
    return one_entry ? NAMES::ONE_ENTRY : NAMES::TWO_ENTRIES;
}

} // namespace

Buffer<STRU8, ARGC<-2>> FileSystemProc::load_file(const String<char> &path) {
    return load_file_prefix(path, -1);
}

Buffer<STRU8, ARGC<-2>> FileSystemProc::load_file_head(const String<char> &path, std::int64_t len) {
    dynamic_assert(len >= 0);
    return load_file_prefix(path, len);
}

std::int64_t FileSystemProc::load_file_head(const String<char> &path, STRU8 *const into, std::int64_t len) {
    dynamic_assert(len >= 0);
    return read_file_prefix(path, len, [into](std::int64_t) { return into; });
}

// A probe, then the least work: a file that already holds the bytes is left untouched (a re-run
// rewrites nothing); a new file is written unnamed and linked into place; an old one is replaced
// by a rename, which keeps it whole until the new one is. System calls for a new file: stat,
// open, flock, write, link, close; for one that holds the bytes: stat, open, read, close.
void FileSystemProc::save_file(const String<char> &path, const Buffer<STRU8, ARGC<-4>> &data) {
    dynamic_assert(data.size () < load_file_size ());
    String<char> converted;
    const String<char> &target = native_form(path, converted);
    sweep_folder_of(target);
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
    const bool replaced = pending.place(target, existing ? Replace::Existing : Replace::Absent);
    dynamic_assert(replaced);
}

void FileSystemProc::copy_file(const String<char> &dst, const String<char> &src) {
    const bool r1x = find_file(dst);
    dynamic_assert(!r1x);
    if (!find_file_or_refuse(src))
        return;
    const bool copied = copy_aside(dst, src, Replace::KeepExisting);
    dynamic_assert(copied);
}

void FileSystemProc::replace_by_copy(const String<char> &dst, const String<char> &src) {
    if (!find_file_or_refuse(src))
        return;
    const bool copied = copy_aside(dst, src, Replace::Existing);
    dynamic_assert(copied);
}

// The target goes only by a move that succeeds: a rename replaces it in one step, so a move the
// system refuses leaves both files as they were. Across file systems the copy is made aside and
// put over the target once whole, and only then is the source deleted.
void FileSystemProc::move_file(const String<char> &dst, const String<char> &src) {
    const String<char> target = native_path(dst);
    const String<char> source = native_path(src);
    // A source the system hides fails before the target is touched.
    struct stat info {};
    const bool source_found = ::lstat(c_text(source), &info) == 0;
    if (!source_found) {
        check_absent(src, errno);
        ::unlink(c_text(target));
        const bool r1x = find_file(dst);
        dynamic_assert(!r1x);
        return;
    }
    bool moved = false;
    switch (names_of_one_file(c_text(target), c_text(source), info)) {
    case NAMES::OTHER_FILES:
        moved = ::rename(c_text(source), c_text(target)) == 0;
        break;
    // A rename between two names of one file does nothing: the target names the file already.
    case NAMES::TWO_ENTRIES:
        moved = ::unlink(c_text(source)) == 0;
        break;
    case NAMES::ONE_ENTRY:
        return;
    }
    if (!moved && errno == EXDEV && S_ISREG(info.st_mode)) {
        replace_by_copy(dst, src);
        moved = ::unlink(c_text(source)) == 0;
    }
    if (!moved)
        report_errno(dst, errno);
    dynamic_assert(moved);
}

void FileSystemProc::erase_file(const String<char> &path) {
    const String<char> file = native_path(path);
    ::unlink(c_text(file));
}

void FileSystemProc::remove_file(const String<char> &path) {
    const String<char> file = native_path(path);
    const bool file_removed = ::unlink(c_text(file)) == 0 || errno == ENOENT;
    if (!file_removed)
        report_errno(path, errno);
    dynamic_assert(file_removed);
}

bool FileSystemProc::find_file(const String<char> &path) { return look_up(path).is_file(); }

bool FileSystemProc::find_file_or_refuse(const String<char> &path) {
    const ENTRY entry = look_up(path);
    if (entry.type() == 0)
        check_absent(path, entry.mRefusal);
    return entry.is_file();
}

const char *FileSystemProc::read_refusal(const String<char> &path) {
    const String<char> file = native_path(path);
    return regular_file_refusal(c_text(file));
}

const char *FileSystemProc::find_refusal(const String<char> &path) {
    const ENTRY entry = look_up(path);
    if (entry.type() != 0 || names_absence(entry.mRefusal))
        return nullptr;
    return ::strerrordesc_np(entry.mRefusal);
}

bool FileSystemProc::find_empty_file(const String<char> &path) {
    const ENTRY entry = look_up(path, STATX_TYPE | STATX_SIZE);
    return entry.type() == S_IFREG && entry.mInfo.stx_size == 0;
}

namespace {
// Whether id, as this process sees it, is an id of its user namespace, whose map (map:
// /proc/self/uid_map or gid_map) lists them. An id outside it shows as the overflow id, which the
// map holds only where that is one of its own. A map that cannot be read is taken for the first
// namespace's, which holds every id.
bool id_in_namespace(const char *map, std::uint32_t id) {
    FILE *const file = std::fopen(map, "re");
    if (file == nullptr)
        return true;
    bool ret = false;
    unsigned long long inside = 0;
    unsigned long long outside = 0;
    unsigned long long count = 0;
    while (!ret && std::fscanf(file, "%llu %llu %llu", &inside, &outside, &count) == 3)
        ret = id >= inside && id - inside < count;
    std::fclose(file);
    return ret;
}

// Whether the process may take another user's entry out of a sticky folder, as the kernel
// decides it: CAP_FOWNER in its effective set, over an entry whose owner and group its user
// namespace holds.
bool lifts_the_sticky_rule(const struct statx &entry) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const bool fowner = ((data[CAP_FOWNER / 32].effective >> (CAP_FOWNER % 32)) & 1) != 0;
    return fowner && id_in_namespace("/proc/self/uid_map", entry.stx_uid) &&
           id_in_namespace("/proc/self/gid_map", entry.stx_gid);
}
} // namespace

// The kernel's rules for taking an entry out of its folder, by a rename or a removal, beyond the
// write permission of the folder (which a probe for a new file tests), in the order it applies
// them.
const char *FileSystemProc::move_refusal(const String<char> &path) {
    const String<char> file = native_path(path);
    const ENTRY entry = look_at(c_text(file), STATX_TYPE | STATX_UID | STATX_GID, LINKS::NOT_FOLLOWED);
    if (entry.type() == 0)
        return nullptr;
    if (entry.type() == S_IFDIR)
        return "is a folder";
    const ENTRY folder = look_at(folder_text(c_text(file)).c_str(), STATX_TYPE | STATX_MODE | STATX_UID);
    if (folder.type() == 0)
        return nullptr;
    if ((folder.mInfo.stx_attributes & STATX_ATTR_APPEND) != 0)
        return "is in an append-only folder";
    // The process's own user stands for its file-system user, which nothing here sets apart.
    const std::uint32_t user = ::geteuid();
    if ((folder.mInfo.stx_mode & S_ISVTX) != 0 && entry.mInfo.stx_uid != user &&
        folder.mInfo.stx_uid != user && !lifts_the_sticky_rule(entry.mInfo))
        return "is another user's, in a sticky folder";
    if ((entry.mInfo.stx_attributes & STATX_ATTR_APPEND) != 0)
        return "is append-only";
    if ((entry.mInfo.stx_attributes & STATX_ATTR_IMMUTABLE) != 0)
        return "is immutable";
    return nullptr;
}

bool FileSystemProc::find_directory(const String<char> &path) {
    const String<char> folder = native_path(path);
    return is_folder(c_text(folder));
}

bool FileSystemProc::identical_file(const String<char> &a, const String<char> &b) {
    const String<char> file_a = native_path(a);
    struct stat info_a {};
    if (!stat_of(c_text(file_a), info_a) || S_ISDIR(info_a.st_mode) || info_a.st_nlink == 0)
        return false;
    const String<char> file_b = native_path(b);
    struct stat info_b {};
    if (!stat_of(c_text(file_b), info_b) || S_ISDIR(info_b.st_mode) || info_b.st_nlink == 0)
        return false;
    return info_a.st_dev == info_b.st_dev && info_a.st_ino == info_b.st_ino;
}

void FileSystemProc::build_directory(const String<char> &path) {
    const String<char> folder = native_path(path);
    if (is_folder(c_text(folder)))
        return;
    const int refusal = build_levels(folder);
    const bool folder_built = is_folder(c_text(folder));
    if (!folder_built)
        report(path, refusal != 0 ? ::strerrordesc_np(refusal) : "not a folder");
    dynamic_assert(folder_built);
}

// The folder as build_directory makes it, then the temporaries' probe of it for a new file.
const char *FileSystemProc::new_file_refusal(const String<char> &folder) {
    const QuietFileErrors quiet;
    const String<char> where = native_path(folder);
    if (!is_folder(c_text(where))) {
        const int refusal = build_levels(where);
        if (refusal != 0 && !is_folder(c_text(where)))
            return ::strerrordesc_np(refusal);
    }
    const int refusal = new_file_probe(folder, where);
    if (refusal != 0)
        return ::strerrordesc_np(refusal);
    return is_folder(c_text(where)) ? nullptr : "not a folder";
}

void FileSystemProc::enum_directory(const String<char> &folder, Deque<String<char>> &files,
                                    Deque<String<char>> &folders) {
    const String<char> where = native_path(folder);
    DIR *const directory = ::opendir(c_text(where));
    if (directory == nullptr) {
        check_absent(folder, errno);
        return;
    }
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
            is_sub = is_folder(c_text(native_path(full)));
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
    std::sort(&order[0], &order[0] + count, [&](std::int64_t x, std::int64_t y) {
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

namespace {
// Why the current folder cannot be read: the system's reason, or "not reachable from the root"
// for a folder outside this process's root; null where it is read into folder, as the system
// gives it. Nothing is printed.
const char *read_current_folder(String<char> &folder) {
    char *const text = ::getcwd(nullptr, 0);
    if (text == nullptr)
        return ::strerrordesc_np(errno);
    const bool reachable = text[0] == '/';
    if (reachable)
        folder = String<char>(static_cast<const char *>(text));
    std::free(text);
    return reachable ? nullptr : "not reachable from the root";
}
} // namespace

String<char> FileSystemProc::working_path() {
    String<char> ret;
    const char *const refusal = read_current_folder(ret);
    const bool current_folder_read = refusal == nullptr;
    if (!current_folder_read)
        report(String<char>("."), refusal);
    dynamic_assert(current_folder_read);
    if (ret.get(ret.length() - 1) != '/')
        ret += String<char>("/");
    return ret;
}

const char *FileSystemProc::current_folder_refusal() {
    String<char> folder;
    return read_current_folder(folder);
}

namespace {
// The file an open descriptor reaches, as the system names it (its path from the root), for the
// ERROR line of a call that fails on a handle which keeps no name of its own. Where the system
// gives no name, the descriptor's own entry in /proc names it.
String<char> descriptor_name(int fd) {
    const std::string link = descriptor_link(fd);
    std::string name(256, '\0');
    while (true) {
        const ssize_t n = ::readlink(link.c_str(), name.data(), name.size());
        if (n < 0)
            return String<char>(link.c_str());
        if (std::size_t(n) < name.size()) {
            name.resize(std::size_t(n));
            return String<char>(name.c_str());
        }
        name.resize(name.size() * 2);
    }
}

// Takes back the count bytes that the last append through fd put at the end of its file, so that
// the file keeps whole lines only; unless another appender has put more after them, which stay.
void take_back(int fd, std::int64_t count) {
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat info {};
    if (end >= count && ::fstat(fd, &info) == 0 && info.st_size == end)
        retry_interrupted([&] { return ::ftruncate(fd, end - count); });
}
} // namespace

// The file is opened once, for appending: a second open by its path would be refused where the
// file is write-only (made under umask 0444), and could reach another file where another run's
// rotation has renamed it in between. The read handle is opened at the first read, through the
// name the system gives the open file, so it reads the file the stream appends to.
//
// An append goes in whole or not at all: the part of it that a full disk or a size limit let in
// is taken back. The appenders of one file (two runs logging into one folder) each take its lock
// over the write and the taking back, so that none cuts what another has appended after it.
class StreamLoader::Private::Implement final : public StreamLoader::Abstract {
public:
    // The file is created when missing and kept when present.
    explicit Implement(const String<char> &path) : mRead(), mAppend() {
        const String<char> file = native_path(path);
        mAppend = open_descriptor(c_text(file), O_WRONLY | O_CREAT | O_APPEND, 0666);
        const int *const me = handle_of(mAppend);
        if (me == nullptr)
            report_errno(path, errno);
        dynamic_assert(me != nullptr);
    }

    // A file that may not be read reads as zeros, as a failed read does.
    void read(const Buffer<STRU8, ARGC<-5>> &data) override {
        dynamic_assert(data.size () < load_file_size ());
        std::int64_t r2x = 0;
        if (data.size() > 0) {
            if (!mRead.exist())
                mRead = open_descriptor(descriptor_link(mAppend.to()).c_str(), O_RDONLY, 0);
            const std::int64_t n = mRead.to() == -1 ? -1 : retry_interrupted([&] {
                return ::read(mRead.to(), data.mBuffer, std::size_t(data.size()));
            });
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
            const int fd = mAppend.to();
            // Where the file system takes no lock, the append goes on without it.
            const bool locked = retry_interrupted([&] { return ::flock(fd, LOCK_EX); }) == 0;
            const std::int64_t n =
                retry_interrupted([&] { return ::write(fd, data.mBuffer, std::size_t(data.size())); });
            const int code = n < 0 ? errno : ENOSPC;
            if (n > 0 && n < data.size())
                take_back(fd, n);
            if (locked)
                ::flock(fd, LOCK_UN);
            r2x = n > 0 ? n : 0;
            if (r2x != data.size())
                report_errno(descriptor_name(fd), code);
        }
        dynamic_assert(r2x == data.size ());
    }

    void flush() override { ::fsync(mAppend.to()); }

private:
    static constexpr std::int64_t load_file_size() noexcept { return FileSystemProc::load_file_size(); }

    // Destroyed in reverse: the append handle is released first. The read handle has no holder
    // until the first read.
    UniqueRef<int> mRead;
    UniqueRef<int> mAppend;

    // The two handles are all the object holds, the read handle first.
    static constexpr void check_layout() noexcept {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        static_assert(offsetof(Implement, mRead) == sizeof(void *));
        static_assert(offsetof(Implement, mAppend) == offsetof(Implement, mRead) + sizeof(UniqueRef<int>));
        static_assert(sizeof(Implement) == offsetof(Implement, mAppend) + sizeof(UniqueRef<int>));
#pragma GCC diagnostic pop
    }
};

StreamLoader::StreamLoader(const String<char> &path) : mThis(StrongRef<Private::Implement>::make(path)) {}

void StreamLoader::read(const Buffer<STRU8, ARGC<-5>> &data) { mThis.to().read(data); }

void StreamLoader::write(const Buffer<STRU8, ARGC<-4>> &data) { mThis.to().write(data); }

void StreamLoader::flush() { mThis.to().flush(); }

} // namespace ZANO
