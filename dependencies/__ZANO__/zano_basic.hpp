#pragma once
// Memory and ownership on one thread: lock guards, the memory helpers, the global heap with its
// raw storage, scoped pointers and construction guards, the sole and shared owners and the
// function wrapper. The handles made for several threads are in zano_extend.hpp.

#include "zano_core.hpp"

#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace ZANO {

template <class T> constexpr T _ABS_(const T &value) noexcept { return value < T(0) ? -value : value; }

// Reads as DEREF[pointer] in checks: the object a pointer that must be set points at.
struct DEREF_PROC {
    template <class T> T &operator[](T *pointer) const {
        dynamic_assert(pointer != nullptr);
        return *pointer;
    }
};

inline constexpr DEREF_PROC DEREF{};

// Holds the lock of an object for a scope. A lock that throws leaves the guard holding
// nothing; an unlock that fails means a broken lock invariant and ends the process.
template <class T> class ScopedGuard {
public:
    explicit ScopedGuard(T &that) : mThat(nullptr) {
        that.lock();
        mThat = &that;
    }

    ScopedGuard(const ScopedGuard &) = delete;
    ScopedGuard &operator=(const ScopedGuard &) = delete;

    ~ScopedGuard() noexcept {
        if (mThat == nullptr)
            return;
        _CALL_TRY_([&] { mThat->unlock(); }, [] { dynamic_assert(false); });
        mThat = nullptr;
    }

private:
    T *mThat;
};

// Routines over raw element ranges. Ranges are unbounded array references; the caller
// guarantees that they hold `len` elements. Lengths count elements, not bytes.
class BasicProc {
public:
    template <class T> static bool mem_equal(const T (&a)[], const T (&b)[], const std::int64_t &len) {
        dynamic_assert(len >= 0);
        if (&a[0] == &b[0] || len == 0)
            return true;
        if constexpr (std::is_integral_v<T>) {
            return std::memcmp(a, b, std::size_t(len) * sizeof(T)) == 0;
        } else {
            for (std::int64_t i = 0; i < len; i++)
                if (!(a[i] == b[i]))
                    return false;
            return true;
        }
    }

    // 64-bit FNV-1a over 8-bit units, top bit cleared so the hash is never negative.
    template <class T> static std::int64_t mem_hash(const T (&src)[], const std::int64_t &len) {
        static_assert(std::is_integral_v<T> && sizeof(T) == 1, "mem_hash works on 8-bit units");
        dynamic_assert(len >= 0);
        std::uint64_t ret = 0xCBF29CE484222325ULL;
        for (std::int64_t i = 0; i < len; i++) {
            ret ^= std::uint64_t(static_cast<unsigned char>(src[i]));
            ret *= 0x100000001B3ULL;
        }
        return std::int64_t(ret & 0x7FFFFFFFFFFFFFFFULL);
    }

    template <class T>
    static std::int64_t mem_chr(const T (&src)[], const std::int64_t &len, const T &value) {
        dynamic_assert(len >= 0);
        for (std::int64_t i = 0; i < len; i++)
            if (src[i] == value)
                return i;
        return -1;
    }

    template <class T>
    static std::int64_t mem_rchr(const T (&src)[], const std::int64_t &len, const T &value) {
        dynamic_assert(len >= 0);
        for (std::int64_t i = len - 1; i >= 0; i--)
            if (src[i] == value)
                return i;
        return -1;
    }

