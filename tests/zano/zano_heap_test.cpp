// The heap and construction protocols under a heap that can fail: every failure path gives
// back exactly what it took, and every constructor sees zero-filled storage.
#include "heap_probe.hpp"

#include "failure_text.hpp"
#include "zano_extend.hpp"
#include "zano_string.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using heap_probe::Fault;
using zano_test::failure_text;
using zano_test::is_check;
using zano_test::kBasic;

// Counts its constructions and destructions, records the order of destruction, notes any
// byte of its storage that was not zero when its constructor started, and throws from the
// constructor whose number is sThrowAt.
struct Probe {
    // The counters are shared by all probes in the program, so each test starts by resetting them.
    // sBuilt counts finished constructions only, which is why it must equal sDestroyed once
    // everything is gone.
    static inline std::int64_t sBuilt = 0;
    static inline std::int64_t sDestroyed = 0;
    static inline std::int64_t sDirty = 0;
    // Constructions are numbered from 1 after a reset, so -1 matches none and means that no
    // constructor throws.
    static inline std::int64_t sThrowAt = -1;
    static inline std::vector<std::int64_t> sDestroyOrder;

    // Call it only while no probe is alive: the later destruction of a survivor would be counted
    // without its construction.
    static void reset() {
        sBuilt = sDestroyed = sDirty = 0;
        sThrowAt = -1;
        sDestroyOrder.clear();
    }

    // The number of the construction under way is sBuilt + 1. The name and spelling of this call
    // appear in the failure text that the tests look for.
    static bool may_be_built() { return sBuilt + 1 != sThrowAt; }

    // No member initialisers: the body must see the storage as the heap protocol left it.
    explicit Probe(const std::int64_t &id) {
        // Read through an address the compiler cannot follow: it would otherwise take the
        // storage of an object whose lifetime just began as undefined.
        const void *storage = this;
        __asm__("" : "+r"(storage));
        unsigned char bytes[sizeof(Probe)];
        std::memcpy(bytes, storage, sizeof(Probe));
        for (const unsigned char byte : bytes)
            if (byte != 0) {
                // Leaving the loop at the first non-zero byte makes sDirty count objects, not
                // bytes.
                sDirty++;
                break;
            }
        mId = id;
        mPad = 0;
        // Has to stand before the increment: when it throws, the object was never complete, its
        // destructor does not run, and neither counter may move.
        dynamic_assert(may_be_built ());
        sBuilt++;
    }

    Probe() : Probe(0) {}
    // A copy counts as built because its destructor will count too. It neither inspects its
    // storage nor throws, but it does advance the numbering that sThrowAt refers to.
    Probe(const Probe &that) : mId(that.mId), mPad(0) { sBuilt++; }

    ~Probe() {
        sDestroyed++;
        // Records the id, so a test can tell which object went when, and not only how many.
        sDestroyOrder.push_back(mId);
    }

    std::int64_t mId;
    std::int64_t mPad;
};

class Process : public ZANO::Interface {
public:
    virtual std::int64_t execute() = 0;
};

class ProcessImpl final : public Process {
public:
    ProcessImpl() : mProbe(7) {}
    std::int64_t execute() override { return mProbe.mId; }

    Probe mProbe;
};

// Builds another shared object inside its own construction, as the singleton packs do: the
// member starts empty and the inner make is moved into it. May fail after that.
class NestedImpl final : public Process {
public:
    NestedImpl() : mInner() {
        mInner = ZANO::StrongRef<ProcessImpl>::make();
        // By now mInner is a complete member, so a throw here destroys it during unwinding and
        // releases the inner object, although the destructor of NestedImpl itself never runs.
        dynamic_assert(Probe::may_be_built ());
    }
    std::int64_t execute() override { return mInner.to().execute(); }

    ZANO::StrongRef<ProcessImpl> mInner;
};

// Owns an array built by the array protocol, as a buffer does.
struct ProbeArray {
    // Takes over the elements: they must be fully built, come from GlobalHeap, and have no other
    // owner from here on.
    ProbeArray(Probe *const &elements, const std::int64_t &len) : mElements(elements), mLen(len) {}
    // A copy would destroy the same elements and free the same block a second time.
    ProbeArray(const ProbeArray &) = delete;
    // Runs through the elements from first to last, the opposite of the order used when an array
    // build fails, so the recorded order shows which of the two did the cleaning up. The
    // destructors are called by hand because free only returns the memory.
    ~ProbeArray() {
        for (std::int64_t i = 0; i < mLen; i++)
            mElements[i].~Probe();
        ZANO::GlobalHeap::free(mElements);
    }

