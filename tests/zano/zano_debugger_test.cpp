// Commands and process information: exit statuses, arguments that reach a program whole, the
// executable's folder.
#include "zano_debugger.hpp"

#include "failure_text.hpp"
#include "scratch_folder.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using ZANO::Deque;
using ZANO::GlobalRuntime;
using ZANO::String;
using zano_test::std_of;
using zano_test::text_of;

// The source path that a failure message from the command functions must name.
const char *const kDebugger = "dependencies/__ZANO__/zano_debugger_posix.cpp";

// Keeps the order of the words: the first is the program, the rest are its arguments.
Deque<String<char>> command_of(const std::initializer_list<std::string> &words) {
    Deque<String<char>> ret;
    for (const std::string &word : words)
        ret.add(text_of(word));
    return ret;
}

// The bare names show that a program is found without its folder, and /bin/sh that a full path
// works too. 255 is the largest status a process can exit with and must not come back as -1.
TEST(SystemExec, ReturnsTheExitStatus) {
    EXPECT_EQ(GlobalRuntime::system_exec(command_of({"sh", "-c", "exit 3"})), 3);
    EXPECT_EQ(GlobalRuntime::system_exec(command_of({"true"})), 0);
    EXPECT_EQ(GlobalRuntime::system_exec(command_of({"/bin/sh", "-c", "exit 255"})), 255);
    // A signal is 128 + its number.
    EXPECT_EQ(GlobalRuntime::system_exec(command_of({"sh", "-c", "kill -TERM $$"})), 128 + 15);
}

TEST(SystemExec, FailsWithoutAProgram) {
    EXPECT_TRUE(zano_test::is_check(
        zano_test::failure_text([] { GlobalRuntime::system_exec(Deque<String<char>>()); }),
        "!command.empty ()", "system_exec", kDebugger));
    // A program that cannot be found raises a failure; it is not reported as an exit status.
    EXPECT_TRUE(zano_test::is_check(
        zano_test::failure_text([] { GlobalRuntime::system_exec(command_of({"no-such-program-anywhere"})); }),
        "r5x", "system_exec", kDebugger));
}

// Shows that every argument reaches the program as one argument and that nothing in it is run:
// the program writes its arguments one per line, and the file the "commands" would touch is
// never made.
TEST(SystemExec, ArgumentsReachTheProgramWhole) {
    const zano_test::ScratchFolder scratch;
    const std::string out = scratch.at("args.txt");
    const std::string touched = scratch.at("touched");
    // Blanks, both kinds of quotes, a command separator, both forms of command substitution, an
    // empty word, a wildcard and a backslash: each would be changed, split, dropped or run if a
    // shell read it.
    const std::vector<std::string> arguments = {
        "a folder with blanks",
        "it's \"quoted\"",
        "x; touch " + touched,
        "$(touch " + touched + ")",
        "`touch " + touched + "`",
        "",
        "*",
        "a\\b",
    };
    // After the script, sh takes the next word as $0 and the rest as "$@". The output path is
    // therefore $0, and printf repeats its format once for each argument.
    Deque<String<char>> command = command_of({"sh", "-c", "printf '%s\\n' \"$@\" > \"$0\"", out});
    for (const std::string &argument : arguments)
        command.add(text_of(argument));
    EXPECT_EQ(GlobalRuntime::system_exec(command), 0);
    // An empty argument must show up as an empty line; a split argument would add a line and a
    // dropped one would remove it.
    std::string expected;
    for (const std::string &argument : arguments)
        expected += argument + "\n";
    EXPECT_EQ(zano_test::read_text(out), expected);
    EXPECT_FALSE(std::filesystem::exists(touched));
}

TEST(Process, ExecutableFolderAndWorkingSet) {
    char link[4096] = {};
    // readlink writes no terminator. The zeroed buffer and the one byte held back supply it.
    ASSERT_GT(::readlink("/proc/self/exe", link, sizeof(link) - 1), 0);
    const std::string exe(link);
    // The folder keeps its closing slash: /a/b/test gives /a/b/.
    EXPECT_EQ(std_of(GlobalRuntime::executable_folder()), exe.substr(0, exe.rfind('/')) + "/");
    // Compares addresses, so repeated calls must return one and the same object.
    EXPECT_EQ(&GlobalRuntime::static_executable_folder(), &GlobalRuntime::static_executable_folder());
    EXPECT_EQ(std_of(GlobalRuntime::static_executable_folder()), std_of(GlobalRuntime::executable_folder()));
    EXPECT_GT(GlobalRuntime::working_set_size(), 1 << 20);
}

} // namespace
