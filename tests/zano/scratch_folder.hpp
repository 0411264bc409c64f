#pragma once
// A fresh folder for one test, named after it and removed with everything in it afterwards,
// and small helpers to put files there and read them back with the standard library; to run a
// test's own code in a child process (exit_code_in_child) or in one as a user whom the folders'
// permissions bind (exit_code_bound_by_permissions); to set an inode flag as chattr does
// (ScopedFileFlag); and to capture what a call writes to standard output or error.

#include "zano_string.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zano_test {

class ScratchFolder {
public:
    ScratchFolder() : mPath() {
        const ::testing::TestInfo *const info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char &unit : name)
            if (unit == '/')
                unit = '_';
        std::string pattern = ::testing::TempDir() + name + ".XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "cannot make " << pattern;
        mPath = pattern + "/";
    }

    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::permissions(mPath, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(mPath, ignored);
    }

    // The folder, ending in '/'.
    const std::string &path() const { return mPath; }

    std::string at(const std::string &name) const { return mPath + name; }

    ZANO::String<char> text(const std::string &name) const { return ZANO::String<char>(at(name).c_str()); }

    void put(const std::string &name, const std::string &content) const {
        std::ofstream out(at(name), std::ios::binary);
        out << content;
    }

private:
    std::string mPath;
};

inline std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline ZANO::String<char> text_of(const std::string &text) { return ZANO::String<char>(text.c_str()); }

inline std::string std_of(const ZANO::String<char> &text) { return std::string(text.c_text()); }

// Runs proc in a child process and returns its exit code (100 + the signal number when a signal
// ended it). The child leaves by _exit: whatever it changes in the process-wide slot and
// registry stays in the child.
template <class PROC> int exit_code_in_child(PROC &&proc) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(proc());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Runs proc in a child as a user whom the folders' permissions bind, and returns its exit code as
// exit_code_in_child does (99 when the child cannot become that user): nobody where the tests run
// as the superuser, who may open, search and write every folder; the user itself otherwise. The
// child runs the test's own code, already loaded, but what it opens by its path (a scratch folder
// under the temporary folder, never one in the build tree, which a folder above it may keep
// nobody out of) must let nobody in.
template <class PROC> int exit_code_bound_by_permissions(PROC &&proc) {
    return exit_code_in_child([&] {
        // The superuser's supplementary groups go first, as the runs through setpriv clear them:
        // a folder of one of those groups would still let the child in.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 99;
        return proc();
    });
}

// An inode flag (FS_APPEND_FL, FS_IMMUTABLE_FL) set on the entry at path, as chattr sets it, for
// as long as this lives: the folder around it cannot be removed while the flag stands. Only the
// superuser may set these, on a file system that keeps them; elsewhere set() is false, and the
// test skips what needs the flag.
class ScopedFileFlag {
public:
    ScopedFileFlag(const std::string &path, const int &flag) : mPath(path), mFlag(flag), mSet(change(true)) {}

    ScopedFileFlag(const ScopedFileFlag &) = delete;
    ScopedFileFlag &operator=(const ScopedFileFlag &) = delete;

    ~ScopedFileFlag() {
        if (mSet)
            change(false);
    }

    bool set() const { return mSet; }

private:
    bool change(const bool &on) const {
        const int fd = ::open(mPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd == -1)
            return false;
        int flags = 0;
        bool ret = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | mFlag : flags & ~mFlag;
        ret = ret && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ret;
    }

    std::string mPath;
    int mFlag;
    bool mSet;
};

// A read-only view of the bytes of a text.
inline ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-4>> bytes_of(const std::string &text) {
    if (text.empty())
        return ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-4>>();
    return ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-4>>(ZANO::ARGVP<ZANO::ARGC<0>>,
                                                     reinterpret_cast<const ZANO::STRU8(*)[]>(text.data()),
                                                     std::int64_t(text.size()));
}

// What proc writes to the descriptor fd (standard output or error), which is a plain file
// meanwhile (not a terminal).
template <class PROC> std::string captured_descriptor(const int &fd, PROC &&proc) {
    std::fflush(stdout);
    std::fflush(stderr);
    char name[] = "/tmp/zano_captured.XXXXXX";
    const int file = ::mkstemp(name);
    const int saved = ::dup(fd);
    ::dup2(file, fd);
    const auto restore = [&] {
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(saved, fd);
        ::close(saved);
        ::close(file);
    };
    try {
        proc();
    } catch (...) {
        restore();
        ::unlink(name);
        throw;
    }
    restore();
    const std::string ret = read_text(name);
    ::unlink(name);
    return ret;
}

template <class PROC> std::string captured_output(PROC &&proc) {
    return captured_descriptor(STDOUT_FILENO, std::forward<PROC>(proc));
}

template <class PROC> std::string captured_error(PROC &&proc) {
    return captured_descriptor(STDERR_FILENO, std::forward<PROC>(proc));
}

} // namespace zano_test
