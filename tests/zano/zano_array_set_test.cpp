/*
 * Tests three keyed containers: Set, a red-black tree; SoftSet, a tree balanced by subtree size
 * whose nodes may share a heap with other sets; and HashSet, a chained table. Each has a checker
 * that walks its links and verifies its structure, called from a random run that keeps a standard
 * map beside it. Further tests pin slot numbers, growth sizes, moves and failed checks, and call
 * some private tree steps directly. Items live in numbered slots, and add leaves the slot of its
 * key in mTop whether the key was new or present, which many tests rely on.
 */
#include "zano_array.hpp"

#include "array_testing.hpp"
#include "failure_text.hpp"
#include "heap_probe.hpp"
#include "private_access.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

using namespace ZANO;
using zano_test::Counted;
using zano_test::draw;
using zano_test::failure_text;
using zano_test::is_check;
using zano_test::kArray;
using zano_test::kBasic;
using zano_test::value_of;

// The private steps of the two ordered sets, each set's own, with the types they are told in.
// Every step but prev_next takes its slots by reference and hands its result back in mTop.
using INT_SET = Set<std::int64_t>;
using INT_SOFT_SET = SoftSet<std::int64_t>;
using SET_LINK_STEP = void (INT_SET::*)(const std::int64_t &);
using SOFT_SET_LINK_STEP = void (INT_SOFT_SET::*)(const std::int64_t &);
// Each of these lines ties a name to one private member, which the tests then call through the
// name's sMember pointer, as in (set.*SetRotateLeft::sMember)(link).
ZANO_TEST_PRIVATE_MEMBER(SetPrevNext, std::int64_t &(INT_SET::*)(const std::int64_t &), &INT_SET::prev_next);
ZANO_TEST_PRIVATE_MEMBER(SetUpdateEmplace, void (INT_SET::*)(const std::int64_t &, const std::int64_t &),
                         &INT_SET::update_emplace);
ZANO_TEST_PRIVATE_MEMBER(SetRotateLeft, SET_LINK_STEP, &INT_SET::rotate_left);
ZANO_TEST_PRIVATE_MEMBER(SetRotateRight, SET_LINK_STEP, &INT_SET::rotate_right);
ZANO_TEST_PRIVATE_MEMBER(SetUpdateInsertLeft, SET_LINK_STEP, &INT_SET::update_insert_left);
ZANO_TEST_PRIVATE_MEMBER(SetUpdateInsertRight, SET_LINK_STEP, &INT_SET::update_insert_right);
ZANO_TEST_PRIVATE_MEMBER(SetUpdateRemove, void (INT_SET::*)(const std::int64_t &, const std::int64_t &),
                         &INT_SET::update_remove);
ZANO_TEST_PRIVATE_MEMBER(SetUpdateRemoveLeft, SET_LINK_STEP, &INT_SET::update_remove_left);
ZANO_TEST_PRIVATE_MEMBER(SetUpdateRemoveRight, SET_LINK_STEP, &INT_SET::update_remove_right);
ZANO_TEST_PRIVATE_MEMBER(SoftSetUpdateEmplace,
                         void (INT_SOFT_SET::*)(const std::int64_t &, const std::int64_t &),
                         &INT_SOFT_SET::update_emplace);
ZANO_TEST_PRIVATE_MEMBER(SoftSetRotateLeft, SOFT_SET_LINK_STEP, &INT_SOFT_SET::rotate_left);
ZANO_TEST_PRIVATE_MEMBER(SoftSetRotateRight, SOFT_SET_LINK_STEP, &INT_SOFT_SET::rotate_right);
ZANO_TEST_PRIVATE_MEMBER(SoftSetUpdateInsertLeft, SOFT_SET_LINK_STEP, &INT_SOFT_SET::update_insert_left);
ZANO_TEST_PRIVATE_MEMBER(SoftSetUpdateInsertRight, SOFT_SET_LINK_STEP, &INT_SOFT_SET::update_insert_right);

// Lets HashSet take Counted keys: equal values get equal hashes, as lookup requires. It stands
// outside the unnamed namespace because it specialises a template of ZANO, and ahead of the tests
// that use HashSet with Counted.
template <> struct ZANO::KEY_HASH<Counted> {
    static std::int64_t invoke(const Counted &item) noexcept {
        return KEY_HASH<std::int64_t>::invoke(item.value());
    }
};

