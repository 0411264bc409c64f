/*
 * Checks the slot allocator and the two containers built on it, List and ArrayList, by comparing
 * their internal fields with expected values or with a simple standard-library model. Free slots
 * form a chain that starts at mFree and ends at VAR_NONE; List links its live slots in order,
 * while ArrayList adds mRange, which maps a position to a slot index. Failures are forced either
 * in a Counted constructor through sFailAt or in the heap through heap_probe, and the state is
 * then compared with what it was before. Both switches are shared state, so a test arms them just
 * before the call meant to fail.
 */
#include "zano_array.hpp"

#include "array_testing.hpp"
#include "failure_text.hpp"
#include "heap_probe.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace ZANO;
using zano_test::Counted;
using zano_test::draw;
using zano_test::failure_text;
using zano_test::is_check;
using zano_test::kArray;

namespace {

using SLOTS = Allocator<Counted>;

// The free list as the allocator keeps it, from mFree through the link words.
template <class ALLOCATOR> std::vector<std::int64_t> free_list(const ALLOCATOR &slots) {
    std::vector<std::int64_t> ret;
    for (std::int64_t i = slots.mFree; i != VAR_NONE; i = slots.mAllocator.get(i).mNext) {
        ret.push_back(i);
        // A damaged chain could loop forever. The walk gives up once it holds more entries than
        // there are slots, and such a result necessarily contains a repeated index, which
        // expect_consistent reports.
        if (std::int64_t(ret.size()) > slots.mSize)
            break;
    }
    return ret;
}

// Every slot below mSize is live or on the free list exactly once; the counts agree.
template <class ALLOCATOR>
void expect_consistent(const ALLOCATOR &slots, const std::set<std::int64_t> &live) {
    ASSERT_EQ(slots.mSize, slots.mAllocator.size());
    ASSERT_EQ(slots.mLength, std::int64_t(live.size()));
    std::set<std::int64_t> seen;
    for (const std::int64_t ix : free_list(slots)) {
        ASSERT_TRUE(ix >= 0 && ix < slots.mSize) << ix;
        ASSERT_TRUE(seen.insert(ix).second) << "slot " << ix << " twice on the free list";
        ASSERT_FALSE(live.count(ix)) << "live slot " << ix << " on the free list";
    }
    // The indices in seen are distinct, in range and disjoint from live, so equal totals mean that
    // no slot has dropped out of both sets.
    ASSERT_EQ(std::int64_t(seen.size() + live.size()), slots.mSize);
    for (const std::int64_t ix : live)
        ASSERT_TRUE(slots.used(ix)) << ix;
}

class SlotAllocator : public zano_test::CountedTest {};

TEST_F(SlotAllocator, GrowsTo256ThenDoublesAndHandsOutInOrder) {
    SLOTS slots;
    EXPECT_EQ(slots.mSize, 0);
    EXPECT_EQ(slots.mFree, VAR_NONE);
    // The first alloc finds no storage and creates 256 slots; the other 255 use them up in
    // ascending order, which leaves mFree at VAR_NONE again.
    for (std::int64_t i = 0; i < 256; i++)
        ASSERT_EQ(slots.alloc(i), i);
    EXPECT_EQ(slots.mSize, 256);
    EXPECT_EQ(slots.mFree, VAR_NONE);
    // With no free slot left, this call has to grow the storage from 256 to 512, and the new
    // element gets the first added slot.
    EXPECT_EQ(slots.alloc(256), 256);
    EXPECT_EQ(slots.mSize, 512);
    for (std::int64_t i = 0; i <= 256; i++)
        ASSERT_EQ(slots.get(i).value(), i) << "indices survive the move to new storage";
    // Indices 0 to 256 make 257 elements. A higher count would mean that growth left the old nodes
    // alive after moving them.
    EXPECT_EQ(Counted::sLive, 257);
}

TEST_F(SlotAllocator, PlainNodesGrowWithTheirSlotsAndAFreshFreeList) {
    Allocator<std::int64_t> slots;
    for (std::int64_t i = 0; i < 256; i++)
        slots.alloc(i * 3);
    // Both allocations of the grown storage fail in turn: nothing changes either time.
    for (const std::int64_t which : {1, 2}) {
        // The allocator is full, so the alloc below must grow. Growth makes two heap allocations,
        // and the loop fails the first in one round and the second in the other.
        heap_probe::fail_at(which, heap_probe::Fault::NULL_BLOCK);
        EXPECT_FALSE(failure_text([&] { slots.alloc(std::int64_t(-1)); }).empty());
        // Disarmed before the checks, so that the fault cannot reach allocations made after the
        // failed call.
        heap_probe::no_fault();
        EXPECT_EQ(slots.mSize, 256);
        EXPECT_EQ(slots.mLength, 256);
        EXPECT_EQ(slots.mFree, VAR_NONE);
    }
    // 768 is 256 * 3, so the new element fits the i * 3 pattern checked below. It takes slot 256
    // and leaves 257 to 511 on the free list in ascending order.
    EXPECT_EQ(slots.alloc(std::int64_t(768)), 256);
    std::vector<std::int64_t> expected;
    for (std::int64_t i = 257; i < 512; i++)
        expected.push_back(i);
    EXPECT_EQ(free_list(slots), expected);
    for (std::int64_t i = 0; i <= 256; i++)
        ASSERT_EQ(slots.get(i), i * 3);
    // These slots hold no element, so the test reads the raw storage through mAllocator instead of
    // asking the allocator for a value.
    for (std::int64_t i = 257; i < 512; i++)
        ASSERT_EQ(slots.mAllocator.get(i).mData.mStorage[0], 0) << "free slots are zero-filled";
}

TEST_F(SlotAllocator, FreedSlotsComeBackLastFreedFirst) {
    SLOTS slots;
    for (std::int64_t i = 0; i < 12; i++)
        slots.alloc(i);
    // Freeing pushes on the front of the list: after 5 and then 9 the chain runs 9, 5, 12, 13 and
    // so on, which gives the three indices expected below.
    slots.free(5);
    slots.free(9);
    EXPECT_EQ(slots.alloc(90), 9);
    EXPECT_EQ(slots.alloc(50), 5);
    EXPECT_EQ(slots.alloc(12), 12);
    // 12 elements, less 2 freed, plus 3 allocated again.
    EXPECT_EQ(Counted::sLive, 13);
}

TEST_F(SlotAllocator, GrowingAllocBuildsFromANodeOfTheSameAllocator) {
    Allocator<std::string> slots;
    for (std::int64_t i = 0; i < 256; i++)
        slots.alloc("item " + std::to_string(i) + " with a text too long for the short form");
    // The allocator is full and the argument refers to a node in the storage about to be replaced.
    // The new node must be built before the old nodes are moved or released, or both the copy and
    // slot 17 could end up with the wrong text.
    const std::int64_t ix = slots.alloc(slots.get(17));
    EXPECT_EQ(ix, 256);
    EXPECT_EQ(slots.get(ix), slots.get(17));
}

TEST_F(SlotAllocator, FailedNodeConstructionChangesNothing) {
    SLOTS slots;
    for (std::int64_t i = 0; i < 256; i++)
        slots.alloc(i);
    // Kept so that the test can tell untouched storage from a new block of the same size.
    const auto *const storage = slots.mAllocator.mBuffer;
    Counted::sFailAt = 1;
    EXPECT_FALSE(failure_text([&] { slots.alloc(Counted(1000)); }).empty());
    EXPECT_EQ(slots.mSize, 256) << "a growth whose node fails leaves the storage";
    EXPECT_EQ(slots.mAllocator.mBuffer, storage);
    EXPECT_EQ(slots.mLength, 256);
    // Opens one free slot, so the next alloc needs no growth and the failure falls on the path
    // that reuses a slot.
    slots.free(3);
    Counted::sFailAt = 1;
    EXPECT_FALSE(failure_text([&] { slots.alloc(std::int64_t(1)); }).empty());
    EXPECT_EQ(slots.mFree, 3) << "the slot stays on the free list";
    EXPECT_EQ(slots.mLength, 255);
}

TEST_F(SlotAllocator, ClearCleanAndReserve) {
    Allocator<std::int64_t> slots;
    for (std::int64_t i = 0; i < 300; i++)
        slots.alloc(i);
    // 300 elements had grown the storage to 512. Clearing keeps that storage and puts the free
    // list back in ascending order, so the next three allocs return 0, 1 and 2.
    slots.clear();
    EXPECT_EQ(slots.mSize, 512);
    EXPECT_EQ(slots.mLength, 0);
    EXPECT_EQ(slots.alloc(0), 0);
    EXPECT_EQ(slots.alloc(1), 1);
    EXPECT_EQ(slots.alloc(2), 2);
    // Slots 0 to 2 are live and the other 509 are free, so the storage shrinks to exactly 3 and no
    // free slot remains.
    slots.clean();
    EXPECT_EQ(slots.mSize, 3);
    EXPECT_EQ(slots.mFree, VAR_NONE);
    EXPECT_EQ(slots.get(2), 2);
    // The storage is full at 3 slots, so this call grows it to 3 + 256 = 259.
    EXPECT_EQ(slots.alloc(3), 3);
    EXPECT_EQ(slots.mSize, 259) << "from below 256 the storage grows by 256";
    slots.clean();
    EXPECT_EQ(slots.mSize, 4);
    slots.clean();
    EXPECT_EQ(slots.mSize, 4) << "nothing to trim when the top slot is live";

    // 4 live, room for 6 more wanted: 6 new slots in front of the free list, lowest first.
    slots.reserve(2);
    // All 4 slots were live, so room for 2 more took two new slots, 4 and 5.
    std::vector<std::int64_t> expected = {4, 5};
    EXPECT_EQ(free_list(slots), expected);
    // Freeing 1 and then 0 leaves slots 2 and 3 live and the chain at 0, 1, 4, 5.
    slots.free(1);
    slots.free(0);
    // Four slots are already free, so room for 10 needs 10 - 4 = 6 more. The size goes from 6 to
    // 12, and the old chain follows the new slots unchanged.
    slots.reserve(10);
    EXPECT_EQ(slots.mSize, 12);
    expected = {6, 7, 8, 9, 10, 11, 0, 1, 4, 5};
    EXPECT_EQ(free_list(slots), expected);
    EXPECT_EQ(slots.get(3), 3);

    Allocator<std::int64_t> empty;
    empty.clean();
    EXPECT_EQ(empty.mSize, 0);
    Allocator<std::int64_t> sparse;
    sparse.alloc(0);
    sparse.alloc(1);
    sparse.alloc(2);
    sparse.free(1);
    // Slots 0 and 2 are live with a hole at 1. Trimming to the last live slot would keep 3 slots
    // for 2 elements; clean never moves an element to close the gap here but fails its check.
    EXPECT_TRUE(is_check(failure_text([&] { sparse.clean(); }), "r1x == mLength", "clean", kArray));
    sparse.free(0);
    sparse.free(2);
    sparse.clean();
    EXPECT_EQ(sparse.mSize, 0) << "no live slot leaves no storage";
}

TEST_F(SlotAllocator, MoveAndCopyKeepEveryIndex) {
    SLOTS slots;
    for (std::int64_t i = 0; i < 10; i++)
        slots.alloc(i);
    slots.free(4);
    slots.free(7);
    SLOTS copy(slots);
    // The order of the chain is compared, not just its members, so the copy will hand out the same
    // indices as the source.
    EXPECT_EQ(free_list(copy), free_list(slots));
    EXPECT_EQ(copy.mLength, 8);
    for (std::int64_t i = 0; i < 10; i++) {
        ASSERT_EQ(copy.used(i), slots.used(i));
        if (slots.used(i)) {
            EXPECT_EQ(copy.get(i).value(), i);
        }
    }
    SLOTS moved(std::move(slots));
    EXPECT_EQ(slots.mSize, 0);
    EXPECT_EQ(slots.mLength, 0);
    EXPECT_EQ(slots.mFree, VAR_NONE);
    EXPECT_EQ(slots.mAllocator.size(), 0);
    EXPECT_EQ(moved.get(9).value(), 9);
    EXPECT_EQ(slots.alloc(1), 0) << "a moved-from allocator stays usable";
    // 8 in copy, 8 in moved and the 1 just allocated in slots.
    EXPECT_EQ(Counted::sLive, 17);

    // A node copy that fails destroys the nodes copied before it, and nothing else.
    Counted::sFailAt = 5;
    EXPECT_FALSE(failure_text([&] { SLOTS broken(copy); }).empty());
    EXPECT_EQ(Counted::sLive, 17);
    // The 8 old nodes of copy give way to 8 new ones, so the total stays at 17.
    copy = moved;
    EXPECT_EQ(copy.get(9).value(), 9);
    EXPECT_EQ(Counted::sLive, 17);
}

TEST_F(SlotAllocator, RandomAllocAndFreeNeverHandOutALiveSlot) {
    auto random = zano_test::random_source(11);
    SLOTS slots;
    std::set<std::int64_t> live;
    // A stack that mirrors the front of the free list, with the next slot to be handed out at the
    // back. While it is empty, the order of the remaining free slots is not predicted.
    std::vector<std::int64_t> freed;
    for (std::int64_t step = 0; step < 6000; step++) {
        const std::int64_t what = draw(random, 0, 99);
        // Draws below 55 allocate, those up to 96 free and the rest reserve. An empty live set
        // forces an alloc, because there would be nothing to pick for freeing.
        if (what < 55 || live.empty()) {
            const std::int64_t expected = freed.empty() ? VAR_NONE : freed.back();
            const std::int64_t ix = slots.alloc(step);
            ASSERT_FALSE(live.count(ix)) << "slot " << ix << " handed out while live";
            if (expected != VAR_NONE) {
                ASSERT_EQ(ix, expected) << "the slot freed last comes back first";
                freed.pop_back();
            }
            live.insert(ix);
        } else if (what < 97) {
            auto at = live.begin();
            std::advance(at, draw(random, 0, std::int64_t(live.size()) - 1));
            // The iterator is still needed for the index here and in the next line, so the erase
            // from live comes last.
            slots.free(*at);
            freed.push_back(*at);
            live.erase(at);
        } else {
            const std::int64_t len = draw(random, 0, 300);
            slots.reserve(len);
            // The free slots, old and new together, must cover the requested length.
            ASSERT_GE(slots.mSize - slots.mLength, len);
            freed.clear();
            // Reserving may put new slots in front of the chain, so the mirror is rebuilt.
            // Inserting at the front reverses the order: a chain 6, 7, 0 becomes {0, 7, 6}, with
            // the head 6 at the back.
            for (const std::int64_t ix : free_list(slots))
                freed.insert(freed.begin(), ix);
        }
        if (step % 7 == 0)
            expect_consistent(slots, live);
        // A fatal assertion inside expect_consistent returns only from that helper, so the loop
        // has to stop itself.
        if (::testing::Test::HasFatalFailure())
            return;
    }
    expect_consistent(slots, live);
    EXPECT_EQ(Counted::sLive, std::int64_t(live.size()));
}

// ---------------------------------------------------------------------------------------------
// List

TEST(ListTest, AppendsInSlotOrderAndKeepsLinksThroughGrowth) {
    List<std::string> list;
    EXPECT_EQ(list.mFirst, VAR_NONE);
    EXPECT_EQ(list.mLast, VAR_NONE);
    EXPECT_EQ(list.range().length(), 0);
    std::list<std::string> model;
    // 600 inserts pass through two growths, at 256 and at 512, so the links must survive both
    // moves.
    for (std::int64_t i = 0; i < 600; i++) {
        const std::int64_t ix = list.insert();
        ASSERT_EQ(ix, i);
        list[ix] = "node " + std::to_string(i);
        model.push_back(list[ix]);
    }
    EXPECT_EQ(list.mList.mSize, 1024);
    EXPECT_EQ(list.mList.get(0).mLeft, VAR_NONE);
    EXPECT_EQ(list.mList.get(599).mRight, VAR_NONE);
    // The range holds slot indices in link order. Nothing was removed, so entry i is slot i.
    const auto range = list.range();
    ASSERT_EQ(range.length(), 600);
    auto at = model.begin();
    for (std::int64_t i = 0; i < 600; i++, ++at) {
        ASSERT_EQ(range[i], i);
        ASSERT_EQ(list[range[i]], *at);
    }
    // Slot 700 lies inside the 1024 slots but was never taken, so the check for use refuses it;
    // 1024 lies outside and fails the bounds check instead.
    EXPECT_TRUE(is_check(failure_text([&] { static_cast<void>(list[700]); }), "used (index)", "get", kArray));
    EXPECT_TRUE(is_check(failure_text([&] { static_cast<void>(list[1024]); }),
                         "index >= 0 && index < size ()", "get", kArray));
    // A chain shorter than the count is refused.
    list.mList.get(1).mRight = VAR_NONE;
    // With the link after slot 1 cut, the walk from the first slot reaches 2 nodes while the list
    // still counts 600.
    EXPECT_TRUE(is_check(failure_text([&] { static_cast<void>(list.range()); }), "iw == ret.length ()",
                         "range", kArray));
}

TEST(ListTest, MoveAssignmentTakesTheSlots) {
    List<std::int64_t> target;
    // The target starts with an element of its own, so a length of 3 after the assignment shows
    // that it was replaced and not added to.
    target.insert();
    List<std::int64_t> source;
    for (std::int64_t i = 0; i < 3; i++)
        source[source.insert()] = 40 + i;
    target = std::move(source);
    EXPECT_EQ(target.mList.mLength, 3);
    EXPECT_EQ(target[2], 42);
    EXPECT_EQ(source.mList.mSize, 0);
    EXPECT_EQ(source.mLast, 2) << "the source keeps its first and last slot";
}

// ---------------------------------------------------------------------------------------------
// Array list

using PAIR = Array<std::int64_t, ARGC<2>>;

TEST(ArrayListTest, AppendsNumberPositionsAndGrowTheRange) {
    ArrayList<std::string> list;
    EXPECT_EQ(list.mRange.size(), 0);
    EXPECT_EQ(list.begin().index(), VAR_NONE);
    for (std::int64_t i = 0; i < 256; i++)
        ASSERT_EQ(list.insert(), i);
    EXPECT_EQ(list.mRange.size(), 256);
    // The 257th element makes the slots grow to 512, and the range has to be rebuilt to the same
    // length.
    list.insert(std::string("copied"));
    EXPECT_EQ(list.mList.mSize, 512);
    EXPECT_EQ(list.mRange.size(), 512);
    EXPECT_EQ(list.get(256), "copied");
    // The two directions must agree: the slot that mRange names for position i records i as its
    // own mPosition.
    for (std::int64_t i = 0; i < 256; i++)
        ASSERT_EQ(list.mList.get(list.mRange[i]).mPosition, i);
    list.clear();
    EXPECT_EQ(list.insert(), 0);
    EXPECT_EQ(list.mRange[0], 0) << "after clear slot 0 is reused";
}

TEST(ArrayListTest, FailedRangeRebuildGivesTheSlotBack) {
    // The slot storage (block and holder) grows first, then the range's block (3) or its
    // holder (4) fails; the range keeps its old entries either way.
    for (const std::int64_t fail_at : {3, 4}) {
        SCOPED_TRACE(fail_at);
        ArrayList<std::string> list;
        // Fills the storage exactly, so the next insert must grow both the slots and the range.
        for (std::int64_t i = 0; i < 256; i++)
            list.insert(std::to_string(i));
        heap_probe::fail_at(fail_at, heap_probe::Fault::NULL_BLOCK);
        EXPECT_FALSE(failure_text([&] { list.insert(std::string("new")); }).empty());
        heap_probe::no_fault();
        EXPECT_EQ(list.length(), 256);
        EXPECT_EQ(list.mRange.size(), 256);
        // The range is still 256 long, so this append has to rebuild it. Position 256 shows that
        // the failed attempt used up no position.
        EXPECT_EQ(list.insert(), 256);
        EXPECT_EQ(list.length(), 257);
        EXPECT_EQ(list.mRange.size(), 512);
        // Entries beyond the appended positions must read as unoccupied.
        EXPECT_EQ(list.mRange[511], VAR_NONE);
        for (std::int64_t i = 0; i < 256; i++)
            ASSERT_EQ(list.get(i), std::to_string(i));
    }
}

TEST(ArrayListTest, SizedListGrowsOnlyPastItsRoom) {
    ArrayList<PAIR> list(5);
    EXPECT_EQ(list.mRange.size(), 5);
    for (std::int64_t i = 0; i < 5; i++) {
        ASSERT_EQ(list.mRange[i], VAR_NONE);
        ASSERT_EQ(list.insert(), i);
    }
    EXPECT_EQ(list.mList.mSize, 5);
    // The sixth element exceeds the given room, and the slots and range both grow to 5 + 256 =
    // 261.
    EXPECT_EQ(list.insert(), 5);
    EXPECT_EQ(list.mList.mSize, 261);
    EXPECT_EQ(list.mRange.size(), 261);
}

TEST(ArrayListTest, WalkVisitsTakenPositionsInOrder) {
    ArrayList<std::string> list;
    for (const char *const text : {"a", "b", "c"})
        list.insert(std::string(text));
    std::string seen;
    std::vector<std::int64_t> positions;
    for (auto at = list.begin(); !(at == list.end()); ++at) {
        seen += *at;
        positions.push_back(at.index());
    }
    EXPECT_EQ(seen, "abc");
    EXPECT_EQ(positions, (std::vector<std::int64_t>{0, 1, 2}));
}

TEST(ArrayListTest, PositionalInsertGetAndRemap) {
    ArrayList<std::string> list(5);
    // An integer argument names a position to occupy with a default element, whereas a string
    // argument is a value to append.
    EXPECT_EQ(list.insert(std::int64_t(3)), 3);
    EXPECT_EQ(list.length(), 1);
    EXPECT_TRUE(list.get(3).empty());
    list.get(3) = "three";
    EXPECT_EQ(list.insert(std::int64_t(3)), 3);
    EXPECT_EQ(list.get(3), "three") << "an occupied position is left as it is";
    EXPECT_EQ(list.length(), 1);
    // Position 0 is inside the range but has no slot yet, and looking it up fails the same check
    // as a position past the end.
    EXPECT_TRUE(is_check(failure_text([&] { static_cast<void>(list.get(0)); }),
                         "index >= 0 && index < size ()", "get", kArray));
    EXPECT_TRUE(is_check(failure_text([&] { list.insert(std::int64_t(5)); }), "index >= 0 && index < size ()",
                         "get", kArray));
    // The refused insert at position 5 must not leave a slot taken.
    EXPECT_EQ(list.length(), 1);
    list.insert(std::int64_t(0));
    list.get(0) = "zero";
    list.insert(std::int64_t(4));
    list.get(4) = "four";
    // Positions 0, 3 and 4 are occupied. Packing keeps their order and renumbers them 0, 1 and 2,
    // which cuts the range to 3 entries.
    list.remap();
    EXPECT_EQ(list.mRange.size(), 3);
    EXPECT_EQ(list.get(0), "zero");
    EXPECT_EQ(list.get(1), "three");
    EXPECT_EQ(list.get(2), "four");
    // An already packed list must come through a second pass unchanged.
    list.remap();
    EXPECT_EQ(list.mRange.size(), 3);
    EXPECT_EQ(list.insert(std::int64_t(1)), 1);
    // Positional insert never extends the range in this case: after packing, the valid positions
    // are 0 to 2.
    EXPECT_TRUE(is_check(failure_text([&] { list.insert(std::int64_t(3)); }), "index >= 0 && index < size ()",
                         "get", kArray));
    // Appending brings the range back to the slot count.
    EXPECT_EQ(list.insert(), 3);
    EXPECT_EQ(list.mRange.size(), list.mList.mSize);
    EXPECT_EQ(list.get(1), "three");

    ArrayList<std::string> empty(4);
    empty.remap();
    EXPECT_EQ(empty.mRange.size(), 0) << "no live element and a non-empty range leaves an empty range";
}

TEST(ArrayListTest, CopiesKeepPositionsSlotsAndCursor) {
    ArrayList<std::string> list;
    for (std::int64_t i = 0; i < 4; i++)
        list.insert(std::to_string(i));
    ArrayList<std::string> copy(list);
    EXPECT_EQ(copy.mCursor, list.mCursor);
    for (std::int64_t i = 0; i < 4; i++) {
        EXPECT_EQ(copy.mRange[i], list.mRange[i]);
        EXPECT_EQ(copy.get(i), list.get(i));
    }
    // Writing to the copy and reading the source shows that they do not share elements.
    copy.get(0) = "changed";
    EXPECT_EQ(list.get(0), "0");
    // Self-assignment must keep the contents; releasing the old elements before copying would lose
    // them.
    copy = copy;
    EXPECT_EQ(copy.get(0), "changed");
    copy = list;
    EXPECT_EQ(copy.get(0), "0");
    ArrayList<std::string> moved;
    moved = std::move(copy);
    EXPECT_EQ(moved.get(3), "3");
    EXPECT_EQ(copy.mList.mSize, 0);
}

class ArrayListCounted : public zano_test::CountedTest {};

// Random appends, positional inserts, remaps, clears, copies and copy assignments against a
// map from position to value; a copy that fails leaves the target whole.
TEST_F(ArrayListCounted, RandomOperationsMatchAPositionMap) {
    auto random = zano_test::random_source(23);
    ArrayList<Counted> list(8);
    std::map<std::int64_t, std::int64_t> model;
    for (std::int64_t step = 0; step < 3000; step++) {
        const std::int64_t what = draw(random, 0, 99);
        if (what < 50) {
            list.insert(Counted(step));
            // The position is the next free one from the cursor: find it in the list.
            bool found = false;
            // Each step has its own value, so the match identifies the new element, and the lookup
            // in model makes sure its position was not occupied before.
            for (auto at = list.begin(); !(at == list.end()); ++at)
                if ((*at).value() == step && !model.count(at.index())) {
                    model[at.index()] = step;
                    found = true;
                }
            ASSERT_TRUE(found);
        } else if (what < 75) {
            // The draw reaches up to three positions past the end, so refused inserts are
            // exercised too. Those leave the model alone and go on to the next step.
            const std::int64_t pos = draw(random, 0, list.mRange.size() + 2);
            if (pos >= list.mRange.size()) {
                ASSERT_FALSE(failure_text([&] { list.insert(pos); }).empty());
                continue;
            }
            ASSERT_EQ(list.insert(pos), pos);
            // A newly occupied position starts at value 0 and is then given a negative value,
            // which sets it apart from appended ones. An occupied position must keep its value,
            // which the comparison at the end of the step confirms.
            if (!model.count(pos)) {
                ASSERT_EQ(list.get(pos).value(), 0);
                list.get(pos) = Counted(-step);
                model[pos] = -step;
            }
        } else if (what < 80) {
            list.remap();
            std::map<std::int64_t, std::int64_t> compact;
            // The map iterates in ascending position and the next key is the number of entries so
            // far, so positions 0, 3, 7 become 0, 1, 2, as remap should do.
            for (const auto &[pos, value] : model)
                compact[std::int64_t(compact.size())] = value;
            model = compact;
            ASSERT_EQ(list.mRange.size(), std::int64_t(model.size()));
        } else if (what < 82) {
            list.clear();
            model.clear();
        } else if (what < 90) {
            // Copy construction, then a copy assignment that may fail part-way.
            const ArrayList<Counted> copy(list);
            // Armed only after the copy has been made, so the failure can hit nothing but the
            // assignment. With few elements the count may not be reached and the assignment
            // succeeds.
            Counted::sFailAt = draw(random, 1, 6);
            // The text is dropped because both outcomes are valid: source and target hold the same
            // values, so the model fits either way.
            static_cast<void>(failure_text([&] { list = copy; }));
            // Clears a count that was not used up, which would otherwise fail a constructor in a
            // later step.
            Counted::sFailAt = 0;
        }
        // The equal length rules out extra elements, and the loop then compares the value at each
        // position the model knows.
        ASSERT_EQ(list.length(), std::int64_t(model.size()));
        for (const auto &[pos, value] : model)
            ASSERT_EQ(list.get(pos).value(), value) << "position " << pos;
    }
}

} // namespace
