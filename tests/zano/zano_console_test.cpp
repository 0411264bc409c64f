// The console service and its log: the seven levels, arguments, options, the log file and its
// rotation, colours on a terminal only, and one console for two separately built modules.
#include "zano_runtime.hpp"

#include "QORAL_Runtime.hpp"
#include "failure_text.hpp"
#include "scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using ZANO::ConsoleService;
using ZANO::String;
using zano_test::captured_output;
using zano_test::read_text;
using zano_test::ScratchFolder;
using zano_test::text_of;

// The lines of a log, each without its CR LF; a text after the last CR LF is a line too.
std::vector<std::string> log_lines(const std::string &path) {
    const std::string text = read_text(path);
    std::vector<std::string> ret;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            ret.push_back(text.substr(at));
            break;
        }
        ret.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return ret;
}

// "[HH:MM:SS][TAG] : text" with a clock time: hours below 24, minutes below 60, seconds up to 60.
::testing::AssertionResult is_log_line(const std::string &line, const std::string &tag,
                                       const std::string &text) {
    const auto two_digits = [&](const std::size_t &at, const int &limit) {
        return line.size() > at + 1 && std::isdigit(static_cast<unsigned char>(line[at])) &&
               std::isdigit(static_cast<unsigned char>(line[at + 1])) &&
               std::stoi(line.substr(at, 2)) <= limit;
    };
    if (line.size() < 10 || line[0] != '[' || line[3] != ':' || line[6] != ':' || line[9] != ']' ||
        !two_digits(1, 23) || !two_digits(4, 59) || !two_digits(7, 60))
        return ::testing::AssertionFailure() << "no time stamp in \"" << line << "\"";
    const std::string rest = line.substr(10);
    const std::string expected = "[" + tag + "] : " + text;
    if (rest != expected)
        return ::testing::AssertionFailure() << "\"" << rest << "\" is not \"" << expected << "\"";
    return ::testing::AssertionSuccess();
}

TEST(Console, LevelsPrintPlainTextWhenRedirected) {
    const ScratchFolder scratch;
    ConsoleService console;
    console.link(text_of(scratch.path()));
    const std::string printed = captured_output([&] {
        console.print("p");
        console.fatal("f");
        console.error("e");
        console.warn("w");
        console.info("i");
        console.debug("d");
        console.verbose("v");
    });
    EXPECT_EQ(printed, "p\nf\ne\nw\ni\nd\nv\n");
    const std::vector<std::string> lines = log_lines(scratch.at("console.log"));
    const std::vector<std::pair<std::string, std::string>> kLevels = {
        {"PRINT", "p"}, {"FATAL", "f"}, {"ERROR", "e"},  {"WARN", "w"},
        {"INFO", "i"},  {"DEBUG", "d"}, {"VERBOSE", "v"}};
    ASSERT_EQ(lines.size(), kLevels.size());
    for (std::size_t i = 0; i < lines.size(); i++)
        EXPECT_TRUE(is_log_line(lines[i], kLevels[i].first, kLevels[i].second));
    EXPECT_EQ(read_text(scratch.at("console.log")).substr(read_text(scratch.at("console.log")).size() - 3),
              "v\r\n");
}

