#include "zano_filesystem.hpp"
// POSIX calls only. Splitting and joining path text is portable: zano_filesystem.cpp.

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>

namespace ZANO {
namespace {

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

// The path as the system takes it: the text before the first NUL, '\' turned into '/'. A path
// string without storage fails in raw () ("mString.size () > 0").
String<char> native_path(const String<char> &path) {
    const Buffer<char, ARGC<-4>> rax = path.raw();
    String<char> ret(rax.size());
    for (std::int64_t i = 0; i < rax.size(); i++)
        ret.get(i) = rax.get(i) == '\\' ? '/' : rax.get(i);
    return ret;
}

const char *c_text(const String<char> &text) noexcept {
    return text.mString.size() > 0 ? text.mString.mBuffer : "";
}

UniqueRef<int> open_descriptor(const char *const &path, const int &flags, const mode_t &mode) {
    return UniqueRef<int>(
        [&](int &fd) { fd = retry_interrupted([&] { return ::open(path, flags | O_CLOEXEC, mode); }); },
        close_if_set);
}

// Only a regular file is read whole: a folder or a pipe names no content, and opening a pipe
// without O_NONBLOCK would wait for a writer (a regular file ignores the flag). info receives
// the file's status.
UniqueRef<int> open_regular_file(const char *const &path, struct stat &info) {
    return UniqueRef<int>(
        [&](int &fd) {
            fd = retry_interrupted([&] { return ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
            if (fd != -1 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
                ::close(fd);
                fd = -1;
            }
        },
        close_if_set);
}

// The address of a set descriptor, or null: the checks read as the system's own texts.
const int *handle_of(const UniqueRef<int> &descriptor) {
    return descriptor.to() != -1 ? &descriptor.to() : nullptr;
}

bool stat_of(const char *const &path, struct stat &info) { return ::stat(path, &info) == 0; }

bool is_folder(const char *const &path) {
    struct stat info {};
    return stat_of(path, info) && S_ISDIR(info.st_mode);
}

// Moves all of size bytes by step(done), a read or a write of the rest from byte done that
// returns its count. A failed first call fails "r3x", a later one "r4x", and a call that moves
// nothing before the end "LENGTH (rax) == r8x".
template <class STEP> void transfer_whole(const std::int64_t &size, STEP &&step) {
    if (size == 0)
        return;
    const std::int64_t first = retry_interrupted([&] { return step(std::int64_t(0)); });
    const bool r3x = first >= 0;
    dynamic_assert(r3x);
    std::int64_t rax = first;
    while (rax > 0 && rax < size) {
        const std::int64_t more = retry_interrupted([&] { return step(rax); });
        const bool r4x = more >= 0;
        dynamic_assert(r4x);
        if (more == 0)
            break;
        rax += more;
    }
    const std::int64_t r8x = size;
    dynamic_assert(LENGTH (rax) == r8x);
}

void write_whole(const int &fd, const STRU8 *const &data, const std::int64_t &size) {
    transfer_whole(
        size, [&](const std::int64_t &done) { return ::write(fd, data + done, std::size_t(size - done)); });
}

void read_whole(const int &fd, STRU8 *const &data, const std::int64_t &size) {
    transfer_whole(
        size, [&](const std::int64_t &done) { return ::read(fd, data + done, std::size_t(size - done)); });
}

// Copies from the read position of in to the end of its file. copy_file_range lets the kernel
// (or the file system) move the data; where it cannot, a read and write loop does.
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
            if (m <= 0)
                return false;
            at += m;
        }
    }
}

// A fresh file beside a target, under a name no other writer picks. It is removed again
// unless it has been renamed onto the target: a failure on the way leaves the target as it was.
class PendingFile {
public:
    // With create false nothing is made, and the descriptor is -1.
    PendingFile(const String<char> &target, const bool &create)
        : mPath(), mDescriptor([](int &fd) { fd = -1; }, close_if_set), mPlaced(false) {
        if (!create)
            return;
        static std::atomic<std::int64_t> serial{0};
        const Buffer<char, ARGC<-4>> rax = target.raw();
        std::int64_t folder_length = rax.size();
        while (folder_length > 0 && rax.get(folder_length - 1) != '/')
            folder_length--;
        const String<char> folder = folder_length > 0 ? target.segment(0, folder_length - 1) : String<char>();
        for (std::int64_t attempt = 0; attempt < 100; attempt++) {
            char name[64] = {};
            std::snprintf(name, sizeof(name), ".~zano-%lld-%lld.tmp", static_cast<long long>(::getpid()),
                          static_cast<long long>(serial.fetch_add(1)));
            mPath = folder + String<char>(static_cast<const char *>(name));
            mDescriptor = open_descriptor(c_text(mPath), O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (mDescriptor.to() != -1 || errno != EEXIST)
                break;
        }
        if (mDescriptor.to() == -1)
            mPath = String<char>();
    }

    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    ~PendingFile() noexcept {
        if (!mPlaced && !mPath.empty())
            ::unlink(c_text(mPath));
    }

    const UniqueRef<int> &descriptor() const noexcept { return mDescriptor; }

    // The permission bits of a file whose place or content this one takes.
    void take_mode(const struct stat &info) const noexcept {
        ::fchmod(mDescriptor.to(), info.st_mode & 07777);
    }

    // Renames the file onto the target; with keep_existing a target that exists stays and the
    // call fails.
    [[nodiscard]] bool place(const String<char> &target, const bool &keep_existing) noexcept {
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
        return mPlaced;
    }

private:
    String<char> mPath;
    UniqueRef<int> mDescriptor;
    bool mPlaced;
};

} // namespace

namespace {

// The first limit bytes of a regular file, or all of it for a negative limit.
Buffer<STRU8, ARGC<-2>> load_file_prefix(const String<char> &path, const std::int64_t &limit) {
    const String<char> file = native_path(path);
    struct stat info {};
    const UniqueRef<int> descriptor = open_regular_file(c_text(file), info);
    const int *const me = handle_of(descriptor);
    dynamic_assert(me != nullptr);
    std::int64_t r2x = std::int64_t(info.st_size);
    if (limit >= 0 && limit < r2x)
        r2x = limit;
    constexpr auto load_file_size = &FileSystemProc::load_file_size;
    dynamic_assert(r2x >= 0 && r2x < load_file_size ());
    Buffer<STRU8, ARGC<-2>> ret(r2x);
    read_whole(*me, ret.mBuffer, r2x);
    return ret;
}

} // namespace

Buffer<STRU8, ARGC<-2>> FileSystemProc::load_file(const String<char> &path) {
    return load_file_prefix(path, -1);
}

Buffer<STRU8, ARGC<-2>> FileSystemProc::load_file_head(const String<char> &path, const std::int64_t &len) {
    dynamic_assert(len >= 0);
    return load_file_prefix(path, len);
}

void FileSystemProc::save_file(const String<char> &path, const Buffer<STRU8, ARGC<-4>> &data) {
    dynamic_assert(data.size () < load_file_size ());
    const String<char> target = native_path(path);
    struct stat info {};
    const bool existing = stat_of(c_text(target), info);
    // A read-only file is not replaced, as it could not be rewritten in place.
    const bool writable = !existing || ::faccessat(AT_FDCWD, c_text(target), W_OK, AT_EACCESS) == 0;
    PendingFile pending(target, writable);
    const int *const me = handle_of(pending.descriptor());
    dynamic_assert(me != nullptr);
    if (existing)
        pending.take_mode(info);
    write_whole(*me, data.mBuffer, data.size());
    const bool replaced = pending.place(target, false);
    dynamic_assert(replaced);
}

void FileSystemProc::copy_file(const String<char> &dst, const String<char> &src) {
    const bool r1x = find_file(dst);
    dynamic_assert(!r1x);
    if (!find_file(src))
        return;
    const String<char> target = native_path(dst);
    const String<char> source = native_path(src);
    struct stat info {};
    const UniqueRef<int> input = open_regular_file(c_text(source), info);
    PendingFile pending(target, true);
    bool copied = input.to() != -1 && pending.descriptor().to() != -1;
    if (copied) {
        pending.take_mode(info);
        copied = copy_content(input.to(), pending.descriptor().to()) && pending.place(target, true);
    }
    dynamic_assert(copied);
}

void FileSystemProc::move_file(const String<char> &dst, const String<char> &src) {
    const String<char> target = native_path(dst);
    const String<char> source = native_path(src);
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
    dynamic_assert(moved);
}

void FileSystemProc::erase_file(const String<char> &path) {
    const String<char> file = native_path(path);
    ::unlink(c_text(file));
}

bool FileSystemProc::find_file(const String<char> &path) {
    const String<char> file = native_path(path);
    struct stat info {};
    return stat_of(c_text(file), info) && !S_ISDIR(info.st_mode);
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
    const String<char> r1x = absolute_path(folder);
    const Deque<String<char>> r2x = decouple_path_name(r1x);
    dynamic_assert(r2x.length () >= 1);
    // A resolved path that starts at the root keeps it.
    String<char> level = r1x.get(0) == '/' ? String<char>("/") : String<char>();
    for (std::int64_t i = 0; i < r2x.length(); i++) {
        if (i > 0)
            level += String<char>("/");
        level += r2x.get(r2x.find_pos(i));
        // Levels that exist already, and failures, show in the final test.
        ::mkdir(c_text(level), 0777);
    }
    const bool folder_built = is_folder(c_text(folder));
    dynamic_assert(folder_built);
}

void FileSystemProc::enum_directory(const String<char> &folder, Deque<String<char>> &files,
                                    Deque<String<char>> &folders) {
    const String<char> where = native_path(folder);
    DIR *const directory = ::opendir(c_text(where));
    if (directory == nullptr)
        return;
    const UniqueRef<DIR *> search([&](DIR *&handle) { handle = directory; },
                                  [](DIR *&handle) {
                                      if (handle != nullptr)
                                          ::closedir(handle);
                                  });
    // The caller's text, with one separator before the names unless it ends in one already.
    const std::int64_t length = folder.length();
    const char last = length > 0 ? folder.raw().get(length - 1) : '/';
    const String<char> base = last == '/' || last == '\\' ? folder : folder + String<char>("/");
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
    explicit Implement(const String<char> &path) : mRead(), mAppend() {
        const String<char> file = native_path(path);
        mAppend = open_descriptor(c_text(file), O_WRONLY | O_CREAT | O_APPEND, 0666);
        const int *me = handle_of(mAppend);
        dynamic_assert(me != nullptr);
        mRead = open_descriptor(c_text(file), O_RDONLY, 0);
        me = handle_of(mRead);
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
        }
        dynamic_assert(r2x == data.size ());
    }

    void flush() override { ::fsync(mAppend.to()); }

private:
    static constexpr std::int64_t load_file_size() noexcept { return FileSystemProc::load_file_size(); }

    // Destroyed in reverse: the append handle is released first.
    UniqueRef<int> mRead;
    UniqueRef<int> mAppend;
};

StreamLoader::StreamLoader(const String<char> &path) : mThis(StrongRef<Private::Implement>::make(path)) {}

void StreamLoader::read(const Buffer<STRU8, ARGC<-5>> &data) { mThis.to().read(data); }

void StreamLoader::write(const Buffer<STRU8, ARGC<-4>> &data) { mThis.to().write(data); }

void StreamLoader::flush() { mThis.to().flush(); }

} // namespace ZANO