namespace {

// ---------------------------------------------------------------------------------------------
// Red-black set

// Checks the subtree at ix: links up, strictly increasing keys, no red child of a red node,
// one black height on every path. Returns the black height (0 for an empty link), -1 after a
// failure; counts the nodes it reached.
template <class T>
std::int64_t black_height(const Set<T> &set, const std::int64_t &ix, const std::int64_t &up, const T *&last,
                          std::int64_t &reached) {
    if (ix == VAR_NONE)
        return 0;
    const auto &node = set.mSet.get(ix);
    reached++;
    // A wrong parent link would not disturb a search downwards, so it has to be checked here on
    // its own.
    if (node.mUp != up) {
        ADD_FAILURE() << "slot " << ix << " names " << node.mUp << " as parent, not " << up;
        return -1;
    }
    if (node.mRed && up != VAR_NONE && set.mSet.get(up).mRed) {
        ADD_FAILURE() << "red slot " << ix << " under a red parent";
        return -1;
    }
    // The walk is in order: left subtree, this node, right subtree. last is shared by reference
    // through the whole recursion and points at the item visited just before, so each comparison
    // also covers keys in distant subtrees.
    const std::int64_t left = black_height(set, node.mLeft, ix, last, reached);
    // Asking for strictly less makes a duplicate key fail as well as a misplaced one.
    if (last != nullptr && !(*last < node.mItem)) {
        ADD_FAILURE() << "keys do not increase at slot " << ix;
        return -1;
    }
    last = &node.mItem;
    const std::int64_t right = black_height(set, node.mRight, ix, last, reached);
    // A failure below returns -1, which is caught here so that it is not reported again as a
    // difference in black heights.
    if (left < 0 || right < 0)
        return -1;
    if (left != right) {
        ADD_FAILURE() << "black heights " << left << " and " << right << " below slot " << ix;
        return -1;
    }
    // Red nodes add nothing to the height. With 20 over 10 and 30, all black, and 25 red below 30,
    // the heights are 0 for 25, 1 for 10 and 30, and 2 for 20.
    return left + (node.mRed ? 0 : 1);
}

template <class T> void expect_red_black(const Set<T> &set) {
    if (set.mRoot != VAR_NONE) {
        ASSERT_FALSE(set.mSet.get(set.mRoot).mRed) << "the root is black";
    }
    const T *last = nullptr;
    std::int64_t reached = 0;
    ASSERT_GE(black_height(set, set.mRoot, VAR_NONE, last, reached), 0);
    // Nodes cut off from the root would pass all the checks above, since the walk cannot see them;
    // comparing the count with length() finds them.
    ASSERT_EQ(reached, set.length()) << "every live node hangs in the tree";
}

// Random adds, finds, erases and occasional clears and copies against std::map, with the
// red-black rules checked after every step. Keys come from a small range, so many adds find
// their key present and many erases hit; the slot freed last is the slot the next new key takes.
template <class T> void run_against_map(const std::uint64_t &seed, const std::int64_t &steps) {
    auto random = zano_test::random_source(seed);
    Set<T> set;
    std::map<T, std::int64_t> model;
    // slots remembers where each key was placed, and freed is a stack that mirrors the known part
    // of the set's free list, with the slot freed last at the back. Slots that were free from the
    // start are not listed, so a new key is checked only while freed has entries.
    std::map<T, std::int64_t> slots;
    std::vector<std::int64_t> freed;
    for (std::int64_t step = 0; step < steps; step++) {
        const T key = value_of<T>(draw(random, -150, 150));
        // Of 1000 draws 550 add, 400 look up and erase, 2 clear and 8 copy; the remaining 40
        // merely check the set again.
        const std::int64_t what = draw(random, 0, 999);
        if (what < 550) {
            const bool present = model.count(key) != 0;
            set.add(key, step);
            ASSERT_EQ(set.mSet.get(set.mTop).mItem, key);
            if (!present) {
                if (!freed.empty()) {
                    ASSERT_EQ(set.mTop, freed.back()) << "the slot freed last is reused first";
                    freed.pop_back();
                }
                model[key] = step;
                slots[key] = set.mTop;
            } else {
                ASSERT_EQ(set.mTop, slots[key]) << "a present item keeps its slot";
            }
        } else if (what < 950) {
            const std::int64_t ix = set.find(key);
            if (!model.count(key)) {
                ASSERT_EQ(ix, VAR_NONE);
                ASSERT_EQ(set.map(key), VAR_NONE);
                // Looking up an absent key changes nothing, so the checks after the step are
                // skipped.
                continue;
            }
            ASSERT_EQ(ix, slots[key]);
            ASSERT_EQ(set.map(key), model[key]) << "the first value stays";
            set.erase(ix);
            model.erase(key);
            slots.erase(key);
            freed.push_back(ix);
        } else if (what < 952) {
            set.clear();
            model.clear();
            slots.clear();
            freed.clear();
            // After a clear the slots are handed out again from 0 upwards, so they are pushed in
            // falling order to leave slot 0 at the back.
            for (std::int64_t i = set.mSet.mSize - 1; i >= 0; i--)
                freed.push_back(i);
        } else if (what < 960) {
            // A copy keeps slot numbers, root and free list, so slots and freed remain valid for
            // it. Moving it back into set makes the rest of the run work on the copied tree.
            Set<T> copy(set);
            ASSERT_EQ(copy.mTop, set.mTop);
            ASSERT_EQ(copy.mRoot, set.mRoot);
            ASSERT_EQ(copy.mSet.mFree, set.mSet.mFree);
            set = std::move(copy);
        }
        expect_red_black(set);
        ASSERT_EQ(set.length(), std::int64_t(model.size()));
        if (::testing::Test::HasFatalFailure())
            return;
    }
    // Erased keys are gone from the model, so this final pass confirms that all surviving keys
    // kept their first slot and value.
    for (const auto &[key, value] : model) {
        ASSERT_EQ(set.find(key), slots[key]);
        ASSERT_EQ(set.map(key), value);
    }
}

TEST(RedBlackSet, RandomOperationsMatchStdMapAndKeepTheRules) { run_against_map<std::int64_t>(1, 20000); }

TEST(RedBlackSet, StringKeysMatchStdMap) { run_against_map<std::string>(2, 6000); }

class RedBlackSetCounted : public zano_test::CountedTest {};

TEST_F(RedBlackSetCounted, ErasedClearedAndCopiedItemsAreDestroyedOnce) { run_against_map<Counted>(3, 6000); }

TEST_F(RedBlackSetCounted, FailedCopyDestroysTheItemsAlreadyCopied) {
    Set<Counted> set;
    for (std::int64_t i = 0; i < 40; i++)
        set.add(Counted(i), i);
    // The copy fails at its 17th item, so the 16 already built have to be destroyed again, leaving
    // the 40 of the source. Unlike in a Deque, free slots here hold no live item.
    Counted::sFailAt = 17;
    EXPECT_FALSE(failure_text([&] { Set<Counted> copy(set); }).empty());
    EXPECT_EQ(Counted::sLive, 40);
}

TEST(RedBlackSet, ShapesOfSmallTrees) {
    // Rising keys call for a rotation to the left and falling keys for one to the right; both must
    // end with 2 in black over red 1 and 3.
    for (const auto &keys : {std::vector<std::int64_t>{1, 2, 3}, std::vector<std::int64_t>{3, 2, 1}}) {
        Set<std::int64_t> set;
        for (const std::int64_t key : keys)
            set.add(key, VAR_NONE);
        const auto &root = set.mSet.get(set.mRoot);
        EXPECT_EQ(root.mItem, 2);
        EXPECT_FALSE(root.mRed);
        EXPECT_EQ(set.mSet.get(root.mLeft).mItem, 1);
        EXPECT_TRUE(set.mSet.get(root.mLeft).mRed);
        EXPECT_EQ(set.mSet.get(root.mRight).mItem, 3);
        EXPECT_TRUE(set.mSet.get(root.mRight).mRed);
    }
    Set<std::int64_t> empty;
    EXPECT_EQ(empty.find(7), VAR_NONE);
    empty.add(7, 70);
    EXPECT_EQ(empty.mRoot, empty.mTop);
    EXPECT_FALSE(empty.mSet.get(empty.mRoot).mRed);
    empty.add(7, 71);
    EXPECT_EQ(empty.length(), 1);
    EXPECT_EQ(empty.map(7), 70);
}

TEST(RedBlackSet, NodeFieldsKeepTheirOrder) {
    using NODE = Set<std::int64_t>::NODE_PACK;
    const std::size_t offsets[] = {offsetof(NODE, mItem), offsetof(NODE, mMap),  offsetof(NODE, mRed),
                                   offsetof(NODE, mUp),   offsetof(NODE, mLeft), offsetof(NODE, mRight)};
    // adjacent_find with greater_equal looks for a neighbour that does not lie further on, so
    // finding none proves the offsets strictly increasing.
    EXPECT_TRUE(std::adjacent_find(std::begin(offsets), std::end(offsets), std::greater_equal<>()) ==
                std::end(offsets))
        << "mItem, mMap, mRed, mUp, mLeft, mRight";
}

// 20 black at the root over black 10 and 30, and 25 red as 30's left child.
struct SmallTree {
    SmallTree() : mSet() {
        // The order of the keys matters. 25 arrives below the red 30 while 10 is red too, so both
        // of those turn black and no rotation takes place.
        for (const std::int64_t key : {20, 10, 30, 25})
            mSet.add(key, VAR_NONE);
        m20 = mSet.find(20);
        m10 = mSet.find(10);
        m30 = mSet.find(30);
        m25 = mSet.find(25);
    }

