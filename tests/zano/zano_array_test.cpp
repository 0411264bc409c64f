/*
 * Tests the buffers, arrays, containers and bit set of ZANO with GoogleTest. A typed suite runs
 * the same tests over six buffer kinds, with a Kind trait supplying the construction, the element
 * count and the ownership rules, while the later tests take one container or one failure at a
 * time. Refusals are provoked inside failure_text, and is_check compares the returned text with
 * the failed expression and a fragment of the signature. Leaks and double destruction show up
 * through two pieces of shared state, the static counters of Counted and the block counts of
 * heap_probe. Both must be read before the work under test and compared after its objects have
 * gone out of scope.
 */
#include "zano_array.hpp"

#include "array_testing.hpp"
#include "failure_text.hpp"
#include "heap_probe.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace ZANO;
using zano_test::Counted;
using zano_test::failure_text;
using zano_test::is_check;
using zano_test::kArray;
using zano_test::kBasic;

namespace {

// ---------------------------------------------------------------------------------------------
// One suite over every buffer kind: inline of 0, 1 and many elements, the two heap kinds and a
// borrowed view. Each kind says how it is made with n elements and what it owns.

template <class T, class SIZE> struct Kind;

template <std::int64_t N> struct Kind<Counted, ARGC<N>> {
    using BUFFER = Buffer<Counted, ARGC<N>>;
    static constexpr std::int64_t kCount = N;
    static constexpr bool kOwns = true;
    // The elements sit inside the buffer object, so a move has no pointer to hand over and works
    // element by element. The source keeps its count, and the move test skips its checks for an
    // emptied source.
    static constexpr bool kMovesByTaking = false;
    static BUFFER make() { return BUFFER(N); }
};

template <> struct Kind<Counted, ARGC<-2>> {
    using BUFFER = Buffer<Counted, ARGC<-2>>;
    static constexpr std::int64_t kCount = 5;
    static constexpr bool kOwns = true;
    static constexpr bool kMovesByTaking = true;
    static BUFFER make() { return BUFFER(kCount); }
};

template <> struct Kind<Counted, ARGC<-1>> {
    using BUFFER = Buffer<Counted, ARGC<-1>>;
    static constexpr std::int64_t kCount = 3;
    static constexpr bool kOwns = true;
    static constexpr bool kMovesByTaking = true;
    static BUFFER make() { return BUFFER(kCount); }
};

// A view never creates or destroys elements, so kOwns is false, yet moving one still empties the
// source view because only its pointer and count change hands.
template <> struct Kind<Counted, ARGC<-5>> {
    using BUFFER = Buffer<Counted, ARGC<-5>>;
    static constexpr std::int64_t kCount = 4;
    static constexpr bool kOwns = false;
    static constexpr bool kMovesByTaking = true;
    // The viewed elements live in a test-wide owner that outlives every view.
    static Counted (&owner())[kCount] {
        // Built on the first call and never deleted, so no view can outlive it. The values written
        // by one test stay there for the next, so each test must write before it reads.
        static Counted *const elements = new Counted[kCount];
        return *reinterpret_cast<Counted(*)[kCount]>(elements);
    }
    // The address of the whole array is recast to a pointer to an array of unknown bound, so the
    // length reaches the view only through the separate count.
    static BUFFER make() { return BUFFER(ARGVP<ARGC<0>>, reinterpret_cast<Counted(*)[]>(&owner()), kCount); }
};

template <class KIND> class BufferKinds : public ::testing::Test {
protected:
    void SetUp() override {
        // The static elements have to exist before the counters are reset. If the first call of
        // owner() came inside a test, its four constructions would count as live and TearDown
        // would find 4 instead of 0.
        if constexpr (!KIND::kOwns)
            static_cast<void>(KIND::owner());
        Counted::reset();
    }

    void TearDown() override {
        // Runs after the test body has destroyed its locals, so anything still alive here was
        // leaked by a buffer.
        EXPECT_EQ(Counted::sLive, 0);
        EXPECT_EQ(Counted::sFaults, 0);
        Counted::reset();
    }
};

using Kinds = ::testing::Types<Kind<Counted, ARGC<0>>, Kind<Counted, ARGC<1>>, Kind<Counted, ARGC<7>>,
                               Kind<Counted, ARGC<-2>>, Kind<Counted, ARGC<-1>>, Kind<Counted, ARGC<-5>>>;

class KindNames {
public:
    // GoogleTest puts the returned string in the suite name in place of an index. The last branch
    // takes whatever is left, so a kind added to the type list without its own branch would also
    // be called WritableView.
    template <class KIND> static std::string GetName(int) {
        if constexpr (std::is_same_v<KIND, Kind<Counted, ARGC<0>>>)
            return "Inline0";
        else if constexpr (std::is_same_v<KIND, Kind<Counted, ARGC<1>>>)
            return "Inline1";
        else if constexpr (std::is_same_v<KIND, Kind<Counted, ARGC<7>>>)
            return "Inline7";
        else if constexpr (std::is_same_v<KIND, Kind<Counted, ARGC<-2>>>)
            return "CopyableHeap";
        else if constexpr (std::is_same_v<KIND, Kind<Counted, ARGC<-1>>>)
            return "SharedHeap";
        else
            return "WritableView";
    }
};

TYPED_TEST_SUITE(BufferKinds, Kinds, KindNames);

TYPED_TEST(BufferKinds, HoldsItsCountAndRefusesEveryIndexOutside) {
    using KIND = TypeParam;
    // A baseline is taken instead of assuming 0, and the inner scope ends the buffer's life before
    // the final comparison.
    std::int64_t live = Counted::sLive;
    {
        auto buffer = KIND::make();
        ASSERT_EQ(buffer.size(), KIND::kCount);
        // The view is left out because its elements were built in SetUp, so making one leaves the
        // live count unchanged.
        if (KIND::kOwns) {
            EXPECT_EQ(Counted::sLive - live, KIND::kCount);
        }
        for (std::int64_t i = 0; i < KIND::kCount; i++)
            buffer.get(i) = Counted(100 + i);
        for (std::int64_t i = 0; i < KIND::kCount; i++)
            EXPECT_EQ(buffer[i].value(), 100 + i);
        // Covers one below the range, the first index past it and a very distant one. The low 32
        // bits of 1 shifted by 40 are all 0, so an index cut to 32 bits would turn into 0 and
        // wrongly pass for every kind that has elements. For the inline kind of 0 elements, kCount
        // is 0 and even index 0 is refused.
        for (const std::int64_t index : {std::int64_t(-1), KIND::kCount, std::int64_t(1) << 40}) {
            const auto text = failure_text([&] { static_cast<void>(buffer.get(index)); });
            EXPECT_TRUE(is_check(text, "index >= 0 && index < size ()", "::get(", kArray)) << index;
        }
    }
    EXPECT_EQ(Counted::sLive, live) << "every owned element is destroyed exactly once";
}

TYPED_TEST(BufferKinds, MoveKeepsEveryElementOnce) {
    using KIND = TypeParam;
    const std::int64_t live = Counted::sLive;
    {
        auto source = KIND::make();
        // Multiples of 3 give each position its own value, so a lost, repeated or swapped element
        // is noticed.
        for (std::int64_t i = 0; i < KIND::kCount; i++)
            source.get(i) = Counted(i * 3);
        auto target = std::move(source);
        ASSERT_EQ(target.size(), KIND::kCount);
        for (std::int64_t i = 0; i < KIND::kCount; i++)
            EXPECT_EQ(target.get(i).value(), i * 3);
        if constexpr (KIND::kMovesByTaking) {
            // The source is read after the move on purpose: a kind that moves by taking must leave
            // size 0 and both pointers null, or two buffers would release the same storage.
            EXPECT_EQ(source.size(), 0);
            EXPECT_EQ(source.mBuffer, nullptr);
            EXPECT_EQ(source.mPointer, nullptr);
            // Move assignment over a filled buffer releases what it held first.
            auto other = KIND::make();
            // For the heap kinds the elements other held must be destroyed here, otherwise the
            // live count at the end of the test is too high. With 5 elements the last value
            // expected afterwards is 4 * 3 = 12.
            other = std::move(target);
            EXPECT_EQ(target.size(), 0);
            ASSERT_EQ(other.size(), KIND::kCount);
            EXPECT_EQ(other.get(KIND::kCount - 1).value(), (KIND::kCount - 1) * 3);
            // Moving a buffer onto itself must keep its contents. Releasing the old storage first,
            // without noticing that both sides are the same object, would leave it empty.
            other = std::move(other);
            EXPECT_EQ(other.size(), KIND::kCount);
        }
    }
    EXPECT_EQ(Counted::sLive, live);
}

TYPED_TEST(BufferKinds, LengthZeroOrEmptyIsAllowedOnlyWhereTheKindSaysSo) {
    using KIND = TypeParam;
    using BUFFER = typename KIND::BUFFER;
    if constexpr (std::is_same_v<KIND, Kind<Counted, ARGC<-2>>> ||
                  std::is_same_v<KIND, Kind<Counted, ARGC<-1>>>) {
        // Read directly before the construction, so that an allocation by anything else cannot
        // slip into the comparison.
        const std::int64_t before = heap_probe::allocations();
        const BUFFER empty(0);
        EXPECT_EQ(heap_probe::allocations(), before) << "an empty heap buffer allocates nothing";
        EXPECT_EQ(empty.size(), 0);
        EXPECT_EQ(empty.mBuffer, nullptr);
        // The refusing check reads len > 0 although 0 was accepted just above, so a length of 0
        // has to be dealt with before that check is reached. Only negative lengths may fail on it.
        EXPECT_TRUE(is_check(failure_text([] { BUFFER(-1); }), "len > 0", "Buffer(", kArray));
    } else if constexpr (KIND::kOwns) {
        // The inline kinds test the length and keep their count.
        const BUFFER shorter(0);
        // The count comes from the type and not from the argument: the kind of 7 elements still
        // has size 7 after being given 0, while 8 and -1 are refused.
        EXPECT_EQ(shorter.size(), KIND::kCount);
        EXPECT_TRUE(is_check(failure_text([] { BUFFER(KIND::kCount + 1); }),
                             "len >= 0 && len <= SIZE::compile ()", "Buffer(", kArray));
        EXPECT_TRUE(is_check(failure_text([] { BUFFER(-1); }), "len >= 0 && len <= SIZE::compile ()",
                             "Buffer(", kArray));
    } else {
        Counted(&owner)[KIND::kCount] = KIND::owner();
        // The address is a real one, so the null mBuffer expected below can only come from the
        // count.
        const BUFFER empty(ARGVP<ARGC<0>>, reinterpret_cast<Counted(*)[]>(&owner), 0);
        EXPECT_EQ(empty.size(), 0);
        EXPECT_EQ(empty.mBuffer, nullptr) << "a count of 0 gives an empty view whatever the address";
        EXPECT_TRUE(is_check(
            failure_text([&] { BUFFER(ARGVP<ARGC<0>>, reinterpret_cast<Counted(*)[]>(&owner), -1); }),
            "size_ > 0", "Buffer(", kArray));
    }
}

// ---------------------------------------------------------------------------------------------
// Heap buffers: the two-allocation protocol and its rollback.

class HeapBuffer : public zano_test::CountedTest {};

// The storage holder is an abstract class of each element type, under Interface, with the
// slots destructor, free_storage and destroy. Both holders derive from it, and every kind but
// the inline one points to it.
template <class T> constexpr bool holder_of_its_own() {
    using HOLDER = typename Buffer<T, ARGC<-1>>::Holder;
    static_assert(std::is_abstract_v<HOLDER> && std::is_base_of_v<Interface, HOLDER>);
    // The type of a member pointer names the class that declares the member. This therefore fails
    // if free_storage is merely inherited from Interface, and also if noexcept is dropped, since
    // that is part of the function type.
    static_assert(std::is_same_v<decltype(&HOLDER::free_storage), void (HOLDER::*)() noexcept>);
    static_assert(std::is_same_v<decltype(&HOLDER::destroy), void (HOLDER::*)() noexcept>);
    static_assert(std::has_virtual_destructor_v<HOLDER>);
    static_assert(std::is_base_of_v<HOLDER, typename Buffer<T, ARGC<-1>>::Private::PureHolder>);
    static_assert(std::is_base_of_v<HOLDER, ZANO::Private::SharedBlockHolder<T>>);
    // Compares the exact static type for each of the four kinds that carry a pointer, so a pointer
    // to a base such as Interface would not do.
    static_assert(std::is_same_v<decltype(Buffer<T, ARGC<-1>>::mPointer), HOLDER *>);
    static_assert(std::is_same_v<decltype(Buffer<T, ARGC<-2>>::mPointer), HOLDER *>);
    static_assert(std::is_same_v<decltype(Buffer<T, ARGC<-4>>::mPointer), HOLDER *>);
    static_assert(std::is_same_v<decltype(Buffer<T, ARGC<-5>>::mPointer), HOLDER *>);
    return true;
}
static_assert(holder_of_its_own<char>() && holder_of_its_own<std::int64_t>() && holder_of_its_own<Counted>());
// Guards against one holder class being shared by all element types.
static_assert(!std::is_same_v<Buffer<char, ARGC<-1>>::Holder, Buffer<std::int64_t, ARGC<-1>>::Holder>);

// A short plain text's holder shares its block; other elements get the pure holder. Each is
// the holder of its element type.
TEST_F(HeapBuffer, EachHolderIsTheHolderOfItsElementType) {
    const Buffer<char> text(4);
    const Buffer<char> long_text(4096);
    const Buffer<Counted> counted(2);
    using SHARED_TEXT = ZANO::Private::SharedBlockHolder<char>;
    using PURE_TEXT = Buffer<char, ARGC<-1>>::Private::PureHolder;
    using PURE_COUNTED = Buffer<Counted, ARGC<-1>>::Private::PureHolder;
    // The static type of mPointer is the same for both text buffers, so only a dynamic_cast can
    // tell which holder was chosen: 4 characters get the shared block, 4096 the pure holder.
    EXPECT_NE(dynamic_cast<SHARED_TEXT *>(text.mPointer), nullptr);
    EXPECT_NE(dynamic_cast<PURE_TEXT *>(long_text.mPointer), nullptr);
    EXPECT_NE(dynamic_cast<PURE_COUNTED *>(counted.mPointer), nullptr);
}

TEST_F(HeapBuffer, CopyIsDeepAndIndependent) {
    Buffer<std::string> source(3);
    source.get(0) = "alpha";
    source.get(2) = "gamma";
    Buffer<std::string> copy(source);
    ASSERT_EQ(copy.size(), 3);
    // Different element addresses and different holders are both required. Sharing either one
    // would tie the lifetime of the copy to the source.
    EXPECT_NE(copy.mBuffer, source.mBuffer);
    EXPECT_NE(copy.mPointer, source.mPointer);
    copy.get(0) = "changed";
    EXPECT_EQ(source.get(0), "alpha");
    { Buffer<std::string> gone(std::move(source)); }
    // The strings of the source were destroyed with the temporary buffer that took them in the
    // block above, so this read succeeds only if the copy has its own.
    EXPECT_EQ(copy.get(2), "gamma");
    const Buffer<std::string> empty;
    // Copying an empty buffer must not ask the heap for a block of zero elements.
    const std::int64_t before = heap_probe::allocations();
    const Buffer<std::string> empty_copy(empty);
    EXPECT_EQ(heap_probe::allocations(), before);
    EXPECT_EQ(empty_copy.size(), 0);
}

TEST_F(HeapBuffer, SizedConstructionZeroFillsAndDefaultBuilds) {
    const Buffer<char> text(4);
    ASSERT_EQ(text.size(), 4);
    for (std::int64_t i = 0; i < 4; i++)
        EXPECT_EQ(text.get(i), 0);
    // heap_probe fills every fresh block with a pattern: only the zero-fill clears it.
    struct Plain {
        std::int64_t mA;
        unsigned char mB[13];
    };
    const Buffer<Plain> plain(3);
    for (std::int64_t i = 0; i < 3; i++) {
        // Only the members are compared. The struct may end in padding, which the test does not
        // look at.
        EXPECT_EQ(plain.get(i).mA, 0);
        for (const unsigned char byte : plain.get(i).mB)
            EXPECT_EQ(byte, 0);
    }
}

TEST_F(HeapBuffer, FailedElementRollsBackTheBuiltOnesLastFirst) {
    // Static because a member function of a local class cannot use an automatic variable of the
    // enclosing function. It therefore survives a repeated run and has to be cleared before use.
    static std::vector<std::int64_t> order;
    struct Logged : Counted {
        // The value is the log length at construction, giving 0, 1, 2 for the first three
        // elements. If the base constructor fails, this body does not run, and neither does the
        // destructor, so the failed element leaves no entry.
        Logged() : Counted(std::int64_t(order.size())) { order.push_back(value()); }
        Logged(Logged &&) noexcept = default;
        // Logs destruction as a negative number that stays distinct even for value 0: 0 becomes
        // -1, 1 becomes -2 and 2 becomes -3.
        ~Logged() { order.push_back(-1 - value()); }
    };
    order.clear();
    const std::int64_t live_blocks = heap_probe::live_blocks();
    Counted::sFailAt = 4;
    const auto text = failure_text([] { Buffer<Logged> buffer(6); });
    EXPECT_FALSE(text.empty());
    // Three constructions succeed, the fourth fails, and the built ones go in reverse order, 2
    // first.
    EXPECT_EQ(order, (std::vector<std::int64_t>{0, 1, 2, -3, -2, -1}));
    EXPECT_EQ(heap_probe::live_blocks(), live_blocks) << "the element block is given back";
}

TEST_F(HeapBuffer, FailedHolderAllocationDestroysEveryElementAndFreesTheBlock) {
    const std::int64_t live_blocks = heap_probe::live_blocks();
    // Allocation 1 is the element block and allocation 2 the holder, so the failure strikes when
    // all five elements exist but nothing owns them yet.
    heap_probe::fail_at(2, heap_probe::Fault::NULL_BLOCK);
    const auto text = failure_text([] { Buffer<Counted> buffer(5); });
    // Disarmed before anything else is done, so the fault cannot hit a later allocation.
    heap_probe::no_fault();
    EXPECT_TRUE(is_check(text, "r1x != nullptr", "GlobalHeap::alloc", kBasic)) << text;
    EXPECT_EQ(Counted::sLive, 0);
    EXPECT_EQ(heap_probe::live_blocks(), live_blocks);
}

TEST_F(HeapBuffer, FailedCopyLeavesTheSourceAndTheTargetAsTheyWere) {
    Buffer<Counted> source(4);
    for (std::int64_t i = 0; i < 4; i++)
        source.get(i) = Counted(10 + i);
    Buffer<Counted> target(2);
    target.get(1) = Counted(77);
    // Makes the third element copy fail, when two new elements are already built and have to be
    // destroyed again.
    Counted::sFailAt = 3;
    EXPECT_FALSE(failure_text([&] { target = source; }).empty());
    ASSERT_EQ(target.size(), 2);
    EXPECT_EQ(target.get(1).value(), 77);
    // 4 in the source plus 2 in the target. The new elements must be complete before the old ones
    // are released, or the target could not still hold 77.
    EXPECT_EQ(Counted::sLive, 6);
    target = source;
    ASSERT_EQ(target.size(), 4);
    EXPECT_EQ(target.get(3).value(), 13);
    // The second attempt succeeds: 4 and 4 are alive, and the two former elements of the target
    // are gone.
    EXPECT_EQ(Counted::sLive, 8);
    // Self-assignment must not release the elements before they have been copied.
    target = target;
    EXPECT_EQ(target.get(0).value(), 10);
}

TEST_F(HeapBuffer, ElementsThatCannotBeCopiedMakeABufferThatCannotBeCopied) {
    using HANDLES = Buffer<std::unique_ptr<Counted>>;
    // The trait looks only at declarations, so the copy constructor has to be absent or deleted
    // for such elements. One that merely failed to compile in its body would still be reported as
    // available.
    static_assert(!std::is_copy_constructible_v<HANDLES>);
    static_assert(std::is_copy_constructible_v<Buffer<Counted>>);
    HANDLES handles(3);
    ASSERT_EQ(handles.size(), 3);
    EXPECT_EQ(handles.get(2), nullptr);
    handles.get(1) = std::make_unique<Counted>(5);
    HANDLES moved(std::move(handles));
    EXPECT_EQ(moved.get(1)->value(), 5);
    EXPECT_TRUE(is_check(failure_text([] { HANDLES bad(-2); }), "len > 0", "C = 0", kArray))
        << "the sized constructor of the base without a copy";
}

TEST_F(HeapBuffer, ByteCountThatOverflowsIsRefused) {
    // With 8 bytes per element the byte count wraps in 64 bits: 2^60 gives 2^63, which is negative
    // when signed, 2^61 gives 0, and the maximum gives -8. None is greater than 0, so the request
    // is refused before any memory is taken.
    for (const std::int64_t len :
         {std::int64_t(1) << 60, std::int64_t(1) << 61, std::numeric_limits<std::int64_t>::max()})
        EXPECT_TRUE(is_check(failure_text([&] { Buffer<std::int64_t> buffer(len); }), "r1x > 0",
                             "GlobalHeap::alloc", kBasic))
            << len;
}

TEST(BufferView, RawViewAndViewsLeaveTheirElementsAlone) {
    const Buffer<unsigned char> empty;
    // Viewing a buffer without storage gives an empty view and is not an error.
    const auto empty_view = empty.raw();
    EXPECT_EQ(empty_view.size(), 0);
    EXPECT_EQ(empty_view.mBuffer, nullptr);
    Buffer<unsigned char> bytes(5);
    bytes.get(4) = 0xEE;
    {
        const auto view = bytes.raw();
        ASSERT_EQ(view.size(), 5);
        EXPECT_EQ(view.mBuffer, bytes.mBuffer);
        EXPECT_EQ(view.get(4), 0xEE);
        // Copying a view copies the address and not the bytes. Both views end with this scope, and
        // the read after it shows that neither freed or cleared the storage.
        auto copy = view;
        EXPECT_EQ(copy.mBuffer, bytes.mBuffer);
    }
    EXPECT_EQ(bytes.get(4), 0xEE);
    // Pairs of units, as the code page table is read.
    static const char16_t pairs[3][2] = {{1, 2}, {3, 4}, {5, 6}};
    // The element type is itself an array of two units, so the count is 3 pairs and not 6 units,
    // and index 2 yields the pair 5 and 6.
    const Buffer<char16_t[2], ARGC<-4>> table(ARGVP<ARGC<0>>, &pairs, 3);
    EXPECT_EQ(table.get(2)[1], 6);
    // The expected signature must match the compiler's own spelling of the type, including the
    // space between the closing brackets.
    EXPECT_TRUE(is_check(failure_text([&] { static_cast<void>(table.get(3)); }),
                         "index >= 0 && index < size ()", "Buffer<T, ZANO::ARGC<-4> >::get", kArray));
}

TEST(BufferClear, SetsEveryByteToZero) {
    Buffer<unsigned char> bytes(3);
    bytes.get(0) = 1;
    bytes.get(2) = 9;
    bytes.clear();
    for (std::int64_t i = 0; i < 3; i++)
        EXPECT_EQ(bytes.get(i), 0);
    Buffer<unsigned char> none;
    // An empty buffer has no storage to write to, so clear must accept that and leave the size at
    // 0.
    none.clear();
    EXPECT_EQ(none.size(), 0);
}

// ---------------------------------------------------------------------------------------------
// Arrays

TEST(ArrayTest, InitializerListMustHaveExactlyN) {
    const Array<std::int64_t, ARGC<2>> pair{5, 7};
    EXPECT_EQ(pair.size(), 2);
    EXPECT_EQ(pair[0], 5);
    EXPECT_EQ(pair[1], 7);
    // A short list passes the length check of the inline buffer, since 1 is at most 2, and is
    // caught by the comparison in Array. A list of three never gets that far because the buffer
    // constructor refuses it first, hence the two different texts.
    EXPECT_TRUE(is_check(failure_text([] { Array<std::int64_t, ARGC<2>> a{1}; }),
                         "size () == LENGTH (that.size ())", "Array(", kArray));
    EXPECT_TRUE(is_check(failure_text([] {
                             Array<std::int64_t, ARGC<2>> a{1, 2, 3};
                         }),
                         "len >= 0 && len <= SIZE::compile ()", "Buffer(", kArray));
    const Array<bool, ARGC<3>> flags{true, false, true};
    EXPECT_TRUE(flags[2]);
    const Array<double, ARGC<7>> seven{1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(seven[6], 7.0);
}

TEST(ArrayTest, StringElementsAreCopiesOfTheList) {
    const std::string first = "one";
    Array<std::string, ARGC<3>> names{first, "two", "three"};
    // The elements of an initializer list are const and can only be copied, so changing the array
    // leaves the caller's string alone.
    names[0] += "!";
    EXPECT_EQ(first, "one");
    EXPECT_EQ(names[0], "one!");
    const Array<std::string, ARGC<6>> six;
    for (const auto &name : six)
        EXPECT_TRUE(name.empty());
}

TEST(ArrayTest, MoveAssignmentMovesEveryElementAndEmptiesTheSource) {
    Array<Buffer<char>, ARGC<4>> target;
    Array<Buffer<char>, ARGC<4>> source;
    for (std::int64_t i = 0; i < 4; i++) {
        target[i] = Buffer<char>(2);
        // Source sizes run from 1 to 4 while every target slot starts with 2, so slots 0, 2 and 3
        // show whether the old buffer was really replaced.
        source[i] = Buffer<char>(i + 1);
    }
    target = std::move(source);
    for (std::int64_t i = 0; i < 4; i++) {
        EXPECT_EQ(target[i].size(), i + 1);
        // The array stores its elements inline and still has 4 of them after the move. What
        // becomes empty is each inner buffer, which hands its storage over.
        EXPECT_EQ(source[i].size(), 0);
        EXPECT_EQ(source[i].mPointer, nullptr);
    }
}

TEST(ArrayTest, IterationVisitsIndicesInOrder) {
    const Array<std::int64_t> none(0);
    std::int64_t visits = 0;
    for (const auto &item : none) {
        static_cast<void>(item);
        visits++;
    }
    EXPECT_EQ(visits, 0);
    Array<std::int64_t> three(3);
    for (std::int64_t i = 0; i < 3; i++)
        three[i] = 10 * i;
    std::vector<std::int64_t> seen;
    for (const auto &item : three)
        seen.push_back(item);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 10, 20}));
    using PAIR = Array<std::int64_t, ARGC<2>>;
    // The extra parentheses keep the macro from splitting its argument at the comma in the braces.
    // The order is lexicographic: 1 against 2 decides, and the 9 is never considered.
    EXPECT_TRUE((PAIR{1, 9} < PAIR{2, 0}));
    // With equal first elements the second decides, as a signed number. Compared as unsigned
    // values or raw bytes, -7 would come out larger than 0.
    EXPECT_TRUE((PAIR{2, -7} < PAIR{2, 0}));
    EXPECT_FALSE((PAIR{2, 0} < PAIR{2, 0}));
    EXPECT_TRUE((PAIR{2, 0} == PAIR{2, 0}));
}

