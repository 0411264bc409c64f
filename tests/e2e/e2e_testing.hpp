#pragma once
// For the tests of the qoral command: the built program run on a folder with its output, its exit
// status and the failure line it ends with.

#include "zano/locale_testing.hpp"
#include "zano/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e_test {

using zano_test::read_text;

inline constexpr const char *kQoral = QORAL_COMMAND;

struct RESULT {
    int mStatus;
    std::string mOut;
    std::string mErr;
};

// Runs the program with the arguments in the folder cwd; its standard output and error go to
// files there. With closed_output its standard output is a pipe that nobody reads, closed before
// the program starts, as when the reader of `qoral ... | head` has gone. The status is the exit
// code, or 100 + the signal number.
inline RESULT run_program(const std::string &program, const std::vector<std::string> &args,
                          const std::string &cwd, const bool &closed_output = false) {
    const std::string out = cwd + "/.qoral.out";
    const std::string err = cwd + "/.qoral.err";
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &arg : argv_text)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    int pipe_ends[2] = {-1, -1};
    if (closed_output && ::pipe(pipe_ends) != 0)
        return RESULT{-1, "", "no pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
        if (closed_output)
            ::close(pipe_ends[0]);
        const int out_fd =
            closed_output ? pipe_ends[1] : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out_fd < 0 || err_fd < 0 || ::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        ::dup2(out_fd, STDOUT_FILENO);
        ::dup2(err_fd, STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    if (closed_output) {
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    RESULT ret{WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status), read_text(out),
               read_text(err)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    return ret;
}

// The same, run from a folder "gone" in cwd that is removed once the program stands in it, as a
// user's current folder removed from under a run is: a shell makes it, enters it, removes it and
// becomes the program there.
inline RESULT run_in_removed_folder(const std::string &program, const std::vector<std::string> &args,
                                    const std::string &cwd) {
    std::vector<std::string> shell = {"-c", "mkdir gone && cd gone && rmdir \"$PWD\" && exec \"$0\" \"$@\"",
                                      program};
    shell.insert(shell.end(), args.begin(), args.end());
    return run_program("/bin/sh", shell, cwd);
}

inline RESULT qoral(const std::vector<std::string> &args, const std::string &cwd) {
    return run_program(kQoral, args, cwd);
}

// The folder of the project's sources, where examples/ and scripts/ are.
inline std::string source_dir() { return std::getenv("QORAL_SOURCE_DIR"); }

// The leak checker's suppressions, for a program started under a LOCPATH: glibc keeps the text of
// LOCPATH in a block it never frees. A run that passes lists none of them, as under the test
// preset's options.
inline std::string leak_suppressions() {
    return "suppressions=" + source_dir() + "/tests/leaks.supp:print_suppressions=0";
}

// The same with LC_ALL set to a locale that a NarrowLocale has made available, so that its
// LOCPATH names where the locale was built; the leak check of a sanitized build is told of
// glibc's block.
inline RESULT qoral_under_locale(const std::string &locale, const std::vector<std::string> &args,
                                 const std::string &cwd) {
    const zano_test::ScopedVariable lc_all("LC_ALL", locale);
    const zano_test::ScopedVariable lsan("LSAN_OPTIONS", leak_suppressions());
    return qoral(args, cwd);
}

// One line: the failed check's text with the expression given, in the source given.
inline ::testing::AssertionResult is_failure_line(const std::string &err, const std::string &expression,
                                                  const std::string &source) {
    const std::regex line(
        "dynamic_assert failed : " + std::regex_replace(expression, std::regex(R"([().!\\])"), R"(\$&)") +
        " : at [^\n]* in " + source + " ,[1-9][0-9]*\n");
    if (std::regex_match(err, line))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "standard error was \"" << err << "\"";
}

// The split types of the dispatcher's list, QORAL_Split/SplitTypes.hpp, as "SPLIT_V<N>": the
// types the built library serves.
inline std::set<std::string> dispatched_split_types() {
    const std::string list = read_text(source_dir() + "/QORAL_Split/SplitTypes.hpp");
    const std::regex entry(R"rx(\bSPLIT_TYPE\(([0-9]+)\))rx");
    std::set<std::string> ret;
    for (std::sregex_iterator it(list.begin(), list.end(), entry), end; it != end; ++it)
        ret.insert("SPLIT_V" + (*it)[1].str());
    return ret;
}

// A copy of the sample scene examples/name in the scratch folder, without the separator at the end.
inline std::string sample_scene(const zano_test::ScratchFolder &scratch, const std::string &name) {
    const std::string folder = scratch.at(name);
    std::filesystem::copy(source_dir() + "/examples/" + name, folder,
                          std::filesystem::copy_options::recursive);
    return folder;
}

// A scene scripts/make_scene.py makes at folder with the options given; the generator's status.
inline int make_scene(const std::string &folder, const std::vector<std::string> &options,
                      const std::string &cwd) {
    std::vector<std::string> args = {"python3", source_dir() + "/scripts/make_scene.py"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(folder);
    const RESULT made = run_program("/usr/bin/env", args, cwd);
    EXPECT_EQ(made.mErr, "");
    return made.mStatus;
}

// Bytes that are not well-formed UTF-8 as a scene's name may hold them, and as a refusal shows
// them: a byte that begins no form, an overlong '/', an encoded surrogate and a form cut short.
struct MALFORMED_UTF8 {
    const char *mBytes;
    const char *mShown;
};
inline constexpr MALFORMED_UTF8 kMalformedUtf8[] = {{"\xFF", "\\xFF"},
                                                    {"\xC0\xAF", "\\xC0\\xAF"},
                                                    {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
                                                    {"\xE2\x82", "\\xE2\\x82"}};

// The last of a run's console lines, with its line end; all of them when there is one.
inline std::string last_line(const std::string &out) {
    return out.substr(out.empty() ? 0 : out.find_last_of('\n', out.size() - 2) + 1);
}

// Whether the last of a run's console lines begins with head and ends with tail, its line end
// included: for the line that names a file the test cannot name whole, with the system's reason.
inline ::testing::AssertionResult last_line_reads(const std::string &out, const std::string &head,
                                                  const std::string &tail) {
    const std::string line = last_line(out);
    if (line.starts_with(head) && line.ends_with(tail))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the last line was \"" << line << "\"";
}

inline std::size_t count_of(const std::string &text, const std::string &piece) {
    std::size_t ret = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ret++;
    return ret;
}

} // namespace e2e_test