    Probe *mElements;
    std::int64_t mLen;
};

ZANO::AnyRef<ProbeArray> build_probes(const std::int64_t &len) {
    ZANO::AnyRef<ProbeArray> ret;
    // Takes the block, builds each element from its index and then calls the last function to hand
    // the elements over. That call makes a second allocation for the owner; should it fail, ret
    // stays empty and the elements are still the business of construct_array.
    ZANO::GlobalHeap::construct_array<Probe>(
        len, [](const std::int64_t &i) { return Probe(i); },
        [&](Probe *const &elements) { ret = ZANO::AnyRef<ProbeArray>::make(elements, len); });
    return ret;
}

class HeapProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        heap_probe::no_fault();
        Probe::reset();
        // Later checks compare with this count and not with zero, since blocks that belong to
        // something outside the test may be alive already.
        mBaseline = heap_probe::live_blocks();
    }

    void TearDown() override {
        // An armed fault that the test never reached must not strike a later allocation. The
        // locals of the test body are already gone at this point, so the counts below must
        // balance.
        heap_probe::no_fault();
        EXPECT_EQ(heap_probe::live_blocks(), mBaseline);
        EXPECT_EQ(Probe::sBuilt, Probe::sDestroyed);
        EXPECT_EQ(Probe::sDirty, 0);
    }

    std::int64_t mBaseline = 0;
};

// Each entry must allocate at least once, release everything before it returns and be repeatable,
// because it runs once to be measured and then twice for each allocation it made.
const struct {
    const char *mName;
    std::function<void()> mMake;
} kMakers[] = {
    {"AnyRef make", [] { auto ref = ZANO::AnyRef<Probe>::make(1); }},
    {"AnyRef clone",
     [] {
         auto ref = ZANO::AnyRef<Probe>::make(1);
         auto copy = ref.clone();
     }},
    {"AutoRef make", [] { auto ref = ZANO::AutoRef<Probe>::make(2); }},
    {"SharedRef make and copy",
     [] {
         auto ref = ZANO::SharedRef<Probe>::make(3);
         auto copy = ref;
     }},
    {"Function from a lambda",
     [] {
         // The lambda carries 32 bytes of captured data and needs a block from the heap, unlike
         // the plain function tested further down.
         const std::int64_t words[4] = {1, 2, 3, 4};
         ZANO::Function<std::int64_t()> function([words] { return words[3]; });
     }},
    {"UniqueRef", [] { ZANO::UniqueRef<int> handle([](int &fd) { fd = 5; }, [](int &fd) { fd = -1; }); }},
    {"StrongRef make", [] { auto ref = ZANO::StrongRef<ProcessImpl>::make(); }},
    {"StrongRef conversion",
     [] {
         auto ref = ZANO::StrongRef<ProcessImpl>::make();
         ZANO::StrongRef<Process> process = ref;
     }},
    {"nested make", [] { ZANO::StrongRef<Process> process = ZANO::StrongRef<NestedImpl>::make(); }},
    {"array build", [] { auto probes = build_probes(4); }},
    // A short text shares one block with its holder.
    {"short text", [] { const ZANO::String<char> text("abc"); }},
};

