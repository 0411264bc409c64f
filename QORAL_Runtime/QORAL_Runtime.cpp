#include "QORAL_Runtime.hpp"

#include <atomic>

namespace {
// Zero-initialised before any module can call in: a static atomic of a
// literal type needs no dynamic initialisation.
std::atomic<std::int64_t> process_slot{0};
} // namespace

std::int64_t native_unique_compare_exchange(const std::int64_t &expect, const std::int64_t &value) {
    std::int64_t seen = expect;
    if (process_slot.compare_exchange_strong(seen, value, std::memory_order_seq_cst))
        return value;
    return seen;
}