// ---------------------------------------------------------------------------------------------
// Refused calls: each container's out-of-range, empty and bad-argument cases, with the text of
// the check that refuses them and the member that holds it.

TEST(RefusedCalls, EachFailsWithItsCheck) {
    // These containers are shared by the rows below through reference captures, so they must be
    // declared before the table and outlive it. Each is put in the state that its refusal needs.
    Allocator<std::int64_t> slots;
    slots.alloc(1);
    slots.alloc(2);
    slots.alloc(3);
    // Leaves a gap between two used slots. The row for a free slot and the one for trimming both
    // depend on it.
    slots.free(1);
    List<std::int64_t> list;
    ArrayList<std::string> positions(2);
    Deque<std::int64_t> deque;
    Priority<std::int64_t> queue;
    Set<std::int64_t> set;
    set.add(4, 0);
    SoftSet<std::int64_t> soft;
    // Moving takes the heap away from soft, which is what makes the later add fail.
    SoftSet<std::int64_t> taken(std::move(soft));
    HashSet<std::int64_t> hashes;
    // Ten bits occupy two bytes, so bit 10 would still fit the storage and only the width check
    // can refuse it.
    BitSet<> bits(10);
    const std::int64_t values[3] = {1, 2, 3};
    const struct {
        const char *mName;
        std::function<void()> mProc;
        const char *mExpression;
        // A fragment naming the member that holds the check, which is often not the one called:
        // inserting at a bad position and erasing a bad slot both fail in get, and a negative bit
        // width fails in forward_width.
        const char *mSignature;
    } kCases[] = {
        {"heap get past the end",
         [] {
             Buffer<std::int64_t> b(2);
             static_cast<void>(b.get(2));
         },
         "index >= 0 && index < size ()", "get"},
        {"inline get below 0",
         [] {
             Buffer<std::int64_t, ARGC<3>> b;
             static_cast<void>(b.get(-1));
         },
         "index >= 0 && index < size ()", "get"},
        {"inline length above N", [] { Buffer<std::int64_t, ARGC<3>> b(4); },
         "len >= 0 && len <= SIZE::compile ()", "Buffer("},
        {"negative heap length", [] { Buffer<std::string> b(-1); }, "len > 0", "Buffer("},
        {"negative shared heap length", [] { Buffer<std::string, ARGC<-1>> b(-1); }, "len > 0", "Buffer("},
        {"negative view count", [&] { Buffer<std::int64_t, ARGC<-4>> v(ARGVP<ARGC<0>>, &values, -1); },
         "size_ > 0", "Buffer("},
        {"view past the end",
         [&] {
             Buffer<std::int64_t, ARGC<-4>> v(ARGVP<ARGC<0>>, &values, 3);
             static_cast<void>(v.get(3));
         },
         "index >= 0 && index < size ()", "get"},
        {"short initializer list",
         [] {
             Array<std::string, ARGC<3>> a{"x", "y"};
         },
         "size () == LENGTH (that.size ())", "Array("},
        {"free slot", [&] { static_cast<void>(slots.get(1)); }, "used (index)", "get"},
        {"slot outside the storage", [&] { static_cast<void>(slots.used(256)); },
         "index >= 0 && index < size ()", "get"},
        {"trim with a gap", [&] { slots.clean(); }, "r1x == mLength", "clean"},
        {"negative reservation", [&] { slots.reserve(-1); }, "len >= 0", "reserve"},
        {"reservation that overflows", [&] { slots.reserve(std::numeric_limits<std::int64_t>::max()); },
         "mSize + r3x > mSize", "reserve"},
        {"list slot never inserted",
         [&] {
             // Fills one slot, so slot 1 lies within the storage but is unused. That is why the
             // used check is expected here and not the range check.
             list.insert();
             static_cast<void>(list[1]);
         },
         "used (index)", "get"},
        {"free position", [&] { static_cast<void>(positions.get(0)); }, "index >= 0 && index < size ()",
         "get"},
        {"position outside the range", [&] { positions.insert(std::int64_t(2)); },
         "index >= 0 && index < size ()", "get"},
        {"take from an empty deque", [&] { deque.take(); }, "!empty ()", "take"},
        {"ring index outside the occupied part", [&] { static_cast<void>(deque.get(0)); },
         "ensure_index (index)", "get"},
        {"logical position outside", [&] { static_cast<void>(deque.find_pos(0)); },
         "pos >= 0 && pos < length ()", "find_pos"},
        {"take from an empty queue", [&] { queue.take(); }, "!empty ()", "take"},
        {"top of a queue without storage", [&] { static_cast<void>(queue.get(0)); },
         "index >= 0 && index < size ()", "get"},
        {"erase of a free slot", [&] { set.erase(1); }, "used (index)", "get"},
        {"erase outside the slots", [&] { set.erase(256); }, "index >= 0 && index < size ()", "get"},
        {"add to a set without heap", [&] { soft.add(1, 0); }, "mHeap.exist ()", "add"},
        {"node of a hash set past its slots",
         [&] {
             hashes.add(1, 0);
             static_cast<void>(hashes.mSet.get(300));
         },
         "index >= 0 && index < size ()", "get"},
        {"negative width", [] { BitSet<> b(-1); }, "width >= 0 && width < VAR32_MAX", "forward_width"},
        {"bit past the width", [&] { bits.get(10) = true; }, "index >= 0 && index < mWidth", "get"},
    };
    // The rows run in order on the same containers, so a refused call that changed one of them
    // could disturb the rows after it.
    for (const auto &item : kCases)
        EXPECT_TRUE(is_check(failure_text(item.mProc), item.mExpression, item.mSignature, kArray))
            << item.mName;
    // Three slots were allocated and one freed, and the refused trim and reservations must not
    // have altered that.
    EXPECT_EQ(slots.mLength, 2) << "refused calls change nothing";
    EXPECT_EQ(taken.length(), 0);
}