    // The ranges must not overlap.
    template <class T>
    static void mem_copy(T (&dst_range)[], const T (&src_range)[], const std::int64_t &len) {
        dynamic_assert(len >= 0);
        if (&dst_range[0] == &src_range[0])
            return;
        const POSITION<T> dst{reinterpret_cast<std::int64_t>(&dst_range[0])};
        const POSITION<T> src{reinterpret_cast<std::int64_t>(&src_range[0])};
        dynamic_assert(_ABS_ (dst - src) >= len);
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (len > 0)
                std::memcpy(dst_range, src_range, std::size_t(len) * sizeof(T));
        } else {
            for (std::int64_t i = 0; i < len; i++)
                dst_range[i] = src_range[i];
        }
    }

    // The ranges may overlap: the elements move in the order that overwrites none before it moved.
    template <class T> static void mem_move(T (&dst_range)[], T (&src_range)[], const std::int64_t &len) {
        dynamic_assert(len >= 0);
        T *const dst = &dst_range[0];
        T *const src = &src_range[0];
        if (dst == src || len == 0)
            return;
        if constexpr (std::is_trivially_copyable_v<T>) {
            std::memmove(dst, src, std::size_t(len) * sizeof(T));
        } else if (std::less<T *>()(src, dst)) {
            for (std::int64_t i = len - 1; i >= 0; i--)
                dst[i] = std::move(src[i]);
        } else {
            for (std::int64_t i = 0; i < len; i++)
                dst[i] = std::move(src[i]);
        }
    }

    template <class T> static void mem_fill(T (&dst)[], const std::int64_t &len, const T &value) {
        dynamic_assert(len >= 0);
        for (std::int64_t i = 0; i < len; i++)
            dst[i] = value;
    }

private:
    // An element's address as a number: ranges of unrelated arrays are compared without
    // pointer arithmetic across them. The difference counts whole elements.
    template <class T> struct POSITION {
        std::int64_t mByte;

        friend std::int64_t operator-(const POSITION &a, const POSITION &b) noexcept {
            return (a.mByte - b.mByte) / std::int64_t(sizeof(T));
        }
    };
};

// The half-open range [begin, end); an end below begin reads as an empty range.
class IndexRange {
public:
    class ITERATOR {
    public:
        explicit ITERATOR(std::int64_t index) noexcept : mIndex(index) {}
        std::int64_t operator*() const noexcept { return mIndex; }
        ITERATOR &operator++() noexcept {
            mIndex++;
            return *this;
        }
        bool operator!=(const ITERATOR &that) const noexcept { return mIndex != that.mIndex; }

    private:
        std::int64_t mIndex;
    };

    IndexRange(const std::int64_t &begin, const std::int64_t &end) noexcept
        : mBegin(begin), mEnd(end < begin ? begin : end) {}

    ITERATOR begin() const noexcept { return ITERATOR(mBegin); }
    ITERATOR end() const noexcept { return ITERATOR(mEnd); }

private:
    std::int64_t mBegin;
    std::int64_t mEnd;
};

// Raw storage with the size and alignment of T; holds no T until one is built in it.
template <class T> struct TEMP {
    alignas(T) unsigned char mStorage[sizeof(T)];

    // The barrier keeps the zero-fill: without it g++ at -O2 drops these stores as dead once
    // the constructor of the T built here starts its object's lifetime.
    void zeroize() noexcept {
        *this = TEMP{};
        __asm__ __volatile__("" : : "r"(this) : "memory");
    }
};

template <class T, class HEAP> class ScopedPtr;

// The library's allocator: the runtime heap through the non-throwing operator new. Running out
// of memory is a failed check, never a retry; no block carries a header.
class GlobalHeap {
public:
    // One block of sizeof(T) bytes aligned for T.
    template <class T> static ScopedPtr<TEMP<T>, GlobalHeap> alloc(void (&)(const ARGV<TEMP<T>> &));

    // One block of len elements; a byte count that overflows is refused like a non-positive one.
    template <class T>
    static ScopedPtr<TEMP<T>[], GlobalHeap> alloc(void (&)(const ARGV<TEMP<T>> &), const std::int64_t &len);

    static void free(void *block) noexcept { ::operator delete(block, std::nothrow); }

    // Gives the pages of freed blocks back to the system where the runtime heap can: once a large
    // structure is dropped, what comes next does not count on top of it.
    static void release_free_pages() noexcept;

    // Asks that a block of 32 MiB or more be backed by huge pages where the system offers them on
    // request; a hint only, which changes no byte and cannot fail. Smaller blocks are left as they
    // are.
    static void ask_huge_pages(void *block, std::int64_t bytes) noexcept;

    // The one-object protocol: a zero-filled block, a T built in it from args, then
    // hand_over(T &) gives it to its owner. hand_over must store the pointer as its last
    // step. If the constructor or hand_over throws, what was built is destroyed, the block
    // goes back and the exception passes on.
    template <class T, class HAND_OVER, class... ARGS>
    static void construct(HAND_OVER &&hand_over, ARGS &&...args);

