/*
 * Exercises the low-level building blocks of ZANO: the lock guard, the routines over raw element
 * ranges, the index range, and the owning, shared, viewing and function handles. Failure cases run
 * a callable through failure_text and let is_check compare the resulting text with the expected
 * condition, function signature and file, so rewording a check in the library breaks them.
 * Ownership is followed through Counted, whose static counters tell how many values live and how
 * many have died; the Owners fixture clears them before a test and expects none alive after it.
 * Failures raised while a handle or guard is being destroyed end the process, so they are tried in
 * death tests.
 */
#include "failure_text.hpp"
#include "zano_basic.hpp"
#include "zano_runtime.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using zano_test::failure_text;
using zano_test::is_check;
using zano_test::kBasic;

// Counts how many of its kind are alive; copies count as new ones.
struct Counted {
    static inline std::int64_t sAlive = 0;
    // Rises with the destructor and does not fall within a test, so it shows the moment at which a
    // value was released, which sAlive alone could hide behind a new value.
    static inline std::int64_t sDestroyed = 0;

    explicit Counted(const std::int64_t &value) : mValue(value) { sAlive++; }
    // Declaring this copy constructor leaves the type without an implicit move constructor, so
    // moving a Counted also makes a counted copy. Only a handle that passes on its holder leaves
    // both counters alone.
    Counted(const Counted &that) : mValue(that.mValue) { sAlive++; }
    ~Counted() {
        sAlive--;
        sDestroyed++;
    }

    std::int64_t mValue;
};

class Owners : public ::testing::Test {
protected:
    // The counters are static and outlast a fixture object, so without this reset a test would
    // start with the numbers of the one before it.
    void SetUp() override { Counted::sAlive = Counted::sDestroyed = 0; }
    // The locals of the test body are gone by now. A positive count means a value was leaked, a
    // negative one that a value was destroyed twice.
    void TearDown() override { EXPECT_EQ(Counted::sAlive, 0); }
};

struct Lockable {
    std::int64_t mLocks = 0;
    std::int64_t mUnlocks = 0;
    bool mLockFails = false;
    bool mUnlockFails = false;

    void lock() {
        dynamic_assert(!mLockFails);
        mLocks++;
    }
    void unlock() {
        dynamic_assert(!mUnlockFails);
        mUnlocks++;
    }
};

TEST(ScopedGuard, UnlocksOnceAfterALockThatReturned) {
    Lockable lockable;
    { ZANO::ScopedGuard<Lockable> guard(lockable); }
    EXPECT_EQ(lockable.mLocks, 1);
    EXPECT_EQ(lockable.mUnlocks, 1);

    lockable.mLockFails = true;
    // The guard's constructor throws here, and C++ runs no destructor for an object whose
    // constructor threw, so the unlock count has to stay at 1 from the first guard.
    EXPECT_FALSE(failure_text([&] { ZANO::ScopedGuard<Lockable> guard(lockable); }).empty());
    EXPECT_EQ(lockable.mUnlocks, 1) << "a guard whose lock threw holds nothing";
}

TEST(ScopedGuardDeathTest, FailedUnlockEndsTheProcess) {
    // The threadsafe style starts the test program afresh for the child instead of only forking,
    // so threads already running in the parent cannot disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The lock succeeds, and the unlock fails as the guard is destroyed at the end of the block.
    // The last argument is a pattern that must be found in what the dying child wrote to its
    // standard error.
    EXPECT_DEATH(
        {
            Lockable lockable;
            lockable.mUnlockFails = true;
            ZANO::ScopedGuard<Lockable> guard(lockable);
        },
        "ZANO::Exception");
}

