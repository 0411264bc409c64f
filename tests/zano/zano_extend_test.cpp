// Strong and weak references: their counts, their release order, their behaviour against
// std::shared_ptr and std::weak_ptr, and their use from several threads.
#include "heap_probe.hpp"

#include "failure_text.hpp"
#include "zano_extend.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using zano_test::failure_text;
using zano_test::is_check;
using zano_test::kCore;
using zano_test::kExtend;

// A one-base interface at the start of its implementation, as the processes are.
class Process : public ZANO::Interface {
public:
    virtual std::int64_t execute() = 0;
};

class ProcessImpl final : public Process {
public:
    // Counts the objects whose destructor has not run. It is atomic because the last handle may be
    // dropped on any thread.
    static inline std::atomic<std::int64_t> sAlive{0};

    // Delegates, so the count rises once for either constructor.
    ProcessImpl() : ProcessImpl(0) {}
    explicit ProcessImpl(const std::int64_t &id) : mId(id), mAlive(true) { sAlive++; }
    ~ProcessImpl() override {
        // Lets the threaded test notice a handle that leads to an object whose destructor has
        // already begun.
        mAlive = false;
        sAlive--;
    }

    std::int64_t execute() override { return mId; }

    std::int64_t mId;
    std::atomic<bool> mAlive;
};

template <class T> using VIEW = ZANO::WeakRef::Private::ImplHolder<T>;

struct Counts {
    std::int64_t mViewCount; // handles on this view
    std::int64_t mPackViews; // views on the control block
    std::int64_t mStrong;    // strong count of the control block
    bool mHolds;             // the control block still owns the object

    bool operator==(const Counts &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Counts &c) {
    return out << "{view " << c.mViewCount << ", views " << c.mPackViews << ", strong " << c.mStrong
               << ", holds " << c.mHolds << "}";
}

// Reads the counts behind a handle. T must be the type the view was made for, since the cast is
// not checked, and the holder must not be null.
template <class T> Counts counts_of(ZANO::WeakRef::Holder *const &holder) {
    const auto *view = static_cast<const VIEW<T> *>(holder);
    const ZANO::WeakRef::THIS_PACK &pack = *view->mStrongPointer;
    return Counts{view->mWeakCounter.fetch(), pack.mWeakCounter.fetch(), pack.mStrongCounter.fetch(),
                  pack.mHolder.exist()};
}

// Takes T from the handle, so the cast above always gets the handle's own type.
template <class T> Counts counts_of(const ZANO::StrongRef<T> &handle) {
    return counts_of<T>(handle.holder());
}

// Each test must end with as many live blocks as it began with and with no live ProcessImpl.
// Handles local to a test body are released before TearDown runs, so they do not count as leaks.
class SharedObjects : public ::testing::Test {
protected:
    void SetUp() override {
        heap_probe::no_fault();
        mBaseline = heap_probe::live_blocks();
    }
    void TearDown() override {
        EXPECT_EQ(heap_probe::live_blocks(), mBaseline);
        EXPECT_EQ(ProcessImpl::sAlive.load(), 0);
    }

