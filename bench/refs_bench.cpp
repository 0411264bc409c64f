// The shared handles against the standard ones: make, copy and drop on one thread and with
// eight threads sharing one handle; calling through Function against std::function.
#include "zano_extend.hpp"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

// Times the same small operation on a ZANO handle and on its standard counterpart, one benchmark
// after the other. Both sides of a pair use the same ProcessImpl or an identical lambda, so the
// handle is what differs. DoNotOptimize follows each operation to keep the compiler from removing
// work whose result goes unused.
class Process : public ZANO::Interface {
public:
    virtual std::int64_t execute() = 0;
};

class ProcessImpl final : public Process {
public:
    std::int64_t execute() override { return mValue; }
    std::int64_t mValue = 1;
};

void BM_StrongRefMake(benchmark::State &state) {
    for (auto _ : state) {
        // The handle goes out of scope at the end of each pass, so dropping it is timed along with
        // making it.
        auto ref = ZANO::StrongRef<ProcessImpl>::make();
        benchmark::DoNotOptimize(ref);
    }
}
BENCHMARK(BM_StrongRefMake);

void BM_MakeShared(benchmark::State &state) {
    for (auto _ : state) {
        auto ref = std::make_shared<ProcessImpl>();
        benchmark::DoNotOptimize(ref);
    }
}
BENCHMARK(BM_MakeShared);

// One handle per process, copied from by every thread.
const ZANO::StrongRef<ProcessImpl> &shared_strong() {
    // The static keeps its own handle, so dropping a copy does not end the object's life.
    static const ZANO::StrongRef<ProcessImpl> ret = ZANO::StrongRef<ProcessImpl>::make();
    return ret;
}

const std::shared_ptr<ProcessImpl> &shared_std() {
    static const std::shared_ptr<ProcessImpl> ret = std::make_shared<ProcessImpl>();
    return ret;
}

void BM_StrongRefCopyDrop(benchmark::State &state) {
    const auto &source = shared_strong();
    for (auto _ : state) {
        ZANO::StrongRef<ProcessImpl> copy = source;
        benchmark::DoNotOptimize(copy);
    }
}
// Real time rates the eight-thread run by elapsed time instead of CPU time, so waiting between
// threads shows.
BENCHMARK(BM_StrongRefCopyDrop)->Threads(1)->Threads(8)->UseRealTime();

void BM_SharedPtrCopyDrop(benchmark::State &state) {
    const auto &source = shared_std();
    for (auto _ : state) {
        std::shared_ptr<ProcessImpl> copy = source;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_SharedPtrCopyDrop)->Threads(1)->Threads(8)->UseRealTime();

void BM_FunctionInvoke(benchmark::State &state) {
    std::int64_t base = 3;
    const ZANO::Function<std::int64_t(std::int64_t)> function(
        [&base](std::int64_t value) { return value + base; });
    std::int64_t value = 0;
    for (auto _ : state) {
        // Each result is the next argument, giving 3, 6, 9 and so on, so every call depends on the
        // one before.
        value = function.invoke(value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_FunctionInvoke);

void BM_StdFunctionInvoke(benchmark::State &state) {
    std::int64_t base = 3;
    const std::function<std::int64_t(std::int64_t)> function(
        [&base](std::int64_t value) { return value + base; });
    std::int64_t value = 0;
    for (auto _ : state) {
        value = function(value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_StdFunctionInvoke);

} // namespace