    // Returns a reference to the node itself, so a call made after a step shows the links as they
    // then stand.
    const INT_SET::NODE_PACK &at(const std::int64_t &ix) const { return mSet.mSet.get(ix); }

    INT_SET mSet;
    // These hold slot indices, not keys; each is named after the key in that slot. Rotations
    // change links and leave items where they are, so the indices stay right throughout a test.
    std::int64_t m20 = VAR_NONE;
    std::int64_t m10 = VAR_NONE;
    std::int64_t m30 = VAR_NONE;
    std::int64_t m25 = VAR_NONE;
};

TEST(RedBlackSet, RotationsLiftAChildAndLeaveTheLinkToTheCaller) {
    SmallTree tree;
    INT_SET &set = tree.mSet;
    ASSERT_EQ(set.mRoot, tree.m20);
    ASSERT_EQ(tree.at(tree.m30).mLeft, tree.m25);
    (set.*SetRotateLeft::sMember)(set.mRoot);
    // The rotation takes the link by reference and hands the new subtree root back in mTop. Until
    // the caller writes it, mRoot still names 20 although 20 already hangs below 30.
    EXPECT_EQ(set.mRoot, tree.m20) << "the link word is the caller's to write";
    EXPECT_EQ(set.mTop, tree.m30);
    EXPECT_EQ(tree.at(tree.m30).mUp, VAR_NONE);
    EXPECT_EQ(tree.at(tree.m30).mLeft, tree.m20);
    EXPECT_EQ(tree.at(tree.m20).mUp, tree.m30);
    EXPECT_EQ(tree.at(tree.m20).mLeft, tree.m10);
    EXPECT_EQ(tree.at(tree.m20).mRight, tree.m25) << "the inner child changes sides";
    EXPECT_EQ(tree.at(tree.m25).mUp, tree.m20);
    // The second rotation starts from the link word, so this write has to come first.
    set.mRoot = set.mTop;
    (set.*SetRotateRight::sMember)(set.mRoot);
    // Rotating to the right at 30 undoes the first rotation, and 25 goes back to being the left
    // child of 30.
    EXPECT_EQ(set.mTop, tree.m20);
    set.mRoot = set.mTop;
    EXPECT_EQ(tree.at(tree.m20).mUp, VAR_NONE);
    EXPECT_EQ(tree.at(tree.m20).mRight, tree.m30);
    EXPECT_EQ(tree.at(tree.m30).mUp, tree.m20);
    EXPECT_EQ(tree.at(tree.m30).mLeft, tree.m25);
    EXPECT_EQ(tree.at(tree.m25).mUp, tree.m30);
    expect_red_black(set);
}

TEST(RedBlackSet, PrevNextIsTheLinkWordThatNamesANode) {
    SmallTree tree;
    INT_SET &set = tree.mSet;
    const auto prev_next = SetPrevNext::sMember;
    // Addresses are compared, not values, because the link is meant to be written through the
    // returned reference. The root has no parent, so its link word is mRoot itself.
    EXPECT_EQ(&(set.*prev_next)(tree.m20), &set.mRoot);
    EXPECT_EQ(&(set.*prev_next)(tree.m10), &tree.at(tree.m20).mLeft);
    EXPECT_EQ(&(set.*prev_next)(tree.m30), &tree.at(tree.m20).mRight);
    EXPECT_EQ(&(set.*prev_next)(tree.m25), &tree.at(tree.m30).mLeft);
}

TEST(RedBlackSet, UpdateEmplacePlacesANewNodeBelowALink) {
    SmallTree tree;
    INT_SET &set = tree.mSet;
    // alloc builds the item in a slot without linking it into the tree, which leaves that step to
    // update_emplace. The way down for 27 is right of 20, left of 30, right of 25.
    const std::int64_t n = set.mSet.alloc(std::int64_t(27));
    (set.*SetUpdateEmplace::sMember)(set.mRoot, n);
    EXPECT_EQ(set.mTop, tree.m20) << "the subtree's root comes back unchanged";
    EXPECT_EQ(set.mRoot, tree.m20);
    EXPECT_EQ(tree.at(n).mUp, tree.m25);
    EXPECT_EQ(tree.at(tree.m25).mRight, n);
    EXPECT_EQ(tree.at(n).mLeft, VAR_NONE);
    EXPECT_EQ(tree.at(n).mRight, VAR_NONE);
    // The local link stands for an empty subtree, so the node becomes that subtree's root and the
    // tree of 20 is not touched.
    const std::int64_t empty = VAR_NONE;
    const std::int64_t m = set.mSet.alloc(std::int64_t(5));
    (set.*SetUpdateEmplace::sMember)(empty, m);
    EXPECT_EQ(set.mTop, m) << "below an empty link the node is the subtree";
}

TEST(RedBlackSet, EraseOfANodeWhoseSuccessorIsItsRightChildKeepsEverySlot) {
    Set<std::int64_t> set;
    for (const std::int64_t key : {20, 10, 30, 40})
        set.add(key, key * 10);
    // 20 is the root with children 10 and 30; 30's only child is 40, so 30 is 20's successor.
    const std::int64_t root = set.find(20);
    ASSERT_EQ(set.mRoot, root);
    // The erase must relink 30 into the place of 20 rather than copy its item over. Indices that
    // callers keep for other keys would otherwise point at the wrong items.
    set.erase(root);
    expect_red_black(set);
    for (const std::int64_t key : {10, 30, 40}) {
        const std::int64_t ix = set.find(key);
        ASSERT_NE(ix, VAR_NONE);
        EXPECT_EQ(set.mSet.get(ix).mMap, key * 10) << "items and values stay in their slots";
    }
    EXPECT_EQ(set.find(20), VAR_NONE);
    // The slot is free by now, so a second erase is refused by the check for used slots, while -1
    // already fails the bounds check.
    EXPECT_TRUE(is_check(failure_text([&] { set.erase(root); }), "used (index)", "Allocator", kArray));
    EXPECT_TRUE(
        is_check(failure_text([&] { set.erase(-1); }), "index >= 0 && index < size ()", "get", kArray));

    Set<std::int64_t> one;
    one.add(5, 0);
    const std::int64_t slot = one.mTop;
    // Erasing the last item empties the tree and puts its slot at the front of the free list,
    // where the next add finds it.
    one.erase(slot);
    EXPECT_EQ(one.mRoot, VAR_NONE);
    EXPECT_EQ(one.mSet.mFree, slot);
    one.add(6, 0);
    EXPECT_EQ(one.mTop, slot);
}

TEST(RedBlackSet, WalkFollowsSlotOrder) {
    Set<std::int64_t> set(3);
    // The tree makes 20 its root, but iteration goes by slot, so the keys come out as they were
    // added.
    for (const std::int64_t key : {30, 10, 20})
        set.add(key, VAR_NONE);
    std::vector<std::int64_t> seen;
    for (const auto &node : set)
        seen.push_back(node.mItem);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{30, 10, 20}));
    // 10 was in slot 1, and 40 takes over that slot, so it shows up between 30 and 20.
    set.erase(set.find(10));
    set.add(40, VAR_NONE);
    seen.clear();
    for (auto at = set.begin(); !(at == set.end()); ++at)
        seen.push_back(at->mItem);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{30, 40, 20}));
    EXPECT_EQ(set.mSet.mSize, 3) << "the three slots sufficed";
    // A fourth live item exceeds the three slots, and growth adds 256 of them: 3 + 256 = 259.
    set.add(50, VAR_NONE);
    EXPECT_EQ(set.mSet.mSize, 259);
    set.clear();
    EXPECT_EQ(set.find(30), VAR_NONE);
    set.add(60, VAR_NONE);
    EXPECT_EQ(set.mTop, 0);
}

