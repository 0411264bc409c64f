#pragma once
// The lines of the processes, the host and the shared helpers, each one call of the process-wide
// console under its lock, so that lines of two threads never interleave.

#include "zano_runtime.hpp"

#include <utility>

namespace QORAL {

class ConsoleProc {
public:
    template <class... ARGS> static void print(const ARGS &...args) {
        with_console([&](ZANO::ConsoleService &console) { console.print(args...); });
    }

    template <class... ARGS> static void error(const ARGS &...args) {
        with_console([&](ZANO::ConsoleService &console) { console.error(args...); });
    }

    template <class... ARGS> static void warn(const ARGS &...args) {
        with_console([&](ZANO::ConsoleService &console) { console.warn(args...); });
    }

    template <class... ARGS> static void info(const ARGS &...args) {
        with_console([&](ZANO::ConsoleService &console) { console.info(args...); });
    }

    template <class... ARGS> static void debug(const ARGS &...args) {
        with_console([&](ZANO::ConsoleService &console) { console.debug(args...); });
    }

    // proc(console) under the console's lock: for several lines that must stay together, or a
    // change of where the lines go.
    template <class PROC> static void with_console(PROC &&proc) {
        ZANO::Private::with_console(std::forward<PROC>(proc));
    }
};

} // namespace QORAL
