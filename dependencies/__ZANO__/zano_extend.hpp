#pragma once
// Handles made for use from several threads: strong and weak references over one control
// block with atomic counts, and the conversion of a strong reference to a base interface.
// A handle crosses module boundaries by value: its two words and the order of its view's
// virtual operations are an interface with the host.

#include "zano_basic.hpp"

#include <atomic>

namespace ZANO {

// One atomic signed 64-bit count; every operation after construction is sequentially
// consistent. Nothing shares a count while it is being constructed.
class AtomicCounter {
public:
    explicit AtomicCounter(std::int64_t value) noexcept { mValue.store(value, std::memory_order_relaxed); }
    AtomicCounter(const AtomicCounter &) = delete;
    AtomicCounter &operator=(const AtomicCounter &) = delete;

    std::int64_t fetch() const noexcept { return mValue.load(); }
    void store(std::int64_t value) noexcept { mValue.store(value); }
    // Both return the new value.
    std::int64_t increase() noexcept { return mValue.fetch_add(1) + 1; }
    std::int64_t decrease() noexcept { return mValue.fetch_sub(1) - 1; }
    // On a failure `expected` receives the value found.
    bool compare_exchange(std::int64_t &expected, std::int64_t value) noexcept {
        return mValue.compare_exchange_strong(expected, value);
    }

private:
    std::atomic<std::int64_t> mValue;
};

// One atomic pointer word.
class AtomicPtr {
public:
    // Nothing shares the word while it is being constructed: the stores need no fence, and a
    // null pointer needs no exchange.
    explicit AtomicPtr(void *const &pointer) noexcept {
        mPointer.store(nullptr, std::memory_order_relaxed);
        void *const r2x = nullptr;
        void *r3x = r2x;
        if (pointer != nullptr)
            mPointer.compare_exchange_strong(r3x, pointer);
        dynamic_assert(r3x == r2x);
    }

    AtomicPtr(const AtomicPtr &) = delete;
    AtomicPtr &operator=(const AtomicPtr &) = delete;

    void *fetch() const noexcept { return mPointer.load(); }
    void *exchange(void *const &pointer) noexcept { return mPointer.exchange(pointer); }
    // Only for a word no other thread can reach yet: a handle under construction.
    void store_unshared(void *pointer) noexcept { mPointer.store(pointer, std::memory_order_release); }

private:
    std::atomic<void *> mPointer;
};

template <class T> class StrongRef;

// A weak handle keeps the bookkeeping of a shared object, not the object; a StrongRef made
// from it holds the object only if the object still lives.
class WeakRef {
public:
    struct THIS_PACK;

    // A view of a shared object, presenting it as one type. Handles reach the control block
    // only through these operations, in this order.
    class Holder : public Interface {
    public:
        virtual THIS_PACK *strong_pointer() const noexcept = 0;
        // All fields zero once the object has been destroyed.
        virtual Reference reference() const noexcept = 0;
        virtual void weak_aquire() = 0;
        virtual void weak_release() noexcept = 0;
        virtual void strong_aquire() = 0;
        virtual void strong_release() = 0;
        virtual void spin_wait() const noexcept = 0;
        virtual void pack_release() noexcept = 0;
        virtual void destroy() noexcept { ::ZANO::Private::destroy_holder(this); }
    };

    struct Private {
        // The reader count of one handle: a thread copying from the handle holds it while it
        // reads the view and takes its counts; a releasing thread waits until it is 0.
        class MutexCounter {
        public:
            MutexCounter() noexcept : mCount(0) {}

            void lock() const {
                const std::int64_t r1x = mCount.increase();
                dynamic_assert(r1x >= 1);
            }

            void unlock() const {
                const std::int64_t r1x = mCount.decrease();
                dynamic_assert(r1x >= 0);
            }

            std::int64_t fetch() const noexcept { return mCount.fetch(); }

        private:
            mutable AtomicCounter mCount;
        };

        template <class T> class ImplHolder;

        // A word that is not a multiple of the holder's alignment reads as no view.
        static Holder *view_of(void *word) noexcept {
            return reinterpret_cast<std::int64_t>(word) % std::int64_t(alignof(Holder)) == 0
                       ? static_cast<Holder *>(word)
                       : nullptr;
        }