    // The array protocol: element i is built in zero-filled storage from element(i) (a T,
    // or what a T is built from), then hand_over(T *) gives the elements to their owner.
    // A throw destroys the built elements from the last down and gives the block back.
    template <class T, class ELEMENT, class HAND_OVER>
    static void construct_array(std::int64_t len, ELEMENT &&element, HAND_OVER &&hand_over);

private:
    template <class T> static TEMP<T> *aligned_or_null(void *block) noexcept {
        return reinterpret_cast<std::int64_t>(block) % std::int64_t(alignof(T)) == 0
                   ? static_cast<TEMP<T> *>(block)
                   : nullptr;
    }

    static std::int64_t byte_size(std::int64_t len, std::int64_t unit) noexcept {
        std::int64_t ret = 0;
        return __builtin_mul_overflow(len, unit, &ret) ? 0 : ret;
    }
};

// Sole owner of one raw block from allocation until its owner takes it. Never runs a
// destructor of T: built objects are destroyed by the guards or by their owners.
template <class T> class ScopedPtr<TEMP<T>, GlobalHeap> {
public:
    class destroy_built;

    ScopedPtr() noexcept : mPointer(nullptr) {}
    ScopedPtr(ScopedPtr &&that) noexcept : mPointer(that.mPointer) { that.mPointer = nullptr; }
    ScopedPtr(const ScopedPtr &) = delete;
    ScopedPtr &operator=(const ScopedPtr &) = delete;

    ~ScopedPtr() noexcept {
        if (mPointer == nullptr)
            return;
        GlobalHeap::free(mPointer);
        mPointer = nullptr;
    }

    TEMP<T> *const &to() const & {
        dynamic_assert(mPointer != nullptr);
        return mPointer;
    }

    // The owner has taken the block.
    void clear() noexcept { mPointer = nullptr; }

private:
    friend class GlobalHeap;

    explicit ScopedPtr(TEMP<T> *pointer) noexcept : mPointer(pointer) {}

    TEMP<T> *mPointer;
};

// Destroys the object built in a scoped pointer's block unless the block has been handed on.
template <class T> class ScopedPtr<TEMP<T>, GlobalHeap>::destroy_built {
public:
    explicit destroy_built(ScopedPtr &owner) noexcept : mOwner(&owner), mBuilt(0) {}
    destroy_built(destroy_built &&that) noexcept : mOwner(that.mOwner), mBuilt(that.mBuilt) {
        that.mOwner = nullptr;
        that.mBuilt = 0;
    }
    destroy_built(const destroy_built &) = delete;
    destroy_built &operator=(const destroy_built &) = delete;

    ~destroy_built() noexcept {
        if (mOwner == nullptr || mOwner->mPointer == nullptr)
            return;
        if (mBuilt > 0) {
            std::launder(reinterpret_cast<T *>(mOwner->mPointer))->~T();
            mBuilt--;
        }
        mOwner = nullptr;
    }

    void mark_built() noexcept { mBuilt = 1; }

private:
    ScopedPtr *mOwner;
    std::int64_t mBuilt;
};

// The array form: the block holds elements whose count the owner keeps.
template <class T>
class ScopedPtr<TEMP<T>[], GlobalHeap> {
public:
    class destroy_range;

    ScopedPtr() noexcept : mPointer(nullptr) {}
    ScopedPtr(ScopedPtr && that) noexcept : mPointer(that.mPointer) { that.mPointer = nullptr; }
    ScopedPtr(const ScopedPtr &) = delete;
    ScopedPtr &operator=(const ScopedPtr &) = delete;

    ~ScopedPtr() noexcept {
        if (mPointer == nullptr)
            return;
        GlobalHeap::free(mPointer);
        mPointer = nullptr;
    }

    TEMP<T>(*const &to() const &)[] {
        dynamic_assert(mPointer != nullptr);
        return mPointer;
    }

    void clear() noexcept { mPointer = nullptr; }

private:
    friend class GlobalHeap;

    explicit ScopedPtr(TEMP<T>(*pointer)[]) noexcept : mPointer(pointer) {}

    TEMP<T>(*mPointer)[];
};

