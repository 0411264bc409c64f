#pragma once
// A replacement of the non-throwing operator new and delete, the only calls through which the
// global heap takes and gives back memory. It keeps every live block with a serial number,
// fills fresh blocks with a pattern (so that storage nobody zero-filled shows), and can be
// told to answer the n-th next allocation with a null or a misaligned block. Include it in
// exactly one source file of a test executable.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace heap_probe {

enum class Fault { NONE, NULL_BLOCK, MISALIGNED };

struct Block {
    void *mBase;
    std::int64_t mSerial;
};

struct State {
    std::mutex mLock;
    std::unordered_map<void *, Block> mLive;
    std::int64_t mSerial = 0;
    std::int64_t mCountdown = 0;
    Fault mFault = Fault::NONE;
    std::int64_t mOffset = 1;
};

inline State &state() {
    static State ret;
    return ret;
}

inline constexpr unsigned char kFill = 0xA5;

// The n-th next allocation (1: the next one) gets the fault; a misaligned block starts
// `offset` bytes after an address aligned for every type.
inline void fail_at(const std::int64_t &n, const Fault &fault, const std::int64_t &offset = 1) {
    std::lock_guard<std::mutex> lock(state().mLock);
    state().mCountdown = n;
    state().mFault = fault;
    state().mOffset = offset;
}

inline void no_fault() { fail_at(0, Fault::NONE); }

inline std::int64_t live_blocks() {
    std::lock_guard<std::mutex> lock(state().mLock);
    return std::int64_t(state().mLive.size());
}

// How many allocations have been asked for so far, failed ones included.
inline std::int64_t allocations() {
    std::lock_guard<std::mutex> lock(state().mLock);
    return state().mSerial;
}

inline std::int64_t serial_of(void *const &block) {
    std::lock_guard<std::mutex> lock(state().mLock);
    const auto found = state().mLive.find(block);
    return found == state().mLive.end() ? -1 : found->second.mSerial;
}

// Whether the block that had this serial number is still given out (addresses are reused).
inline bool alive(void *const &block, const std::int64_t &serial) { return serial_of(block) == serial; }

} // namespace heap_probe

void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    auto &probe = heap_probe::state();
    std::lock_guard<std::mutex> lock(probe.mLock);
    const std::int64_t serial = ++probe.mSerial;
    heap_probe::Fault fault = heap_probe::Fault::NONE;
    if (probe.mCountdown > 0 && --probe.mCountdown == 0) {
        fault = probe.mFault;
        probe.mFault = heap_probe::Fault::NONE;
    }
    if (fault == heap_probe::Fault::NULL_BLOCK)
        return nullptr;
    const std::size_t offset = fault == heap_probe::Fault::MISALIGNED ? std::size_t(probe.mOffset) : 0;
    // The ordinary operator new underneath, so that a library that gives such a block back
    // with the ordinary delete stays consistent.
    void *base = nullptr;
    try {
        base = ::operator new(size + 16);
    } catch (...) {
        return nullptr;
    }
    void *const block = static_cast<unsigned char *>(base) + offset;
    std::memset(block, heap_probe::kFill, size);
    probe.mLive.insert_or_assign(block, heap_probe::Block{base, serial});
    return block;
}

// A block that was never given out, or given back twice, ends the test run at once.
void operator delete(void *block, const std::nothrow_t &) noexcept {
    if (block == nullptr)
        return;
    auto &probe = heap_probe::state();
    std::lock_guard<std::mutex> lock(probe.mLock);
    const auto found = probe.mLive.find(block);
    if (found == probe.mLive.end())
        std::abort();
    ::operator delete(found->second.mBase);
    probe.mLive.erase(found);
}