TEST(RedBlackSet, KeyOrders) {
    Set<unsigned char> bytes;
    bytes.add(0x80, 0);
    bytes.add(0x7F, 1);
    // begin() names slot 0, which holds the first key added whatever its rank in the tree.
    EXPECT_EQ(bytes.mSet.get(bytes.begin().index()).mItem, 0x80);
    const auto &root = bytes.mSet.get(bytes.mRoot);
    EXPECT_EQ(root.mItem, 0x80);
    EXPECT_EQ(bytes.mSet.get(root.mLeft).mItem, 0x7F) << "0x80 sorts after 0x7F";
    using PAIR = Array<std::int64_t, ARGC<2>>;
    // {2, -7} falls between {1, 9} and {2, 0} and arrives last, so it takes a double rotation to
    // bring it to the root. The repeated {2, 0} must not replace the value 20.
    Set<PAIR> pairs(3);
    pairs.add(PAIR{2, 0}, 20);
    pairs.add(PAIR{1, 9}, 19);
    pairs.add(PAIR{2, -7}, 27);
    pairs.add(PAIR{2, 0}, 99);
    EXPECT_EQ(pairs.map(PAIR{2, 0}), 20);
    EXPECT_EQ(pairs.map(PAIR{3, -9}), VAR_NONE);
    const auto &top = pairs.mSet.get(pairs.mRoot);
    EXPECT_TRUE((top.mItem == PAIR{2, -7}));
    EXPECT_TRUE((pairs.mSet.get(top.mLeft).mItem == PAIR{1, 9}));
    EXPECT_TRUE((pairs.mSet.get(top.mRight).mItem == PAIR{2, 0}));
    Set<std::string> names;
    names.add("Zeta", 0);
    names.add("alpha", 1);
    names.add("al", 2);
    Set<std::string> copy(names);
    // The copy has its own nodes, so adding to it must not show in the source.
    copy.add("beta", 3);
    EXPECT_EQ(names.find("beta"), VAR_NONE);
    EXPECT_EQ(copy.map("al"), 2);
}