// Destroys the leading elements built so far, from the highest index down, unless the block
// has been handed on.
template <class T>
class ScopedPtr<TEMP<T>[], GlobalHeap>::destroy_range {
public:
    explicit destroy_range(ScopedPtr & owner) noexcept : mOwner(&owner), mBuilt(0) {}
    destroy_range(const destroy_range &) = delete;
    destroy_range &operator=(const destroy_range &) = delete;

    ~destroy_range() noexcept {
        if (mOwner == nullptr || mOwner->mPointer == nullptr)
            return;
        for (; mBuilt > 0; mBuilt--)
            std::launder(reinterpret_cast<T *>(&(*mOwner->mPointer)[mBuilt - 1]))->~T();
        mOwner = nullptr;
    }

    void mark_built(std::int64_t count) noexcept { mBuilt = count; }

private:
    ScopedPtr *mOwner;
    std::int64_t mBuilt;
};

template <class T> inline ScopedPtr<TEMP<T>, GlobalHeap> GlobalHeap::alloc(void (&)(const ARGV<TEMP<T>> &)) {
    void *const r1x = ::operator new(sizeof(TEMP<T>), std::nothrow);
    dynamic_assert(r1x != nullptr);
    TEMP<T> *const r2x = aligned_or_null<T>(r1x);
    if (r2x == nullptr)
        free(r1x);
    dynamic_assert(r2x != nullptr);
    return ScopedPtr<TEMP<T>, GlobalHeap>(r2x);
}

template <class T>
inline ScopedPtr<TEMP<T>[], GlobalHeap> GlobalHeap::alloc(void (&)(const ARGV<TEMP<T>> &),
                                                          const std::int64_t &len) {
    dynamic_assert(len > 0);
    const std::int64_t r1x = byte_size(len, std::int64_t(sizeof(TEMP<T>)));
    dynamic_assert(r1x > 0);
    void *const r2x = ::operator new(std::size_t(r1x), std::nothrow);
    dynamic_assert(r2x != nullptr);
    TEMP<T> *const r3x = aligned_or_null<T>(r2x);
    if (r3x == nullptr)
        free(r2x);
    dynamic_assert(r3x != nullptr);
    return ScopedPtr<TEMP<T>[], GlobalHeap>(static_cast<TEMP<T>(*)[]>(static_cast<void *>(r3x)));
}

template <class T, class HAND_OVER, class... ARGS>
inline void GlobalHeap::construct(HAND_OVER &&hand_over, ARGS &&...args) {
    auto rax = alloc(ARGVP<TEMP<T>>);
    typename ScopedPtr<TEMP<T>, GlobalHeap>::destroy_built guard(rax);
    rax.to()->zeroize();
    ::new (static_cast<void *>(rax.to())) T(std::forward<ARGS>(args)...);
    guard.mark_built();
    hand_over(*std::launder(reinterpret_cast<T *>(rax.to())));
    rax.clear();
}

template <class T, class ELEMENT, class HAND_OVER>
inline void GlobalHeap::construct_array(std::int64_t len, ELEMENT &&element, HAND_OVER &&hand_over) {
    auto rax = alloc(ARGVP<TEMP<T>>, len);
    typename ScopedPtr<TEMP<T>[], GlobalHeap>::destroy_range guard(rax);
    for (std::int64_t i = 0; i < len; i++) {
        TEMP<T> &place = (*rax.to())[i];
        place.zeroize();
        ::new (static_cast<void *>(&place)) T(element(i));
        guard.mark_built(i + 1);
    }
    hand_over(std::launder(reinterpret_cast<T *>(&(*rax.to())[0])));
    rax.clear();
}

namespace Private {
// The shared body of every holder's last operation: destroy in place, then give the block back.
inline void destroy_holder(Interface *holder) noexcept {
    void *const block = dynamic_cast<void *>(holder);
    holder->~Interface();
    GlobalHeap::free(block);
}
} // namespace Private

template <class T> class AnyRef;

