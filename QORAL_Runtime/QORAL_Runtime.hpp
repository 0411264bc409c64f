#pragma once
// The host's runtime library: the one process-wide slot through which every
// module of a host process finds the same registry of singletons.

#include <cstdint>

// If the slot holds `expect`, it becomes `value`; returns the slot's value
// afterwards. (0, 0) reads the slot; (0, address) publishes an address once.
__attribute__((visibility("default"))) std::int64_t native_unique_compare_exchange(const std::int64_t &expect,
                                                                                   const std::int64_t &value);