// ---------------------------------------------------------------------------------------------
// Bit set

TEST(BitSetTest, WidthBytesAndBits) {
    const BitSet<> none(0);
    EXPECT_EQ(none.size(), 0);
    EXPECT_EQ(none.mBitSet.size(), 0);
    EXPECT_TRUE(is_check(failure_text([&] { static_cast<void>(bool(none.get(0))); }),
                         "index >= 0 && index < mWidth", "BitSet", kArray));
    // Widths round up to whole bytes by (width + 7) / 8: 1 and 8 give 1 byte, and 9 gives 16 / 8 =
    // 2.
    EXPECT_EQ(BitSet<>(1).mBitSet.size(), 1);
    EXPECT_EQ(BitSet<>(8).mBitSet.size(), 1);
    EXPECT_EQ(BitSet<>(9).mBitSet.size(), 2);
    BitSet<> bits(16);
    for (std::int64_t i = 0; i < 16; i++)
        EXPECT_FALSE(bits.get(i));
    // Bit 9 lives in byte 9 / 8 = 1 at position 9 % 8 = 1, so that byte becomes 2 and byte 0 stays
    // 0.
    bits.get(9) = true;
    EXPECT_EQ(bits.mBitSet.get(1), 2);
    EXPECT_EQ(bits.mBitSet.get(0), 0);
    // Setting a bit that is already set must change nothing. Toggling would give 0 and adding
    // would give 4.
    bits.get(9) = true;
    EXPECT_EQ(bits.mBitSet.get(1), 2);
    bits.get(9) = false;
    EXPECT_EQ(bits.mBitSet.get(1), 0);
    bits.get(0) = true;
    bits.get(7) = true;
    // Bits 0 and 7 are the lowest and highest of the first byte, 0x01 and 0x80 together.
    EXPECT_EQ(bits.mBitSet.get(0), 0x81);
    // Taken while bit 0 is set. Clearing it in the original afterwards must not reach the copy.
    const BitSet<> copy(bits);
    bits.get(0) = false;
    EXPECT_TRUE(copy.get(0));
    EXPECT_EQ(copy.size(), 16);
    const BitSet<> ten(10);
    EXPECT_TRUE(is_check(failure_text([&] { static_cast<void>(bool(ten.get(10))); }),
                         "index >= 0 && index < mWidth", "BitSet", kArray));
    EXPECT_TRUE(is_check(failure_text([] { BitSet<> bad(-1); }), "width >= 0 && width < VAR32_MAX",
                         "forward_width", kArray));
    // The upper bound is exclusive, so VAR32_MAX itself is refused while one less is the largest
    // width allowed.
    EXPECT_TRUE(is_check(failure_text([] { BitSet<> bad(VAR32_MAX); }), "width >= 0 && width < VAR32_MAX",
                         "forward_width", kArray));
    // Calls the static computation directly, which checks the upper limit without creating a bit
    // set of that width.
    EXPECT_EQ(BitSet<>::forward_width(VAR32_MAX - 1), (VAR32_MAX - 1 + 7) / 8);
}

} // namespace