// Sole owner of one heap value of any type; AnyRef<T> is the same handle with typed access.
template <> class AnyRef<void> {
public:
    class Holder : public Interface {
    public:
        virtual std::int64_t type_mid() const noexcept = 0;
        virtual TYPEABI type_abi() const noexcept = 0;
        virtual Reference reference() noexcept = 0;
        // An empty handle for a value that cannot be copied.
        virtual AnyRef<void> clone() const = 0;
        virtual void destroy() noexcept { ::ZANO::Private::destroy_holder(this); }
    };

    AnyRef() noexcept : mHolder(nullptr) {}
    AnyRef(AnyRef &&that) noexcept : mHolder(that.mHolder) { that.mHolder = nullptr; }
    AnyRef(const AnyRef &) = delete;
    AnyRef &operator=(const AnyRef &) = delete;

    AnyRef &operator=(AnyRef &&that) noexcept {
        if (this == &that)
            return *this;
        reset();
        mHolder = that.mHolder;
        that.mHolder = nullptr;
        return *this;
    }

    ~AnyRef() noexcept { reset(); }

    bool exist() const noexcept { return mHolder != nullptr; }

    std::int64_t type_mid() const {
        dynamic_assert(exist ());
        return mHolder->type_mid();
    }

    // An independent copy of the value; empty for an empty handle or a value that cannot be copied.
    AnyRef clone() const { return mHolder != nullptr ? mHolder->clone() : AnyRef(); }

    // Reads the value as T; the check is the layout check of SafeReference, not the identity.
    template <class T> T &to(void (&)(const ARGV<T> &)) & {
        dynamic_assert(exist ());
        return SafeReference<T>(mHolder->reference()).to();
    }

    template <class T> const T &to(void (&)(const ARGV<T> &)) const & {
        dynamic_assert(exist ());
        return SafeReference<const T>(mHolder->reference()).to();
    }

protected:
    // Detached before it is destroyed: while the value's destructor runs, no handle names it.
    void reset() noexcept {
        Holder *const holder = mHolder;
        mHolder = nullptr;
        if (holder != nullptr)
            holder->destroy();
    }

    Holder *mHolder;
};

template <class T> class AnyRef : public AnyRef<void> {
public:
    struct Private {
        class PureHolder;
    };

    AnyRef() noexcept = default;

    // With no arguments T is value-initialised; an argument of type T is moved in.
    template <class... ARGS> static AnyRef make(ARGS &&...args) {
        AnyRef ret;
        GlobalHeap::construct<typename Private::PureHolder>(
            [&](typename Private::PureHolder &holder) noexcept { ret.mHolder = &holder; },
            std::forward<ARGS>(args)...);
        return ret;
    }

    T &to() & {
        dynamic_assert(exist ());
        return SafeReference<T>(mHolder->reference()).to();
    }

    const T &to() const & {
        dynamic_assert(exist ());
        return SafeReference<const T>(mHolder->reference()).to();
    }
};

template <class T> class AnyRef<T>::Private::PureHolder final : public AnyRef<void>::Holder {
public:
    template <class... ARGS> explicit PureHolder(ARGS &&...args) : mValue(std::forward<ARGS>(args)...) {}

    std::int64_t type_mid() const noexcept override { return Class<T>::static_type_mid(ARGVP<T>); }
    TYPEABI type_abi() const noexcept override { return Class<T>::static_type_abi(ARGVP<T>); }
    Reference reference() noexcept override { return ::ZANO::Private::reference_of(mValue); }

    AnyRef<void> clone() const override {
        AnyRef<T> ret;
        if constexpr (std::is_copy_constructible_v<T>)
            GlobalHeap::construct<PureHolder>([&](PureHolder &holder) noexcept { ret.mHolder = &holder; },
                                              mValue);
        return ret;
    }

private:
    T mValue;
};

template <class T> class AutoRef;

// Sole owner of one heap value, never copied. The flag C is 1 when T can be copied.
template <class T, std::int64_t C> class AutoRef<SPECIALIZATION<T, ARGC<C>>> {
public:
    class Holder : public Interface {
    public:
        virtual Reference reference() noexcept = 0;
        virtual void destroy() noexcept { ::ZANO::Private::destroy_holder(this); }
    };

    struct Private {
        class PureHolder;
    };

    AutoRef() noexcept : mHolder(nullptr) {}
    AutoRef(AutoRef &&that) noexcept : mHolder(that.mHolder) { that.mHolder = nullptr; }
    AutoRef(const AutoRef &) = delete;
    AutoRef &operator=(const AutoRef &) = delete;

    AutoRef &operator=(AutoRef &&that) noexcept {
        if (this == &that)
            return *this;
        reset();
        mHolder = that.mHolder;
        that.mHolder = nullptr;
        return *this;
    }

    ~AutoRef() noexcept { reset(); }

    bool exist() const noexcept { return mHolder != nullptr; }

protected:
    void reset() noexcept {
        Holder *const holder = mHolder;
        mHolder = nullptr;
        if (holder != nullptr)
            holder->destroy();
    }

    Holder *mHolder;
};