        // Takes the view out of a handle, then waits until every thread copying from that handle
        // has taken its own counts. A busy loop: a copy holds the reader count for a few atomic
        // operations only.
        static Holder *take_out(const MutexCounter &readers, AtomicPtr &pointer) noexcept {
            // Only the thread that owns a handle writes its word: a null word stays null.
            if (pointer.fetch() == nullptr)
                return nullptr;
            Holder *const ret = view_of(pointer.exchange(nullptr));
            if (ret == nullptr)
                return nullptr;
            while (readers.fetch() != 0)
                ret->spin_wait();
            return ret;
        }
    };

    WeakRef() noexcept : mReaderCount(), mPointer(nullptr) {}

    explicit WeakRef(Holder *const &pointer) : WeakRef() {
        if (pointer == nullptr)
            return;
        pointer->weak_aquire();
        mPointer.store_unshared(pointer);
    }

    template <class T> explicit WeakRef(const StrongRef<T> &that);

    WeakRef(const WeakRef &that) : WeakRef() { copy_from(that.mReaderCount, that.mPointer); }

    WeakRef(WeakRef &&that) noexcept : WeakRef() {
        mPointer.store_unshared(Private::take_out(that.mReaderCount, that.mPointer));
    }

    WeakRef &operator=(WeakRef &&that) noexcept {
        if (this == &that)
            return *this;
        reset();
        mPointer.exchange(Private::take_out(that.mReaderCount, that.mPointer));
        return *this;
    }

    WeakRef &operator=(const WeakRef &that) {
        if (this == &that)
            return *this;
        WeakRef copy(that);
        return *this = std::move(copy);
    }

    ~WeakRef() noexcept { reset(); }

    // The view held, read without the reader count: the caller keeps the handle from being
    // released or moved while it uses the result.
    Holder *holder() const noexcept { return Private::view_of(mPointer.fetch()); }

private:
    template <class> friend class StrongRef;

    void copy_from(const Private::MutexCounter &readers, const AtomicPtr &pointer) {
        const ScopedGuard<const Private::MutexCounter> guard(readers);
        Holder *const view = Private::view_of(pointer.fetch());
        if (view == nullptr)
            return;
        view->weak_aquire();
        mPointer.store_unshared(view);
    }

    void reset() noexcept {
        Holder *const view = Private::take_out(mReaderCount, mPointer);
        if (view != nullptr)
            view->weak_release();
    }

    Private::MutexCounter mReaderCount;
    AtomicPtr mPointer;
};

// The control block of one shared object. The strong count is 0 only before the first strong
// handle exists and -1 once the object has been destroyed; the weak count is the number of
// views whose own count is above 0.
struct WeakRef::THIS_PACK {
    void *mBlock;
    AnyRef<void> mHolder;
    AtomicCounter mStrongCounter;
    AtomicCounter mWeakCounter;

