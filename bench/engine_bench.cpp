// Declaring and playing graphs of 10^3 to 10^5 nodes: a chain, a wide fan-out (one node on
// all others) and a wide fan-in (all others on one node). The cost per node should not grow
// with the graph. Counters are nanoseconds per node: declare (every stack and constructor),
// play (clean and play: two clock and two working-set readings per body, two more per
// release) and destroy (the engine with what is left).
#include "zano_debugger.hpp"
#include "zano_functional.hpp"

#include <benchmark/benchmark.h>

#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

// One node type for many nodes: the key of the next declaration is chosen at run time.
struct Vertex {
    static inline std::int64_t sNextKey = 0;
    static inline std::vector<std::vector<std::int64_t>> sGraph;
    static inline std::int64_t sSink = 0;

    static const Vertex &declare(ZANO::SyntaxTree &tree, const std::int64_t &id) {
        sNextKey = id + 1;
        return tree.stack(ZANO::ARGVP<Vertex>);
    }

    explicit Vertex(ZANO::SyntaxTree &tree) : mId(sNextKey - 1) {
        for (const std::int64_t &dep : sGraph[std::size_t(mId)])
            declare(tree, dep);
        tree.then([this] { sSink += mId; });
    }

    const std::int64_t mId;
};

// The same chain written out as types, to compare the per-type path with the keyed one.
constexpr int kTypedLength = 64;

template <int I> struct Link {
    explicit Link(ZANO::SyntaxTree &tree) {
        if constexpr (I + 1 < kTypedLength)
            tree.stack(ZANO::ARGVP<Link<I + 1>>);
        tree.then([] { Vertex::sSink += I; });
    }
};

} // namespace

namespace ZANO {
template <> struct SyntaxTree::NODE_TYPE<Vertex> {
    static std::int64_t type_key() noexcept { return Vertex::sNextKey; }
    static String<char> type_name() { return String<char>("Vertex"); }
    static AnyRef<Vertex> make(SyntaxTree &tree) { return AnyRef<Vertex>::make(tree); }
};
} // namespace ZANO

namespace {

enum Shape { CHAIN, FAN_OUT, FAN_IN };

// The vertices and what the root declares.
std::vector<std::int64_t> build_graph(const Shape &shape, const std::int64_t &count) {
    Vertex::sGraph.assign(std::size_t(count), {});
    std::vector<std::int64_t> top;
    if (shape == CHAIN) {
        for (std::int64_t v = 0; v + 1 < count; v++)
            Vertex::sGraph[std::size_t(v)] = {v + 1};
        top = {0};
    } else if (shape == FAN_OUT) {
        for (std::int64_t v = 1; v < count; v++)
            Vertex::sGraph[0].push_back(v);
        top = {0};
    } else {
        for (std::int64_t v = 0; v + 1 < count; v++) {
            Vertex::sGraph[std::size_t(v)] = {count - 1};
            top.push_back(v);
        }
    }
    return top;
}

double seconds_since(const std::chrono::steady_clock::time_point &start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class DECLARE> void run(benchmark::State &state, const std::int64_t &count, DECLARE &&declare) {
    double declare_time = 0;
    double play_time = 0;
    double destroy_time = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto *tree = new ZANO::SyntaxTree();
        declare(*tree);
        const double declared = seconds_since(start);
        start = std::chrono::steady_clock::now();
        tree->clean();
        tree->play();
        const double played = seconds_since(start);
        start = std::chrono::steady_clock::now();
        delete tree;
        const double destroyed = seconds_since(start);
        declare_time += declared;
        play_time += played;
        destroy_time += destroyed;
        state.SetIterationTime(declared + played + destroyed);
    }
    const double per_node = 1e9 / double(count) / double(state.iterations());
    state.counters["declare"] = declare_time * per_node;
    state.counters["play"] = play_time * per_node;
    state.counters["destroy"] = destroy_time * per_node;
    state.counters["total"] = (declare_time + play_time + destroy_time) * per_node;
    state.counters["nodes"] = double(count);
}

void BM_Graph(benchmark::State &state) {
    const Shape shape = Shape(state.range(0));
    const std::int64_t count = state.range(1);
    const std::vector<std::int64_t> top = build_graph(shape, count);
    run(state, count, [&](ZANO::SyntaxTree &tree) {
        for (const std::int64_t &v : top)
            Vertex::declare(tree, v);
    });
}

BENCHMARK(BM_Graph)
    ->ArgNames({"shape", "nodes"})
    ->ArgsProduct({{CHAIN, FAN_OUT, FAN_IN}, {1000, 10000, 100000}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The typed chain against the keyed chain of the same length.
void BM_TypedChain(benchmark::State &state) {
    run(state, kTypedLength, [](ZANO::SyntaxTree &tree) { tree.stack(ZANO::ARGVP<Link<0>>); });
}
BENCHMARK(BM_TypedChain)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_KeyedChain(benchmark::State &state) {
    const std::vector<std::int64_t> top = build_graph(CHAIN, kTypedLength);
    run(state, kTypedLength, [&](ZANO::SyntaxTree &tree) { Vertex::declare(tree, top[0]); });
}
BENCHMARK(BM_KeyedChain)->UseManualTime()->Unit(benchmark::kMicrosecond);

// What play reads around every body: the clock twice and the working set twice.
void BM_BodyMeters(benchmark::State &state) {
    for (auto _ : state) {
        const ZANO::TimePoint t0 = ZANO::TimePoint::now();
        const std::int64_t w0 = ZANO::GlobalRuntime::working_set_size();
        const std::int64_t w1 = ZANO::GlobalRuntime::working_set_size();
        const ZANO::TimePoint t1 = ZANO::TimePoint::now();
        benchmark::DoNotOptimize(w1 - w0 + t1.sub(t0).seconds());
    }
}
BENCHMARK(BM_BodyMeters);

} // namespace

// Declaring a chain from its top nests one constructor per link: the benchmarks run on a
// thread with room for 10^5 of them.
int main(int argc, char **argv) {
    struct ARGS {
        int mArgc;
        char **mArgv;
    } args{argc, argv};
    const auto body = [](void *that) -> void * {
        ARGS &given = *static_cast<ARGS *>(that);
        benchmark::Initialize(&given.mArgc, given.mArgv);
        if (benchmark::ReportUnrecognizedArguments(given.mArgc, given.mArgv))
            return nullptr;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return nullptr;
    };
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, std::size_t(1) << 30);
    pthread_t thread;
    if (pthread_create(&thread, &attr, body, &args) != 0)
        return 1;
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    return 0;
}