    std::int64_t mBaseline = 0;
};

TEST_F(SharedObjects, MakeAndCopyCount) {
    auto first = ZANO::StrongRef<ProcessImpl>::make(1);
    EXPECT_EQ(counts_of(first), (Counts{1, 1, 1, true}));
    ZANO::WeakRef::THIS_PACK *const pack = first.holder()->strong_pointer();
    // The control block records its own address.
    EXPECT_EQ(pack->mBlock, static_cast<void *>(pack));
    EXPECT_EQ(heap_probe::live_blocks(), mBaseline + 3) << "control block, object holder, view";
    {
        const ZANO::StrongRef<ProcessImpl> copy = first;
        EXPECT_EQ(copy.holder(), first.holder());
        // A copy of the same type shares the view: the handles on it and the strong count go from
        // 1 to 2, while the block still has one view.
        EXPECT_EQ(counts_of(first), (Counts{2, 1, 2, true}));
    }
    EXPECT_EQ(counts_of(first), (Counts{1, 1, 1, true}));
    EXPECT_EQ(first.to().execute(), 1);
}

TEST_F(SharedObjects, FactoryHandsOverOneInterfaceView) {
    // The conversion adds a view for Process. The temporary handle then goes at the end of the
    // statement and takes its own view along, which leaves three blocks again and all counts at 1.
    ZANO::StrongRef<Process> process = ZANO::StrongRef<ProcessImpl>::make(2);
    EXPECT_EQ(counts_of(process), (Counts{1, 1, 1, true}));
    EXPECT_EQ(heap_probe::live_blocks(), mBaseline + 3)
        << "the implementation's view went with the temporary";
    EXPECT_EQ(process.to().execute(), 2);
    const ZANO::Reference view = process.holder()->reference();
    // The view describes the interface it was made for, not the class of the object behind it.
    EXPECT_EQ(view.mTypeMid, ZANO::Class<Process>::static_type_mid(ZANO::ARGVP<Process>));
    EXPECT_EQ(view.mTypeAbi.mSize, std::int64_t(sizeof(Process)));
}

TEST_F(SharedObjects, ConversionsAddViewsOnOneBlock) {
    const auto source = ZANO::StrongRef<ProcessImpl>::make(3);
    const ZANO::StrongRef<Process> a = source;
    const ZANO::StrongRef<Process> b = source;
    EXPECT_NE(a.holder(), b.holder());
    EXPECT_EQ(a.holder()->strong_pointer(), source.holder()->strong_pointer());
    // Every conversion makes a view of its own, even to the same type. With the source that gives
    // three views with one handle each, and a strong count of 3.
    EXPECT_EQ(counts_of(source), (Counts{1, 3, 3, true}));
    EXPECT_EQ(counts_of(a), (Counts{1, 3, 3, true}));
    // All views lead to the one object; only the static type differs.
    EXPECT_EQ(&a.to(), static_cast<const Process *>(&source.to()));
}

TEST_F(SharedObjects, WeakHandleOutlivesTheObject) {
    auto strong = ZANO::StrongRef<Process>(ZANO::StrongRef<ProcessImpl>::make(4));
    ZANO::WeakRef weak(strong);
    ZANO::WeakRef::Holder *const view = weak.holder();
    // A weak handle joins the view of its source, so the view has two handles but the strong count
    // stays at 1.
    EXPECT_EQ(counts_of<Process>(view), (Counts{2, 1, 1, true}));
    strong = ZANO::StrongRef<Process>();
    EXPECT_EQ(ProcessImpl::sAlive.load(), 0) << "the object goes with its last strong handle";
    // -1 marks a destroyed object. It differs from 0, the count of a block that never had a strong
    // handle.
    EXPECT_EQ(counts_of<Process>(view), (Counts{1, 1, -1, false}));
    // Once the object is dead the view still answers, but with an empty reference: null address,
    // identity 0, size 0 and no name.
    const ZANO::Reference dead = view->reference();
    EXPECT_EQ(dead.mPointer, nullptr);
    EXPECT_EQ(dead.mTypeMid, 0);
    EXPECT_EQ(dead.mTypeAbi.mSize, 0);
    EXPECT_EQ(dead.mTypeAbi.mName, nullptr);
    {
        // A strong handle from a weak one after the object died holds the view but no object.
        ZANO::StrongRef<Process> late(weak);
        EXPECT_EQ(late.holder(), view);
        EXPECT_FALSE(late.exist());
        // The late handle counts on the view, while the strong count stays at -1, so its release
        // cannot destroy the object a second time.
        EXPECT_EQ(counts_of<Process>(view), (Counts{2, 1, -1, false}));
        // This handle has a view, so the failure comes from the reference check on the null
        // address. A handle without a view fails earlier, in to() itself.
        EXPECT_TRUE(is_check(failure_text([&] { late.to(); }), "r1x",
                             "ZANO::SafeReference<T>::SafeReference(", kCore));
        // Conversion needs a live object as well; the check fails for the source type, Process.
        EXPECT_TRUE(is_check(failure_text([&] { ZANO::StrongRef<ZANO::Interface> base = late; }), "r1x",
                             "[with T = {anonymous}::Process]", kCore));
    }
    EXPECT_EQ(counts_of<Process>(view), (Counts{1, 1, -1, false}));
    EXPECT_GT(heap_probe::live_blocks(), mBaseline) << "the weak handle keeps the view and the block";
}

TEST_F(SharedObjects, EmptyHandlesTakeNoCounts) {
    const ZANO::StrongRef<ProcessImpl> empty;
    // The number of allocations is compared, not the number of live blocks, so a block made and
    // freed in between would show as well.
    const std::int64_t before = heap_probe::allocations();
    ZANO::StrongRef<ProcessImpl> copy = empty;
    ZANO::StrongRef<Process> converted = empty;
    ZANO::WeakRef weak(empty);
    ZANO::StrongRef<ProcessImpl> promoted(weak);
    ZANO::StrongRef<ProcessImpl> moved = std::move(copy);
    EXPECT_FALSE(copy.exist() || converted.exist() || promoted.exist() || moved.exist() || empty.exist());
    EXPECT_EQ(heap_probe::allocations(), before);
    EXPECT_EQ(weak.holder(), nullptr);
    // The source's reader count is back at 0, or this move would wait for ever.
    ZANO::StrongRef<ProcessImpl> taken = std::move(const_cast<ZANO::StrongRef<ProcessImpl> &>(empty));
}

TEST_F(SharedObjects, MoveAssignmentReleasesTheTargetFirst) {
    auto a = ZANO::StrongRef<ProcessImpl>::make(5);
    auto b = ZANO::StrongRef<ProcessImpl>::make(6);
    ZANO::WeakRef::Holder *const view = a.holder();
    auto &self = a;
    // Moving a handle onto itself must leave its view and counts as they were; releasing the
    // target without this case would destroy the object.
    a = std::move(self);
    EXPECT_EQ(a.holder(), view);
    EXPECT_EQ(counts_of(a), (Counts{1, 1, 1, true}));
    a = std::move(b);
    // Object 5 lost its only handle when the target was overwritten, so object 6 alone is left.
    EXPECT_EQ(ProcessImpl::sAlive.load(), 1);
    EXPECT_EQ(a.to().execute(), 6);
    EXPECT_FALSE(b.exist());
    EXPECT_EQ(b.holder(), nullptr);
    // A handle that was moved from can be assigned again and then counts like any other copy.
    b = a;
    EXPECT_EQ(counts_of(a), (Counts{2, 1, 2, true}));
}

TEST_F(SharedObjects, ChecksNameTheirHandles) {
    ZANO::StrongRef<Process> empty;
    EXPECT_TRUE(is_check(failure_text([&] { empty.to(); }), "r1x != nullptr", "T& ZANO::StrongRef<T>::to() &",
                         kExtend));
    const ZANO::StrongRef<Process> &const_empty = empty;
    EXPECT_TRUE(is_check(failure_text([&] { const_empty.to(); }), "r1x != nullptr",
                         "const T& ZANO::StrongRef<T>::to() const &", kExtend));
    EXPECT_TRUE(is_check(failure_text([] { ZANO::StrongRef<Process>::release(nullptr); }),
                         "pointer != nullptr", "ZANO::StrongRef<T>::release(", kExtend));
}

TEST_F(SharedObjects, ViewSlotsCheckTheirCounts) {
    // The block and the view are plain locals here, with no object held and all counts at 0, so
    // each slot can be called out of its usual order.
    ZANO::WeakRef::THIS_PACK pack;
    std::int64_t value = 0;
    VIEW<std::int64_t> view(&pack, &value);
    const char *const aquire = "ZANO::WeakRef::Private::ImplHolder<T>::strong_aquire() [with T = long int]";
    const char *const release = "ZANO::WeakRef::Private::ImplHolder<T>::strong_release() [with T = long int]";
    EXPECT_TRUE(
        is_check(failure_text([&] { view.strong_aquire(); }), "mWeakCounter.fetch () > 0", aquire, kExtend));
    EXPECT_TRUE(is_check(failure_text([&] { view.strong_release(); }), "mWeakCounter.fetch () > 0", release,
                         kExtend));
    // The refused calls stopped at their check before touching the strong count.
    EXPECT_EQ(pack.mStrongCounter.fetch(), 0);

    view.weak_aquire();
    view.weak_aquire();
    EXPECT_EQ(view.mWeakCounter.fetch(), 2);
    EXPECT_EQ(pack.mWeakCounter.fetch(), 1) << "only a view's first handle counts on the block";

    // The view has handles now, so the first check passes; the block holds no object, so the
    // second one fails.
    EXPECT_TRUE(is_check(failure_text([&] { view.strong_aquire(); }),
                         "DEREF[mStrongPointer].mHolder.exist ()", aquire, kExtend));
    // The count is raised before the object is checked, so the failed call leaves it at 1.
    EXPECT_EQ(pack.mStrongCounter.fetch(), 1);

    // Sets by hand the state of a block whose object is destroyed. Neither call may fail or move
    // the count from there.
    pack.mStrongCounter.store(-1);
    view.strong_aquire();
    view.strong_release();
    EXPECT_EQ(pack.mStrongCounter.fetch(), -1) << "a destroyed object's count stays at -1";

    const ZANO::WeakRef::Private::MutexCounter readers;
    // Unlocking a counter that nobody has locked fails. The lock below uses the same counter after
    // that failure and is expected to fail too, so the two calls depend on their order.
    EXPECT_TRUE(is_check(failure_text([&] { readers.unlock(); }), "r1x >= 0",
                         "ZANO::WeakRef::Private::MutexCounter::unlock() const", kExtend));
    EXPECT_TRUE(is_check(failure_text([&] { readers.lock(); }), "r1x >= 1",
                         "ZANO::WeakRef::Private::MutexCounter::lock() const", kExtend));
}

TEST_F(SharedObjects, BlockThatNeverLivedDestroysItsObject) {
    ZANO::WeakRef weak;
    // Builds by hand what make would build, but without a strong handle, to reach a state in which
    // the strong count never leaves 0.
    ZANO::GlobalHeap::construct<ZANO::WeakRef::THIS_PACK>([&](ZANO::WeakRef::THIS_PACK &pack) {
        pack.mBlock = &pack;
        pack.mHolder = ZANO::AnyRef<ProcessImpl>::make(7);
        ProcessImpl *const object = &pack.mHolder.to(ZANO::ARGVP<ProcessImpl>);
        ZANO::GlobalHeap::construct<VIEW<ProcessImpl>>(
            [&](VIEW<ProcessImpl> &view) {
                // The weak handle must be taken while the view is being set up: it becomes the
                // view's first handle and keeps both view and block.
                weak = ZANO::WeakRef(static_cast<ZANO::WeakRef::Holder *>(&view));
            },
            &pack, object);
    });
    EXPECT_EQ(counts_of<ProcessImpl>(weak.holder()), (Counts{1, 1, 0, true}));
    // No strong handle ever ends here, so the object goes only because the block that owns it is
    // destroyed with its last view.
    weak = ZANO::WeakRef();
    EXPECT_EQ(ProcessImpl::sAlive.load(), 0);
}

TEST_F(SharedObjects, OneIdentityFromEveryPath) {
    const auto strong = ZANO::StrongRef<ProcessImpl>::make(8);
    // The type is erased to void, yet the reference still reports the identity of the object it
    // holds.
    const ZANO::AnyRef<void> held(ZANO::AnyRef<ProcessImpl>::make(9));
    const std::int64_t identity = ZANO::Class<ProcessImpl>::static_type_mid(ZANO::ARGVP<ProcessImpl>);
    EXPECT_EQ(ZANO::Class<ProcessImpl>().type_mid(), identity);
    EXPECT_EQ(held.type_mid(), identity);
    EXPECT_EQ(strong.holder()->reference().mTypeMid, identity);
    EXPECT_EQ(strong.holder()->strong_pointer()->mHolder.type_mid(), identity);
    EXPECT_EQ(strong.holder()->reference().mTypeAbi.mName,
              ZANO::Class<ProcessImpl>::static_type_abi(ZANO::ARGVP<ProcessImpl>).mName);
}

// Tries to revive itself while it is being destroyed: a weak handle to itself is promoted
// from its own destructor.
class SelfReviving final : public Process {
public:
    static inline bool sRevived = false;
    static inline bool sViewSawObject = false;

