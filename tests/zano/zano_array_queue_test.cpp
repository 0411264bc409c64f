/*
 * Tests the ring queue Deque and the heap queue Priority by running them beside standard
 * containers and then pinning exact slots, sizes and check texts. run_against_deque applies each
 * random operation to a Deque and a std::deque, and expect_ring then compares the two and the
 * ring's own indices. The later tests build small straight and wrapped rings by adding and taking
 * filler, because growth treats the two shapes differently. Failed allocations are staged through
 * Counted::sFailAt or heap_probe, and a heap_probe fault is lifted before the same call is tried
 * again. The tests read fields such as mRead, mWrite and mPriority directly, so they depend on the
 * layout as well as on behaviour.
 */
#include "zano_array.hpp"

#include "array_testing.hpp"
#include "failure_text.hpp"
#include "heap_probe.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <queue>
#include <string>
#include <type_traits>
#include <vector>

using namespace ZANO;
using zano_test::Counted;
using zano_test::draw;
using zano_test::failure_text;
using zano_test::is_check;
using zano_test::kArray;
using zano_test::value_of;

namespace {

// ---------------------------------------------------------------------------------------------
// Deque

// The ring's own rules, then the elements from oldest to newest against the model; ring
// indices in the occupied part are exactly those ensure_index accepts.
template <class T, class MODEL>
void expect_ring(const Deque<T> &deque, const MODEL &model, const bool &sweep = true) {
    // size() is the number of slots in the ring, while length() is the number of elements held;
    // the two must not be mixed up below.
    const std::int64_t n = deque.size();
    if (n == 0) {
        ASSERT_EQ(deque.mRead, 0);
        ASSERT_EQ(deque.mWrite, 0);
    } else {
        ASSERT_TRUE(deque.mRead >= 0 && deque.mRead < n) << deque.mRead;
        ASSERT_TRUE(deque.mWrite >= 0 && deque.mWrite < n) << deque.mWrite;
    }
    ASSERT_EQ(deque.length(), std::int64_t(model.size()));
    // Equal read and write indices mean an empty ring, so one slot has to stay free. For a ring
    // without slots the bound becomes 1, which leaves 0 as the one length allowed.
    ASSERT_LT(deque.length(), n == 0 ? 1 : n) << "the ring never rests full";
    std::vector<bool> occupied(std::size_t(n), false);
    for (std::int64_t pos = 0; pos < deque.length(); pos++) {
        const std::int64_t ix = deque.find_pos(pos);
        // Positions count from the oldest element and wrap at the ring's end: with mRead 100 and
        // 256 slots, position 200 lies at 300 % 256 = 44.
        ASSERT_EQ(ix, (deque.mRead + pos) % n);
        ASSERT_EQ(deque.get(ix), model[std::size_t(pos)]) << "position " << pos;
        occupied[std::size_t(ix)] = true;
    }
    // The sweep visits every slot, free ones included, so it costs a pass over the whole ring;
    // callers may switch it off.
    for (std::int64_t ix = 0; sweep && ix < n; ix++)
        ASSERT_EQ(deque.ensure_index(ix), bool(occupied[std::size_t(ix)])) << "ring index " << ix;
    if (!model.empty()) {
        // head and tail return ring indices, not elements, and tail names the newest element
        // rather than the free slot at mWrite.
        ASSERT_EQ(deque.get(deque.head()), model.front());
        ASSERT_EQ(deque.get(deque.tail()), model.back());
    }
}

// Adds at the back, drops at both ends, takes into a receiver, reserves and appends, against
// std::deque; the queue's length swings up and down so the ring wraps and grows in every state.
template <class T> void run_against_deque(const std::uint64_t &seed, const std::int64_t &steps) {
    auto random = zano_test::random_source(seed);
    Deque<T> deque;
    std::deque<T> model;
    std::int64_t target = 40;
    for (std::int64_t step = 0; step < steps; step++) {
        // A new target length every 500 steps changes the mix of operations. Targets reach 700,
        // well past the 255 elements that a ring of 256 slots can hold.
        if (step % 500 == 0)
            target = draw(random, 0, 700);
        const std::int64_t what = draw(random, 0, 99);
        const bool grow = std::int64_t(model.size()) < target;
        // Below the target 60 draws in 100 add and 10 pop; at or above it 35 add and 35 pop. The
        // ranges from 70 upwards keep their share in both cases.
        if (what < (grow ? 60 : 35)) {
            deque.add(value_of<T>(step));
            model.push_back(value_of<T>(step));
        } else if (what < 70) {
            if (model.empty()) {
                // The model must not be popped here, since pop_back on an empty std::deque is
                // undefined; the Deque has to report a failed check instead.
                ASSERT_FALSE(failure_text([&] { deque.pop(); }).empty());
                continue;
            }
            deque.pop();
            model.pop_back();
        } else if (what < 85) {
            if (model.empty()) {
                ASSERT_FALSE(failure_text([&] { deque.take(); }).empty());
                continue;
            }
            deque.take();
            model.pop_front();
        } else if (what < 95) {
            if (model.empty())
                continue;
            T item = value_of<T>(-1);
            deque.take(item);
            ASSERT_EQ(item, model.front());
            model.pop_front();
        } else if (what < 98) {
            const std::int64_t count = draw(random, 0, 300);
            const std::int64_t size_before = deque.size();
            deque.reserve(count);
            // The room promised is counted beyond the elements held and without the slot that
            // stays free, hence the minus 1. A ring that had no slots before is left out: there
            // reserve(3) gives 3 slots, which hold 2 elements.
            if (size_before > 0) {
                ASSERT_GE(deque.size() - 1 - deque.length(), count);
            }
        } else {
            // The source is built anew each time with values of zero or below, so appended
            // elements mostly differ from the step numbers added elsewhere.
            Deque<T> other;
            const std::int64_t len = draw(random, 0, 40);
            for (std::int64_t i = 0; i < len; i++)
                other.add(value_of<T>(-step - i));
            deque.appand(other);
            for (std::int64_t i = 0; i < len; i++)
                model.push_back(value_of<T>(-step - i));
            ASSERT_EQ(other.length(), len) << "the source is unchanged";
        }
        // The order and both ends are compared after each step that gets here, but the sweep over
        // free slots runs on one step in eight.
        expect_ring(deque, model, step % 8 == 0);
        // An ASSERT inside expect_ring leaves that helper alone, so the loop has to ask for the
        // failure itself or it would go on with a broken ring.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(DequeTest, RandomOperationsMatchStdDequeAndTheRingWraps) { run_against_deque<std::int64_t>(8, 12000); }

// std::string is not trivially copyable, so growth and wrapping have to move these elements
// properly rather than as raw bytes.
TEST(DequeTest, StringElementsMatchStdDeque) { run_against_deque<std::string>(9, 5000); }

class DequeCounted : public zano_test::CountedTest {};

TEST_F(DequeCounted, EveryElementOfTheRingIsDestroyedOnce) {
    run_against_deque<Counted>(10, 5000);
    Deque<Counted> deque;
    for (std::int64_t i = 0; i < 255; i++)
        deque.add(Counted(i));
    Deque<Counted> copy(deque);
    EXPECT_EQ(copy.length(), 255);
    // Free slots hold built elements too: two rings of 256 slots make 512 live objects, although
    // each ring holds 255 elements.
    EXPECT_EQ(Counted::sLive, 512);
}

TEST_F(DequeCounted, FailedGrowthLeavesTheRingAsItWas) {
    Deque<Counted> deque;
    for (std::int64_t i = 0; i < 255; i++)
        deque.add(Counted(i));
    // The element itself, then the fifth element of the grown ring fails.
    Counted::sFailAt = 6;
    // The ring holds 255 elements in 256 slots, so this add must grow first. The failure strikes
    // while the larger ring is being built, before the old one may be given up.
    EXPECT_FALSE(failure_text([&] { deque.add(Counted(255)); }).empty());
    EXPECT_EQ(deque.size(), 256);
    ASSERT_EQ(deque.length(), 255) << "a failed growth must not leave a full ring that reads as empty";
    for (std::int64_t pos = 0; pos < 255; pos++)
        ASSERT_EQ(deque.get(deque.find_pos(pos)).value(), pos);
    // The same add now succeeds, which shows that the failed attempt left indices and storage fit
    // for use.
    deque.add(Counted(255));
    EXPECT_EQ(deque.size(), 512);
    EXPECT_EQ(deque.get(deque.tail()).value(), 255);
}

TEST(DequeTest, GrowthAtTheEdgesOfTheRing) {
    Deque<std::int64_t> deque;
    EXPECT_TRUE(deque.empty());
    EXPECT_EQ(deque.length(), 0);
    EXPECT_EQ(deque.size(), 0);
    deque.add(0);
    // Nothing is allocated until the first add, which makes 256 slots.
    EXPECT_EQ(deque.size(), 256);
    EXPECT_EQ(deque.mRead, 0);
    EXPECT_EQ(deque.mWrite, 1);
    for (std::int64_t i = 1; i < 255; i++)
        deque.add(i);
    EXPECT_EQ(deque.size(), 256);
    EXPECT_EQ(deque.mWrite, 255);
    // Storing this 256th element in the old ring would bring mWrite round to mRead and make it
    // look empty, so the ring grows instead.
    deque.add(255);
    EXPECT_EQ(deque.size(), 512);
    EXPECT_EQ(deque.mWrite, 256);

    // A wrapped ring: read 100, 255 elements held; the add that fills index 99 grows it.
    Deque<std::int64_t> ring;
    // A hundred adds and takes leave the ring empty with both indices at 100. The 255 adds that
    // follow end at (100 + 255) % 256 = 99, so the elements wrap past the end.
    for (std::int64_t i = 0; i < 100; i++)
        ring.add(-1);
    for (std::int64_t i = 0; i < 100; i++)
        ring.take();
    for (std::int64_t i = 0; i < 255; i++)
        ring.add(i);
    ASSERT_EQ(ring.mRead, 100);
    ASSERT_EQ(ring.mWrite, 99);
    ASSERT_EQ(ring.size(), 256);
    ring.add(255);
    EXPECT_EQ(ring.size(), 512);
    // Growth shifts the run at the top of the ring by the 256 new slots, so slots 100 to 255
    // become 356 to 511. The run at the bottom stays, and the new element goes to slot 99, leaving
    // mWrite at 100.
    EXPECT_EQ(ring.mRead, 356);
    EXPECT_EQ(ring.mWrite, 100);
    for (std::int64_t pos = 0; pos < 256; pos++)
        ASSERT_EQ(ring.get(ring.find_pos(pos)), pos);

    Deque<std::int64_t> stack;
    stack.add(1);
    stack.add(2);
    const std::int64_t top = stack.tail();
    stack.pop();
    stack.add(3);
    EXPECT_EQ(stack.tail(), top) << "pop then add reuses the ring index";
    Deque<std::int64_t> one;
    one.add(1);
    // Taking the last element moves mRead up to mWrite; the indices are not set back to 0, so an
    // empty ring can rest anywhere.
    const std::int64_t write = one.mWrite;
    one.take();
    EXPECT_TRUE(one.empty());
    EXPECT_EQ(one.mWrite, write);
    // Slot 0 exists in the storage but is no longer occupied, so it is the ring's own index check
    // that must refuse it.
    EXPECT_TRUE(is_check(failure_text([&] { static_cast<void>(one.get(0)); }), "ensure_index (index)", "get",
                         kArray));
    Deque<std::int64_t> full;
    for (std::int64_t i = 0; i < 255; i++)
        full.add(i);
    // Taking one element frees slot 0, so the next add fits in slot 255 without growth and mWrite
    // wraps to 0. tail must then step back to 255, not to -1.
    full.take();
    full.add(255);
    ASSERT_EQ(full.mWrite, 0);
    EXPECT_EQ(full.tail(), 255) << "tail with mWrite 0 is the top of the ring";
}

TEST(DequeTest, ReserveKeepsRingIndicesOrMovesTheWrappedTail) {
    Deque<std::int64_t> small(9);
    // A hint of 9 gives 10 slots: room for 9 elements and the one that stays free.
    EXPECT_EQ(small.size(), 10);
    for (std::int64_t i = 0; i < 4; i++)
        small.add(i);
    // Four elements in 10 slots leave room for 10 - 1 - 4 = 5 more, so reserve(5) changes nothing.
    // reserve(6) needs 4 + 6 + 1 = 11 slots.
    small.reserve(5);
    EXPECT_EQ(small.size(), 10);
    small.reserve(6);
    EXPECT_EQ(small.size(), 11);
    for (std::int64_t i = 0; i < 4; i++)
        EXPECT_EQ(small.get(i), i);

    // Eight adds and takes move both indices to 8, so the next four elements lie in slots 8, 9, 0
    // and 1.
    Deque<std::int64_t> wrapped(9);
    for (std::int64_t i = 0; i < 8; i++)
        wrapped.add(-1);
    for (std::int64_t i = 0; i < 8; i++)
        wrapped.take();
    for (std::int64_t i = 0; i < 4; i++)
        wrapped.add(i);
    ASSERT_EQ(wrapped.mRead, 8);
    ASSERT_EQ(wrapped.mWrite, 2);
    wrapped.reserve(8);
    // 4 held + 8 reserved + 1 free makes 13 slots. The three new ones open a gap in the middle:
    // elements 0 and 1 move from slots 8 and 9 to 11 and 12, while 2 and 3 stay in slots 0 and 1.
    EXPECT_EQ(wrapped.size(), 13);
    EXPECT_EQ(wrapped.mRead, 11);
    EXPECT_EQ(wrapped.mWrite, 2);
    EXPECT_EQ(wrapped.get(11), 0);
    EXPECT_EQ(wrapped.get(12), 1);
    EXPECT_EQ(wrapped.get(0), 2);
    EXPECT_EQ(wrapped.get(1), 3);

    Deque<std::int64_t> bare;
    bare.reserve(3);
    EXPECT_EQ(bare.size(), 3);
    bare.add(1);
    bare.add(2);
    EXPECT_EQ(bare.size(), 3);
    bare.add(3);
    // The ring gains 256 slots here, 3 + 256 = 259, so a small ring does not merely double.
    EXPECT_EQ(bare.size(), 259) << "a ring of 3 holds 2; the add that fills it grows it";
    bare.reserve(0);
    EXPECT_EQ(bare.size(), 259);

    const auto range = wrapped.range();
    ASSERT_EQ(range.length(), 4);
    // The range yields ring indices in queue order, so position 3 of this wrapped ring gives (11 +
    // 3) % 13 = 1.
    EXPECT_EQ(range.get(range.find_pos(0)), 11);
    EXPECT_EQ(range.get(range.find_pos(3)), 1);
}

TEST(DequeTest, AppendCopiesInRingOrder) {
    Deque<std::string> source(9);
    for (std::int64_t i = 0; i < 8; i++)
        source.add("x");
    for (std::int64_t i = 0; i < 8; i++)
        source.take();
    for (const char *const text : {"a", "b", "c"})
        source.add(text);
    // The source must be wrapped for this test to mean anything: a, b and c lie in slots 8, 9 and
    // 0, so a copy in slot order would start with c.
    ASSERT_GT(source.mRead, source.mWrite);
    Deque<std::string> target;
    target.appand(source);
    ASSERT_EQ(target.length(), 3);
    EXPECT_EQ(target.get(target.find_pos(0)), "a");
    EXPECT_EQ(target.get(target.find_pos(2)), "c");
    EXPECT_EQ(source.length(), 3);
    // Appending a deque to itself must stop at the three elements it had at the start, giving a b
    // c a b c, although the source grows during the copy.
    target.appand(target);
    ASSERT_EQ(target.length(), 6);
    EXPECT_EQ(target.get(target.find_pos(5)), "c");
}

TEST(DequeTest, ChecksOfAnEmptyOrShortDeque) {
    Deque<std::int64_t> deque;
    // Each row gives a call, the expression of the check it must fail and the function that check
    // is reported in. The lambdas hold the deque by reference and count on it being empty, so the
    // table has to run before the add below.
    const struct {
        const char *mName;
        std::function<void()> mProc;
        const char *mExpression;
        const char *mSignature;
    } kCases[] = {
        {"head", [&] { static_cast<void>(deque.head()); }, "!empty ()", "head"},
        {"tail", [&] { static_cast<void>(deque.tail()); }, "!empty ()", "tail"},
        {"pop", [&] { deque.pop(); }, "!empty ()", "pop"},
        {"take", [&] { deque.take(); }, "!empty ()", "take"},
        {"take into",
         [&] {
             std::int64_t item = 0;
             deque.take(item);
         },
         "!empty ()", "take"},
        {"find_pos", [&] { static_cast<void>(deque.find_pos(0)); }, "pos >= 0 && pos < length ()",
         "find_pos"},
        {"get", [&] { static_cast<void>(deque.get(0)); }, "ensure_index (index)", "get"},
        {"hint", [] { Deque<std::int64_t> bad(-1); }, "size_ >= 0", "ring_for"},
        {"hint overflow", [] { Deque<std::int64_t> bad(std::numeric_limits<std::int64_t>::max()); },
         "len > 0", "Buffer"},
    };
    for (const auto &item : kCases)
        EXPECT_TRUE(is_check(failure_text(item.mProc), item.mExpression, item.mSignature, kArray))
            << item.mName;
    deque.add(7);
    EXPECT_TRUE(is_check(failure_text([&] { deque.reserve(std::numeric_limits<std::int64_t>::max()); }),
                         "len > 0", "Buffer", kArray));
    EXPECT_EQ(deque.length(), 1) << "a refused reservation changes nothing";
    // With one element held, positions 1 and -1 are the nearest ones outside the valid range.
    EXPECT_TRUE(is_check(failure_text([&] { static_cast<void>(deque.find_pos(1)); }),
                         "pos >= 0 && pos < length ()", "find_pos", kArray));
    EXPECT_TRUE(is_check(failure_text([&] { static_cast<void>(deque.find_pos(-1)); }),
                         "pos >= 0 && pos < length ()", "find_pos", kArray));
    // Slot 1 is where the next add would write; it is allocated but not occupied, so get refuses
    // it.
    EXPECT_TRUE(is_check(failure_text([&] { static_cast<void>(deque.get(1)); }), "ensure_index (index)",
                         "get", kArray));
    // clear drops the elements but keeps the 256 slots for later adds.
    deque.clear();
    EXPECT_TRUE(deque.empty());
    EXPECT_EQ(deque.size(), 256);
}

// ---------------------------------------------------------------------------------------------
// Priority queue

using PAIR = Array<std::int64_t, ARGC<2>>;

TEST(PriorityTest, RandomAddsAndTakesMatchStdPriorityQueue) {
    auto random = zano_test::random_source(12);
    Priority<std::int64_t> queue;
    // std::priority_queue puts the largest item on top by default; std::greater turns it round to
    // match Priority, whose entry 0 is the smallest.
    std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> model;
    for (std::int64_t step = 0; step < 20000; step++) {
        // An empty model forces an add, so take is not called on an empty queue here.
        if (draw(random, 0, 99) < 55 || model.empty()) {
            const std::int64_t key = draw(random, -500, 500);
            queue.add(key, step);
            model.push(key);
        } else {
            queue.take();
            model.pop();
        }
        ASSERT_EQ(queue.length(), std::int64_t(model.size()));
        if (model.empty())
            continue;
        // Only the items are compared. Keys from -500 to 500 repeat often, and the two queues may
        // take equal keys in a different order, so the step stored with each key is left out.
        ASSERT_EQ(queue.get(0).mItem, model.top());
        if (step % 16 != 0)
            continue;
        // The parent of entry i is entry (i - 1) / 2, so entries 5 and 6 both answer to entry 2.
        // Entry 0 has no parent, hence the start at 1.
        for (std::int64_t i = 1; i < queue.length(); i++)
            ASSERT_FALSE(queue.get(i).mItem < queue.get((i - 1) / 2).mItem) << "heap order at " << i;
    }
}

TEST(DequeTest, FailedGrowthOfANumberRingLeavesItAsItWas) {
    // Read 0 leaves the ring straight; read 100 wraps it, so that growth has two runs to place and
    // the failure must spoil neither.
    for (const std::int64_t read : {0, 100}) {
        Deque<std::int64_t> deque;
        for (std::int64_t i = 0; i < read; i++)
            deque.add(-1);
        for (std::int64_t i = 0; i < read; i++)
            deque.take();
        for (std::int64_t i = 0; i < 255; i++)
            deque.add(i);
        heap_probe::fail_at(1, heap_probe::Fault::NULL_BLOCK);
        EXPECT_FALSE(failure_text([&] { deque.add(255); }).empty());
        heap_probe::no_fault();
        ASSERT_EQ(deque.length(), 255);
        deque.add(255);
        EXPECT_EQ(deque.size(), 512);
        for (std::int64_t pos = 0; pos < 256; pos++)
            ASSERT_EQ(deque.get(deque.find_pos(pos)), pos) << read;
    }
}

TEST(PriorityTest, FailedGrowthLeavesTheEntryOut) {
    Priority<std::int64_t> queue;
    // Each key is smaller than all before it, so each new entry rises to the top; the last one,
    // 1000 - 254 = 746, is there when the growth fails.
    for (std::int64_t i = 0; i < 255; i++)
        queue.add(1000 - i, i);
    heap_probe::fail_at(1, heap_probe::Fault::NULL_BLOCK);
    EXPECT_FALSE(failure_text([&] { queue.add(-5, 0); }).empty());
    heap_probe::no_fault();
    EXPECT_EQ(queue.length(), 255);
    EXPECT_EQ(queue.get(0).mItem, 1000 - 254);
    queue.add(-5, 0);
    EXPECT_EQ(queue.length(), 256);
    EXPECT_EQ(queue.get(0).mItem, -5);
}

// A trivially copyable element whose default build is not its zero fill: rings and heaps of it
// grow by copying bytes and must still build every element they do not copy.
struct MARKED {
    // Neither default is zero, so a slot that was merely zero filled shows up in the checks below.
    std::int64_t mValue = 7;
    std::int64_t mMark = -3;

    // Order depends on mValue alone; mMark just travels along and shows whether the whole element
    // was moved.
    bool operator<(const MARKED &that) const { return mValue < that.mValue; }
};
// If MARKED stopped meeting either condition, the tests below would no longer cover byte-wise
// growth with separately built free slots.
static_assert(std::is_trivially_copyable_v<MARKED> && !Private::ZERO_BUILT<MARKED>);

// Growth of a plain ring, straight and wrapped, failing at its block (1) or its holder (2).
TEST(DequeTest, PlainElementsMoveAsBytesAndTheRestIsBuilt) {
    for (const std::int64_t read : {0, 100}) {
        for (const std::int64_t fail_at : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "read " << read << ", failing allocation " << fail_at);
            Deque<MARKED> deque;
            for (std::int64_t i = 0; i < read; i++)
                deque.add(MARKED{-1, -1});
            for (std::int64_t i = 0; i < read; i++)
                deque.take();
            for (std::int64_t i = 0; i < 255; i++)
                deque.add(MARKED{i, -i});
            heap_probe::fail_at(fail_at, heap_probe::Fault::NULL_BLOCK);
            EXPECT_FALSE(failure_text([&] { deque.add(MARKED{255, -255}); }).empty());
            heap_probe::no_fault();
            ASSERT_EQ(deque.length(), 255);
            ASSERT_EQ(deque.size(), 256);
            deque.add(MARKED{255, -255});
            ASSERT_EQ(deque.size(), 512);
            for (std::int64_t pos = 0; pos < 256; pos++) {
                const MARKED &item = deque.get(deque.find_pos(pos));
                ASSERT_EQ(item.mValue, pos);
                ASSERT_EQ(item.mMark, -pos);
            }
            // Free slots must read as freshly built. In the wrapped case growth moves the elements
            // of slots 100 to 255 up to 356 to 511, so the slots they left have to be built again
            // as well as the new ones.
            for (std::int64_t k = 0; k < deque.size(); k++) {
                if (deque.ensure_index(k))
                    continue;
                ASSERT_EQ(deque.mDeque[k].mValue, 7) << k;
                ASSERT_EQ(deque.mDeque[k].mMark, -3) << k;
            }
        }
    }
}

TEST(PriorityTest, PlainEntriesMoveAsBytesAndTheRestIsBuilt) {
    for (const std::int64_t fail_at : {1, 2}) {
        SCOPED_TRACE(fail_at);
        Priority<MARKED> queue;
        for (std::int64_t i = 0; i < 255; i++)
            queue.add(MARKED{1000 - i, i}, i);
        heap_probe::fail_at(fail_at, heap_probe::Fault::NULL_BLOCK);
        EXPECT_FALSE(failure_text([&] { queue.add(MARKED{-5, 0}, -5); }).empty());
        heap_probe::no_fault();
        ASSERT_EQ(queue.length(), 255);
        ASSERT_EQ(queue.mPriority.size(), 256);
        queue.add(MARKED{-5, 0}, -5);
        ASSERT_EQ(queue.mPriority.size(), 512);
        // Entries fill the storage from 0 without gaps, so slots 256 to 511 are unused and must
        // hold a default item and a map of 0.
        for (std::int64_t k = queue.length(); k < queue.mPriority.size(); k++) {
            ASSERT_EQ(queue.mPriority[k].mItem.mValue, 7) << k;
            ASSERT_EQ(queue.mPriority[k].mItem.mMark, -3) << k;
            ASSERT_EQ(queue.mPriority[k].mMap, 0) << k;
        }
        std::vector<std::int64_t> order;
        while (!queue.empty()) {
            const auto &top = queue.get(0);
            // Each entry was stored as key 1000 - i with map i, so the map can be worked out from
            // the key; -5 is the exception. A mismatch means that key and map were separated
            // during growth or sifting.
            ASSERT_EQ(top.mMap, top.mItem.mValue == -5 ? -5 : 1000 - top.mItem.mValue);
            order.push_back(top.mItem.mValue);
            queue.take();
        }
        ASSERT_EQ(order.size(), 256u);
        EXPECT_EQ(order.front(), -5);
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    }
}

TEST(PriorityTest, PairKeysAndEqualItems) {
    Priority<PAIR> queue;
    queue.add(PAIR{1, 0}, 10);
    queue.add(PAIR{0, 5}, 5);
    queue.add(PAIR{0, 3}, 3);
    EXPECT_TRUE((queue.get(0).mItem == PAIR{0, 3}));
    queue.take();
    EXPECT_TRUE((queue.get(0).mItem == PAIR{0, 5}));
    queue.take();
    EXPECT_TRUE((queue.get(0).mItem == PAIR{1, 0}));
    // Pairs compare by their first number and then by their second, both signed, so {0, -9} lies
    // between {-1, 0} and {0, 0}.
    EXPECT_TRUE((PAIR{-1, 0} < PAIR{0, -9}));
    EXPECT_TRUE((PAIR{0, -9} < PAIR{0, 0}));
    queue.add(PAIR{1, 0}, 11);
    EXPECT_EQ(queue.get(0).mMap, 10) << "an equal entry does not pass the one at the top";
    queue.take();
    queue.take();
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.mTop, 0);
    EXPECT_TRUE(is_check(failure_text([&] { queue.take(); }), "!empty ()", "take", kArray));

    // Equal keys do not leave in the order they came. The first take moves the last entry, 3, to
    // the top, where no child is strictly smaller, so it stays; the next take does the same with
    // 2.
    Priority<std::int64_t> equal;
    for (std::int64_t value = 0; value < 4; value++)
        equal.add(7, value);
    std::vector<std::int64_t> order;
    while (!equal.empty()) {
        order.push_back(equal.get(0).mMap);
        equal.take();
    }
    EXPECT_EQ(order, (std::vector<std::int64_t>{0, 3, 2, 1})) << "A, D, C, B";

    Priority<std::int64_t> grow;
    // A queue without storage has size 0, so get fails on the bounds of the storage and not on a
    // check for emptiness.
    EXPECT_TRUE(is_check(failure_text([&] { static_cast<void>(grow.get(0)); }),
                         "index >= 0 && index < size ()", "get", kArray));
    // Ascending keys never need to rise, so key i lies at position i, and growth must keep it
    // there.
    for (std::int64_t i = 0; i < 255; i++)
        grow.add(i, i);
    EXPECT_EQ(grow.mPriority.size(), 256);
    grow.add(255, 255);
    EXPECT_EQ(grow.mPriority.size(), 512);
    for (std::int64_t i = 0; i < 256; i++)
        EXPECT_EQ(grow.get(i).mItem, i) << "growth keeps every position";
}

} // namespace