template <class T, std::int64_t C>
class AutoRef<SPECIALIZATION<T, ARGC<C>>>::Private::PureHolder final
    : public AutoRef<SPECIALIZATION<T, ARGC<C>>>::Holder {
public:
    template <class... ARGS> explicit PureHolder(ARGS &&...args) : mValue(std::forward<ARGS>(args)...) {}

    // Describes T itself, never the tag wrapper.
    Reference reference() noexcept override { return ::ZANO::Private::reference_of(mValue); }

private:
    T mValue;
};

template <class T>
class AutoRef : public AutoRef<SPECIALIZATION<T, ARGC<std::int64_t(std::is_copy_constructible_v<T>)>>> {
    using BASE = AutoRef<SPECIALIZATION<T, ARGC<std::int64_t(std::is_copy_constructible_v<T>)>>>;
    using PURE_HOLDER = typename BASE::Private::PureHolder;

public:
    using BASE::exist;

    AutoRef() noexcept = default;

    template <class... ARGS> static AutoRef make(ARGS &&...args) {
        AutoRef ret;
        GlobalHeap::construct<PURE_HOLDER>([&](PURE_HOLDER &holder) noexcept { ret.mHolder = &holder; },
                                           std::forward<ARGS>(args)...);
        return ret;
    }

    T &to() & {
        dynamic_assert(exist ());
        return SafeReference<T>(this->mHolder->reference()).to();
    }
};

// Shared owner with a plain count: every handle of one holder belongs to one thread at a time.
template <class T> class SharedRef {
public:
    class Holder : public Interface {
    public:
        virtual Reference reference() noexcept = 0;
        // Both return the new count.
        virtual std::int64_t increase() noexcept = 0;
        virtual std::int64_t decrease() noexcept = 0;
        virtual void destroy() noexcept { ::ZANO::Private::destroy_holder(this); }
    };

    struct Private {
        class PureHolder;
    };

    SharedRef() noexcept : mHolder(nullptr) {}

    SharedRef(const SharedRef &that) : mHolder(nullptr) { share(that.mHolder); }

    SharedRef(SharedRef &&that) noexcept : mHolder(that.mHolder) { that.mHolder = nullptr; }

    SharedRef &operator=(const SharedRef &that) {
        if (this == &that)
            return *this;
        reset();
        share(that.mHolder);
        return *this;
    }

    SharedRef &operator=(SharedRef &&that) noexcept {
        if (this == &that)
            return *this;
        reset();
        mHolder = that.mHolder;
        that.mHolder = nullptr;
        return *this;
    }

    ~SharedRef() noexcept { reset(); }

    template <class... ARGS> static SharedRef make(ARGS &&...args) {
        using PURE_HOLDER = typename Private::PureHolder;
        SharedRef ret;
        GlobalHeap::construct<PURE_HOLDER>([&](PURE_HOLDER &holder) { ret.share(&holder); },
                                           std::forward<ARGS>(args)...);
        return ret;
    }

    // Every operation that adds an owner goes through here.
    static void aquire(Holder *const &holder) {
        const std::int64_t r1x = holder->increase();
        dynamic_assert(r1x >= 1);
    }

    bool exist() const noexcept { return mHolder != nullptr; }

    // Writable also through a const handle: the value is shared, not the handle.
    T &to() const & {
        dynamic_assert(exist ());
        return SafeReference<T>(mHolder->reference()).to();
    }

private:
    // The count is taken and checked before the pointer: a failed check leaves this handle empty.
    void share(Holder *holder) {
        if (holder == nullptr)
            return;
        aquire(holder);
        mHolder = holder;
    }

    void reset() noexcept {
        Holder *const holder = mHolder;
        mHolder = nullptr;
        if (holder != nullptr && holder->decrease() < 1)
            holder->destroy();
    }

    Holder *mHolder;
};