    std::int64_t execute() override { return 0; }

    // The strong count has already dropped when this body runs, so the promotion must give an
    // empty handle and the view must already answer with a null address.
    ~SelfReviving() override {
        const ZANO::StrongRef<SelfReviving> again(mSelf);
        sRevived = again.exist();
        sViewSawObject = mSelf.holder()->reference().mPointer != nullptr;
    }

    // Weak on purpose: a strong handle to itself would keep the object alive for ever.
    ZANO::WeakRef mSelf;
};

TEST_F(SharedObjects, DyingObjectIsNeverRevived) {
    // Both start as true, so the test passes only if the destructor really ran and set them to
    // false.
    SelfReviving::sRevived = SelfReviving::sViewSawObject = true;
    {
        auto strong = ZANO::StrongRef<SelfReviving>::make();
        // Set after make, because no handle to the object exists while it is being constructed.
        strong.to().mSelf = ZANO::WeakRef(strong);
    }
    EXPECT_FALSE(SelfReviving::sRevived);
    EXPECT_FALSE(SelfReviving::sViewSawObject);
}

// The same objects through std::shared_ptr, with a control block whose life an allocator
// reports.
struct StdProcess {
    virtual ~StdProcess() = default;
};

// One flag per object and one per control block, indexed by the object's id; 1 means alive.
struct Liveness {
    std::vector<char> mObject;
    std::vector<char> mBlock;
};

// Keeps a reference to the flags, so they must outlive the object.
struct StdImpl final : StdProcess {
    StdImpl(Liveness &liveness, const std::int64_t &id) : mLiveness(liveness), mId(id) {
        mLiveness.mObject[mId] = 1;
    }
    ~StdImpl() override { mLiveness.mObject[mId] = 0; }

