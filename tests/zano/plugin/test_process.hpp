#pragma once
// The interface between the test plug-in and the program that loads it, shaped like the
// process interface that libQORAL_Split.so hands to the host.

#include "zano_extend.hpp"

namespace plugin_test {

class Process : public ZANO::Interface {
public:
    // The plug-in writes 1 to *destroyed when the process object goes.
    virtual void initialize(const std::int64_t &value, std::int64_t *const &destroyed) = 0;
    virtual std::int64_t execute() = 0;
};

// Exported under this name only; the program finds it with dlsym.
ZANO::StrongRef<Process> create_Process();
inline constexpr const char *kFactorySymbol = "_ZN11plugin_test14create_ProcessEv";

} // namespace plugin_test