template <class T> class SharedRef<T>::Private::PureHolder final : public SharedRef<T>::Holder {
public:
    template <class... ARGS>
    explicit PureHolder(ARGS &&...args) : mValue(std::forward<ARGS>(args)...), mCount(0) {}

    Reference reference() noexcept override { return ::ZANO::Private::reference_of(mValue); }
    std::int64_t increase() noexcept override { return ++mCount; }
    std::int64_t decrease() noexcept override { return --mCount; }

private:
    T mValue;
    std::int64_t mCount;
};

// A pointer to an object somebody else owns; it never owns or frees anything.
template <class T> class PhanRef {
public:
    PhanRef() noexcept : mPointer(nullptr) {}
    explicit PhanRef(T &that) noexcept : mPointer(&that) {}
    // A view of a temporary would dangle at the end of the statement.
    PhanRef(std::remove_const_t<T> &&) = delete;
    PhanRef(PhanRef &&that) noexcept : mPointer(that.mPointer) { that.mPointer = nullptr; }
    PhanRef(const PhanRef &) = delete;
    PhanRef &operator=(const PhanRef &) = delete;

    PhanRef &operator=(PhanRef &&that) noexcept {
        if (this == &that)
            return *this;
        mPointer = that.mPointer;
        that.mPointer = nullptr;
        return *this;
    }

    ~PhanRef() noexcept { mPointer = nullptr; }

    bool exist() const noexcept { return mPointer != nullptr; }

    T &to() const & {
        dynamic_assert(exist ());
        return *mPointer;
    }

private:
    T *mPointer;
};

template <class SIG> class Function;

// A callable: a lambda in a heap holder, or a plain function. Moved, never copied.
template <class R, class... A> class Function<R(A...)> {
public:
    using PLAIN = R (*)(A...);

    class Holder : public Interface {
    public:
        virtual Reference reference() noexcept = 0;
        virtual R invoke(A... args) = 0;
        virtual void destroy() noexcept { ::ZANO::Private::destroy_holder(this); }
    };

    struct Private {
        template <class F> class ImplHolder;
    };

    Function() noexcept : mHolder(nullptr), mFunction(nullptr) {}

    // A plain function needs no holder and no check.
    Function(const PLAIN &function) noexcept : mHolder(nullptr), mFunction(function) {}

    // A lambda: its captures are copied or moved into a holder, which is checked against the
    // lambda's descriptor. On a failure the wrapper stays empty and nothing is kept.
    template <class F>
    requires(std::is_class_v<std::remove_cvref_t<F>> && !std::is_same_v<std::remove_cvref_t<F>, Function>)
        Function(F &&callable)
        : Function() {
        hold(std::forward<F>(callable));
    }

    // A lambda without captures that is also kept as its plain function, for callers that
    // need the function itself through to().
    template <class F>
    requires(std::is_class_v<std::remove_cvref_t<F>> &&std::is_convertible_v<F, PLAIN>) static Function
        make_plain(F &&callable) {
        const PLAIN function = callable;
        Function ret;
        ret.hold(std::forward<F>(callable));
        ret.mFunction = function;
        return ret;
    }

    Function(Function &&that) noexcept : mHolder(that.mHolder), mFunction(nullptr) {
        that.mHolder = nullptr;
        std::swap(mFunction, that.mFunction);
    }

    Function(const Function &) = delete;
    Function &operator=(const Function &) = delete;

    Function &operator=(Function &&that) noexcept {
        if (this == &that)
            return *this;
        reset();
        mHolder = that.mHolder;
        that.mHolder = nullptr;
        std::swap(mFunction, that.mFunction);
        return *this;
    }

    ~Function() noexcept { reset(); }

    bool exist() const noexcept { return mHolder != nullptr || mFunction != nullptr; }

    // The plain function wins when both are kept.
    R invoke(A... args) const {
        dynamic_assert(exist ());
        if (mFunction != nullptr)
            return mFunction(std::forward<A>(args)...);
        return mHolder->invoke(std::forward<A>(args)...);
    }

    R (&to() const &)(A...) {
        dynamic_assert(mFunction != nullptr);
        return *mFunction;
    }

private:
    template <class F> void hold(F &&callable) {
        using CALLABLE = std::decay_t<F>;
        using IMPL_HOLDER = typename Private::template ImplHolder<CALLABLE>;
        GlobalHeap::construct<IMPL_HOLDER>(
            [&](IMPL_HOLDER &holder) {
                const SafeReference<CALLABLE> checked(holder.reference());
                static_cast<void>(checked);
                mHolder = &holder;
            },
            std::forward<F>(callable));
    }

    void reset() noexcept {
        Holder *const holder = mHolder;
        mHolder = nullptr;
        mFunction = nullptr;
        if (holder != nullptr)
            holder->destroy();
    }

    Holder *mHolder;
    PLAIN mFunction;
};