TEST(Console, WritesEachArgumentByItsType) {
    const ScratchFolder scratch;
    ConsoleService console;
    console.link(text_of(scratch.path()));
    const char units[] = {'v', 'i', 'e', 'w'};
    const ZANO::Buffer<char, ZANO::ARGC<-4>> view(ZANO::ARGVP<ZANO::ARGC<0>>, &units, 4);
    const String<char> text("text");
    const std::int64_t negative = -42;
    const std::string printed = captured_output([&] {
        console.info("a literal, ", text, " ", negative, " ", 0, " ", view);
        console.print();
        console.warn();
    });
    EXPECT_EQ(printed, "a literal, text -42 0 view\n\n\n");
    const std::vector<std::string> lines = log_lines(scratch.at("console.log"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(is_log_line(lines[0], "INFO", "a literal, text -42 0 view"));
    EXPECT_TRUE(is_log_line(lines[1], "PRINT", ""));
    EXPECT_TRUE(is_log_line(lines[2], "WARN", ""));
    // A message with line breaks is written unchanged; log writes a line without console output.
    const std::string quiet = captured_output([&] {
        console.log(ZANO::Buffer<char, ZANO::ARGC<-4>>(ZANO::ARGVP<ZANO::ARGC<0>>, &units, 3), "two\nlines");
    });
    EXPECT_EQ(quiet, "");
    EXPECT_TRUE(is_log_line(log_lines(scratch.at("console.log"))[3], "vie", "two\nlines"));
}

TEST(Console, OptionsSilenceLevels) {
    const ScratchFolder scratch;
    ConsoleService console;
    console.link(text_of(scratch.path()));
    const std::string printed = captured_output([&] {
        console.enable(ZANO::OPTION_NO_INFO);
        console.enable(ZANO::OPTION_NO_INFO);
        console.info("silenced");
        console.warn("kept");
        console.disable(ZANO::OPTION_NO_DEBUG);
        console.debug("debug");
        console.enable(ZANO::OPTION_DEFAULT);
        console.info("back");
        console.enable(ZANO::OPTION_NO_PRINT);
        console.enable(ZANO::OPTION_NO_VERBOSE);
        console.disable(ZANO::OPTION_NO_PRINT);
        console.print("print");
        console.verbose("silenced");
    });
    EXPECT_EQ(printed, "kept\ndebug\nback\nprint\n");
    const std::vector<std::string> lines = log_lines(scratch.at("console.log"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(is_log_line(lines[0], "WARN", "kept"));
    EXPECT_TRUE(is_log_line(lines[3], "PRINT", "print"));
    EXPECT_EQ(console.buffer_size(), 8380413);
}

TEST(ConsoleLog, LinkingRotatesOnceAndLinkingAgainKeepsTheFile) {
    const ScratchFolder scratch;
    const ScratchFolder other;
    scratch.put("console.log", "old\r\n");
    scratch.put("console.old.log", "older\r\n");
    ConsoleService console;
    captured_output([&] {
        console.info("before any link");
        console.link(text_of(scratch.path()));
        console.info("first");
        const std::string without_separator = scratch.path().substr(0, scratch.path().size() - 1);
        console.link(text_of(without_separator));
        console.info("second");
    });
    EXPECT_EQ(read_text(scratch.at("console.old.log")), "old\r\n");
    std::vector<std::string> lines = log_lines(scratch.at("console.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(is_log_line(lines[0], "INFO", "first"));
    EXPECT_TRUE(is_log_line(lines[1], "INFO", "second"));
    // Another folder: the next line rotates there; an empty folder ends logging.
    captured_output([&] {
        console.link(text_of(other.path()));
        console.info("third");
        console.link(String<char>(1));
        console.info("fourth");
    });
    EXPECT_EQ(log_lines(scratch.at("console.log")).size(), 2u);
    lines = log_lines(other.at("console.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(is_log_line(lines[0], "INFO", "third"));
    EXPECT_FALSE(std::filesystem::exists(other.at("console.old.log")));
}

// In a child whose files may hold 100 bytes: the second line does not fit into the open log,
// and the part of it that got in is taken back; so that log becomes "console.old.log" with the
// whole first line, and the line starts a fresh "console.log".
constexpr std::string_view kLineOne = "[00:00:00][INFO] : one\r\n";
constexpr std::string_view kLine = "[00:00:00][INFO] : line\r\n";

TEST(ConsoleLog, FailedAppendStartsAFreshLog) {
    const ScratchFolder scratch;
    const std::string long_text(70, 'x');
    EXPECT_EQ(zano_test::exit_code_in_child([&] {
                  const int quiet = ::open("/dev/null", O_WRONLY);
                  ::dup2(quiet, STDOUT_FILENO);
                  const struct rlimit limit { 100, 100 };
                  ::setrlimit(RLIMIT_FSIZE, &limit);
                  ::signal(SIGXFSZ, SIG_IGN);
                  ConsoleService console;
                  console.link(text_of(scratch.path()));
                  console.info("one");
                  console.info(String<char>(long_text.c_str()));
                  return 0;
              }),
              0);
    const std::vector<std::string> fresh = log_lines(scratch.at("console.log"));
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_TRUE(is_log_line(fresh[0], "INFO", long_text));
    const std::vector<std::string> old = log_lines(scratch.at("console.old.log"));
    ASSERT_EQ(old.size(), 1u);
    EXPECT_TRUE(is_log_line(old[0], "INFO", "one"));
    EXPECT_EQ(read_text(scratch.at("console.old.log")).size(), kLineOne.size());
}

// One run of a console in a child whose files may hold limit bytes (the refusal a full disk
// gives at 0): it links the folder and writes the lines, the last one "all done".
void run_under_file_limit(const ScratchFolder &scratch, rlim_t limit, int lines) {
    EXPECT_EQ(zano_test::exit_code_in_child([&] {
                  const int quiet = ::open("/dev/null", O_WRONLY);
                  ::dup2(quiet, STDOUT_FILENO);
                  const struct rlimit file_limit { limit, limit };
                  ::setrlimit(RLIMIT_FSIZE, &file_limit);
                  ::signal(SIGXFSZ, SIG_IGN);
                  ConsoleService console;
                  console.link(text_of(scratch.path()));
                  for (int i = 1; i < lines; i++)
                      console.info("line");
                  console.info("all done");
                  return 0;
              }),
              0);
}

// Shows that the log an earlier run left survives any number of runs whose every line the disk
// refuses: the first rotation keeps it as "console.old.log", and the empty "console.log" left
// behind is never moved over it, neither by the later lines nor by the next runs.
TEST(ConsoleLog, RefusedLinesNeverReplaceTheEarlierLog) {
    const std::string earlier(800, 'e');
    const ScratchFolder scratch;
    scratch.put("console.log", earlier);
    scratch.put("console.old.log", "older");
    for (int run = 1; run <= 5; run++) {
        run_under_file_limit(scratch, 0, 5);
        EXPECT_EQ(read_text(scratch.at("console.old.log")), earlier) << "run " << run;
        EXPECT_EQ(read_text(scratch.at("console.log")), "") << "run " << run;
    }
}

// Shows that a line the file refuses rotates as ever when the file holds something: under a
// limit of two lines' bytes each file takes two lines and becomes "console.old.log" at the next,
// so the earlier run's log gives way and the run's last three lines are kept.
TEST(ConsoleLog, AFileThatHoldsALineIsKeptAtTheNextRotation) {
    const ScratchFolder scratch;
    scratch.put("console.log", std::string(800, 'e'));
    run_under_file_limit(scratch, 2 * kLine.size(), 5);
    const std::vector<std::string> old = log_lines(scratch.at("console.old.log"));
    ASSERT_EQ(old.size(), 2u);
    EXPECT_TRUE(is_log_line(old[0], "INFO", "line"));
    EXPECT_TRUE(is_log_line(old[1], "INFO", "line"));
    const std::vector<std::string> last = log_lines(scratch.at("console.log"));
    ASSERT_EQ(last.size(), 1u);
    EXPECT_TRUE(is_log_line(last[0], "INFO", "all done"));
}

// Shows that under a per-file limit of 1 KiB the run keeps its last lines: the full file, as many
// whole lines as fit (the part of the next that got in taken back), becomes "console.old.log",
// and the line that did not fit starts a fresh "console.log", which ends with the run's last line.
TEST(ConsoleLog, PerFileLimitKeepsTheRunsLastLines) {
    const ScratchFolder scratch;
    scratch.put("console.log", "EARLIER RUN LOG\r\n");
    run_under_file_limit(scratch, 1024, 60);
    const std::string old = read_text(scratch.at("console.old.log"));
    EXPECT_EQ(old.size(), 1024 / kLine.size() * kLine.size());
    const std::vector<std::string> first = log_lines(scratch.at("console.old.log"));
    ASSERT_GE(first.size(), 2u);
    EXPECT_TRUE(is_log_line(first[0], "INFO", "line"));
    EXPECT_EQ(old.substr(old.size() - 2), "\r\n");
    const std::vector<std::string> last = log_lines(scratch.at("console.log"));
    ASSERT_GE(last.size(), 2u);
    EXPECT_TRUE(is_log_line(last[0], "INFO", "line"));
    EXPECT_TRUE(is_log_line(last.back(), "INFO", "all done"));
    EXPECT_EQ(first.size() + last.size(), 60u);
}

// Shows that a line the disk takes only in part is taken back, so no file ends in a cut line:
// under a limit that cuts the first line (a disk with a few bytes free), no line gets in,
// "console.log" stays empty and the earlier run's log survives as "console.old.log", this run
// and the next; the run after them, free of the limit, starts a fresh log beside it.
TEST(ConsoleLog, LineTheDiskTakesInPartIsTakenBack) {
    const std::string earlier = "EARLIER RUN LOG\r\n";
    for (const rlim_t limit : {rlim_t(13), rlim_t(kLine.size() - 1)}) {
        const ScratchFolder scratch;
        scratch.put("console.log", earlier);
        scratch.put("console.old.log", "OLDER RUN LOG\r\n");
        for (int run = 1; run <= 2; run++) {
            run_under_file_limit(scratch, limit, 5);
            EXPECT_EQ(read_text(scratch.at("console.old.log")), earlier) << limit << " run " << run;
            EXPECT_EQ(read_text(scratch.at("console.log")), "") << limit << " run " << run;
        }
        run_under_file_limit(scratch, RLIM_INFINITY, 5);
        EXPECT_EQ(read_text(scratch.at("console.old.log")), earlier) << limit;
        const std::vector<std::string> lines = log_lines(scratch.at("console.log"));
        ASSERT_EQ(lines.size(), 5u) << limit;
        EXPECT_TRUE(is_log_line(lines.back(), "INFO", "all done")) << limit;
        EXPECT_TRUE(read_text(scratch.at("console.log")).ends_with("\r\n")) << limit;
    }
}

TEST(ConsoleLog, TimeStampFollowsTheLocalZone) {
    const ScratchFolder scratch;
    const char *const saved = std::getenv("TZ");
    const std::string saved_zone = saved != nullptr ? saved : "";
    ConsoleService console;
    console.link(text_of(scratch.path()));
    captured_output([&] {
        ::setenv("TZ", "UTC", 1);
        console.info("utc");
        ::setenv("TZ", "Asia/Shanghai", 1);
        console.info("shanghai");
    });
    if (saved != nullptr)
        ::setenv("TZ", saved_zone.c_str(), 1);
    else
        ::unsetenv("TZ");
    const std::vector<std::string> lines = log_lines(scratch.at("console.log"));
    ASSERT_EQ(lines.size(), 2u);
    const int utc = std::stoi(lines[0].substr(1, 2));
    const int shanghai = std::stoi(lines[1].substr(1, 2));
    EXPECT_EQ((shanghai - utc + 24) % 24, 8);
}

TEST(Console, ColoursOnlyOnATerminal) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_NE(master, -1);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_NE(terminal, -1);
    ConsoleService console;
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(terminal, STDOUT_FILENO);
    console.error("red");
    console.info("green");
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::string shown;
    struct pollfd ready {
        master, POLLIN, 0
    };
    while (::poll(&ready, 1, 200) == 1) {
        char block[256];
        const ssize_t n = ::read(master, block, sizeof(block));
        if (n <= 0)
            break;
        shown.append(block, std::size_t(n));
        if (shown.find("green") != std::string::npos &&
            shown.find("\n", shown.find("green")) != std::string::npos)
            break;
    }
    ::close(terminal);
    ::close(master);
    EXPECT_NE(shown.find("\033[0;91mred\033[0m"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\033[0;92mgreen\033[0m"), std::string::npos) << shown;
}

TEST(Console, PauseClearShowAndHideWithoutATerminal) {
    ConsoleService console;
    std::fflush(stdout);
    const int saved_input = ::dup(STDIN_FILENO);
    const int nothing = ::open("/dev/null", O_RDONLY);
    ::dup2(nothing, STDIN_FILENO);
    const std::string printed = captured_output([&] {
        console.pause();
        console.clear();
        console.print("attached");
        console.pause();
        console.clear();
        console.hide();
        console.print("again");
        console.show();
        console.show();
        console.print("shown");
    });
    ::dup2(saved_input, STDIN_FILENO);
    ::close(saved_input);
    ::close(nothing);
    EXPECT_EQ(printed, "attached\nagain\nshown\n");
    // Showing needs a standard output.
    console.hide();
    std::fflush(stdout);
    const int saved_output = ::dup(STDOUT_FILENO);
    ::close(STDOUT_FILENO);
    const std::string failure = zano_test::failure_text([&] { console.show(); });
    ::dup2(saved_output, STDOUT_FILENO);
    ::close(saved_output);
    EXPECT_TRUE(zano_test::is_check(failure, "me != nullptr", "show",
                                    "dependencies/__ZANO__/zano_runtime_default.cpp"));
}

using PRINT = void *(*)(const char *);
using LINK = void (*)(const char *);

struct Module {
    explicit Module(const char *path) : mHandle(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        EXPECT_NE(mHandle, nullptr) << ::dlerror();
    }
    ~Module() {
        if (mHandle != nullptr)
            ::dlclose(mHandle);
    }
    PRINT print() const { return reinterpret_cast<PRINT>(::dlsym(mHandle, "console_module_print")); }
    LINK link() const { return reinterpret_cast<LINK>(::dlsym(mHandle, "console_module_link")); }

    void *mHandle;
};

// Shows that two modules, each with its own copy of the foundation and nothing exported but
// their entry points, find the one console service of the process and write one log with it.
TEST(SharedConsole, TwoModulesPrintThroughOneConsoleAndOneLog) {
    const ScratchFolder scratch;
    const Module a(ZANO_CONSOLE_MODULE_A);
    const Module b(ZANO_CONSOLE_MODULE_B);
    ASSERT_NE(a.print(), nullptr);
    ASSERT_NE(b.print(), nullptr);
    EXPECT_EQ(::dlsym(a.mHandle, "_ZTIN4ZANO9ExceptionE"), nullptr);
    auto &mine = ZANO::Singleton<ConsoleService>::instance();
    void *from_a = nullptr;
    void *from_b = nullptr;
    const std::string printed = captured_output([&] {
        a.link()(scratch.path().c_str());
        from_a = a.print()("from a");
        from_b = b.print()("from b");
        const ZANO::ScopedGuard<ZANO::RecursiveMutex> anx(mine.mMutex);
        mine.mSelf.info("from the test");
        mine.mSelf.link(String<char>(1));
    });
    EXPECT_EQ(from_a, static_cast<void *>(&mine));
    EXPECT_EQ(from_b, static_cast<void *>(&mine));
    EXPECT_EQ(printed, "a: from a\nb: from b\nfrom the test\n");
    const std::vector<std::string> lines = log_lines(scratch.at("console.log"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(is_log_line(lines[0], "INFO", "a: from a"));
    EXPECT_TRUE(is_log_line(lines[1], "INFO", "b: from b"));
    EXPECT_TRUE(is_log_line(lines[2], "INFO", "from the test"));
}

// The module that made the registry and the console is unloaded before another one prints: its
// code stays loaded, and the second module still finds the console and its open log.
TEST(SharedConsole, TheModuleThatMadeTheConsoleMayBeUnloaded) {
    const ScratchFolder scratch;
    EXPECT_EQ(zano_test::exit_code_in_child([&] {
                  const int quiet = ::open("/dev/null", O_WRONLY);
                  ::dup2(quiet, STDOUT_FILENO);
                  const std::int64_t seen = native_unique_compare_exchange(0, 0);
                  if (seen != 0 && native_unique_compare_exchange(seen, 0) != 0)
                      return 1;
                  void *made = nullptr;
                  {
                      const Module a(ZANO_CONSOLE_MODULE_A);
                      a.link()(scratch.path().c_str());
                      made = a.print()("one");
                  }
                  if (::dlopen(ZANO_CONSOLE_MODULE_A, RTLD_NOW | RTLD_NOLOAD) == nullptr)
                      return 3;
                  const Module b(ZANO_CONSOLE_MODULE_B);
                  return b.print()("two") == made ? 0 : 2;
              }),
              0);
    const std::vector<std::string> lines = log_lines(scratch.at("console.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(is_log_line(lines[0], "INFO", "a: one"));
    EXPECT_TRUE(is_log_line(lines[1], "INFO", "b: two"));
}

} // namespace