TEST(BasicProc, NegativeLengthFailsBeforeTouchingMemory) {
    char a[4] = {'a', 'b', 'c', 'd'};
    char b[4] = {'w', 'x', 'y', 'z'};
    const std::int64_t len = -1;
    // The routine name is kept beside the call because it serves twice: as the trace shown on a
    // failure and as part of the signature expected in the message.
    const struct {
        const char *mRoutine;
        std::function<void()> mCall;
    } kCases[] = {
        {"mem_equal", [&] { ZANO::BasicProc::mem_equal<char>(a, b, len); }},
        {"mem_hash", [&] { ZANO::BasicProc::mem_hash<char>(a, len); }},
        {"mem_chr", [&] { ZANO::BasicProc::mem_chr<char>(a, len, 'a'); }},
        {"mem_rchr", [&] { ZANO::BasicProc::mem_rchr<char>(a, len, 'a'); }},
        {"mem_copy", [&] { ZANO::BasicProc::mem_copy<char>(a, b, len); }},
        {"mem_move", [&] { ZANO::BasicProc::mem_move<char>(a, b, len); }},
        {"mem_fill", [&] { ZANO::BasicProc::mem_fill<char>(a, len, 'q'); }},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.mRoutine);
        // The opening parenthesis closes the name, so a routine whose name merely begins the same
        // way would not match.
        EXPECT_TRUE(is_check(failure_text(c.mCall), "len >= 0",
                             std::string("ZANO::BasicProc::") + c.mRoutine + "(", kBasic));
    }
    // The arrays have no terminating zero, so the length must be given. Both must still hold their
    // first contents, which shows that copy, move and fill wrote nothing.
    EXPECT_EQ(std::string(a, 4), "abcd");
    EXPECT_EQ(std::string(b, 4), "wxyz");
}

TEST(BasicProc, EmptyRanges) {
    char a[1] = {'a'};
    char b[1] = {'b'};
    EXPECT_TRUE(ZANO::BasicProc::mem_equal<char>(a, b, 0));
    // A search reports "not found" as -1, which no valid index can equal, so an empty range needs
    // no special case in the caller.
    EXPECT_EQ(ZANO::BasicProc::mem_chr<char>(a, 0, 'a'), -1);
    EXPECT_EQ(ZANO::BasicProc::mem_rchr<char>(a, 0, 'a'), -1);
    // An empty range still has a hash: a fixed value, and not 0.
    EXPECT_EQ(ZANO::BasicProc::mem_hash<char>(a, 0), 0x4BF29CE484222325);
    ZANO::BasicProc::mem_copy<char>(a, b, 0);
    ZANO::BasicProc::mem_move<char>(a, b, 0);
    ZANO::BasicProc::mem_fill<char>(a, 0, 'z');
    EXPECT_EQ(a[0], 'a');
}

TEST(BasicProc, HashEqualAndSearch) {
    const ZANO::STRU8 abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(ZANO::BasicProc::mem_hash<ZANO::STRU8>(abc, 3), 0x671FA2190541574B);
    // Seven characters at indexes 0 to 6, with '/' at 1 and 5 and a single backslash at 3. The
    // forward search therefore stops at 1 and the backward one at 5.
    const char path[] = "a/b\\c/d";
    EXPECT_EQ(ZANO::BasicProc::mem_chr<char>(path, 7, '/'), 1);
    EXPECT_EQ(ZANO::BasicProc::mem_rchr<char>(path, 7, '/'), 5);
    EXPECT_EQ(ZANO::BasicProc::mem_rchr<char>(path, 7, '\\'), 3);
    EXPECT_EQ(ZANO::BasicProc::mem_chr<char>(path, 7, 'x'), -1);
    const std::string x[] = {"p", "q", "r"};
    const std::string y[] = {"p", "q", "s"};
    // The elements are separate string objects compared by value. The first two pairs match; a
    // length of 3 also takes in "r" against "s".
    EXPECT_TRUE(ZANO::BasicProc::mem_equal<std::string>(x, y, 2));
    EXPECT_FALSE(ZANO::BasicProc::mem_equal<std::string>(x, y, 3));
}