TEST_F(HeapProtocol, EveryFailedAllocationGivesBackWhatWasTaken) {
    for (const auto &maker : kMakers) {
        SCOPED_TRACE(maker.mName);
        // A run without faults measures how many allocations the maker needs; the loop below then
        // fails each of them in turn, so a maker that starts to allocate more is covered without a
        // change here.
        const std::int64_t before = heap_probe::allocations();
        maker.mMake();
        const std::int64_t count = heap_probe::allocations() - before;
        ASSERT_GT(count, 0);
        ASSERT_EQ(heap_probe::live_blocks(), mBaseline);
        for (std::int64_t k = 1; k <= count; k++) {
            for (const Fault fault : {Fault::NULL_BLOCK, Fault::MISALIGNED}) {
                SCOPED_TRACE("allocation " + std::to_string(k) +
                             (fault == Fault::NULL_BLOCK ? " null" : " misaligned"));
                // The last argument is the offset in bytes of the misaligned address; 4 is not a
                // multiple of 8, the alignment that the blocks of these makers need.
                heap_probe::fail_at(k, fault, 4);
                const std::string text = failure_text(maker.mMake);
                heap_probe::no_fault();
                // The failing variable depends on the form of alloc. For one object, r1x is the
                // null test and r2x the alignment test; for an array, r1x is the byte count and
                // the two tests move on to r2x and r3x.
                const bool allocation_check =
                    is_check(text, "r1x != nullptr", "ZANO::GlobalHeap::alloc(", kBasic) ||
                    is_check(text, "r2x != nullptr", "ZANO::GlobalHeap::alloc(", kBasic) ||
                    is_check(text, "r3x != nullptr", "ZANO::GlobalHeap::alloc(", kBasic);
                EXPECT_TRUE(allocation_check) << text;
                EXPECT_EQ(heap_probe::live_blocks(), mBaseline);
                EXPECT_EQ(Probe::sBuilt, Probe::sDestroyed);
            }
        }
    }
}

TEST_F(HeapProtocol, OneObjectAllocationNamesItsCheck) {
    heap_probe::fail_at(1, Fault::NULL_BLOCK);
    // The bracketed part is how GCC spells the template arguments in a function signature; another
    // compiler would word it differently.
    EXPECT_TRUE(is_check(failure_text([] { ZANO::GlobalHeap::alloc(ZANO::ARGVP<ZANO::TEMP<Probe>>); }),
                         "r1x != nullptr", "[with T = {anonymous}::Probe]", kBasic));
    heap_probe::fail_at(1, Fault::MISALIGNED, 4);
    EXPECT_TRUE(is_check(failure_text([] { ZANO::GlobalHeap::alloc(ZANO::ARGVP<ZANO::TEMP<Probe>>); }),
                         "r2x != nullptr", "[with T = {anonymous}::Probe]", kBasic));
}

TEST_F(HeapProtocol, ArrayAllocationChecks) {
    const auto alloc_int64 = [](const std::int64_t &len) {
        return failure_text([&] { ZANO::GlobalHeap::alloc(ZANO::ARGVP<ZANO::TEMP<std::int64_t>>, len); });
    };
    // The sign of the byte count is not enough to detect overflow: (2^61 + 1) * 8 is 2^64 + 8,
    // which wraps to a harmless-looking 8 and would give a block far too small.
    const struct {
        std::int64_t mLen;
        const char *mExpression;
    } kCases[] = {
        {0, "len > 0"},
        {-1, "len > 0"},
        {std::int64_t(1) << 60, "r1x > 0"},       // 2^63: negative as a signed product
        {std::int64_t(1) << 61, "r1x > 0"},       // 2^64: wraps to 0
        {(std::int64_t(1) << 61) + 1, "r1x > 0"}, // wraps to 8, a positive byte count
        {INT64_MAX, "r1x > 0"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.mLen);
        // The length has to be refused before the heap is asked for anything, so the counter must
        // stand still.
        const std::int64_t before = heap_probe::allocations();
        EXPECT_TRUE(is_check(alloc_int64(c.mLen), c.mExpression, "ZANO::GlobalHeap::alloc(", kBasic));
        EXPECT_EQ(heap_probe::allocations(), before) << "no memory may be requested";
    }
    heap_probe::fail_at(1, Fault::NULL_BLOCK);
    EXPECT_TRUE(is_check(alloc_int64(3), "r2x != nullptr", "[with T = long int;", kBasic));
    heap_probe::fail_at(1, Fault::MISALIGNED, 4);
    EXPECT_TRUE(is_check(alloc_int64(3), "r3x != nullptr", "[with T = long int;", kBasic));
}