template <class R, class... A>
template <class F>
class Function<R(A...)>::Private::ImplHolder final : public Function<R(A...)>::Holder {
public:
    template <class G> explicit ImplHolder(G &&callable) : mCallable(std::forward<G>(callable)) {}

    Reference reference() noexcept override { return ::ZANO::Private::reference_of(mCallable); }
    R invoke(A... args) override { return mCallable(std::forward<A>(args)...); }

private:
    F mCallable;
};

// Owner of a plain handle (a descriptor, a pointer) and of the deleter its release runs. The
// deleter runs exactly once for every holder that was built, with whatever value the
// constructor callable stored: it must test its own "no handle" value (-1 for a descriptor).
template <class T> class UniqueRef {
public:
    class Holder : public Interface {
    public:
        virtual Reference reference() noexcept = 0;
        // Runs the deleter on the handle value.
        virtual void invoke() = 0;
        virtual void destroy() noexcept { ::ZANO::Private::destroy_holder(this); }
    };

    struct Private {
        template <class F> class ImplHolder;
    };

    UniqueRef() noexcept : mHolder(nullptr) {}

    // constructor(T &) stores the acquired handle; deleter(T &) releases it. A constructor
    // that throws leaves no holder and runs no deleter.
    template <class CONSTRUCTOR, class DELETER>
    UniqueRef(CONSTRUCTOR &&constructor, DELETER &&deleter) : mHolder(nullptr) {
        using IMPL_HOLDER = typename Private::template ImplHolder<Function<void(T &)>>;
        Function<void(T &)> release_proc(std::forward<DELETER>(deleter));
        GlobalHeap::construct<IMPL_HOLDER>(
            [&](IMPL_HOLDER &holder) {
                constructor(SafeReference<T>(holder.reference()).to());
                mHolder = &holder;
            },
            std::move(release_proc));
    }

    UniqueRef(UniqueRef &&that) noexcept : mHolder(that.mHolder) { that.mHolder = nullptr; }
    UniqueRef(const UniqueRef &) = delete;
    UniqueRef &operator=(const UniqueRef &) = delete;

    UniqueRef &operator=(UniqueRef &&that) noexcept {
        if (this == &that)
            return *this;
        reset();
        mHolder = that.mHolder;
        that.mHolder = nullptr;
        return *this;
    }

    // A deleter that fails here ends the process: a handle cannot be half released.
    ~UniqueRef() noexcept { reset(); }

    bool exist() const noexcept { return mHolder != nullptr; }

    const T &to() const & {
        dynamic_assert(exist ());
        return SafeReference<const T>(mHolder->reference()).to();
    }

private:
    void reset() noexcept {
        Holder *const holder = mHolder;
        if (holder == nullptr)
            return;
        mHolder = nullptr;
        _CALL_TRY_([&] { holder->invoke(); }, [] { dynamic_assert(false); });
        holder->destroy();
    }

    Holder *mHolder;
};

template <class T>
template <class F>
class UniqueRef<T>::Private::ImplHolder final : public UniqueRef<T>::Holder {
public:
    explicit ImplHolder(F &&release_proc) noexcept : mValue(), mRelease(std::move(release_proc)) {}

    Reference reference() noexcept override { return ::ZANO::Private::reference_of(mValue); }
    void invoke() override { mRelease.invoke(mValue); }

private:
    T mValue;
    F mRelease;
};

} // namespace ZANO