TEST(BasicProc, CopyRefusesOverlap) {
    std::int64_t values[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // A reference to an array of unknown bound lets a range begin in the middle of values; the
    // routines learn its extent only from the length passed with it.
    auto &at3 = reinterpret_cast<std::int64_t(&)[]>(values[3]);
    auto &at4 = reinterpret_cast<std::int64_t(&)[]>(values[4]);
    auto &at0 = reinterpret_cast<std::int64_t(&)[]>(values[0]);
    // Target index 3 and source index 0 are 3 apart, less than the length 4, so values[3] would be
    // both the last source and the first target. At index 4 the distance equals the length and the
    // copy is allowed.
    EXPECT_TRUE(is_check(failure_text([&] { ZANO::BasicProc::mem_copy<std::int64_t>(at3, at0, 4); }),
                         "_ABS_ (dst - src) >= len", "ZANO::BasicProc::mem_copy(", kBasic));
    EXPECT_EQ(values[3], 3) << "nothing may be written";
    ZANO::BasicProc::mem_copy<std::int64_t>(at4, at0, 4);
    EXPECT_EQ(std::vector<std::int64_t>(values, values + 8),
              (std::vector<std::int64_t>{0, 1, 2, 3, 0, 1, 2, 3}));
    ZANO::BasicProc::mem_copy<std::int64_t>(at0, at0, 8); // same address: no distance check
}

TEST(BasicProc, MoveKeepsOverlappingElements) {
    std::string up[5] = {"a", "b", "c", "d", "-"};
    // The target lies one above the source, so the elements must be moved from the last to the
    // first. Going forwards, "a" would land on "b" before "b" had been read.
    ZANO::BasicProc::mem_move<std::string>(reinterpret_cast<std::string(&)[]>(up[1]), up, 4);
    EXPECT_EQ(std::vector<std::string>(up + 1, up + 5), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_TRUE(up[0].empty()) << "a source that was not overwritten is left moved from";

    std::int64_t down[5] = {9, 1, 2, 3, 4};
    // Here the target lies one below the source and the order must be the opposite, first to last.
    // The final cell is a source only, so it keeps its 4 and the result ends in 4, 4.
    ZANO::BasicProc::mem_move<std::int64_t>(down, reinterpret_cast<std::int64_t(&)[]>(down[1]), 4);
    EXPECT_EQ(std::vector<std::int64_t>(down, down + 5), (std::vector<std::int64_t>{1, 2, 3, 4, 4}));

    std::int64_t fill[3] = {0, 0, 0};
    ZANO::BasicProc::mem_fill<std::int64_t>(fill, 3, -1);
    EXPECT_EQ(fill[2], -1);
}

TEST(IndexRange, HalfOpenAndNeverBackwards) {
    std::vector<std::int64_t> seen;
    for (const std::int64_t i : ZANO::IndexRange(0, 3))
        seen.push_back(i);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 1, 2}));
    // A start beyond the end gives an empty range, so the body must not run at all; if it does,
    // the failure shows the index reached.
    for (const std::int64_t i : ZANO::IndexRange(5, 2))
        ADD_FAILURE() << i;
}

TEST_F(Owners, EmptyHandlesRefuseAccess) {
    // A temporary cannot bind to the overload for non-const lvalues, so this call reaches the
    // const one, while the named handle below reaches the other. The expected signatures tell the
    // two apart.
    EXPECT_TRUE(is_check(failure_text([] { ZANO::AnyRef<Counted>().to(); }), "exist ()",
                         "const T& ZANO::AnyRef<T>::to() const &", kBasic));
    ZANO::AnyRef<Counted> any;
    EXPECT_TRUE(is_check(failure_text([&] { any.to(); }), "exist ()", "T& ZANO::AnyRef<T>::to() &", kBasic));
    ZANO::AutoRef<Counted> automatic;
    EXPECT_TRUE(
        is_check(failure_text([&] { automatic.to(); }), "exist ()", "ZANO::AutoRef<T>::to() &", kBasic));
    EXPECT_TRUE(is_check(failure_text([] { ZANO::SharedRef<Counted>().to(); }), "exist ()",
                         "ZANO::SharedRef<T>::to() const &", kBasic));
    EXPECT_TRUE(is_check(failure_text([] { ZANO::UniqueRef<int>().to(); }), "exist ()",
                         "ZANO::UniqueRef<T>::to() const &", kBasic));
    EXPECT_TRUE(is_check(failure_text([] { ZANO::PhanRef<const std::string>().to(); }), "exist ()",
                         "ZANO::PhanRef<T>::to() const &", kBasic));
    EXPECT_TRUE(is_check(failure_text([] { ZANO::AnyRef<void>().type_mid(); }), "exist ()",
                         "ZANO::AnyRef<void>::type_mid() const", kBasic));
    // A refused access must not create a value as a side effect.
    EXPECT_FALSE(any.exist());
}