TEST_F(HeapProtocol, AlignmentTestFollowsTheElementType) {
    // Alignment 1 never fails; alignment 2 fails for an odd address only.
    heap_probe::fail_at(1, Fault::MISALIGNED, 1);
    EXPECT_EQ(failure_text([] { ZANO::GlobalHeap::alloc(ZANO::ARGVP<ZANO::TEMP<char>>, 5); }), "");
    heap_probe::fail_at(1, Fault::MISALIGNED, 2);
    EXPECT_EQ(failure_text([] { ZANO::GlobalHeap::alloc(ZANO::ARGVP<ZANO::TEMP<char16_t>>, 5); }), "");
    heap_probe::fail_at(1, Fault::MISALIGNED, 1);
    EXPECT_TRUE(is_check(failure_text([] { ZANO::GlobalHeap::alloc(ZANO::ARGVP<ZANO::TEMP<char16_t>>, 5); }),
                         "r3x != nullptr", "[with T = char16_t;", kBasic));
}

TEST_F(HeapProtocol, EmptyScopedPointerRefusesAccess) {
    EXPECT_TRUE(is_check(failure_text([] { ZANO::ScopedPtr<ZANO::TEMP<Probe>, ZANO::GlobalHeap>().to(); }),
                         "mPointer != nullptr", "ZANO::ScopedPtr<ZANO::TEMP<T>, ZANO::GlobalHeap>::to()",
                         kBasic));
    // The array form is a specialisation of its own, and its signature is printed with a space
    // before the brackets.
    EXPECT_TRUE(is_check(failure_text([] { ZANO::ScopedPtr<ZANO::TEMP<Probe>[], ZANO::GlobalHeap>().to(); }),
                         "mPointer != nullptr", "ZANO::ScopedPtr<ZANO::TEMP<T> [], ZANO::GlobalHeap>::to()",
                         kBasic));
}

TEST_F(HeapProtocol, ConstructorsSeeZeroFilledStorage) {
    // The heap probe fills every fresh block with a pattern, so only a kept zero-fill passes.
    auto any = ZANO::AnyRef<Probe>::make(1);
    auto automatic = ZANO::AutoRef<Probe>::make(2);
    auto shared = ZANO::SharedRef<Probe>::make(3);
    auto strong = ZANO::StrongRef<ProcessImpl>::make();
    auto probes = build_probes(5);
    // Starts at a value other than 0, so that reading 0 below proves that the initialiser ran and
    // found its value cleared.
    std::int64_t handle_seen = -1;
    ZANO::UniqueRef<std::int64_t> handle([&](std::int64_t &value) { handle_seen = value; },
                                         [](std::int64_t &) {});
    EXPECT_EQ(handle_seen, 0);
    // One probe each for any, automatic and shared, one inside the ProcessImpl, and five in the
    // array. The total also shows that the elements are built in place, since a copy would be
    // counted too.
    EXPECT_EQ(Probe::sBuilt, 9);
    EXPECT_EQ(Probe::sDirty, 0);
}

TEST_F(HeapProtocol, ThrowingConstructorLeavesNothing) {
    Probe::sThrowAt = 1;
    ZANO::AnyRef<Probe> any;
    EXPECT_TRUE(is_check(failure_text([&] { any = ZANO::AnyRef<Probe>::make(1); }), "may_be_built ()",
                         "Probe::Probe(", "tests/zano/zano_heap_test.cpp"));
    // The exception leaves make before the assignment happens, so the reference keeps its empty
    // state.
    EXPECT_FALSE(any.exist());

    // The failed constructor did not raise sBuilt, so the next construction is number 1 again.
    Probe::sThrowAt = 1;
    ZANO::StrongRef<Process> process;
    EXPECT_FALSE(failure_text([&] { process = ZANO::StrongRef<ProcessImpl>::make(); }).empty());
    EXPECT_FALSE(process.exist());

    // The inner object of a nested make was complete: it goes when the outer one fails.
    Probe::reset();
    // Construction 1 is the probe inside the inner ProcessImpl and succeeds; the check in the
    // NestedImpl constructor then asks about number 2 and throws.
    Probe::sThrowAt = 2;
    EXPECT_FALSE(failure_text([&] { process = ZANO::StrongRef<NestedImpl>::make(); }).empty());
    EXPECT_EQ(Probe::sBuilt, 1);
    EXPECT_EQ(Probe::sDestroyed, 1);
    EXPECT_FALSE(process.exist());
}

std::int64_t plain_body() { return 1; }