    Liveness &mLiveness;
    std::int64_t mId;
};

// std::allocate_shared puts object and control block into one allocation, which is freed only when
// the last weak pointer goes. Setting the flag here therefore shows the life of the control block.
template <class T> struct BlockAllocator {
    using value_type = T;

    BlockAllocator(Liveness &liveness, const std::int64_t &id) : mLiveness(&liveness), mId(id) {}
    // std::allocate_shared rebinds the allocator to a type of its own; the copy must carry the
    // same flags and id.
    template <class U>
    BlockAllocator(const BlockAllocator<U> &that) : mLiveness(that.mLiveness), mId(that.mId) {}

    T *allocate(std::size_t n) {
        mLiveness->mBlock[mId] = 1;
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T *p, std::size_t n) {
        mLiveness->mBlock[mId] = 0;
        std::allocator<T>().deallocate(p, n);
    }
    template <class U> bool operator==(const BlockAllocator<U> &that) const { return mId == that.mId; }

    Liveness *mLiveness;
    std::int64_t mId;
};

class Tracked final : public Process {
public:
    Tracked(Liveness &liveness, const std::int64_t &id) : mLiveness(liveness), mId(id) {
        mLiveness.mObject[mId] = 1;
    }
    ~Tracked() override { mLiveness.mObject[mId] = 0; }
    std::int64_t execute() override { return mId; }