TEST_F(Owners, SoleOwnersMoveAndRelease) {
    auto first = ZANO::AnyRef<Counted>::make(1);
    auto second = ZANO::AnyRef<Counted>::make(2);
    // The alias makes source and target the same object. An assignment that released its target
    // first would destroy the value it is about to take.
    auto &self = first;
    first = std::move(self);
    EXPECT_EQ(first.to().mValue, 1) << "a move into itself changes nothing";
    first = std::move(second);
    // Exactly one destruction also shows that value 2 was handed over and not copied, since a copy
    // would have added the death of its source.
    EXPECT_EQ(Counted::sDestroyed, 1) << "the target's own value goes first";
    EXPECT_EQ(first.to().mValue, 2);
    EXPECT_FALSE(second.exist());

    ZANO::AnyRef<void> untyped = std::move(first);
    // The untyped handle has lost the static type, so the caller names it again through the tag
    // argument.
    EXPECT_EQ(untyped.to(ZANO::ARGVP<Counted>).mValue, 2);
    EXPECT_FALSE(first.exist());

    auto automatic = ZANO::AutoRef<Counted>::make(3);
    ZANO::AutoRef<Counted> moved = std::move(automatic);
    EXPECT_EQ(moved.to().mValue, 3);
    EXPECT_FALSE(automatic.exist());
    auto flag = ZANO::AutoRef<bool>::make(true);
    EXPECT_TRUE(flag.to()) << "the holder describes bool itself, not its tag wrapper";
}

TEST_F(Owners, MakeBuildsFromItsArguments) {
    EXPECT_EQ(ZANO::AnyRef<std::int64_t>::make().to(), 0) << "no argument: value-initialised";
    std::string text = "moved in";
    const auto ref = ZANO::AnyRef<std::string>::make(std::move(text));
    EXPECT_EQ(ref.to(), "moved in");
    // The string is emptied only if make passes its argument on as an rvalue; a copy would have
    // left the text in place.
    EXPECT_TRUE(text.empty());
}

TEST_F(Owners, HolderIdentityIsThePerTypeIdentity) {
    const auto a = ZANO::AnyRef<Counted>::make(1);
    const auto b = ZANO::AnyRef<Counted>::make(2);
    const ZANO::AnyRef<void> c(ZANO::AnyRef<std::int64_t>::make(3));
    const ZANO::AnyRef<void> d(ZANO::AnyRef<double>::make(4.0)); // same alignment and size
    // The identity is asked of the type alone, without a value. Two handles with different values
    // must report the same number, and a default-made Class must agree with them.
    const std::int64_t counted = ZANO::Class<Counted>::static_type_mid(ZANO::ARGVP<Counted>);
    EXPECT_EQ(a.type_mid(), counted);
    EXPECT_EQ(b.type_mid(), counted);
    EXPECT_EQ(ZANO::Class<Counted>().type_mid(), counted);
    // Layout cannot tell these two apart, so only the identity separates an integer from a double
    // here.
    EXPECT_NE(c.type_mid(), d.type_mid());
    EXPECT_NE(c.type_mid(), 0);
    // The layout check lets a value of another type of equal layout through.
    EXPECT_EQ(c.to(ZANO::ARGVP<std::int64_t>), 3);
}

TEST_F(Owners, CloneCopiesOrGivesEmpty) {
    auto source = ZANO::AnyRef<Counted>::make(5);
    ZANO::AnyRef<void> copy = source.clone();
    // Assigning an empty handle destroys the original value, so a clone that merely shared it
    // would now refer to a dead object.
    source = ZANO::AnyRef<Counted>();
    EXPECT_EQ(copy.to(ZANO::ARGVP<Counted>).mValue, 5) << "the clone is independent of its source";
    EXPECT_EQ(copy.type_mid(), ZANO::Class<Counted>::static_type_mid(ZANO::ARGVP<Counted>));

    std::string text = "viewed";
    const auto view = ZANO::AnyRef<ZANO::PhanRef<const std::string>>::make(text);
    // A type that cannot be copied yields an empty handle and no failure, so callers must test
    // exist() on the result of clone().
    EXPECT_FALSE(view.clone().exist()) << "a view cannot be copied";
    EXPECT_FALSE(ZANO::AnyRef<void>().clone().exist());

    // The console's packs are copyable field by field, yet there is one of each per process.
    const ZANO::AnyRef<void> packs[] = {
        ZANO::AnyRef<ZANO::Singleton<ZANO::ConsoleService>::THIS_PACK>::make(),
        ZANO::AnyRef<ZANO::GlobalStatic<ZANO::Singleton<ZANO::ConsoleService>>::THIS_PACK>::make()};
    for (const ZANO::AnyRef<void> &pack : packs)
        EXPECT_FALSE(pack.clone().exist()) << "a singleton pack is not copied";
}