// ---------------------------------------------------------------------------------------------
// Shared-heap set

// Checks the size balance of the subtree at ix and its counts; appends its keys in order.
template <class T>
std::int64_t balanced_count(const SoftSet<T> &set, const std::int64_t &ix, std::vector<T> &keys) {
    if (ix == VAR_NONE)
        return 0;
    const auto &nodes = set.mSet.to();
    const auto &node = nodes.get(ix);
    const std::int64_t left = balanced_count(set, node.mLeft, keys);
    keys.push_back(node.mItem);
    const std::int64_t right = balanced_count(set, node.mRight, keys);
    // EXPECT is used here because an ASSERT returns without a value and so cannot stand in a
    // function that returns a count.
    EXPECT_EQ(node.mCount, left + right + 1) << "count of slot " << ix;
    // Gives the size of one grandchild: the left or right child of the given child, or 0 where
    // either link is empty.
    const auto child_count = [&](const std::int64_t &child, const bool &left_side) -> std::int64_t {
        if (child == VAR_NONE)
            return 0;
        const std::int64_t grandchild = left_side ? nodes.get(child).mLeft : nodes.get(child).mRight;
        return grandchild == VAR_NONE ? 0 : nodes.get(grandchild).mCount;
    };
    // Each child holds at least as many nodes as each child of its sibling.
    for (const bool side : {true, false}) {
        // This is what keeps the tree from degenerating. In a chain of 1, 2, 3 the empty left side
        // of 1 counts 0 while the right child of 2 counts 1, so 0 >= 1 fails.
        EXPECT_GE(left, child_count(node.mRight, side)) << "slot " << ix;
        EXPECT_GE(right, child_count(node.mLeft, side)) << "slot " << ix;
    }
    return left + right + 1;
}

template <class T> struct SoftModel {
    // mMap keeps the first value given for each key and mOrder the keys as they were first added;
    // a repeated key changes neither.
    std::map<T, std::int64_t> mMap;
    std::vector<T> mOrder;
};

template <class T> void expect_matches(const SoftSet<T> &set, const SoftModel<T> &model) {
    ASSERT_EQ(set.length(), std::int64_t(model.mOrder.size()));
    // The range gives heap slots in the order of insertion, while balanced_count collects the keys
    // in tree order, so the two walks check separate sets of links over the same nodes.
    const auto range = set.range();
    ASSERT_EQ(range.length(), set.length());
    for (std::int64_t i = 0; i < range.length(); i++)
        ASSERT_EQ(set.mSet.to().get(range[i]).mItem, model.mOrder[i]) << "insertion order at " << i;
    std::vector<T> keys;
    ASSERT_EQ(balanced_count(set, set.mRoot, keys), set.length());
    ASSERT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    ASSERT_TRUE(std::adjacent_find(keys.begin(), keys.end()) == keys.end());
    for (const auto &[key, value] : model.mMap)
        ASSERT_EQ(set.map(key), value);
}