    Liveness &mLiveness;
    std::int64_t mId;
};

enum class Kind { EMPTY, STRONG_IMPL, STRONG_BASE, WEAK_IMPL, WEAK_BASE };

// The same handle in both libraries. mKind says which members are in use, and the others stay
// empty.
struct Slot {
    Kind mKind = Kind::EMPTY;
    ZANO::StrongRef<Tracked> mImpl;
    ZANO::StrongRef<Process> mBase;
    ZANO::WeakRef mWeak;
    // A strong handle whose object died holds only a weak count: its mirror is a weak_ptr.
    std::shared_ptr<StdImpl> mStdImpl;
    std::shared_ptr<StdProcess> mStdBase;
    std::weak_ptr<StdImpl> mStdWeakImpl;
    std::weak_ptr<StdProcess> mStdWeakBase;
};

// Runs 4000 random steps on handles of both libraries side by side. After each completed step
// every object and every control block made so far must be alive in both or dead in both.
TEST_F(SharedObjects, BehavesLikeSharedAndWeakPointers) {
    constexpr int kSlots = 8;
    constexpr int kSteps = 4000;
    // Declared before the slots, so it is destroyed after them: the destructors of the remaining
    // objects still write to it.
    Liveness ours;
    Liveness theirs;
    std::vector<ZANO::WeakRef::THIS_PACK *> packs;
    // The heap may hand out the address of a freed block again, so a block is known by its address
    // together with its serial.
    std::vector<std::int64_t> serials;
    std::vector<Slot> slots(kSlots);
    // A fixed seed, so a failing step can be repeated.
    std::mt19937_64 random(20240611);

    for (int step = 0; step < kSteps; step++) {
        Slot &to = slots[random() % kSlots];
        Slot &from = slots[random() % kSlots];
        // Built apart from the target, because to and from may be the same slot.
        Slot next;
        switch (random() % 7) {
        case 0: { // make
            const std::int64_t id = std::int64_t(packs.size());
            // The flags must exist before the objects do, since the constructors write to them by
            // index.
            for (Liveness *l : {&ours, &theirs}) {
                l->mObject.push_back(0);
                l->mBlock.push_back(0);
            }
            next.mKind = Kind::STRONG_IMPL;
            next.mImpl = ZANO::StrongRef<Tracked>::make(ours, id);
            next.mStdImpl = std::allocate_shared<StdImpl>(BlockAllocator<StdImpl>(theirs, id), theirs, id);
            packs.push_back(next.mImpl.holder()->strong_pointer());
            serials.push_back(heap_probe::serial_of(packs.back()));
            ours.mBlock[id] = 1;
            break;
        }
        case 1: // copy
            next.mKind = from.mKind;
            next.mImpl = from.mImpl;
            next.mBase = from.mBase;
            next.mWeak = from.mWeak;
            next.mStdImpl = from.mStdImpl;
            next.mStdBase = from.mStdBase;
            next.mStdWeakImpl = from.mStdWeakImpl;
            next.mStdWeakBase = from.mStdWeakBase;
            break;
        case 2: // convert to the interface
            // Leaving here skips the assignment and the comparison, as nothing has changed.
            if (from.mKind != Kind::STRONG_IMPL)
                continue;
            if (!from.mImpl.exist()) {
                // Converting a strong handle whose object is dead must fail. std::shared_ptr has
                // no such case, so nothing is mirrored.
                EXPECT_FALSE(failure_text([&] { ZANO::StrongRef<Process> base = from.mImpl; }).empty());
                continue;
            }
            next.mKind = Kind::STRONG_BASE;
            next.mBase = from.mImpl;
            next.mStdBase = from.mStdImpl;
            break;
        case 3: // weaken
            if (from.mKind == Kind::STRONG_IMPL) {
                next.mKind = Kind::WEAK_IMPL;
                next.mWeak = ZANO::WeakRef(from.mImpl);
                // If the object is dead the mirror has no shared_ptr left, so the weak count comes
                // from the weak_ptr that stands in for it.
                next.mStdWeakImpl = from.mStdImpl ? std::weak_ptr<StdImpl>(from.mStdImpl) : from.mStdWeakImpl;
            } else if (from.mKind == Kind::STRONG_BASE) {
                next.mKind = Kind::WEAK_BASE;
                next.mWeak = ZANO::WeakRef(from.mBase);
                next.mStdWeakBase =
                    from.mStdBase ? std::weak_ptr<StdProcess>(from.mStdBase) : from.mStdWeakBase;
            } else {
                continue;
            }
            break;
        case 4: // promote
            if (from.mKind == Kind::WEAK_IMPL) {
                next.mKind = Kind::STRONG_IMPL;
                next.mImpl = ZANO::StrongRef<Tracked>(from.mWeak);
                next.mStdImpl = from.mStdWeakImpl.lock();
                // A failed promotion still leaves a handle that keeps the view and the block.
                // Without this weak_ptr the mirror's block could be freed earlier, and the
                // comparison would fail.
                if (!next.mStdImpl)
                    next.mStdWeakImpl = from.mStdWeakImpl;
                EXPECT_EQ(next.mImpl.exist(), bool(next.mStdImpl));
            } else if (from.mKind == Kind::WEAK_BASE) {
                next.mKind = Kind::STRONG_BASE;
                next.mBase = ZANO::StrongRef<Process>(from.mWeak);
                next.mStdBase = from.mStdWeakBase.lock();
                if (!next.mStdBase)
                    next.mStdWeakBase = from.mStdWeakBase;
                EXPECT_EQ(next.mBase.exist(), bool(next.mStdBase));
            } else {
                continue;
            }
            break;
        // next stays empty, so the assignment below releases whatever the target held.
        case 5: // drop
            break;
        case 6: // move
            next = std::move(from);
            // Moving a Slot only copies mKind, so the source must be reset to count as empty.
            from = Slot();
            break;
        }
        to = std::move(next);

        for (std::size_t id = 0; id < packs.size(); id++) {
            ours.mBlock[id] = heap_probe::alive(packs[id], serials[id]);
            // Stops at the first difference, because every later step would build on states that
            // no longer agree.
            ASSERT_EQ(ours.mObject[id], theirs.mObject[id]) << "object " << id << " at step " << step;
            ASSERT_EQ(ours.mBlock[id], theirs.mBlock[id]) << "block " << id << " at step " << step;
        }
    }
}

// Copies, conversions and promotions on several threads from handles that one thread drops.
TEST_F(SharedObjects, CopyAndDropFromSeveralThreads) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    constexpr int kCopies = 200;
    for (int round = 0; round < kRounds; round++) {
        ZANO::StrongRef<ProcessImpl> source = ZANO::StrongRef<ProcessImpl>::make(round);
        const ZANO::WeakRef weak(source);
        // The threads announce themselves here, so the drop comes only once all of them are
        // running.
        std::atomic<int> started{0};
        std::atomic<bool> failed{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; t++)
            threads.emplace_back([&, t] {
                started++;
                for (int i = 0; i < kCopies; i++) {
                    // Reads the handle while the main thread may be replacing it. The copy must
                    // hold the object or be empty, never something in between.
                    const ZANO::StrongRef<ProcessImpl> copy = source;
                    if (copy.exist() && (!copy.to().mAlive || copy.to().mId != round))
                        failed = true;
                    if (t % 2 == 0) {
                        const ZANO::StrongRef<Process> base = copy;
                        // A copy that exists keeps the object alive, so converting it cannot come
                        // out empty.
                        if (copy.exist() && !base.exist())
                            failed = true;
                    }
                    // May be empty once the last strong handle is gone; if it is not, the object
                    // must not have been destroyed.
                    const ZANO::StrongRef<ProcessImpl> promoted(weak);
                    if (promoted.exist() && !promoted.to().mAlive)
                        failed = true;
                }
            });
        while (started.load() < kThreads) {
        }
        // Drops the main handle in the midst of the copying, so the last release may happen on any
        // of the threads.
        source = ZANO::StrongRef<ProcessImpl>();
        for (auto &thread : threads)
            thread.join();
        EXPECT_FALSE(failed.load()) << "round " << round;
        // The weak handle still exists at this point and must not have kept the object alive.
        EXPECT_EQ(ProcessImpl::sAlive.load(), 0) << "round " << round;
    }
}

} // namespace
