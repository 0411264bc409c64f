// Each container against the standard one it stands in for, with the same keys in the same
// order: insert, find and erase of 10^6 keys in the sets, push and pop in the queues, appends
// to the array list. Keys are shuffled with a fixed seed; short strings fit the standard
// library's short-string form, so both sides compare the key work, not the allocator.

#include "zano_array.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

// The hash the library uses for text keys: FNV-1a over the bytes.
template <> struct ZANO::KEY_HASH<std::string> {
    // Embedded zero bytes count like any other, since the length comes from size() and not from a
    // terminator. The cast is there because mem_hash takes a reference to an array without a
    // bound, which carries no length of its own.
    static std::int64_t invoke(const std::string &item) noexcept {
        return BasicProc::mem_hash(*reinterpret_cast<const char(*)[]>(item.data()),
                                   std::int64_t(item.size()));
    }
};

namespace {

constexpr std::int64_t kCount = 1000000;

// The list is built on the first call and kept for the whole run, so later callers get the same
// vector by reference and must not expect a fresh order.
const std::vector<std::int64_t> &integer_keys() {
    static const std::vector<std::int64_t> ret = [] {
        std::vector<std::int64_t> keys(kCount);
        // The keys are 7919 apart and therefore distinct. They run from -3000000000 at i = 0 to
        // 4918992081 at i = 999999, so both signs and values beyond 32 bits occur.
        for (std::int64_t i = 0; i < kCount; i++)
            keys[std::size_t(i)] = i * 7919 - kCount * 3000;
        std::shuffle(keys.begin(), keys.end(), std::mt19937_64(42));
        return keys;
    }();
    return ret;
}

// The text keys follow the shuffled order of the integer keys. The remainder keeps the key's sign:
// -2999992081 gives "k-99992081", ten characters, the longest form. No two texts coincide, because
// 7919 shares no factor with 100000000 and the index stays below that modulus.
const std::vector<std::string> &string_keys() {
    static const std::vector<std::string> ret = [] {
        std::vector<std::string> keys;
        keys.reserve(kCount);
        for (const std::int64_t key : integer_keys())
            keys.push_back("k" + std::to_string(key % 100000000));
        return keys;
    }();
    return ret;
}

// The branch must be chosen at compile time, as the two lists have different types and only one
// fits the return type. A KEY other than std::string or std::int64_t does not compile.
template <class KEY> const std::vector<KEY> &keys_of() {
    if constexpr (std::is_same_v<KEY, std::string>)
        return string_keys();
    else
        return integer_keys();
}

// The operations each side offers, under one name.
template <class KEY> struct OurSet {
    ZANO::Set<KEY> mSet;
    void insert(const KEY &key) { mSet.add(key, 0); }
    bool find(const KEY &key) const { return mSet.find(key) != ZANO::VAR_NONE; }
    // Erasing takes the position that find returns, so the timed work is a lookup plus a removal.
    // The key must be present; BM_Erase meets this by erasing only what fill has inserted.
    void erase(const KEY &key) { mSet.erase(mSet.find(key)); }
};

template <class KEY> struct StdSet {
    std::set<KEY> mSet;
    void insert(const KEY &key) { mSet.insert(key); }
    bool find(const KEY &key) const { return mSet.find(key) != mSet.end(); }
    void erase(const KEY &key) { mSet.erase(key); }
};

// The hash set adapters offer no erase, so BM_Erase cannot be instantiated with them.
template <class KEY> struct OurHashSet {
    ZANO::HashSet<KEY> mSet;
    void insert(const KEY &key) { mSet.add(key, 0); }
    bool find(const KEY &key) const { return mSet.find(key) != ZANO::VAR_NONE; }
};

// The standard side hashes with std::hash, not with KEY_HASH, so its results include the cost and
// spread of a different hash function.
template <class KEY> struct StdHashSet {
    std::unordered_set<KEY> mSet;
    void insert(const KEY &key) { mSet.insert(key); }
    bool find(const KEY &key) const { return mSet.find(key) != mSet.end(); }
};

// KEY appears only in the body and cannot be deduced, so callers name both template arguments.
template <class SET, class KEY> void fill(SET &set) {
    for (const KEY &key : keys_of<KEY>())
        set.insert(key);
}

template <class SET, class KEY> void BM_Insert(benchmark::State &state) {
    // Builds the static key list before the clock starts; otherwise the first iteration would also
    // pay for generating and shuffling it.
    static_cast<void>(keys_of<KEY>());
    for (auto _ : state) {
        SET set;
        fill<SET, KEY>(set);
        benchmark::DoNotOptimize(set);
        // What the move hands to gone is freed at the inner closing brace while the clock is
        // stopped. The set itself is destroyed only at the end of the body, after timing resumes,
        // so it should have little left to release by then.
        state.PauseTiming();
        { SET gone(std::move(set)); }
        state.ResumeTiming();
    }
    // Turns the time into a rate per key: 3 iterations count as 3000000 items.
    state.SetItemsProcessed(state.iterations() * kCount);
}

// One set, filled before the loop, serves all iterations, since lookups leave it unchanged. Every
// lookup is a hit and follows the insertion order; misses are not measured.
template <class SET, class KEY> void BM_Find(benchmark::State &state) {
    SET set;
    fill<SET, KEY>(set);
    for (auto _ : state) {
        // Ends at kCount, as every key was inserted. Handing it to DoNotOptimize keeps the lookups
        // from being dropped as unused.
        std::int64_t found = 0;
        for (const KEY &key : keys_of<KEY>())
            found += set.find(key) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

template <class SET, class KEY> void BM_Erase(benchmark::State &state) {
    for (auto _ : state) {
        // Erasing uses the set up, so each iteration needs a newly filled one. Construction and
        // filling stay outside the measured time.
        state.PauseTiming();
        SET set;
        fill<SET, KEY>(set);
        state.ResumeTiming();
        for (const KEY &key : keys_of<KEY>())
            set.erase(key);
        benchmark::DoNotOptimize(set);
        state.PauseTiming();
        { SET gone(std::move(set)); }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

using std::int64_t;
using std::string;

// The names of a pair differ only in their last part. The benchmark filter is a regular expression
// matched anywhere in the name, so "Set/int" also selects the HashSet entries; "^Set/int" does
// not.
BENCHMARK(BM_Insert<OurSet<int64_t>, int64_t>)->Name("Set/int/insert/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert<StdSet<int64_t>, int64_t>)->Name("Set/int/insert/std")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find<OurSet<int64_t>, int64_t>)->Name("Set/int/find/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find<StdSet<int64_t>, int64_t>)->Name("Set/int/find/std")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Erase<OurSet<int64_t>, int64_t>)->Name("Set/int/erase/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Erase<StdSet<int64_t>, int64_t>)->Name("Set/int/erase/std")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert<OurSet<string>, string>)->Name("Set/string/insert/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert<StdSet<string>, string>)->Name("Set/string/insert/std")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find<OurSet<string>, string>)->Name("Set/string/find/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find<StdSet<string>, string>)->Name("Set/string/find/std")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Erase<OurSet<string>, string>)->Name("Set/string/erase/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Erase<StdSet<string>, string>)->Name("Set/string/erase/std")->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Insert<OurHashSet<int64_t>, int64_t>)
    ->Name("HashSet/int/insert/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert<StdHashSet<int64_t>, int64_t>)
    ->Name("HashSet/int/insert/std")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find<OurHashSet<int64_t>, int64_t>)
    ->Name("HashSet/int/find/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find<StdHashSet<int64_t>, int64_t>)->Name("HashSet/int/find/std")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert<OurHashSet<string>, string>)
    ->Name("HashSet/string/insert/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert<StdHashSet<string>, string>)
    ->Name("HashSet/string/insert/std")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find<OurHashSet<string>, string>)
    ->Name("HashSet/string/find/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find<StdHashSet<string>, string>)
    ->Name("HashSet/string/find/std")
    ->Unit(benchmark::kMillisecond);

// Queues: 10^6 pushes, then 10^6 pops from the front (a queue) or from the back (a stack).
struct OurQueue {
    ZANO::Deque<int64_t> mDeque;
    void push(const int64_t &item) { mDeque.add(item); }
    bool empty() const { return mDeque.empty(); }
    // next only reads and pop only removes, so both must work on the same end. The caller checks
    // empty first.
    int64_t next() const { return mDeque.get(mDeque.head()); }
    void pop() { mDeque.take(); }
};

// next and pop hide the base versions and are not virtual. They take effect because BM_PushPop
// works on the concrete type; through an OurQueue reference the front would be used again.
struct OurStack : OurQueue {
    int64_t next() const { return mDeque.get(mDeque.tail()); }
    void pop() { mDeque.pop(); }
};

struct StdQueue {
    std::deque<int64_t> mDeque;
    void push(const int64_t &item) { mDeque.push_back(item); }
    bool empty() const { return mDeque.empty(); }
    int64_t next() const { return mDeque.front(); }
    void pop() { mDeque.pop_front(); }
};

struct StdStack : StdQueue {
    int64_t next() const { return mDeque.back(); }
    void pop() { mDeque.pop_back(); }
};

// The min-heap carries a value with every key; the standard queue gets the same pair.
struct OurPriority {
    ZANO::Priority<int64_t> mQueue;
    void push(const int64_t &key, const int64_t &value) { mQueue.add(key, value); }
    bool empty() const { return mQueue.empty(); }
    // Returns the value stored with the first entry, not its key, to match second in StdPriority.
    int64_t next() const { return mQueue.get(0).mMap; }
    void pop() { mQueue.take(); }
};

struct StdPriority {
    using ENTRY = std::pair<int64_t, int64_t>;
    // std::priority_queue puts the entry that ranks highest on top, so the comparison is reversed
    // to get the smallest key there. With (5, 0) and (2, 1), GREATER ranks the first one lower as
    // 2 < 5, and (2, 1) is popped first.
    struct GREATER {
        bool operator()(const ENTRY &a, const ENTRY &b) const { return b.first < a.first; }
    };
    std::priority_queue<ENTRY, std::vector<ENTRY>, GREATER> mQueue;
    void push(const int64_t &key, const int64_t &value) { mQueue.push(ENTRY(key, value)); }
    bool empty() const { return mQueue.empty(); }
    int64_t next() const { return mQueue.top().second; }
    void pop() { mQueue.pop(); }
};

// KEYED must match the adapter's push: true for the two-argument form of the priority queues,
// false for the others.
template <class QUEUE, bool KEYED> void BM_PushPop(benchmark::State &state) {
    // Fetched ahead of the loop so that building the list is not timed. Without KEYED the values
    // pushed are the plain indices.
    const auto &keys = integer_keys();
    for (auto _ : state) {
        QUEUE queue;
        for (int64_t i = 0; i < kCount; i++) {
            if constexpr (KEYED)
                queue.push(keys[std::size_t(i)], i);
            else
                queue.push(i);
        }
        // Adds up the values 0 to 999999, giving 499999500000 in whatever order they come out. It
        // keeps the reads alive but does not check the order.
        int64_t sum = 0;
        while (!queue.empty()) {
            sum += queue.next();
            queue.pop();
        }
        benchmark::DoNotOptimize(sum);
    }
    // One item here is a push together with its pop.
    state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(BM_PushPop<OurQueue, false>)->Name("Deque/queue/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushPop<StdQueue, false>)->Name("Deque/queue/std")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushPop<OurStack, false>)->Name("Deque/stack/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushPop<StdStack, false>)->Name("Deque/stack/std")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushPop<OurPriority, true>)->Name("Priority/push-pop/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushPop<StdPriority, true>)->Name("Priority/push-pop/std")->Unit(benchmark::kMillisecond);

// Appends of integer pairs, the array list's element in the split records.
using PAIR = ZANO::Array<int64_t, ZANO::ARGC<2>>;

struct OurList {
    ZANO::ArrayList<PAIR> mList;
    // No capacity is requested in either list adapter, so the cost of growing is part of the
    // result.
    void append(const int64_t &a, const int64_t &b) { mList.insert(PAIR{a, b}); }
};

struct StdList {
    std::vector<std::array<int64_t, 2>> mList;
    void append(const int64_t &a, const int64_t &b) { mList.push_back({a, b}); }
};

// The list is created and destroyed inside the timed loop, so releasing its storage counts too,
// unlike in the set benchmarks.
template <class LIST> void BM_Append(benchmark::State &state) {
    for (auto _ : state) {
        LIST list;
        for (int64_t i = 0; i < kCount; i++)
            list.append(i, -i);
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(BM_Append<OurList>)->Name("ArrayList/append/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Append<StdList>)->Name("ArrayList/append/std")->Unit(benchmark::kMillisecond);

} // namespace