TEST_F(Owners, SharedOwnersCountTheirHandles) {
    auto first = ZANO::SharedRef<Counted>::make(1);
    {
        // Two handles share the value inside this block. The end of the block takes away one of
        // them, and the value has to survive with the other.
        const ZANO::SharedRef<Counted> copy = first;
        copy.to().mValue = 10; // writable through a const handle
    }
    EXPECT_EQ(Counted::sDestroyed, 0);
    EXPECT_EQ(first.to().mValue, 10);

    ZANO::SharedRef<Counted> second = first;
    auto &self = second;
    second = self;
    second = std::move(self);
    second = first; // same holder: released first, then added again
    EXPECT_EQ(Counted::sDestroyed, 0);

    auto other = ZANO::SharedRef<Counted>::make(2);
    // Drops the only owner of value 2, hence the first destruction, and takes over the share of
    // second. From here first and other own value 1 together, so emptying first destroys nothing
    // and emptying other brings the count to 2.
    other = std::move(second);
    EXPECT_EQ(Counted::sDestroyed, 1) << "the last owner of the other value released it";
    EXPECT_FALSE(second.exist());
    first = ZANO::SharedRef<Counted>();
    EXPECT_EQ(Counted::sDestroyed, 1);
    other = ZANO::SharedRef<Counted>();
    EXPECT_EQ(Counted::sDestroyed, 2) << "destroyed once, with its last owner";

    const ZANO::SharedRef<Counted> empty;
    // Copying a handle without a holder must give another empty one; there is no count to raise.
    const ZANO::SharedRef<Counted> empty_copy = empty;
    EXPECT_FALSE(empty_copy.exist());
}

TEST_F(Owners, ViewsNeverTouchTheirObject) {
    // The string is declared before its views and so outlives them. A view does not keep its
    // object alive.
    std::string text = "kept";
    ZANO::PhanRef<std::string> view(text);
    view.to() += "!";
    ZANO::PhanRef<std::string> other;
    other = std::move(view);
    EXPECT_FALSE(view.exist());
    EXPECT_EQ(other.to(), "kept!");
    // Dropping the last view leaves the string as it was, including the "!" written through the
    // first view.
    other = ZANO::PhanRef<std::string>();
    EXPECT_EQ(text, "kept!");
}

std::int64_t twice(std::int64_t value) { return 2 * value; }

TEST_F(Owners, FunctionHoldsALambdaOrAPlainFunction) {
    const std::int64_t offset = 3;
    ZANO::Function<std::int64_t(std::int64_t)> with_captures(
        [offset](std::int64_t value) { return value + offset; });
    EXPECT_EQ(with_captures.invoke(1), 4);
    // A lambda with captures cannot become a plain function pointer, so invoke works while to()
    // has no pointer to give.
    EXPECT_TRUE(is_check(failure_text([&] { with_captures.to(); }), "mFunction != nullptr",
                         "ZANO::Function<R(A ...)>::to() const &", kBasic));

    ZANO::Function<std::int64_t(std::int64_t)> plain(twice);
    EXPECT_EQ(plain.invoke(5), 10);
    // Comparing addresses shows that the wrapper kept the function itself and not a wrapper around
    // it.
    EXPECT_EQ(&plain.to(), &twice);

    // A lambda without captures converts to a function pointer, so make_plain can serve both
    // invoke and to().
    auto both =
        ZANO::Function<std::int64_t(std::int64_t)>::make_plain([](std::int64_t value) { return -value; });
    EXPECT_EQ(both.invoke(2), -2);
    EXPECT_EQ(both.to()(3), -3);

    ZANO::Function<std::int64_t(std::int64_t)> moved = std::move(both);
    EXPECT_EQ(moved.to()(4), -4);
    EXPECT_FALSE(both.exist());
    // The moved-from wrapper has lost both the holder and the pointer. The two calls test
    // different things, so their messages name different conditions.
    EXPECT_TRUE(is_check(failure_text([&] { both.invoke(1); }), "exist ()",
                         "ZANO::Function<R(A ...)>::invoke(", kBasic));
    EXPECT_TRUE(is_check(failure_text([&] { both.to(); }), "mFunction != nullptr", "to() const &", kBasic));
}