// Several sets on one heap take random adds, appends of each other, and come and go; every
// set keeps its own items, values and insertion order while its neighbours are dropped.
template <class T> void run_shared_heap(const std::uint64_t &seed, const std::int64_t &steps) {
    auto random = zano_test::random_source(seed);
    SoftSet<T> first;
    // This handle outlives the individual sets, so new sets can join the same heap after the first
    // one has been dropped.
    const auto heap = first.mHeap;
    std::vector<std::unique_ptr<SoftSet<T>>> sets;
    std::vector<SoftModel<T>> models;
    // The sets are held through pointers, so erasing an entry of the vector shifts pointers
    // instead of moving one set into another.
    sets.push_back(std::make_unique<SoftSet<T>>(std::move(first)));
    models.emplace_back();
    for (std::int64_t step = 0; step < steps; step++) {
        const std::int64_t at = draw(random, 0, std::int64_t(sets.size()) - 1);
        SoftSet<T> &set = *sets[at];
        SoftModel<T> &model = models[at];
        const std::int64_t what = draw(random, 0, 99);
        if (what < 80) {
            const T key = value_of<T>(draw(random, 0, 120));
            const bool present = model.mMap.count(key) != 0;
            // mLength counts the nodes of all sets on the heap. A key that a neighbour holds still
            // needs a node of its own here, and only a key already in this set needs none.
            const std::int64_t slots_before = set.mSet.to().mLength;
            set.add(key, step);
            ASSERT_EQ(set.mSet.to().get(set.mTop).mItem, key);
            ASSERT_EQ(set.mSet.to().mLength - slots_before, present ? 0 : 1) << "one heap slot per new item";
            if (!present) {
                model.mMap[key] = step;
                model.mOrder.push_back(key);
            }
            // Keys are drawn from 0 to 120, so -1 is in no set; finding it would mean a search had
            // strayed.
            ASSERT_EQ(set.find(value_of<T>(-1)), VAR_NONE);
        } else if (what < 86) {
            const std::int64_t from = draw(random, 0, std::int64_t(sets.size()) - 1);
            // from may equal at, so the source's model is copied first and the loop below does not
            // read the lists it extends.
            const SoftModel<T> source = models[from];
            set.appand(*sets[from]);
            for (const T &key : source.mOrder)
                if (model.mMap.emplace(key, source.mMap.at(key)).second)
                    model.mOrder.push_back(key);
        } else if (what < 93 && sets.size() < 8) {
            sets.push_back(std::make_unique<SoftSet<T>>(heap));
            models.emplace_back();
            // emplace_back may have reallocated models, which leaves the reference model dangling,
            // so the step must end here.
            continue;
        } else if (what < 99 && sets.size() > 1) {
            // This branch also receives the draws for a new set once there are 8, so the number of
            // sets stays between 1 and 8.
            sets.erase(sets.begin() + at);
            models.erase(models.begin() + at);
            // All remaining sets are compared, not just one, because damage to the shared heap
            // would show in the neighbours of the dropped set.
            for (std::int64_t i = 0; i < std::int64_t(sets.size()); i++)
                expect_matches(*sets[i], models[i]);
            // set and model refer to the entries just erased, so the checks after the branches
            // must not run.
            continue;
        }
        expect_matches(set, model);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(SharedHeapSet, SetsOnOneHeapKeepTheirOwnOrderAndBalance) { run_shared_heap<std::int64_t>(4, 8000); }

TEST(SharedHeapSet, StringSetsOnOneHeap) { run_shared_heap<std::string>(5, 3000); }

class SharedHeapSetCounted : public zano_test::CountedTest {};

TEST_F(SharedHeapSetCounted, TheLastSetOnTheHeapDestroysEveryItem) {
    {
        SoftSet<Counted> first;
        first.add(Counted(1), 1);
        {
            SoftSet<Counted> second(first.mHeap);
            second.add(Counted(2), 2);
            second.add(Counted(1), 3);
        }
        // Item 1 is in both sets with a node for each, so there are three nodes. Dropping the
        // second set does not free its two while first still holds the heap.
        EXPECT_EQ(Counted::sLive, 3) << "nodes stay in the heap while a set holds it";
        run_shared_heap<Counted>(6, 1500);
    }
}

TEST(SharedHeapSet, InsertionOrderAndTreeOrderDiffer) {
    SoftSet<std::string> names;
    for (const char *const name : {"b", "a", "c"})
        names.add(std::string(name), VAR_NONE);
    const auto range = names.range();
    std::string order;
    for (const auto &ix : range)
        order += names.mSet.to().get(ix).mItem;
    EXPECT_EQ(order, "bac");
    std::vector<std::string> keys;
    balanced_count(names, names.mRoot, keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));

    // Added in rising order, the keys would form a chain; balancing brings 2 to the root with a
    // subtree of one node on each side.
    SoftSet<std::int64_t> numbers;
    for (const std::int64_t key : {1, 2, 3})
        numbers.add(key, VAR_NONE);
    const auto &root = numbers.mSet.to().get(numbers.mRoot);
    EXPECT_EQ(root.mItem, 2);
    EXPECT_EQ(root.mCount, 3);
    EXPECT_EQ(numbers.mSet.to().get(root.mLeft).mCount, 1);
    EXPECT_EQ(numbers.mSet.to().get(root.mRight).mCount, 1);
    // mTop names the node found, here the root, and the new value 7 is ignored.
    numbers.add(2, 7);
    EXPECT_EQ(numbers.length(), 3);
    EXPECT_EQ(numbers.mTop, numbers.mRoot);
    EXPECT_EQ(numbers.map(2), VAR_NONE) << "a present item keeps its value";
    // map returns VAR_NONE for an absent key as well, so after storing VAR_NONE it cannot tell the
    // two cases apart; find can.
    EXPECT_EQ(numbers.map(9), VAR_NONE);
}

TEST(SharedHeapSet, RotationsCarryTheSubtreeCounts) {
    INT_SOFT_SET set;
    for (const std::int64_t key : {1, 2, 3})
        set.add(key, VAR_NONE);
    const auto &nodes = set.mSet.to();
    const std::int64_t one = set.find(1);
    const std::int64_t two = set.find(2);
    const std::int64_t three = set.find(3);
    ASSERT_EQ(set.mRoot, two);
    (set.*SoftSetRotateRight::sMember)(set.mRoot);
    EXPECT_EQ(set.mRoot, two) << "the link word is the caller's to write";
    EXPECT_EQ(set.mTop, one);
    EXPECT_EQ(nodes.get(one).mRight, two);
    // The lifted node takes over the count of the whole subtree, 3. The node that sank is counted
    // afresh from its children: 0 + 1 + 1 = 2.
    EXPECT_EQ(nodes.get(one).mCount, 3);
    EXPECT_EQ(nodes.get(two).mLeft, VAR_NONE);
    EXPECT_EQ(nodes.get(two).mRight, three);
    EXPECT_EQ(nodes.get(two).mCount, 2);
    // As in Set, the result in mTop has to be written to the link before the next step starts from
    // it. The rotation to the left then restores the shape and the counts.
    set.mRoot = set.mTop;
    (set.*SoftSetRotateLeft::sMember)(set.mRoot);
    set.mRoot = set.mTop;
    EXPECT_EQ(set.mRoot, two);
    EXPECT_EQ(nodes.get(two).mLeft, one);
    EXPECT_EQ(nodes.get(two).mCount, 3);
    EXPECT_EQ(nodes.get(one).mRight, VAR_NONE);
    EXPECT_EQ(nodes.get(one).mCount, 1);
    std::vector<std::int64_t> keys;
    EXPECT_EQ(balanced_count(set, set.mRoot, keys), 3);
}

TEST(SharedHeapSet, SizeCountsTheFreeSlotsOfTheHeap) {
    SoftSet<std::int64_t> first;
    first.mSet.to().reserve(10);
    const SoftSet<std::int64_t> fresh(first.mHeap);
    // A set without items still reports the 10 free slots, since every set on the heap may use
    // them; size is the set's own length plus that free room.
    EXPECT_EQ(fresh.size(), 10);
    first.add(4, 0);
    // clean gives up the spare slots, so the first set is left with its one item and the other
    // with nothing.
    first.mSet.to().clean();
    EXPECT_EQ(first.size(), first.length());
    EXPECT_EQ(fresh.size(), 0);
}

TEST(SharedHeapSet, MovedFromSetHoldsNoHeap) {
    SoftSet<std::int64_t> source;
    source.add(1, 10);
    SoftSet<std::int64_t> target;
    target = std::move(source);
    EXPECT_EQ(target.map(1), 10);
    // Reading calls treat a set without a heap as empty, whereas adding and appending to it fail a
    // check, because there is no heap to put a node in.
    EXPECT_EQ(source.find(1), VAR_NONE);
    EXPECT_EQ(source.length(), 0);
    EXPECT_EQ(source.size(), 0);
    EXPECT_EQ(source.range().length(), 0);
    EXPECT_TRUE(is_check(failure_text([&] { source.add(2, 0); }), "mHeap.exist ()", "add", kArray));
    EXPECT_TRUE(is_check(failure_text([&] { source.appand(target); }), "mHeap.exist ()", "appand", kArray));
    // A set cannot be built on an empty reference either; the check that refuses it is the one in
    // SharedRef.
    const SharedRef<SoftSet<std::int64_t>::HEAP_PACK> none;
    EXPECT_TRUE(
        is_check(failure_text([&] { SoftSet<std::int64_t> broken(none); }), "exist ()", "SharedRef", kBasic));
    SoftSet<std::int64_t> moved(std::move(target));
    EXPECT_EQ(moved.map(1), 10);
    EXPECT_EQ(target.find(1), VAR_NONE);
}

TEST(SharedHeapSet, AppendKeepsTheOrderAndTheFirstValues) {
    SoftSet<std::string> target;
    target.add(std::string("a"), 5);
    target.add(std::string("b"), 9);
    SoftSet<std::string> source(target.mHeap);
    source.add(std::string("b"), 0);
    source.add(std::string("c"), 1);
    // Only c is new to the target. b keeps the value 9 and its place, although the source holds it
    // with 0.
    target.appand(source);
    std::string order;
    for (const auto &ix : target.range())
        order += target.mSet.to().get(ix).mItem;
    EXPECT_EQ(order, "abc");
    EXPECT_EQ(target.map("a"), 5);
    EXPECT_EQ(target.map("b"), 9);
    EXPECT_EQ(target.map("c"), 1);
    SoftSet<std::string> empty;
    target.appand(empty);
    // Moving from empty leaves it without a heap. It is still accepted as a source of an append,
    // unlike as a target.
    SoftSet<std::string> heapless(std::move(empty));
    target.appand(empty);
    EXPECT_EQ(target.length(), 3);
    // Appending a set to itself finds every key present, so it must neither add a node nor loop.
    target.appand(target);
    EXPECT_EQ(target.length(), 3);
}

TEST(SharedHeapSet, IndexOfNamesTheSlotOfAnItemInTheHeap) {
    SoftSet<std::string> set;
    set.add(std::string("x"), 0);
    set.add(std::string("y"), 0);
    const std::string &item = set.mSet.to().get(set.mTop).mItem;
    EXPECT_EQ(set.index_of(item), set.mTop);
    // The text equals an item in the set, but this copy lies outside the heap. index_of goes by
    // where the item is stored, not by its value, so it is refused.
    const std::string outside = "y";
    EXPECT_TRUE(is_check(failure_text([&] { static_cast<void>(set.index_of(outside)); }),
                         "index >= 0 && index < size ()", "get", kArray));
    SoftSet<std::int64_t> numbers;
    numbers.add(3, 0);
    numbers.add(4, 0);
    const std::int64_t slot = numbers.mTop;
    const std::int64_t &freed = numbers.mSet.to().get(slot).mItem;
    // The slot is still within the heap's storage after it is freed, so the bounds check passes
    // and index_of reports VAR_NONE because the slot is not in use.
    numbers.mSet.to().free(slot);
    EXPECT_EQ(numbers.index_of(freed), VAR_NONE);
}

// ---------------------------------------------------------------------------------------------
// Hash set

// Every live slot on exactly one chain, the chain of its hash; buckets as many as slots.
template <class T> void expect_chains(const HashSet<T> &set) {
    if (set.mSet.mSize == 0)
        return;
    ASSERT_EQ(set.mBucket.size(), set.mSet.mSize);
    std::vector<bool> seen(std::size_t(set.mSet.mSize), false);
    for (std::int64_t b = 0; b < set.mBucket.size(); b++)
        for (std::int64_t ix = set.mBucket[b]; ix != VAR_NONE; ix = set.mSet.get(ix).mChain) {
            const auto &node = set.mSet.get(ix);
            ASSERT_EQ(node.mHash, KEY_HASH<T>::invoke(node.mItem));
            ASSERT_EQ(node.mHash % set.mBucket.size(), b);
            // Besides finding a slot on two chains, this stops the walk if a chain leads back into
            // itself.
            ASSERT_FALSE(seen[std::size_t(ix)]) << "slot " << ix << " on two chains";
            seen[std::size_t(ix)] = true;
        }
    std::int64_t linked = 0;
    for (std::int64_t ix = 0; ix < set.mSet.mSize; ix++) {
        // A slot is on a chain exactly when it is in use: a used slot without a chain could not be
        // found, and a free one on a chain would be found wrongly.
        ASSERT_EQ(bool(seen[std::size_t(ix)]), set.mSet.used(ix)) << ix;
        linked += seen[std::size_t(ix)] ? 1 : 0;
    }
    ASSERT_EQ(linked, set.length());
}

TEST(HashSetTest, RandomKeysMatchStdUnorderedMap) {
    auto random = zano_test::random_source(7);
    HashSet<std::int64_t> set;
    std::unordered_map<std::int64_t, std::int64_t> model;
    std::vector<std::int64_t> keys;
    for (std::int64_t step = 0; step < 4000; step++) {
        std::int64_t key = draw(random, -3000, 3000);
        // About one key in ten gets its top bit flipped. The hash ignores that bit, so the key
        // shares its hash with the plain one and the two land on one chain.
        if (draw(random, 0, 9) == 0)
            key = std::int64_t(std::uint64_t(key) ^ 0x8000000000000000ULL);
        const bool present = model.count(key) != 0;
        set.add(key, step);
        ASSERT_EQ(set.mSet.get(set.mTop).mItem, key);
        if (!present) {
            model[key] = step;
            keys.push_back(key);
        }
        ASSERT_EQ(set.map(key), model[key]);
        // Plain keys end at 3000 and flipped ones lie near the limits of the type, so keys from
        // 3001 to 6000 are absent for certain.
        const std::int64_t absent = draw(random, 3001, 6000);
        ASSERT_EQ(set.find(absent), VAR_NONE);
        // The full check is costly, so it runs every 64 steps; step 3999 is named because it is
        // not a multiple of 64 and the final state should be checked too.
        if (step % 64 == 0 || step == 3999) {
            expect_chains(set);
            for (const std::int64_t k : keys)
                ASSERT_EQ(set.map(k), model[k]) << "every present key is found";
        }
        if (::testing::Test::HasFatalFailure())
            return;
    }
    EXPECT_GT(set.mSet.mSize, 256) << "the run passed several rebuilds";
}

TEST(HashSetTest, HashesAndChains) {
    // The unit is hashed as an unsigned number. Where char is signed, 0xE9 would otherwise be -23
    // and lead to a bucket before the start of the table.
    EXPECT_EQ(KEY_HASH<char>::invoke(char(0xE9)), 233);
    EXPECT_EQ(KEY_HASH<char16_t>::invoke(char16_t(0xFFFF)), 65535);
    HashSet<std::int64_t> set;
    EXPECT_EQ(set.find(5), VAR_NONE);
    const std::int64_t twin = std::int64_t(std::uint64_t(5) | 0x8000000000000000ULL);
    set.add(5, 50);
    EXPECT_EQ(set.mSet.mSize, 256);
    EXPECT_EQ(set.mBucket.size(), 256);
    set.add(twin, 51);
    EXPECT_EQ(set.mSet.get(set.mTop).mHash, 5);
    EXPECT_EQ(set.mBucket[5], set.mTop) << "the twin goes to the front of the same chain";
    // Both keys have hash 5, so the search has to compare the items along the chain and not just
    // their hashes.
    EXPECT_EQ(set.map(5), 50);
    EXPECT_EQ(set.map(twin), 51);
    set.add(5, 99);
    EXPECT_EQ(set.map(5), 50);
    EXPECT_EQ(set.length(), 2);
    HashSet<char> chars;
    chars.add(char(0xE9), 1);
    EXPECT_EQ(chars.mBucket[233], chars.mTop);
    EXPECT_EQ(chars.map(char(0xE9)), 1);
}

TEST(HashSetTest, SizedSetFillsWithoutRebuildThenGrows) {
    HashSet<char16_t> set(24481);
    // The address of the table is kept to show that filling the reserved room does not rebuild it.
    const auto *const table = set.mBucket.mBuffer;
    for (std::int64_t i = 0; i < 24481; i++)
        set.add(char16_t(i), i);
    EXPECT_EQ(set.mSet.mSize, 24481);
    EXPECT_EQ(set.mBucket.mBuffer, table) << "no rebuild while the room lasts";
    set.add(char16_t(60000), 0);
    // One item beyond the room doubles the slots, 2 * 24481 = 48962, and the table follows, so all
    // older nodes must be chained again by the new bucket count.
    EXPECT_EQ(set.mSet.mSize, 48962);
    EXPECT_EQ(set.mBucket.size(), 48962);
    expect_chains(set);
    EXPECT_EQ(set.map(char16_t(24480)), 24480);
    // A hint of 0 leaves the set without slots, and the first add makes the usual 256.
    HashSet<char16_t> none(0);
    none.add(u'a', 0);
    EXPECT_EQ(none.mBucket.size(), 256);
}

TEST(HashSetTest, MovesTakeTheSlotsAndTheTable) {
    HashSet<char16_t> source(10);
    source.add(u'x', 1);
    HashSet<char16_t> target;
    target = std::move(source);
    EXPECT_EQ(target.map(u'x'), 1);
    EXPECT_EQ(source.mSet.mSize, 0);
    EXPECT_EQ(source.find(u'x'), VAR_NONE);
    // The moved-from set has neither slots nor table, but it can be used again: this add allocates
    // both anew, where a moved-from SoftSet would fail a check.
    source.add(u'y', 2);
    EXPECT_EQ(source.mBucket.size(), 256);
    HashSet<char16_t> moved(std::move(target));
    EXPECT_EQ(moved.map(u'x'), 1);
    EXPECT_EQ(moved.mTop, target.mTop);
    moved.clear();
    EXPECT_EQ(moved.find(u'x'), VAR_NONE);
    EXPECT_EQ(moved.length(), 0);
}

class HashSetCounted : public zano_test::CountedTest {};

TEST_F(HashSetCounted, FailedTableRebuildGivesTheNewNodeBack) {
    HashSet<Counted> set;
    // This fills all 256 slots, so the next new key has to grow both the slot storage and the
    // table.
    for (std::int64_t i = 0; i < 256; i++)
        set.add(Counted(i), i);
    // The growing add takes the new slot storage (block and holder) first, then the new
    // table's block.
    heap_probe::fail_at(3, heap_probe::Fault::NULL_BLOCK);
    const auto text = failure_text([&] { set.add(Counted(1000), 0); });
    heap_probe::no_fault();
    EXPECT_TRUE(is_check(text, "r2x != nullptr", "GlobalHeap::alloc", kBasic)) << text;
    // The slot storage has already grown when the table's block fails. The new node must be
    // released again, or length() and the live count would include an item that no chain reaches.
    EXPECT_EQ(set.find(Counted(1000)), VAR_NONE);
    EXPECT_EQ(set.length(), 256);
    EXPECT_EQ(Counted::sLive, 256);
    set.add(Counted(1000), 7);
    EXPECT_EQ(set.map(Counted(1000)), 7);
    // The retry has to leave all 257 items chained by the larger table, the older ones included.
    expect_chains(set);
}

} // namespace
