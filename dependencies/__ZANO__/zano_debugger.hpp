#pragma once
// The running process: commands run with their exit status, the working-set size and the host
// executable's folder; and what the runtime services and the images ask of the operating system
// (the clock, local time, the console, the modules the loader opens). Implemented in
// zano_debugger_posix.cpp.

#include "zano_extend.hpp"
#include "zano_stream.hpp"

#include <cstdint>

namespace ZANO {

class GlobalRuntime {
public:
    // Runs the program command[0] (looked up in PATH when it holds no '/') with the other
    // elements as its arguments, each passed whole: no shell sees any of them. Waits for it
    // and returns its exit code, or 128 + the signal number when a signal ended it. An empty
    // command fails "!command.empty ()", a program that cannot be started "r5x".
    static std::int64_t system_exec(const Deque<String<char>> &command);

    // The process's resident memory in bytes; 0 when it cannot be read.
    static std::int64_t working_set_size();

    // The folder of the process's executable followed by '/'.
    static String<char> executable_folder();

    // executable_folder, computed once.
    static const String<char> &static_executable_folder();
};

namespace Private {
// The operating system's part of the runtime services: plain values in and out.
class NativeRuntime {
public:
    // 100-nanosecond ticks since 1970-01-01 00:00:00 UTC.
    static std::int64_t clock_ticks();

    // Local broken-down time of a count of seconds since 1970: year, month 1-12, day 1-31,
    // weekday 1-7 (Sunday 1), day of the year 1-366, hour, minute, second.
    static void local_calendar(std::int64_t seconds, std::int64_t (&fields)[8]);

    // The descriptor of standard output, or -1 when it is not open.
    static int standard_output();

    // The text and a line end; colour is a console attribute (7 light grey, 9 light blue, 10
    // light green, 11 light cyan, 12 light red, 14 yellow, 15 white), shown only on a terminal.
    // Failures are ignored: a process without an output shows nothing.
    static void console_write(int fd, std::int64_t colour, const char *text, std::int64_t len);

    // Waits for one key when standard input is a terminal.
    static void console_pause(int fd);

    // Clears the screen of a terminal.
    static void console_clear(int fd);

    // Keeps the module holding this code loaded until the process exits.
    static void keep_module_loaded();

    // The file of the module (the executable or a shared library) that holds the code at
    // address, as the loader names it; nullptr when no module holds it.
    static const char *module_file(const void *address) noexcept;

    // Opens the module file for the life of the process; a file named without '/' is looked
    // for where the loader looks. nullptr when it cannot be opened, with the loader's reason,
    // valid until the next call, in reason.
    static void *open_module(const char *file, const char *&reason) noexcept;

    // The address of what the module exports as name; nullptr when it exports no such symbol.
    static void *module_symbol(void *module, const char *name) noexcept;
};
} // namespace Private

} // namespace ZANO