TEST_F(Owners, FunctionReleasesItsHolder) {
    ZANO::Function<std::int64_t()> function([counted = Counted(1)] { return counted.mValue; });
    // The lambda may be copied on its way into the holder; a count of 1 shows that no temporary
    // was left behind.
    EXPECT_EQ(Counted::sAlive, 1);
    auto &self = function;
    function = std::move(self);
    EXPECT_EQ(function.invoke(), 1);
    function = ZANO::Function<std::int64_t()>([counted = Counted(2)] { return counted.mValue; });
    EXPECT_EQ(Counted::sAlive, 1) << "the old holder goes before the new one is taken";
    EXPECT_EQ(function.invoke(), 2);
    // An exception of the callable passes through and leaves the wrapper as it was.
    ZANO::Function<void()> failing([] { dynamic_assert(1 + 1 == 3); });
    // The message must name the lambda and this source file, not the wrapper, so the path here has
    // to follow the file if it is moved.
    EXPECT_TRUE(is_check(failure_text([&] { failing.invoke(); }), "1 + 1 == 3", "lambda",
                         "tests/zano/zano_basic_test.cpp"));
    EXPECT_TRUE(failing.exist());
}

TEST_F(Owners, UniqueRefRunsItsDeleterExactlyOnce) {
    std::vector<int> closed;
    // The deleter holds closed by reference, so the vector must outlive each handle that was given
    // this deleter.
    const auto deleter = [&](int &fd) {
        if (fd != -1)
            closed.push_back(fd);
    };
    {
        // The first callable fills in the value at construction; the second is kept and runs on
        // that value when the handle is released.
        ZANO::UniqueRef<int> first([](int &fd) { fd = 3; }, deleter);
        EXPECT_EQ(first.to(), 3);
        auto &self = first;
        first = std::move(self);
        EXPECT_TRUE(closed.empty()) << "a move into itself runs no deleter";
        ZANO::UniqueRef<int> second([](int &fd) { fd = 4; }, deleter);
        first = std::move(second);
        EXPECT_EQ(closed, (std::vector<int>{3}));
        EXPECT_FALSE(second.exist());
        ZANO::UniqueRef<int> failed([](int &fd) { fd = -1; }, deleter);
        EXPECT_TRUE(failed.exist()) << "a handle whose open failed still runs its deleter, which skips -1";
    }
    // At the end of the block failed goes first and skips -1, second is empty and does nothing,
    // and first releases the 4 it took over.
    EXPECT_EQ(closed, (std::vector<int>{3, 4}));

    ZANO::UniqueRef<int> never;
    EXPECT_FALSE(failure_text([&] {
                     // The opening callable throws, so no handle comes into being: the deleter
                     // does not run, the assignment is not reached, and the list keeps its two
                     // entries.
                     never = ZANO::UniqueRef<int>([](int &) { dynamic_assert(false); }, deleter);
                 }).empty());
    EXPECT_FALSE(never.exist());
    EXPECT_EQ(closed.size(), 2u);

    std::vector<void *> released;
    {
        // The opening callable leaves the value alone, so the null seen by the deleter is what the
        // handle held before it was called.
        ZANO::UniqueRef<void *> pointer([](void *&) {}, [&](void *&value) { released.push_back(value); });
    }
    EXPECT_EQ(released, (std::vector<void *>{nullptr})) << "the deleter sees the null value and decides";
}

TEST(UniqueRefDeathTest, FailingDeleterEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The handle opens normally; its deleter throws only when the block ends and the handle is
    // destroyed, where the exception cannot reach a caller.
    EXPECT_DEATH(
        { ZANO::UniqueRef<int> handle([](int &fd) { fd = 1; }, [](int &) { dynamic_assert(false); }); },
        "ZANO::Exception");
}

} // namespace