TEST_F(HeapProtocol, PlainFunctionAndEmptyConversionTakeNoBlock) {
    const std::int64_t before = heap_probe::allocations();
    {
        ZANO::Function<std::int64_t()> function(plain_body);
        EXPECT_EQ(function.invoke(), 1);
        // An empty reference has no object to share, so converting it must give another empty one
        // without allocating.
        const ZANO::StrongRef<ProcessImpl> empty;
        const ZANO::StrongRef<Process> converted = empty;
        EXPECT_FALSE(converted.exist());
    }
    EXPECT_EQ(heap_probe::allocations(), before);
}

TEST_F(HeapProtocol, FailedHandOverDestroysTheObjectOnce) {
    // The object is complete when the hand-over function throws, so construct still has to destroy
    // it, and exactly once.
    const std::string text =
        failure_text([] { ZANO::GlobalHeap::construct<Probe>([](Probe &) { dynamic_assert(false); }, 9); });
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(Probe::sBuilt, 1);
    EXPECT_EQ(Probe::sDestroyed, 1);
}

TEST_F(HeapProtocol, ThrowingElementDestroysBuiltElementsInReverse) {
    // Elements 0, 1 and 2 are built and the constructor of element 3 throws; element 3 was never
    // complete and so is missing from the order.
    Probe::sThrowAt = 4;
    EXPECT_FALSE(failure_text([] { build_probes(6); }).empty());
    EXPECT_EQ(Probe::sDestroyOrder, (std::vector<std::int64_t>{2, 1, 0}));

    // When the owner cannot be made, every element goes, last first.
    Probe::reset();
    // Allocation 1 is the array and allocation 2 its owner, so all four elements exist when the
    // failure strikes.
    heap_probe::fail_at(2, Fault::NULL_BLOCK);
    EXPECT_FALSE(failure_text([] { build_probes(4); }).empty());
    EXPECT_EQ(Probe::sDestroyOrder, (std::vector<std::int64_t>{3, 2, 1, 0}));
}

TEST_F(HeapProtocol, GuardOfAClearedScopedPointerDestroysNothing) {
    auto block = ZANO::GlobalHeap::alloc(ZANO::ARGVP<ZANO::TEMP<Probe>>);
    Probe *object = nullptr;
    {
        // Declared after block and in an inner scope, so it ends while block still exists; it
        // looks at the pointer only then.
        ZANO::ScopedPtr<ZANO::TEMP<Probe>, ZANO::GlobalHeap>::destroy_built guard(block);
        // Must come before the constructor, which counts any non-zero byte it finds as dirty
        // storage.
        block.to()->zeroize();
        object = ::new (static_cast<void *>(block.to())) Probe(4);
        guard.mark_built();
        // Gives up ownership without freeing. The guard has been told that the object is built,
        // yet finds no pointer when it ends and must leave the object alone.
        block.clear();
    }
    EXPECT_EQ(Probe::sDestroyed, 0);
    // Nothing owns the object any more, so the test destroys and frees it by hand; without this
    // the balance checked in TearDown would not come out.
    object->~Probe();
    ZANO::GlobalHeap::free(object);
}

TEST_F(HeapProtocol, HandleDeletersRunOncePerBuiltHolder) {
    std::int64_t closed = 0;
    // The value -1 stands for a handle that was not opened, so it is not counted as closed.
    const auto deleter = [&](int &fd) {
        if (fd != -1)
            closed++;
    };
    {
        ZANO::UniqueRef<int> handle([](int &fd) { fd = 3; }, deleter);
        ZANO::UniqueRef<int> failed_open([](int &fd) { fd = -1; }, deleter);
    }
    // Only the handle holding 3 counts; the one set to -1 adds nothing, whether or not its deleter
    // is called.
    EXPECT_EQ(closed, 1);
    heap_probe::fail_at(1, Fault::NULL_BLOCK);
    EXPECT_FALSE(
        failure_text([&] { ZANO::UniqueRef<int> handle([](int &fd) { fd = 3; }, deleter); }).empty());
    // The initialiser throws before setting fd, which is then still 0 from the cleared storage. As
    // 0 is not -1, a deleter run by mistake would raise the count to 2.
    EXPECT_FALSE(failure_text([&] {
                     ZANO::UniqueRef<int> handle([](int &) { dynamic_assert(false); }, deleter);
                 }).empty());
    EXPECT_EQ(closed, 1);
}

} // namespace