    THIS_PACK() noexcept : mBlock(nullptr), mHolder(), mStrongCounter(0), mWeakCounter(0) {}
};

template <class T> class WeakRef::Private::ImplHolder final : public WeakRef::Holder {
public:
    ImplHolder(THIS_PACK *const &block, T *const &object) noexcept
        : mStrongPointer(block), mReference(::ZANO::Private::reference_of(*object)), mWeakCounter(0) {}

    THIS_PACK *strong_pointer() const noexcept override { return mStrongPointer; }

    Reference reference() const noexcept override {
        if (DEREF[mStrongPointer].mStrongCounter.fetch() < 0)
            return Reference{false, nullptr, 0, TYPEABI{0, 0, nullptr}};
        return mReference;
    }

    void weak_aquire() override {
        const std::int64_t r1x = mWeakCounter.increase();
        dynamic_assert(r1x >= 1);
        if (r1x != 1)
            return;
        const std::int64_t r2x = DEREF[mStrongPointer].mWeakCounter.increase();
        dynamic_assert(r2x >= 1);
    }

    void weak_release() noexcept override {
        if (mWeakCounter.decrease() > 0)
            return;
        if (DEREF[mStrongPointer].mWeakCounter.decrease() <= 0)
            pack_release();
        destroy();
    }

    // A compare-exchange, never a test then an add: a count that has reached -1 is never
    // raised again, so a weak handle cannot revive a destroyed or dying object.
    void strong_aquire() override {
        dynamic_assert(mWeakCounter.fetch () > 0);
        AtomicCounter &strong_counter = DEREF[mStrongPointer].mStrongCounter;
        std::int64_t count = strong_counter.fetch();
        do {
            if (count < 0)
                return;
        } while (!strong_counter.compare_exchange(count, count + 1));
        const std::int64_t r2x = count + 1;
        dynamic_assert(r2x >= 1);
        if (r2x != 1)
            return;
        dynamic_assert(DEREF[mStrongPointer].mHolder.exist ());
    }

    // The last count goes straight from 1 to -1, so the object is marked destroyed before its
    // destructor runs, and its holder is detached from the block before it is destroyed.
    void strong_release() override {
        dynamic_assert(mWeakCounter.fetch () > 0);
        THIS_PACK &pack = DEREF[mStrongPointer];
        std::int64_t count = pack.mStrongCounter.fetch();
        do {
            if (count < 1)
                return;
        } while (!pack.mStrongCounter.compare_exchange(count, count == 1 ? -1 : count - 1));
        if (count > 1)
            return;
        { const AnyRef<void> object(std::move(pack.mHolder)); }
        dynamic_assert(!DEREF[mStrongPointer].mHolder.exist ());
    }

    void spin_wait() const noexcept override {}

    void pack_release() noexcept override {
        THIS_PACK *const pack = mStrongPointer;
        { const AnyRef<void> object(std::move(pack->mHolder)); }
        void *const block = pack->mBlock;
        pack->~THIS_PACK();
        if (block != nullptr)
            GlobalHeap::free(block);
        mStrongPointer = nullptr;
    }

    // Read by tests and diagnostics; changed only by the operations above.
    THIS_PACK *mStrongPointer;
    Reference mReference;
    AtomicCounter mWeakCounter;
};

// A strong handle keeps its object alive; the object goes with its last strong handle, a view
// with the last handle on it, the control block with its last view. Handles to one object may
// be made, copied, converted and dropped on any threads; one handle must not be assigned from
// two threads at once.
template <class T> class StrongRef {
public:
    StrongRef() noexcept : mReaderCount(), mPointer(nullptr) {}

    // A view read from a registry or a process slot: one weak and, if the object lives, one
    // strong count are taken on it.
    explicit StrongRef(WeakRef::Holder *const &pointer) : StrongRef() { attach(pointer); }

    StrongRef(const StrongRef &that) : StrongRef() { copy_from(that.mReaderCount, that.mPointer); }

    // Holds the object only if it still lives; exist() tells.
    explicit StrongRef(const WeakRef &that) : StrongRef() { copy_from(that.mReaderCount, that.mPointer); }

    // The same object seen as its base T, through a new view on the same control block.
    template <class U>
    requires(std::is_base_of_v<T, U> && !std::is_same_v<T, U>) StrongRef(const StrongRef<U> &that);

    StrongRef(StrongRef &&that) noexcept : StrongRef() {
        mPointer.store_unshared(WeakRef::Private::take_out(that.mReaderCount, that.mPointer));
    }

    StrongRef &operator=(StrongRef &&that) noexcept {
        if (this == &that)
            return *this;
        reset();
        mPointer.exchange(WeakRef::Private::take_out(that.mReaderCount, that.mPointer));
        return *this;
    }

    StrongRef &operator=(const StrongRef &that) {
        if (this == &that)
            return *this;
        StrongRef copy(that);
        return *this = std::move(copy);
    }

    ~StrongRef() noexcept { reset(); }

    // Three blocks: the control block, the object's holder and the first view. A failure on
    // the way leaves none of them.
    template <class... ARGS> static StrongRef make(ARGS &&...args);

    // Releases the counts of one view, touching no handle.
    static void release(WeakRef::Holder *const &pointer) {
        dynamic_assert(pointer != nullptr);
        pointer->strong_release();
        pointer->weak_release();
    }

    // False for an empty handle and for a handle whose object has been destroyed.
    bool exist() const noexcept {
        WeakRef::Holder *const view = WeakRef::Private::view_of(mPointer.fetch());
        return view != nullptr && view->reference().mPointer != nullptr;
    }

    // Neither takes a count: the result is valid while a strong handle keeps the object.
    T &to() & {
        WeakRef::Holder *const r1x = WeakRef::Private::view_of(mPointer.fetch());
        dynamic_assert(r1x != nullptr);
        return SafeReference<T>(r1x->reference()).to();
    }

    const T &to() const & {
        WeakRef::Holder *const r1x = WeakRef::Private::view_of(mPointer.fetch());
        dynamic_assert(r1x != nullptr);
        return SafeReference<T>(r1x->reference()).to();
    }

    // The view held, read without the reader count (for publishing it in a registry).
    WeakRef::Holder *holder() const noexcept { return WeakRef::Private::view_of(mPointer.fetch()); }

private:
    template <class> friend class StrongRef;
    friend class WeakRef;

    using IMPL_HOLDER = WeakRef::Private::ImplHolder<T>;

    // Takes a view whose counts the caller has already taken.
    StrongRef(const ARGV<StrongRef> &, WeakRef::Holder *counted) noexcept : StrongRef() {
        mPointer.store_unshared(counted);
    }

    // The weak count first, so a strong count always goes with a weak one on the same view.
    // Only constructors attach: the handle is not shared yet.
    void attach(WeakRef::Holder *pointer) {
        if (pointer == nullptr)
            return;
        pointer->weak_aquire();
        pointer->strong_aquire();
        mPointer.store_unshared(pointer);
    }

    void copy_from(const WeakRef::Private::MutexCounter &readers, const AtomicPtr &pointer) {
        const ScopedGuard<const WeakRef::Private::MutexCounter> guard(readers);
        attach(WeakRef::Private::view_of(pointer.fetch()));
    }

    void reset() noexcept {
        WeakRef::Holder *const view = WeakRef::Private::take_out(mReaderCount, mPointer);
        if (view == nullptr)
            return;
        view->strong_release();
        view->weak_release();
    }

    // A new view of the object on `pack` with one weak and one strong count taken, for the
    // handle under construction. If taking the counts fails, the view is destroyed and given back.
    static WeakRef::Holder *counted_view(WeakRef::THIS_PACK &pack, T *object) {
        WeakRef::Holder *ret = nullptr;
        GlobalHeap::construct<IMPL_HOLDER>(
            [&](IMPL_HOLDER &view) {
                view.weak_aquire();
                view.strong_aquire();
                ret = &view;
            },
            &pack, object);
        return ret;
    }

    WeakRef::Private::MutexCounter mReaderCount;
    AtomicPtr mPointer;
};

template <class T> template <class... ARGS> inline StrongRef<T> StrongRef<T>::make(ARGS &&...args) {
    using PACK = WeakRef::THIS_PACK;
    WeakRef::Holder *view = nullptr;
    GlobalHeap::construct<PACK>([&](PACK &pack) {
        pack.mBlock = &pack;
        pack.mHolder = AnyRef<T>::make(std::forward<ARGS>(args)...);
        T &object = pack.mHolder.to(ARGVP<T>);
        view = counted_view(pack, &object);
    });
    // Nothing can fail from here on: the handle is built only once every block is in place.
    return StrongRef(ARGV<StrongRef>(), view);
}

template <class T> template <class U>
requires(std::is_base_of_v<T, U> &&
         !std::is_same_v<T, U>) inline StrongRef<T>::StrongRef(const StrongRef<U> &that)
    : StrongRef() {
    const ScopedGuard<const WeakRef::Private::MutexCounter> guard(that.mReaderCount);
    WeakRef::Holder *const source = WeakRef::Private::view_of(that.mPointer.fetch());
    if (source == nullptr)
        return;
    U &object = SafeReference<U>(source->reference()).to();
    mPointer.store_unshared(counted_view(DEREF[source->strong_pointer()], static_cast<T *>(&object)));
}

template <class T> inline WeakRef::WeakRef(const StrongRef<T> &that) : WeakRef() {
    copy_from(that.mReaderCount, that.mPointer);
}

} // namespace ZANO
