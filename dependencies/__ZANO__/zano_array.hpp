#pragma once
// The containers: buffers (inline, heap, borrowed), fixed and heap arrays, the slot allocator
// and the node containers on it (list, array list, red-black set, shared-heap set, hash set),
// the ring deque, the min-heap and the bit set. Nodes name each other by slot index, never by
// pointer, so a container can grow, move or be copied without rewriting a single link.

#include "zano_basic.hpp"

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

namespace ZANO {

// No slot, no link, no free position, a failed search.
inline constexpr std::int64_t VAR_NONE = -1;
// The mark of a live slot in an allocator's link word.
inline constexpr std::int64_t VAR_USED = -2;

inline constexpr std::int64_t VAR32_MAX = 2147483647;
inline constexpr std::int64_t VAR32_MIN = -2147483647 - 1;

// A count of any integral type as the library's signed 64-bit count.
template <class T> constexpr std::int64_t LENGTH(const T &value) noexcept { return std::int64_t(value); }

template <class T, class SIZE = ARGC<-2>> class Buffer;
template <class T, class SIZE = ARGC<-2>> class Array;
template <class T, class SIZE = ARGC<-2>> class Allocator;
template <class T, class SIZE = ARGC<-2>> class List;
template <class T, class SIZE = ARGC<-2>> class ArrayList;
template <class T, class SIZE = ARGC<-2>> class Deque;
template <class T, class SIZE = ARGC<-2>> class Priority;
template <class T, class SIZE = ARGC<-2>> class Set;
template <class T, class SIZE = ARGC<-2>> class SoftSet;
template <class T, class SIZE = ARGC<-2>> class HashSet;
template <class SIZE = ARGC<-2>> class BitSet;

// The hash of a key of HashSet<T>: never negative. Other key types add a specialisation.
template <class T> struct KEY_HASH;

template <> struct KEY_HASH<char> {
    // A byte above 0x7F hashes to its unsigned value, never to a negative one.
    static std::int64_t invoke(char item) noexcept { return std::int64_t(static_cast<unsigned char>(item)); }
};

template <> struct KEY_HASH<unsigned char> {
    static std::int64_t invoke(unsigned char item) noexcept { return std::int64_t(item); }
};

template <> struct KEY_HASH<char16_t> {
    static std::int64_t invoke(char16_t item) noexcept { return std::int64_t(item); }
};

template <> struct KEY_HASH<std::int64_t> {
    static std::int64_t invoke(std::int64_t item) noexcept {
        return std::int64_t(std::uint64_t(item) & 0x7FFFFFFFFFFFFFFFULL);
    }
};

namespace Private {
// The abstract storage holder of the heap buffers of T, both kinds: Buffer<T, ARGC<-1>>::Holder.
// Defined here, ahead of the buffers, because every buffer kind's first field points to it.
template <class T> class BufferHolder : public Interface {
public:
    // Destroys the elements from the first up, gives the block back and clears the fields.
    virtual void free_storage() noexcept = 0;
    // Destructor in place, then the holder's own block back to the heap.
    virtual void destroy() noexcept { ::ZANO::Private::destroy_holder(this); }

    // The deleting destructor gives the block back to the heap it came from.
    static void operator delete(void *block) noexcept { GlobalHeap::free(block); }
};

// The release of a heap buffer, as its destructor and its assignments run it.
template <class T>
inline void release_heap(BufferHolder<T> *&holder, T *&elements, std::int64_t &count) noexcept {
    if (elements == nullptr)
        return;
    if (holder == nullptr)
        return;
    holder->free_storage();
    holder->destroy();
    holder = nullptr;
    elements = nullptr;
    count = 0;
}

// A sum of two counts; one that leaves the signed 64-bit range reads as -1, which every sized
// constructor refuses with its "len > 0".
inline std::int64_t checked_sum(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t ret = 0;
    return __builtin_add_overflow(a, b, &ret) ? -1 : ret;
}

// The growth rule of every growable container: max(2n, n + 256).
inline std::int64_t grown_size(std::int64_t n) noexcept {
    const std::int64_t twice = checked_sum(n, n);
    const std::int64_t more = checked_sum(n, 256);
    if (twice < 0 || more < 0)
        return -1;
    return twice > more ? twice : more;
}

// A summand whose sum with a count cannot wrap: an overflowing sum is greater than nothing.
struct CHECKED_COUNT {
    std::int64_t mValue;
};

struct CHECKED_SUM {
    bool mOverflow;
    std::int64_t mValue;
};

inline CHECKED_SUM operator+(std::int64_t a, const CHECKED_COUNT &b) noexcept {
    CHECKED_SUM ret{false, 0};
    ret.mOverflow = __builtin_add_overflow(a, b.mValue, &ret.mValue);
    return ret;
}

inline bool operator>(const CHECKED_SUM &a, std::int64_t b) noexcept { return !a.mOverflow && a.mValue > b; }

// The key order of the sets: negative, zero or positive, from one three-way comparison when
// the key type has one.
template <class T> inline std::int64_t compare_key(const T &a, const T &b) {
    if constexpr (std::three_way_comparable<T>) {
        const auto ret = a <=> b;
        return ret < 0 ? -1 : (ret > 0 ? 1 : 0);
    } else {
        return a < b ? -1 : (b < a ? 1 : 0);
    }
}

// The search of both ordered sets: left when the item is less than the node's key, right
// otherwise; the slot of the equal key or VAR_NONE.
template <class NODES, class T>
inline std::int64_t search_tree(const NODES &nodes, std::int64_t root, const T &item) {
    if (root == VAR_NONE)
        return VAR_NONE;
    // The root is checked: a set moved from keeps its root but has no slots.
    static_cast<void>(nodes.get(root));
    std::int64_t ix = root;
    while (ix != VAR_NONE) {
        const auto &node = nodes.linked(ix);
        const std::int64_t order = compare_key(item, node.mItem);
        if (order == 0)
            return ix;
        ix = order < 0 ? node.mLeft : node.mRight;
    }
    return VAR_NONE;
}

// The value a found slot maps to; VAR_NONE for no slot.
template <class NODES> inline std::int64_t map_of(const NODES &nodes, std::int64_t ix) {
    return ix == VAR_NONE ? VAR_NONE : nodes.get(ix).mMap;
}

// Puts a count back when the step after it fails, so a failed growth leaves the container as
// it was before the operation.
class UNDO_COUNT {
public:
    UNDO_COUNT(std::int64_t &where, std::int64_t value) noexcept : mWhere(&where), mValue(value) {}
    UNDO_COUNT(const UNDO_COUNT &) = delete;
    UNDO_COUNT &operator=(const UNDO_COUNT &) = delete;

    ~UNDO_COUNT() noexcept {
        if (mWhere != nullptr)
            *mWhere = mValue;
    }

    void done() noexcept { mWhere = nullptr; }

private:
    std::int64_t *mWhere;
    std::int64_t mValue;
};

// Gives a freshly allocated slot back when the steps that place its node fail.
template <class ALLOCATOR> class UNDO_ALLOC {
public:
    UNDO_ALLOC(ALLOCATOR &nodes, std::int64_t index) noexcept : mNodes(&nodes), mIndex(index) {}
    UNDO_ALLOC(const UNDO_ALLOC &) = delete;
    UNDO_ALLOC &operator=(const UNDO_ALLOC &) = delete;

    ~UNDO_ALLOC() noexcept {
        if (mNodes != nullptr)
            mNodes->free(mIndex);
    }

    void done() noexcept { mNodes = nullptr; }

private:
    ALLOCATOR *mNodes;
    std::int64_t mIndex;
};

// An element range as the memory helpers take it.
template <class T> inline T (&as_range(T *first) noexcept)[] { return *reinterpret_cast<T(*)[]>(first); }

// Stores the value into every element of a heap buffer through the memory helpers; an
// empty buffer has no range to name.
template <class T> inline void fill(Buffer<T, ARGC<-2>> &buffer, const T &value) {
    if (buffer.size() > 0)
        BasicProc::mem_fill(as_range(buffer.mBuffer), buffer.size(), value);
}

// Moves len elements between heap buffers (the ranges may be one buffer); a length of 0 names
// no range.
template <class T> inline void move_range(T *dst, T *src, std::int64_t len) {
    if (len == 0)
        return;
    BasicProc::mem_move(as_range(dst), as_range(src), len);
}

// A byte address as a number: addresses of unrelated objects are compared without pointer
// arithmetic across them.
inline std::int64_t address_of(const void *pointer) noexcept {
    return reinterpret_cast<std::int64_t>(pointer);
}
} // namespace Private

namespace Private {
// Walks a container by index; it borrows the container, which must outlive it. The container
// says what lies at an index (walk_at) and which index comes next (walk_after); the walk ends
// at the end index the container gives.
template <class C> class WALK {
public:
    WALK(const C &that, std::int64_t index) noexcept : mThat(that), mIndex(index) {}

    decltype(auto) operator*() const { return mThat.to().walk_at(mIndex); }
    auto operator->() const { return &**this; }

    WALK &operator++() {
        mIndex = mThat.to().walk_after(mIndex);
        return *this;
    }

    bool operator==(const WALK &that) const noexcept { return mIndex == that.mIndex; }

    // The index (slot, position) at the walk; the end index past the last element.
    std::int64_t index() const noexcept { return mIndex; }

private:
    PhanRef<const C> mThat;
    std::int64_t mIndex;
};
} // namespace Private

// ---------------------------------------------------------------------------------------------
// Buffers

// Inline storage of N elements: the buffer is its elements and nothing else.
template <class T, std::int64_t N> class Buffer<T, ARGC<N>> {
    static_assert(N > 0, "an inline buffer holds at least one element; ARGC<0> is the empty one");

public:
    using SIZE = ARGC<N>;

    Buffer() : mBuffer() {}

    // The length is tested, not stored: an inline buffer always holds N elements.
    explicit Buffer(const std::int64_t &len) : mBuffer() {
        dynamic_assert(len >= 0 && len <= SIZE::compile ());
    }

    static constexpr std::int64_t size() noexcept { return N; }

    T &get(const std::int64_t &index) & {
        dynamic_assert(index >= 0 && index < size ());
        return mBuffer[index];
    }

    const T &get(const std::int64_t &index) const & {
        dynamic_assert(index >= 0 && index < size ());
        return mBuffer[index];
    }

    T &operator[](std::int64_t index) & { return get(index); }
    const T &operator[](std::int64_t index) const & { return get(index); }

    T mBuffer[N];
};

// The inline kind with no element: every access is out of range.
template <class T> class Buffer<T, ARGC<0>> {
public:
    using SIZE = ARGC<0>;

    Buffer() noexcept = default;

    explicit Buffer(const std::int64_t &len) { dynamic_assert(len >= 0 && len <= SIZE::compile ()); }

    static constexpr std::int64_t size() noexcept { return 0; }

    T &get(const std::int64_t &index) & {
        dynamic_assert(index >= 0 && index < size ());
        __builtin_unreachable();
    }

    const T &get(const std::int64_t &index) const & {
        dynamic_assert(index >= 0 && index < size ());
        __builtin_unreachable();
    }

    T &operator[](std::int64_t index) & { return get(index); }
    const T &operator[](std::int64_t index) const & { return get(index); }
};

namespace Private {
// An element type whose default build is its zero fill: numbers, and the raw slots of the
// allocator. For these the zero fill of the whole block is the build.
template <class T>
concept ZERO_BUILT = std::is_arithmetic_v<T> || std::is_enum_v<T> || requires {
    requires T::kZeroBuilt;
};

// Builds len elements by the array protocol of the global heap, element i from element(i),
// then the holder that owns them by the one-object protocol. The fields are written only
// when everything was built; a failure leaves them empty and nothing allocated.
template <class T, class ELEMENT>
inline void build_heap(BufferHolder<T> *&holder, T *&elements, std::int64_t &count, std::int64_t len,
                       ELEMENT &&element) {
    using PURE_HOLDER = typename Buffer<T, ARGC<-1>>::Private::PureHolder;
    GlobalHeap::construct_array<T>(len, std::forward<ELEMENT>(element), [&](T *block) {
        GlobalHeap::construct<PURE_HOLDER>([&](PURE_HOLDER &built) noexcept { holder = &built; }, block, len);
        elements = block;
        count = len;
    });
}

// Up to this many bytes of plain elements share one heap block with their holder: a text of a
// few units would otherwise take two blocks, the holder's the larger.
inline constexpr std::int64_t SHARED_BLOCK_BYTES = 256;

// The holder of such a block: it sits at the block's start, the elements after it, and giving
// its own block back gives theirs.
template <class T> class SharedBlockHolder final : public BufferHolder<T> {
public:
    // The buffer keeps where its elements are and how many: the holder is only what frees them,
    // so a short text's block is its text and one pointer.
    SharedBlockHolder() noexcept = default;

    // The elements need no destructor, and their bytes go back with the holder's block.
    void free_storage() noexcept override {}

    // The block begins with the holder: it goes back as it came, without a lookup of its start.
    void destroy() noexcept override {
        void *const block = this;
        this->~SharedBlockHolder();
        GlobalHeap::free(block);
    }

    // Where the elements start in a block that begins with the holder.
    static constexpr std::size_t kOffset =
        (sizeof(SharedBlockHolder) + alignof(T) - 1) / alignof(T) * alignof(T);
};

template <class T, class FILL>
inline void build_plain_shared(BufferHolder<T> *&holder, T *&elements, std::int64_t &count, std::int64_t len,
                               FILL &&fill) {
    using HOLDER = SharedBlockHolder<T>;
    // Allocated in units of the alignment every fresh block has (std::max_align_t itself is
    // twice as large here, and would round short texts up to a larger block).
    struct alignas(std::max_align_t) UNIT {
        unsigned char mBytes[alignof(std::max_align_t)];
    };
    const std::int64_t units =
        std::int64_t((HOLDER::kOffset + std::size_t(len) * sizeof(T) + sizeof(UNIT) - 1) / sizeof(UNIT));
    auto rax = GlobalHeap::alloc(ARGVP<TEMP<UNIT>>, units);
    unsigned char *const block = reinterpret_cast<unsigned char *>(rax.to());
    fill(block + HOLDER::kOffset);
    T *const first = std::launder(reinterpret_cast<T *>(block + HOLDER::kOffset));
    holder = ::new (static_cast<void *>(block)) HOLDER();
    rax.clear();
    elements = first;
    count = len;
}

// The same for elements that need no constructor (numbers, raw slots, trivially copyable
// values): fill writes every byte of the fresh block (a zero fill, a copy of a source, or the
// moved contents of a growing container and zeros elsewhere), so each element is written once.
// Nothing is built that could fail, so a failed holder only gives the block back.
template <class T, class FILL>
inline void build_plain(BufferHolder<T> *&holder, T *&elements, std::int64_t &count, std::int64_t len,
                        FILL &&fill) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    using PURE_HOLDER = typename Buffer<T, ARGC<-1>>::Private::PureHolder;
    if constexpr (alignof(T) <= alignof(std::max_align_t)) {
        if (len > 0 && len <= SHARED_BLOCK_BYTES / std::int64_t(sizeof(T))) {
            build_plain_shared(holder, elements, count, len, std::forward<FILL>(fill));
            return;
        }
    }
    auto rax = GlobalHeap::alloc(ARGVP<TEMP<T>>, len);
    unsigned char *const block = reinterpret_cast<unsigned char *>(rax.to());
    fill(block);
    T *const first = std::launder(reinterpret_cast<T *>(block));
    GlobalHeap::construct<PURE_HOLDER>([&](PURE_HOLDER &built) noexcept { holder = &built; }, first, len);
    rax.clear();
    elements = first;
    count = len;
}

// Byte helpers for the fills above; a count of 0 touches nothing.
template <class T>
inline void copy_elements(unsigned char *block, std::int64_t at, const T *source, std::int64_t len) noexcept {
    if (len > 0)
        std::memcpy(block + std::size_t(at) * sizeof(T), static_cast<const void *>(source),
                    std::size_t(len) * sizeof(T));
}

template <class T>
inline void zero_elements(unsigned char *block, std::int64_t at, std::int64_t len) noexcept {
    if (len > 0)
        std::memset(block + std::size_t(at) * sizeof(T), 0, std::size_t(len) * sizeof(T));
}

// An element type that moves as bytes and leaves nothing to destroy: its growth copies the
// old elements into the fresh block instead of building every element and assigning over it.
template <class T>
concept PLAIN_COPY = std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>;

// Builds len elements at index at of a fresh block: their zero fill, then, for a type whose
// default build is not its zero fill, its default constructor over the zeros. A constructor
// that fails leaves the block to build_plain, which gives it back.
template <class T> inline void build_elements(unsigned char *block, std::int64_t at, std::int64_t len) {
    zero_elements<T>(block, at, len);
    if constexpr (!ZERO_BUILT<T>) {
        // The barrier keeps the zero fill under the constructors, as TEMP::zeroize does.
        __asm__ __volatile__("" : : "r"(block) : "memory");
        for (std::int64_t i = 0; i < len; i++)
            ::new (static_cast<void *>(block + std::size_t(at + i) * sizeof(T))) T();
    }
}

// Builds an empty heap buffer of len trivially copyable elements: the len_from elements of
// from at index at, default elements everywhere else. The growth of the heaps.
template <class BUFFER, class T>
inline void build_grown(BUFFER &buffer, std::int64_t len, const T *from, std::int64_t len_from,
                        std::int64_t at) {
    build_plain(buffer.mPointer, buffer.mBuffer, buffer.mSize, len, [&](unsigned char *block) {
        build_elements<T>(block, 0, at);
        copy_elements(block, at, from, len_from);
        build_elements<T>(block, at + len_from, len - at - len_from);
    });
}

// The fields of every non-inline kind and the moves they share: a move takes the source's
// holder and exchanges element pointer and count, so the source is left empty. E is const T
// for the read-only view.
template <class T, class E> class BufferFields {
public:
    using Holder = BufferHolder<T>;

    BufferFields() noexcept : mPointer(nullptr), mBuffer(nullptr), mSize(0) {}

    BufferFields(BufferFields &&that) noexcept : mPointer(that.mPointer), mBuffer(nullptr), mSize(0) {
        that.mPointer = nullptr;
        std::swap(mBuffer, that.mBuffer);
        std::swap(mSize, that.mSize);
    }

    std::int64_t size() const noexcept { return mSize; }

    Holder *mPointer;
    E *mBuffer;
    std::int64_t mSize;

protected:
    BufferFields(const BufferFields &) noexcept = default;
    ~BufferFields() noexcept = default;

    // The second half of a move assignment, once the own storage is released.
    void take(BufferFields &that) noexcept {
        mPointer = that.mPointer;
        that.mPointer = nullptr;
        mBuffer = nullptr;
        mSize = 0;
        std::swap(mBuffer, that.mBuffer);
        std::swap(mSize, that.mSize);
    }
};

// What both heap kinds share: the release through the holder.
template <class T> class HeapFields : public BufferFields<T, T> {
public:
    HeapFields() noexcept = default;
    HeapFields(HeapFields &&) noexcept = default;
    HeapFields(const HeapFields &) = delete;

    ~HeapFields() noexcept { release_heap(this->mPointer, this->mBuffer, this->mSize); }

    using BufferFields<T, T>::size;

    T &get(const std::int64_t &index) & {
        dynamic_assert(index >= 0 && index < size ());
        return this->mBuffer[index];
    }

    const T &get(const std::int64_t &index) const & {
        dynamic_assert(index >= 0 && index < size ());
        return this->mBuffer[index];
    }

    T &operator[](std::int64_t index) & { return get(index); }
    const T &operator[](std::int64_t index) const & { return get(index); }

protected:
    HeapFields &operator=(HeapFields &&that) noexcept {
        if (this == &that)
            return *this;
        release_heap(this->mPointer, this->mBuffer, this->mSize);
        this->take(that);
        return *this;
    }

    void build(std::int64_t len) {
        if constexpr (ZERO_BUILT<T>)
            build_plain(this->mPointer, this->mBuffer, this->mSize, len,
                        [&](unsigned char *block) { zero_elements<T>(block, 0, len); });
        else
            build_heap(this->mPointer, this->mBuffer, this->mSize, len, [](std::int64_t) { return T(); });
    }

    // len elements left as the block came: room for a type that any bytes make, which its user
    // writes before it reads. A writer's room that is never written is then never touched.
    void build_room(std::int64_t len) {
        static_assert(PLAIN_COPY<T>);
        build_plain(this->mPointer, this->mBuffer, this->mSize, len, [](unsigned char *) noexcept {});
    }

    void build_copy(const T *source, std::int64_t len) {
        if constexpr (PLAIN_COPY<T>)
            build_plain(this->mPointer, this->mBuffer, this->mSize, len,
                        [&](unsigned char *block) { copy_elements(block, 0, source, len); });
        else
            build_heap(this->mPointer, this->mBuffer, this->mSize, len,
                       [source](std::int64_t i) -> const T & { return source[i]; });
    }
};

// What both borrowed kinds share: a view never owns a holder, and releasing it leaves the
// viewed elements alone.
template <class T, class E> class ViewFields : public BufferFields<T, E> {
public:
    ViewFields() noexcept = default;
    ViewFields(const ViewFields &) noexcept = default;
    ViewFields(ViewFields &&) noexcept = default;

    using BufferFields<T, E>::mPointer;

    ~ViewFields() noexcept { release(); }

    ViewFields &operator=(const ViewFields &that) noexcept {
        ViewFields copy(that);
        return *this = std::move(copy);
    }

    ViewFields &operator=(ViewFields &&that) noexcept {
        if (this == &that)
            return *this;
        release();
        this->take(that);
        return *this;
    }

protected:
    // The address of a view whose count has passed its check.
    void borrow(E (*address)[], std::int64_t size_) noexcept {
        this->mBuffer = &(*address)[0];
        this->mSize = size_;
    }

private:
    void release() noexcept {
        if (this->mBuffer == nullptr)
            return;
        dynamic_assert(mPointer == nullptr);
        this->mBuffer = nullptr;
        this->mSize = 0;
    }
};
} // namespace Private

// Heap storage owned by its holder, never copied; several owners share it through SharedRef.
template <class T> class Buffer<T, ARGC<-1>> : public Private::HeapFields<T> {
public:
    // Abstract, one class per T; PureHolder and the shared block's holder implement it.
    using Holder = ::ZANO::Private::BufferHolder<T>;

    struct Private {
        class PureHolder;
    };

    Buffer() noexcept = default;

    // len default-built elements; 0 gives an empty buffer and allocates nothing.
    explicit Buffer(const std::int64_t &len) {
        if (len == 0)
            return;
        dynamic_assert(len > 0);
        this->build(len);
    }

    // Room for len elements that its user writes before it reads them (build_room).
    Buffer(std::int64_t len, void (&)(const ARGV<TEMP<T>> &)) {
        if (len == 0)
            return;
        dynamic_assert(len > 0);
        this->build_room(len);
    }

    Buffer(Buffer &&) noexcept = default;
    Buffer &operator=(Buffer &&) noexcept = default;
};

// The one holder of both heap kinds but for small plain blocks (SharedBlockHolder). The block and
// the holder are two allocations; the holder's destructor leaves the elements alone, only
// free_storage destroys them.
template <class T> class Buffer<T, ARGC<-1>>::Private::PureHolder final : public Buffer<T, ARGC<-1>>::Holder {
public:
    PureHolder(T *const &elements, const std::int64_t &count) noexcept
        : mStorage(elements), mBuffer(elements), mSize(count) {}

    void free_storage() noexcept override {
        const std::int64_t count = mSize < 0 ? 0 : mSize;
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (std::int64_t i = 0; i < count; i++)
                mBuffer[i].~T();
        }
        if (mStorage != nullptr)
            GlobalHeap::free(mStorage);
        mStorage = nullptr;
        mBuffer = nullptr;
        mSize = 0;
    }

private:
    void *mStorage;
    T *mBuffer;
    std::int64_t mSize;
};

// The copyable heap kind's constructors. C is 1 when T can be copied: only then is there a
// copy constructor.
template <class T, std::int64_t C>
class Buffer<SPECIALIZATION<T, ARGC<C>>, ARGC<-2>> : public Private::HeapFields<T> {
public:
    Buffer() noexcept = default;

    explicit Buffer(const std::int64_t &len) {
        if (len == 0)
            return;
        dynamic_assert(len > 0);
        this->build(len);
    }

    // A deep copy: a new block and a new holder, no element shared with the source.
    Buffer(const Buffer &that) requires(C == 1) {
        if (that.mSize == 0)
            return;
        dynamic_assert(that.mSize > 0);
        this->build_copy(that.mBuffer, that.mSize);
    }

    Buffer(Buffer &&) noexcept = default;

protected:
    Buffer &operator=(Buffer &&) noexcept = default;
};

// Heap storage with a deep copy: the text of strings and the storage of every growable container.
template <class T>
class Buffer<T, ARGC<-2>>
    : public Buffer<SPECIALIZATION<T, ARGC<std::int64_t(std::is_copy_constructible_v<T>)>>, ARGC<-2>> {
    using BASE = Buffer<SPECIALIZATION<T, ARGC<std::int64_t(std::is_copy_constructible_v<T>)>>, ARGC<-2>>;

public:
    using Holder = ::ZANO::Private::BufferHolder<T>;

    Buffer() noexcept = default;

    explicit Buffer(const std::int64_t &len) : BASE(len) {}

    Buffer(const Buffer &that) requires(std::is_copy_constructible_v<T>) : BASE(that) {}

    Buffer(Buffer &&) noexcept = default;
    Buffer &operator=(Buffer &&) noexcept = default;

    // The copy is made before the old elements go: a copy that fails leaves this buffer as it
    // was, and a source that this buffer's own elements own stays alive while it is read.
    Buffer &operator=(const Buffer &that) requires(std::is_copy_constructible_v<T>) {
        if (this == &that)
            return *this;
        Buffer copy(that);
        return *this = std::move(copy);
    }

    using BASE::get;
    using BASE::size;

    // Every element back to zero; an empty buffer stays empty.
    void clear() requires(std::is_scalar_v<T>) {
        for (std::int64_t i = 0; i < size(); i++)
            get(i) = T(0);
    }

    // A read-only view of all bytes at the same address.
    Buffer<T, ARGC<-4>> raw() const requires(std::is_same_v<T, unsigned char>);
};

// A read-only view of elements another object owns; they must outlive it.
template <class T> class Buffer<T, ARGC<-4>> : public Private::ViewFields<T, const T> {
    using BASE = Private::ViewFields<T, const T>;

public:
    Buffer() noexcept = default;

    // A count of 0 gives an empty view, whatever the address.
    Buffer(void (&)(const ARGV<ARGC<0>> &), const T (*const &address)[], const std::int64_t &size_) {
        if (size_ == 0)
            return;
        dynamic_assert(size_ > 0);
        this->borrow(address, size_);
    }

    using BASE::size;

    const T &get(const std::int64_t &index) const & {
        dynamic_assert(index >= 0 && index < size ());
        return this->mBuffer[index];
    }

    const T &operator[](std::int64_t index) const & { return get(index); }
};

// A writable view of elements another object owns; a const view still gives writable elements.
template <class T> class Buffer<T, ARGC<-5>> : public Private::ViewFields<T, T> {
    using BASE = Private::ViewFields<T, T>;

public:
    Buffer() noexcept = default;

    Buffer(void (&)(const ARGV<ARGC<0>> &), T (*const &address)[], const std::int64_t &size_) {
        if (size_ == 0)
            return;
        dynamic_assert(size_ > 0);
        this->borrow(address, size_);
    }

    using BASE::size;

    T &get(const std::int64_t &index) const & {
        dynamic_assert(index >= 0 && index < size ());
        return this->mBuffer[index];
    }

    T &operator[](std::int64_t index) const & { return get(index); }
};

template <class T>
inline Buffer<T, ARGC<-4>> Buffer<T, ARGC<-2>>::raw() const requires(std::is_same_v<T, unsigned char>) {
    using BYTES = const unsigned char(*)[];
    return Buffer<T, ARGC<-4>>(ARGVP<ARGC<0>>, reinterpret_cast<BYTES>(this->mBuffer), this->mSize);
}

// ---------------------------------------------------------------------------------------------
// Arrays

// A fixed number of elements in one buffer: inline for ARGC<N> (N >= 0), on the heap for ARGC<-2>.
template <class T, class SIZE> class Array {
public:
    // Index order.
    using ITERATOR = Private::WALK<Array>;

    Array() = default;

    // A heap array of len default-built elements.
    explicit Array(const std::int64_t &len) requires(SIZE::compile() == -2) : mArray(len) {}

    // Exactly N items; each is assigned (a string makes a deep copy of the item's text).
    Array(const std::initializer_list<T> &that) requires(SIZE::compile() >= 0) : mArray(LENGTH(that.size())) {
        dynamic_assert(size () == LENGTH (that.size ()));
        std::int64_t iw = 0;
        for (const T &item : that) {
            mArray.get(iw) = item;
            iw++;
        }
        dynamic_assert(iw == mArray.size ());
    }

    std::int64_t size() const noexcept { return mArray.size(); }
    std::int64_t length() const noexcept { return mArray.size(); }

    T &get(const std::int64_t &index) & { return mArray.get(index); }
    const T &get(const std::int64_t &index) const & { return mArray.get(index); }
    T &operator[](std::int64_t index) & { return mArray.get(index); }
    const T &operator[](std::int64_t index) const & { return mArray.get(index); }

    ITERATOR begin() const { return ITERATOR(*this, 0); }
    ITERATOR end() const { return ITERATOR(*this, size()); }

    Buffer<T, SIZE> mArray;

private:
    friend ITERATOR;

    const T &walk_at(std::int64_t index) const { return mArray.get(index); }
    static std::int64_t walk_after(std::int64_t index) noexcept { return index + 1; }
};

// Lexicographic: element 0 decides unless the two are equal, then element 1, and so on.
template <class T, std::int64_t N>
requires(N > 0) inline bool operator<(const Array<T, ARGC<N>> &a, const Array<T, ARGC<N>> &b) {
    for (std::int64_t i = 0; i < N; i++) {
        if (a.mArray.mBuffer[i] < b.mArray.mBuffer[i])
            return true;
        if (b.mArray.mBuffer[i] < a.mArray.mBuffer[i])
            return false;
    }
    return false;
}

template <class T, std::int64_t N>
requires(N > 0) inline bool operator==(const Array<T, ARGC<N>> &a, const Array<T, ARGC<N>> &b) {
    for (std::int64_t i = 0; i < N; i++)
        if (!(a.mArray.mBuffer[i] == b.mArray.mBuffer[i]))
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Slot allocator

// The slots of every node container, one growable buffer with a free list threaded through
// the slots' link words. C1 is 1 when the nodes can be copied (only then is there a copy);
// C2 is 1 in every instance. A slot index stays valid for the node's whole life.
template <class T, std::int64_t C1, std::int64_t C2>
class Allocator<SPECIALIZATION<T, ARGC<C1>, ARGC<C2>>, ARGC<-2>> {
    // Nodes move when the slots grow; a move that could fail would lose them half-way.
    static_assert(std::is_nothrow_move_constructible_v<T>, "a node must move without failing");

public:
    // Raw storage for the node, so the slot buffer can build, copy and free slots as bytes;
    // the allocator builds and destroys the node itself.
    struct NODE_PACK {
        TEMP<T> mData;
        std::int64_t mNext;

        // Zero bytes are a free slot's whole build.
        static constexpr bool kZeroBuilt = true;
    };

    Allocator() noexcept : mAllocator(), mSize(0), mLength(0), mFree(VAR_NONE) {
        update_reserve(mSize, mFree);
    }

    // len zero-filled slots, all free, slot 0 handed out first.
    explicit Allocator(const std::int64_t &len) : mAllocator(len), mSize(0), mLength(0), mFree(VAR_NONE) {
        update_reserve(mSize, mFree);
    }

    Allocator(Allocator &&that) noexcept
        : mAllocator(std::move(that.mAllocator)), mSize(that.mSize), mLength(0), mFree(VAR_NONE) {
        that.mSize = 0;
        std::swap(mLength, that.mLength);
        std::swap(mFree, that.mFree);
    }

    // Every slot keeps its index and its link; every live node is copied over its slot's bytes.
    // A node copy that fails destroys the nodes copied before it (the destructor runs on the
    // delegated object with mSize at the failed slot).
    Allocator(const Allocator &that) requires(C1 == 1) : Allocator() {
        mAllocator = that.mAllocator;
        if constexpr (!std::is_trivially_copyable_v<T>) {
            for (std::int64_t i = 0; i < that.mSize; i++) {
                mSize = i;
                NODE_PACK &slot = mAllocator[i];
                if (slot.mNext != VAR_USED)
                    continue;
                slot.mData.zeroize();
                ::new (static_cast<void *>(&slot.mData)) T(that.get(i));
            }
        }
        mSize = that.mSize;
        mLength = that.mLength;
        mFree = that.mFree;
    }

    Allocator &operator=(Allocator &&that) noexcept {
        if (this == &that)
            return *this;
        destroy_nodes();
        mAllocator = std::move(that.mAllocator);
        mSize = that.mSize;
        mLength = that.mLength;
        mFree = that.mFree;
        that.mSize = 0;
        that.mLength = 0;
        that.mFree = VAR_NONE;
        return *this;
    }

    // The copy is complete before the old nodes go, so a failed copy leaves this one whole.
    Allocator &operator=(const Allocator &that) requires(C1 == 1) {
        if (this == &that)
            return *this;
        Allocator copy(that);
        return *this = std::move(copy);
    }

    ~Allocator() noexcept { destroy_nodes(); }

    // Builds a node from args in a free slot and returns the slot. Without a free slot the
    // storage grows first to max(2n, n + 256) slots; the new node is built before any old one
    // moves, so args may name a node of this allocator. A failure changes nothing.
    template <class... ARGS> std::int64_t alloc(ARGS &&...args) {
        if (mFree == VAR_NONE)
            return alloc_grown(std::forward<ARGS>(args)...);
        const std::int64_t ix = mFree;
        NODE_PACK &slot = mAllocator[ix];
        slot.mData.zeroize();
        ::new (static_cast<void *>(&slot.mData)) T(std::forward<ARGS>(args)...);
        mFree = slot.mNext;
        slot.mNext = VAR_USED;
        mLength++;
        return ix;
    }

    // Ends the node's life and puts its slot at the head of the free list, so it is the next
    // slot handed out. A slot that is not live ends the process.
    void free(const std::int64_t &index) noexcept {
        dynamic_assert(used (index));
        NODE_PACK &slot = mAllocator.mBuffer[index];
        node_of(slot).~T();
        slot.mNext = mFree;
        mFree = index;
        mLength--;
    }

    // The index must lie in the storage: an index outside it fails, it does not read as false.
    bool used(const std::int64_t &index) const { return mAllocator.get(index).mNext == VAR_USED; }

    // Valid until the next alloc, clean or reserve.
    T &get(const std::int64_t &index) & {
        dynamic_assert(used (index));
        return node_of(mAllocator.mBuffer[index]);
    }

    const T &get(const std::int64_t &index) const & {
        dynamic_assert(used (index));
        return node_of(mAllocator.mBuffer[index]);
    }

    // The node of a slot that a live node's link names. The links of a consistent structure
    // name only live slots, so a descent checks its first slot and skips the check below it:
    // the check reads the slot's link word, a second cache line for most slots.
    const T &linked(std::int64_t index) const &noexcept { return node_of(mAllocator.mBuffer[index]); }
    T &linked(std::int64_t index) &noexcept { return node_of(mAllocator.mBuffer[index]); }

    // Every node destroyed, every slot free in ascending order; the storage keeps its size.
    void clear() {
        for (std::int64_t i = mSize - 1; i >= 0; i--) {
            NODE_PACK &slot = mAllocator[i];
            if (slot.mNext == VAR_USED)
                node_of(slot).~T();
            slot.mNext = i + 1 < mSize ? i + 1 : VAR_NONE;
        }
        mLength = 0;
        mFree = mSize > 0 ? 0 : VAR_NONE;
    }

    // Trims the storage to exactly the live slots, which must be packed at the bottom. Every
    // slot is checked before any node moves.
    void clean() {
        std::int64_t top = mSize;
        while (top > 0 && mAllocator[top - 1].mNext != VAR_USED)
            top--;
        if (top == mSize)
            return;
        const std::int64_t r1x = top;
        dynamic_assert(r1x == mLength);
        for (std::int64_t i = 0; i < top; i++)
            dynamic_assert(mAllocator[i].mNext == VAR_USED);
        Buffer<NODE_PACK, ARGC<-2>> rax(top);
        relocate(rax, top);
        std::swap(mAllocator, rax);
        mSize = top;
        mFree = VAR_NONE;
    }

    // At least len free slots afterwards; new slots go in front of the old free list, lowest first.
    void reserve(const std::int64_t &len) {
        dynamic_assert(len >= 0);
        const std::int64_t spare = mSize - mLength;
        if (len <= spare)
            return;
        const ::ZANO::Private::CHECKED_COUNT r3x{len - spare};
        dynamic_assert(mSize + r3x > mSize);
        Buffer<NODE_PACK, ARGC<-2>> rax(mSize + r3x.mValue);
        relocate(rax, mSize);
        std::swap(mAllocator, rax);
        update_reserve(mSize, mFree);
    }

    Buffer<NODE_PACK, ARGC<-2>> mAllocator;
    std::int64_t mSize;
    std::int64_t mLength;
    std::int64_t mFree;

private:
    static T &node_of(NODE_PACK &slot) noexcept { return *std::launder(reinterpret_cast<T *>(&slot.mData)); }

    static const T &node_of(const NODE_PACK &slot) noexcept {
        return *std::launder(reinterpret_cast<const T *>(&slot.mData));
    }

    // Threads the slots from `from` to the top of the storage onto the free list ahead of
    // `tail`, lowest first, and takes the storage size as the managed size.
    void update_reserve(const std::int64_t &from, const std::int64_t &tail) noexcept {
        const std::int64_t first = from;
        const std::int64_t top = mAllocator.size();
        std::int64_t next = tail;
        for (std::int64_t k = top - 1; k >= first; k--) {
            mAllocator[k].mNext = next;
            next = k;
        }
        mSize = top;
        mFree = next;
    }

    // Moves the nodes of slots [0, count) into the same slots of storage, with their links;
    // the old nodes are destroyed after the move.
    void relocate(Buffer<NODE_PACK, ARGC<-2>> &storage, std::int64_t count) noexcept {
        if (count <= 0)
            return;
        if constexpr (std::is_trivially_copyable_v<T>) {
            std::memcpy(static_cast<void *>(storage.mBuffer), static_cast<const void *>(mAllocator.mBuffer),
                        std::size_t(count) * sizeof(NODE_PACK));
        } else {
            for (std::int64_t i = 0; i < count; i++) {
                NODE_PACK &from = mAllocator.mBuffer[i];
                NODE_PACK &to = storage.mBuffer[i];
                if (from.mNext == VAR_USED) {
                    ::new (static_cast<void *>(&to.mData)) T(std::move(node_of(from)));
                    node_of(from).~T();
                }
                to.mNext = from.mNext;
            }
        }
    }

    // The new storage is written in one pass: plain nodes are copied with their slot bytes, the
    // slots above are zero-filled and threaded as the free list (what update_reserve from the
    // old size would write), chunk by chunk while the chunk is in the cache. The new node is
    // built before any old one moves and the old storage stays until then, so args may name a
    // node of this allocator.
    template <class... ARGS> std::int64_t alloc_grown(ARGS &&...args) {
        const std::int64_t len = ::ZANO::Private::grown_size(mSize);
        const std::int64_t top = mSize;
        const NODE_PACK *const old = mAllocator.mBuffer;
        Buffer<NODE_PACK, ARGC<-2>> rax;
        ::ZANO::Private::build_plain(rax.mPointer, rax.mBuffer, rax.mSize, len, [&](unsigned char *block) {
            if constexpr (std::is_trivially_copyable_v<T>)
                ::ZANO::Private::copy_elements(block, 0, old, top);
            else
                ::ZANO::Private::zero_elements<NODE_PACK>(block, 0, top);
            NODE_PACK *const slots = reinterpret_cast<NODE_PACK *>(block);
            constexpr std::int64_t kChunk = 1024;
            for (std::int64_t k = top; k < len; k += kChunk) {
                const std::int64_t end = k + kChunk < len ? k + kChunk : len;
                ::ZANO::Private::zero_elements<NODE_PACK>(block, k, end - k);
                for (std::int64_t i = k; i < end; i++)
                    slots[i].mNext = i + 1 < len ? i + 1 : VAR_NONE;
            }
        });
        NODE_PACK &fresh = rax[top];
        ::new (static_cast<void *>(&fresh.mData)) T(std::forward<ARGS>(args)...);
        if constexpr (!std::is_trivially_copyable_v<T>)
            relocate(rax, top);
        std::swap(mAllocator, rax);
        mSize = len;
        mFree = top;
        const std::int64_t ix = mFree;
        NODE_PACK &slot = mAllocator[ix];
        mFree = slot.mNext;
        slot.mNext = VAR_USED;
        mLength++;
        return ix;
    }

    void destroy_nodes() noexcept {
        if (mAllocator.size() > 0) {
            if constexpr (!std::is_trivially_destructible_v<T>) {
                for (std::int64_t i = mSize - 1; i >= 0; i--) {
                    NODE_PACK &slot = mAllocator.mBuffer[i];
                    if (slot.mNext == VAR_USED)
                        node_of(slot).~T();
                    mSize = i;
                }
            }
            mSize = 0;
            mLength = 0;
            mFree = VAR_NONE;
        }
        Buffer<NODE_PACK, ARGC<-2>> released(std::move(mAllocator));
    }
};

template <class T>
class Allocator<T, ARGC<-2>>
    : public Allocator<SPECIALIZATION<T, ARGC<std::int64_t(std::is_copy_constructible_v<T>)>, ARGC<1>>,
                       ARGC<-2>> {
    using BASE =
        Allocator<SPECIALIZATION<T, ARGC<std::int64_t(std::is_copy_constructible_v<T>)>, ARGC<1>>, ARGC<-2>>;

public:
    using NODE_PACK = typename BASE::NODE_PACK;

    Allocator() noexcept = default;
    explicit Allocator(const std::int64_t &len) : BASE(len) {}
};

// ---------------------------------------------------------------------------------------------
// List

// A doubly linked list in allocator slots, appended to only: a node's slot index names it for
// the whole life of the list, and the slots in use are 0 to length - 1 in insertion order.
template <class T> class List<T, ARGC<-2>> {
public:
    // Never copied, so the allocator under a list has no copy either.
    struct NODE_PACK {
        T mItem;
        std::int64_t mLeft;
        std::int64_t mRight;

        NODE_PACK() : mItem(), mLeft(VAR_NONE), mRight(VAR_NONE) {}
        NODE_PACK(NODE_PACK &&) noexcept = default;
        NODE_PACK(const NODE_PACK &) = delete;
    };

    List() : mList(), mFirst(VAR_NONE), mLast(VAR_NONE) { clear(); }

    List(List &&) noexcept = default;

    // The source keeps its first and last slot but has no slots left.
    List &operator=(List &&that) noexcept {
        if (this != &that)
            mList = std::move(that.mList);
        mFirst = that.mFirst;
        mLast = that.mLast;
        return *this;
    }

    // Appends a node with a default item and returns its slot; the caller fills the item.
    std::int64_t insert() {
        const std::int64_t ix = mList.alloc();
        mList.get(ix).mLeft = mLast;
        if (mLast != VAR_NONE)
            mList.get(mLast).mRight = ix;
        else
            mFirst = ix;
        mLast = ix;
        return ix;
    }

    T &operator[](const std::int64_t &index) & { return mList.get(index).mItem; }
    const T &operator[](const std::int64_t &index) const & { return mList.get(index).mItem; }

    std::int64_t length() const noexcept { return mList.mLength; }

    // The slots of all nodes from first to last; a chain that does not hold exactly length
    // nodes fails.
    Array<std::int64_t, ARGC<-2>> range() const {
        Array<std::int64_t, ARGC<-2>> ret(mList.mLength);
        std::int64_t iw = 0;
        for (std::int64_t i = mFirst; i != VAR_NONE; i = mList.get(i).mRight) {
            ret.mArray[iw] = i;
            iw++;
        }
        dynamic_assert(iw == ret.length ());
        return ret;
    }

    Allocator<NODE_PACK, ARGC<-2>> mList;
    std::int64_t mFirst;
    std::int64_t mLast;

private:
    void clear() {
        mList.clear();
        mFirst = VAR_NONE;
        mLast = VAR_NONE;
    }
};

// ---------------------------------------------------------------------------------------------
// Array list

// Elements addressed by position: mRange maps each position to the slot that holds the
// element, or to VAR_NONE for a free position. Appending takes the next free position after
// the last one handed out, so a list only appended to numbers its elements 0, 1, 2, ...
template <class T> class ArrayList<T, ARGC<-2>> {
public:
    // Positions in ascending order, free ones skipped; the index of the walk is the position.
    using ITERATOR = ::ZANO::Private::WALK<ArrayList>;

    struct NODE_PACK {
        T mItem;
        std::int64_t mPosition;

        NODE_PACK() : mItem(), mPosition(VAR_NONE) {}
        explicit NODE_PACK(const T &item) : mItem(item), mPosition(VAR_NONE) {}
    };

    ArrayList() : mList(), mRange(), mCursor(0) { clear(); }

    // Room for len elements: len free slots and len free positions.
    explicit ArrayList(std::int64_t len) : mList(len), mRange(len), mCursor(0) { clear(); }

    ArrayList(const ArrayList &) = default;
    ArrayList(ArrayList &&) noexcept = default;

    // Both copies are complete before the old elements go: a failed copy leaves this list whole.
    ArrayList &operator=(const ArrayList &that) {
        if (this != &that) {
            Allocator<NODE_PACK, ARGC<-2>> nodes(that.mList);
            Buffer<std::int64_t, ARGC<-2>> range(that.mRange);
            mList = std::move(nodes);
            mRange = std::move(range);
        }
        mCursor = that.mCursor;
        return *this;
    }

    ArrayList &operator=(ArrayList &&that) noexcept {
        if (this != &that) {
            mList = std::move(that.mList);
            mRange = std::move(that.mRange);
        }
        mCursor = that.mCursor;
        return *this;
    }

    std::int64_t length() const noexcept { return mList.mLength; }

    // Destroys every element and frees every position; slots and positions keep their count.
    void clear() {
        mList.clear();
        Private::fill(mRange, VAR_NONE);
        mCursor = 0;
    }

    // A default element at the next free position; returns the position.
    std::int64_t insert() { return place(mList.alloc()); }

    // A copy of the element at the next free position.
    void insert(const T &item) requires(!std::is_same_v<T, std::int64_t>) { place(mList.alloc(item)); }

    // Makes sure an element occupies the position: a free one gets a default element, a
    // taken one is left as it is. Returns the position.
    std::int64_t insert(const std::int64_t &pos) {
        const std::int64_t ix = mRange[pos];
        if (ix != VAR_NONE)
            return mList.get(ix).mPosition;
        const std::int64_t jx = mList.alloc();
        ::ZANO::Private::UNDO_ALLOC<Allocator<NODE_PACK, ARGC<-2>>> undo(mList, jx);
        update_range(jx);
        mList.get(jx).mPosition = pos;
        mRange[pos] = jx;
        undo.done();
        return mList.get(mRange[pos]).mPosition;
    }

    T &get(const std::int64_t &pos) & { return mList.get(mRange[pos]).mItem; }
    const T &get(const std::int64_t &pos) const & { return mList.get(mRange[pos]).mItem; }
    T &operator[](std::int64_t pos) & { return get(pos); }
    const T &operator[](std::int64_t pos) const & { return get(pos); }

    // Renumbers the taken positions 0 to length - 1 in their old order and shrinks mRange to
    // the element count; the cursor stays.
    void remap() {
        if (mRange.size() == length())
            return;
        Buffer<std::int64_t, ARGC<-2>> rax(length());
        std::int64_t iw = 0;
        for (std::int64_t i = 0; i < mRange.size(); i++) {
            const std::int64_t ix = mRange[i];
            if (ix == VAR_NONE)
                continue;
            rax[iw] = ix;
            mList.get(ix).mPosition = iw;
            mRange[i] = VAR_NONE;
            iw++;
        }
        dynamic_assert(iw == rax.size ());
        std::swap(mRange, rax);
    }

    ITERATOR begin() const { return ITERATOR(*this, next_taken(0)); }
    ITERATOR end() const { return ITERATOR(*this, VAR_NONE); }

    Allocator<NODE_PACK, ARGC<-2>> mList;
    Buffer<std::int64_t, ARGC<-2>> mRange;
    std::int64_t mCursor;

private:
    friend ITERATOR;

    const T &walk_at(std::int64_t pos) const { return mList.get(mRange[pos]).mItem; }
    std::int64_t walk_after(std::int64_t pos) const { return next_taken(pos + 1); }

    // The first taken position at or above pos, VAR_NONE when there is none.
    std::int64_t next_taken(std::int64_t pos) const {
        for (; pos < mRange.size(); pos++)
            if (mRange[pos] != VAR_NONE)
                return pos;
        return VAR_NONE;
    }

    // Gives a new slot its position; if the range cannot be rebuilt or no position is free,
    // the slot goes back and the list is as it was.
    std::int64_t place(std::int64_t ix) {
        ::ZANO::Private::UNDO_ALLOC<Allocator<NODE_PACK, ARGC<-2>>> undo(mList, ix);
        update_range(ix);
        const std::int64_t pos = next_free_one();
        mRange[pos] = ix;
        mList.get(ix).mPosition = pos;
        undo.done();
        return pos;
    }

    // Brings mRange up to the slot count after the allocator grew (or after remap): every live
    // slot but skip (the new one, whose position is still VAR_NONE) stands at its position and
    // every other entry is VAR_NONE. The live slots stand at their positions in the old table
    // already, so its entries are carried over instead of reading every slot, and the new table
    // is written once: the kept entries copied, the rest filled with VAR_NONE (every byte ones).
    void update_range(const std::int64_t &skip) {
        static_cast<void>(skip);
        const std::int64_t len = mList.mSize;
        if (mRange.size() == len)
            return;
        static_assert(VAR_NONE == -1);
        Buffer<std::int64_t, ARGC<-2>> rax;
        if (len > 0) {
            const std::int64_t kept = mRange.size() < len ? mRange.size() : len;
            const std::int64_t *const old = mRange.mBuffer;
            ::ZANO::Private::build_plain(
                rax.mPointer, rax.mBuffer, rax.mSize, len, [&](unsigned char *block) {
                    ::ZANO::Private::copy_elements(block, 0, old, kept);
                    std::memset(block + std::size_t(kept) * sizeof(std::int64_t), 0xFF,
                                std::size_t(len - kept) * sizeof(std::int64_t));
                });
        }
        std::swap(mRange, rax);
    }

    // From the cursor upward, then from 0 up to where the search began; VAR_NONE when every
    // position is taken. The cursor stays on the position it returns.
    std::int64_t next_free_one() {
        dynamic_assert(mRange.size () > 0);
        const std::int64_t n = mRange.size();
        // The remainder is taken only when it changes something: appends keep the cursor in range.
        if (mCursor < 0 || mCursor >= n)
            mCursor %= n;
        const std::int64_t start = mCursor;
        while (mCursor < n && mRange[mCursor] != VAR_NONE)
            mCursor++;
        if (mCursor < n)
            return mCursor;
        mCursor = 0;
        while (mCursor < start && mRange[mCursor] != VAR_NONE)
            mCursor++;
        return mCursor < start ? mCursor : VAR_NONE;
    }
};

// ---------------------------------------------------------------------------------------------
// Deque

// A ring in one heap buffer: elements go in at the write end and leave at either end. Ring
// indices (get, head, tail) name places in the buffer; logical positions (find_pos) count
// from the oldest element. The ring never rests full: the add that fills it grows it at once.
// Every element of the buffer is a built T; removing one leaves it in place until overwritten.
template <class T> class Deque<T, ARGC<-2>> {
public:
    Deque() noexcept : mDeque(), mRead(0), mWrite(0) {}

    // Room for size_ elements before the first growth: a ring of size_ + 1.
    explicit Deque(const std::int64_t &size_) : mDeque(ring_for(size_)), mRead(0), mWrite(0) {}

    bool empty() const noexcept { return mRead == mWrite; }

    std::int64_t size() const noexcept { return mDeque.size(); }

    std::int64_t length() const noexcept {
        const std::int64_t n = mDeque.size();
        if (n == 0)
            return 0;
        const std::int64_t ret = mWrite - mRead;
        return ret < 0 ? ret + n : ret;
    }

    // The add that fills the ring grows it; if that growth fails, the element is not added
    // and the ring keeps what it held.
    void add(const T &item) {
        if (mDeque.size() == 0)
            update_resize();
        // Both ends are read before the store: a stored number could alias them, and the
        // compiler would read them again after it.
        const std::int64_t write = mWrite;
        const std::int64_t next = step_up(write);
        const std::int64_t read = mRead;
        mDeque[write] = item;
        if (next != read) {
            mWrite = next;
            return;
        }
        ::ZANO::Private::UNDO_COUNT undo(mWrite, write);
        mWrite = next;
        update_resize();
        undo.done();
    }

    std::int64_t head() const {
        dynamic_assert(!empty ());
        return mRead;
    }

    std::int64_t tail() const {
        dynamic_assert(!empty ());
        return mWrite == 0 ? mDeque.size() - 1 : mWrite - 1;
    }

    T &get(const std::int64_t &index) & {
        dynamic_assert(ensure_index (index));
        return mDeque[index];
    }

    const T &get(const std::int64_t &index) const & {
        dynamic_assert(ensure_index (index));
        return mDeque[index];
    }

    // Whether a ring index names an occupied element.
    bool ensure_index(const std::int64_t &index) const noexcept {
        if (mRead <= mWrite)
            return index >= mRead && index < mWrite;
        return (index >= 0 && index < mWrite) || (index >= mRead && index < mDeque.size());
    }

    // The ring index of the element pos places after the oldest.
    std::int64_t find_pos(const std::int64_t &pos) const {
        dynamic_assert(pos >= 0 && pos < length ());
        const std::int64_t ret = mRead + pos;
        return ret >= mDeque.size() ? ret - mDeque.size() : ret;
    }

    // Drops the newest element.
    void pop() {
        dynamic_assert(!empty ());
        mWrite = mWrite == 0 ? mDeque.size() - 1 : mWrite - 1;
    }

    // Drops the oldest element.
    void take() {
        dynamic_assert(!empty ());
        mRead = step_up(mRead);
    }

    // Moves the oldest element into item and drops it.
    void take(T &item) {
        dynamic_assert(!empty ());
        item = std::move(mDeque[mRead]);
        mRead = step_up(mRead);
    }

    // Empties the ring; the storage stays.
    void clear() noexcept {
        mRead = 0;
        mWrite = 0;
    }

    // The ring indices of the elements, oldest first.
    Deque<std::int64_t, ARGC<-2>> range() const {
        const std::int64_t len = length();
        Deque<std::int64_t, ARGC<-2>> ret =
            len > 0 ? Deque<std::int64_t, ARGC<-2>>(len) : Deque<std::int64_t, ARGC<-2>>();
        for (std::int64_t i = 0; i < len; i++)
            ret.add(find_pos(i));
        return ret;
    }

    // Afterwards count more elements can be added without growth (when the ring already had
    // storage); the order seen from the oldest element is unchanged.
    void reserve(const std::int64_t &count) {
        const std::int64_t n = mDeque.size();
        const std::int64_t room = (n == 0 ? 0 : n - 1) - length();
        if (count <= room)
            return;
        const std::int64_t need = count - room;
        Buffer<T, ARGC<-2>> rax(::ZANO::Private::checked_sum(n, need));
        if (mRead <= mWrite) {
            ::ZANO::Private::move_range(rax.mBuffer + mRead, mDeque.mBuffer + mRead, mWrite - mRead);
        } else {
            ::ZANO::Private::move_range(rax.mBuffer, mDeque.mBuffer, mWrite);
            ::ZANO::Private::move_range(rax.mBuffer + mRead + need, mDeque.mBuffer + mRead, n - mRead);
            mRead += need;
        }
        std::swap(mDeque, rax);
    }

    // Copies of every element of that at the write end, oldest first.
    void appand(const Deque &that) {
        const std::int64_t len = that.length();
        reserve(len);
        // Positions are counted afresh after the reservation, which may have moved that's
        // elements when that is this deque.
        for (std::int64_t i = 0; i < len; i++)
            add(that.mDeque[that.find_pos(i)]);
    }

    Buffer<T, ARGC<-2>> mDeque;
    std::int64_t mRead;
    std::int64_t mWrite;

private:
    static std::int64_t ring_for(std::int64_t size_) {
        dynamic_assert(size_ >= 0);
        return ::ZANO::Private::checked_sum(size_, 1);
    }

    std::int64_t step_up(std::int64_t index) const noexcept {
        return index + 1 == mDeque.size() ? 0 : index + 1;
    }

    // Grows the ring once it is full (or has no storage yet): the part from mRead to the old
    // top moves to the top of the new storage.
    void update_resize() {
        if (mRead != mWrite)
            return;
        const std::int64_t n = mDeque.size();
        if constexpr (::ZANO::Private::PLAIN_COPY<T>) {
            // Each element of the new ring is written once: moved as bytes, or built.
            grow_plain(n);
            return;
        }
        Buffer<T, ARGC<-2>> rax(::ZANO::Private::grown_size(n));
        const std::int64_t more = rax.size() - n;
        if (mRead == 0) {
            ::ZANO::Private::move_range(rax.mBuffer, mDeque.mBuffer, n);
            mWrite = n;
        } else {
            ::ZANO::Private::move_range(rax.mBuffer, mDeque.mBuffer, mWrite);
            ::ZANO::Private::move_range(rax.mBuffer + mRead + more, mDeque.mBuffer + mRead, n - mRead);
            mRead += more;
        }
        std::swap(mDeque, rax);
    }

    void grow_plain(std::int64_t n) {
        const std::int64_t len = ::ZANO::Private::grown_size(n);
        Buffer<T, ARGC<-2>> rax;
        const T *const old = mDeque.mBuffer;
        ::ZANO::Private::build_plain(rax.mPointer, rax.mBuffer, rax.mSize, len, [&](unsigned char *block) {
            using namespace ::ZANO::Private;
            if (mRead == 0) {
                copy_elements(block, 0, old, n);
                build_elements<T>(block, n, len - n);
                return;
            }
            const std::int64_t more = len - n;
            copy_elements(block, 0, old, mWrite);
            build_elements<T>(block, mWrite, mRead + more - mWrite);
            copy_elements(block, mRead + more, old + mRead, n - mRead);
        });
        if (mRead == 0)
            mWrite = n;
        else
            mRead += len - n;
        std::swap(mDeque, rax);
    }
};

// ---------------------------------------------------------------------------------------------
// Priority queue

// A binary min-heap of entries {item, carried value}; position 0 holds a smallest item. Items
// compare with <. Equal items leave in the order the sift steps give, not in insertion order.
template <class T> class Priority<T, ARGC<-2>> {
public:
    struct NODE_PACK {
        T mItem;
        std::int64_t mMap;

        static constexpr bool kZeroBuilt = ::ZANO::Private::ZERO_BUILT<T>;
    };

    Priority() noexcept : mPriority(), mLength(0), mTop(VAR_NONE) {}

    bool empty() const noexcept { return mLength < 1; }

    std::int64_t length() const noexcept { return mLength; }

    // The entry at a heap position; position 0 is the smallest. Only the storage bound is
    // tested, so test empty () first.
    const NODE_PACK &get(std::int64_t index) const & { return mPriority.get(index); }

    void add(const T &item, const std::int64_t &map) {
        if (mPriority.size() == 0)
            update_resize();
        NODE_PACK &entry = mPriority[mLength];
        entry.mItem = item;
        entry.mMap = map;
        const std::int64_t ix = mLength;
        if (mLength + 1 < mPriority.size()) {
            mLength++;
        } else {
            // A growth that fails leaves the entry out of the heap.
            ::ZANO::Private::UNDO_COUNT undo(mLength, mLength);
            mLength++;
            update_resize();
            undo.done();
        }
        update_insert(ix);
    }

    // Removes the entry at position 0.
    void take() {
        dynamic_assert(!empty ());
        if (mLength > 1)
            mPriority[0] = std::move(mPriority[mLength - 1]);
        mLength--;
        update_insert(0);
    }

    Buffer<NODE_PACK, ARGC<-2>> mPriority;
    std::int64_t mLength;
    std::int64_t mTop;

private:
    // Moves the entry at ix up past strictly greater parents, then down past strictly smaller
    // children (the left one between equals), and leaves its final position in mTop.
    void update_insert(std::int64_t ix) {
        NODE_PACK entry = std::move(mPriority[ix]);
        while (ix > 0) {
            const std::int64_t parent = (ix - 1) / 2;
            if (!(entry.mItem < mPriority[parent].mItem))
                break;
            mPriority[ix] = std::move(mPriority[parent]);
            ix = parent;
        }
        while (2 * ix + 1 < mLength) {
            const std::int64_t left = 2 * ix + 1;
            const std::int64_t right = left + 1;
            std::int64_t best = ix;
            if (mPriority[left].mItem < entry.mItem)
                best = left;
            if (right < mLength &&
                mPriority[right].mItem < (best == ix ? entry.mItem : mPriority[best].mItem))
                best = right;
            if (best == ix)
                break;
            mPriority[ix] = std::move(mPriority[best]);
            ix = best;
        }
        mPriority[ix] = std::move(entry);
        mTop = ix;
    }

    // Grows the storage once the count has reached it; every entry keeps its position.
    void update_resize() {
        if (mLength < mPriority.size())
            return;
        const std::int64_t n = mPriority.size();
        Buffer<NODE_PACK, ARGC<-2>> rax;
        if constexpr (::ZANO::Private::PLAIN_COPY<NODE_PACK>) {
            ::ZANO::Private::build_grown(rax, ::ZANO::Private::grown_size(n), mPriority.mBuffer, n, 0);
        } else {
            rax = Buffer<NODE_PACK, ARGC<-2>>(::ZANO::Private::grown_size(n));
            ::ZANO::Private::move_range(rax.mBuffer, mPriority.mBuffer, n);
        }
        std::swap(mPriority, rax);
    }
};

// ---------------------------------------------------------------------------------------------
// Red-black set

// An ordered set whose nodes live in allocator slots and link by slot index. Every item maps
// to one signed 64-bit value, written only when the item is added, so the set doubles as a
// map. add leaves the slot of the item it placed or found in mTop. Walks visit live slots in
// slot order, not in key order.
template <class T> class Set<T, ARGC<-2>> {
public:
    // Live slots in slot order; the walk gives each slot's node (item and mapped value) and
    // its index is the slot.
    using ITERATOR = ::ZANO::Private::WALK<Set>;

    struct NODE_PACK {
        T mItem;
        std::int64_t mMap;
        bool mRed;
        std::int64_t mUp;
        std::int64_t mLeft;
        std::int64_t mRight;

        explicit NODE_PACK(const T &item)
            : mItem(item), mMap(VAR_NONE), mRed(false), mUp(VAR_NONE), mLeft(VAR_NONE), mRight(VAR_NONE) {}
    };

    Set() : mSet(), mRoot(VAR_NONE), mTop(VAR_NONE) { clear(); }

    // len slots ready, all free, slot 0 taken first.
    explicit Set(const std::int64_t &len) : mSet(len), mRoot(VAR_NONE), mTop(VAR_NONE) { clear(); }

    // The same slot numbers, tree shape, free list and mTop as the source.
    Set(const Set &) = default;

    Set(Set &&) noexcept = default;

    // The source is left without slots but keeps its old mRoot and mTop.
    Set &operator=(Set &&that) noexcept {
        if (this != &that)
            mSet = std::move(that.mSet);
        mRoot = that.mRoot;
        mTop = that.mTop;
        return *this;
    }

    std::int64_t length() const noexcept { return mSet.mLength; }

    // The slot of the item, or VAR_NONE.
    std::int64_t find(const T &item) const { return ::ZANO::Private::search_tree(mSet, mRoot, item); }

    // The value the item maps to, or VAR_NONE when it is absent.
    std::int64_t map(const T &item) const { return ::ZANO::Private::map_of(mSet, find(item)); }

    // Adds the item with its value unless an equal item is present (which keeps its value).
    // The slot is taken before any link is written, so a failed growth changes nothing.
    void add(const T &item, const std::int64_t &map) {
        // One descent finds the item or the last node up above the empty link where it goes.
        std::int64_t up = VAR_NONE;
        const Allocator<NODE_PACK, ARGC<-2>> &nodes = mSet;
        if (mRoot != VAR_NONE)
            static_cast<void>(nodes.get(mRoot));
        for (std::int64_t ix = mRoot; ix != VAR_NONE;) {
            const NODE_PACK &node = nodes.linked(ix);
            const std::int64_t order = ::ZANO::Private::compare_key(item, node.mItem);
            if (order == 0) {
                mTop = ix;
                return;
            }
            up = ix;
            ix = order < 0 ? node.mLeft : node.mRight;
        }
        const std::int64_t jx = mSet.alloc(item);
        NODE_PACK &fresh = node(jx);
        fresh.mMap = map;
        fresh.mRed = true;
        // Placed from up, not from the root: above up a placement only passes through, so a
        // copy of up stands for its link word, which keeps its value.
        if (up == VAR_NONE) {
            update_emplace(mRoot, jx);
            mRoot = mTop;
        } else {
            const std::int64_t link = up;
            update_emplace(link, jx);
        }
        // The repair looks each node up once per step: nothing allocates while it runs, so
        // the references stay valid.
        std::int64_t x = jx;
        for (;;) {
            const std::int64_t p = node(x).mUp;
            if (p == VAR_NONE)
                break;
            const NODE_PACK &pn = node(p);
            if (!pn.mRed)
                break;
            const NODE_PACK &g = node(pn.mUp);
            if (g.mLeft == p)
                update_insert_left(x);
            else if (g.mRight == p)
                update_insert_right(x);
            x = mTop;
        }
        node(mRoot).mRed = false;
        mTop = jx;
    }

    // Removes the node in a slot (not a key) and frees the slot. A two-child node changes
    // places with its successor by links, so every other item keeps its slot.
    void erase(const std::int64_t &index) {
        const std::int64_t z = index;
        NODE_PACK &zn = mSet.get(z);
        if (zn.mLeft != VAR_NONE && zn.mRight != VAR_NONE) {
            std::int64_t y = zn.mRight;
            for (std::int64_t next = node(y).mLeft; next != VAR_NONE; next = node(y).mLeft)
                y = next;
            exchange(z, y);
        }
        const std::int64_t c = zn.mLeft != VAR_NONE ? zn.mLeft : zn.mRight;
        const std::int64_t up = zn.mUp;
        prev_next(z) = c;
        if (c != VAR_NONE)
            node(c).mUp = up;
        if (!zn.mRed)
            update_remove(c, up);
        mSet.free(z);
    }

    // Empties the set; every slot goes back on the free list in ascending order.
    void clear() {
        mSet.clear();
        mRoot = VAR_NONE;
        mTop = VAR_NONE;
    }

    ITERATOR begin() const { return ITERATOR(*this, next_live(0)); }
    ITERATOR end() const { return ITERATOR(*this, VAR_NONE); }

    Allocator<NODE_PACK, ARGC<-2>> mSet;
    std::int64_t mRoot;
    std::int64_t mTop;

private:
    friend ITERATOR;

    const NODE_PACK &walk_at(std::int64_t index) const { return mSet.get(index); }
    std::int64_t walk_after(std::int64_t index) const { return next_live(index + 1); }

    // The node of a slot a link names (see Allocator::linked); the slots given from outside are
    // checked where they enter.
    NODE_PACK &node(std::int64_t index) noexcept { return mSet.linked(index); }

    // The node of a red slot; nullptr for a black one or an empty link (which counts as black).
    NODE_PACK *red_node(std::int64_t index) {
        if (index == VAR_NONE)
            return nullptr;
        NODE_PACK &ret = node(index);
        return ret.mRed ? &ret : nullptr;
    }

    // The lowest live slot at or above index, VAR_NONE when there is none.
    std::int64_t next_live(std::int64_t index) const {
        for (; index < mSet.mSize; index++)
            if (mSet.used(index))
                return index;
        return VAR_NONE;
    }

    // The link word that points at x: mRoot, or the child field of x's parent that names x.
    std::int64_t &prev_next(const std::int64_t &x) {
        const std::int64_t up = node(x).mUp;
        if (up == VAR_NONE)
            return mRoot;
        NODE_PACK &parent = node(up);
        return parent.mLeft == x ? parent.mLeft : parent.mRight;
    }

    // Places n below the subtree the link names, at the empty link its key leads to, with the
    // node above as its parent; mTop is the subtree's root for the caller to store back: n
    // itself below an empty link. A loop, not one call a level: every link it passes keeps
    // the value a call would store back into it.
    void update_emplace(const std::int64_t &link, const std::int64_t &n) {
        const std::int64_t top = link;
        mTop = top == VAR_NONE ? n : top;
        NODE_PACK &nn = node(n);
        for (std::int64_t p = top; p != VAR_NONE;) {
            NODE_PACK &pn = node(p);
            nn.mUp = p;
            std::int64_t &child = ::ZANO::Private::compare_key(nn.mItem, pn.mItem) < 0 ? pn.mLeft : pn.mRight;
            p = child;
            if (p == VAR_NONE)
                child = n;
        }
    }

    // x's right child y rises into x's place; the caller stores mTop (y) into the link.
    void rotate_left(const std::int64_t &link) {
        const std::int64_t x = link;
        NODE_PACK &xn = node(x);
        const std::int64_t y = xn.mRight;
        NODE_PACK &yn = node(y);
        xn.mRight = yn.mLeft;
        if (yn.mLeft != VAR_NONE)
            node(yn.mLeft).mUp = x;
        yn.mLeft = x;
        yn.mUp = xn.mUp;
        xn.mUp = y;
        mTop = y;
    }

    // x's left child y rises into x's place; the caller stores mTop (y) into the link.
    void rotate_right(const std::int64_t &link) {
        const std::int64_t x = link;
        NODE_PACK &xn = node(x);
        const std::int64_t y = xn.mLeft;
        NODE_PACK &yn = node(y);
        xn.mLeft = yn.mRight;
        if (yn.mRight != VAR_NONE)
            node(yn.mRight).mUp = x;
        yn.mRight = x;
        yn.mUp = xn.mUp;
        xn.mUp = y;
        mTop = y;
    }

    // Each pair of mirror steps below has one body: A and B are the two child fields, and the
    // step named after the left side is the one with A = mLeft.
    using SIDE = std::int64_t NODE_PACK::*;
    static constexpr SIDE kLeft = &NODE_PACK::mLeft;
    static constexpr SIDE kRight = &NODE_PACK::mRight;

    // The rotation that lifts the child on side B of the node the link names.
    template <SIDE B> void rotate_up(std::int64_t link) {
        if constexpr (B == kRight)
            rotate_left(link);
        else
            rotate_right(link);
    }

    // x red under a red parent p that is g's child on side A; the uncle is on side B.
    template <SIDE A, SIDE B> void update_insert(std::int64_t x) {
        NODE_PACK &xn = node(x);
        const std::int64_t p = xn.mUp;
        NODE_PACK &pn = node(p);
        const std::int64_t g = pn.mUp;
        NODE_PACK &gn = node(g);
        NODE_PACK *const un = red_node(gn.*B);
        if (un != nullptr) {
            un->mRed = false;
            pn.mRed = false;
            gn.mRed = true;
            mTop = g;
        } else if (pn.*B == x) {
            rotate_up<B>(gn.*A);
            gn.*A = mTop;
            xn.mRed = false;
            gn.mRed = true;
            std::int64_t &link = prev_next(g);
            rotate_up<A>(link);
            link = mTop;
            mTop = p;
        } else if (pn.*A == x) {
            pn.mRed = false;
            gn.mRed = true;
            std::int64_t &link = prev_next(g);
            rotate_up<A>(link);
            link = mTop;
            mTop = x;
        }
    }

    void update_insert_left(const std::int64_t &x) { update_insert<kLeft, kRight>(x); }
    void update_insert_right(const std::int64_t &x) { update_insert<kRight, kLeft>(x); }

    // z and its successor y change places in the tree by their links; items and values stay
    // in their slots. Every word to be written is located before the first write, which
    // makes the case of y being z's own right child come out right.
    void exchange(std::int64_t z, std::int64_t y) {
        std::int64_t scratch[4] = {VAR_NONE, VAR_NONE, VAR_NONE, VAR_NONE};
        NODE_PACK &a = node(z);
        NODE_PACK &b = node(y);
        std::int64_t *const link_y = &prev_next(y);
        std::int64_t *const up_yl = b.mLeft != VAR_NONE ? &node(b.mLeft).mUp : &scratch[0];
        std::int64_t *const up_yr = b.mRight != VAR_NONE ? &node(b.mRight).mUp : &scratch[1];
        std::int64_t *const link_z = &prev_next(z);
        std::int64_t *const up_zl = a.mLeft != VAR_NONE ? &node(a.mLeft).mUp : &scratch[2];
        std::int64_t *const up_zr = a.mRight != VAR_NONE ? &node(a.mRight).mUp : &scratch[3];
        *link_y = z;
        *up_yl = z;
        *up_yr = z;
        *link_z = y;
        *up_zl = y;
        *up_zr = y;
        std::swap(a.mRed, b.mRed);
        std::swap(a.mUp, b.mUp);
        std::swap(a.mLeft, b.mLeft);
        std::swap(a.mRight, b.mRight);
    }

    // x (possibly empty) carries an extra black; p is its parent. Both come by reference, as
    // every step's slots do, and the climb moves copies of its own.
    void update_remove(const std::int64_t &x, const std::int64_t &p) {
        std::int64_t child = x;
        std::int64_t parent = p;
        while (parent != VAR_NONE) {
            if (red_node(child) != nullptr)
                break;
            const NODE_PACK &pn = node(parent);
            if (child == pn.mLeft)
                update_remove_left(parent);
            else if (child == pn.mRight)
                update_remove_right(parent);
            child = mTop;
            parent = node(child).mUp;
        }
        if (child != VAR_NONE)
            node(child).mRed = false;
    }

    // x, p's child on side A, carries an extra black; its sibling w is on side B.
    template <SIDE A, SIDE B> void update_remove_side(std::int64_t p) {
        NODE_PACK &pn = node(p);
        NODE_PACK *wn = &node(pn.*B);
        if (wn->mRed) {
            wn->mRed = false;
            pn.mRed = true;
            std::int64_t &link = prev_next(p);
            rotate_up<B>(link);
            link = mTop;
            wn = &node(pn.*B);
        }
        NODE_PACK *const far = red_node(wn->*B);
        NODE_PACK *const near = red_node(wn->*A);
        if (far == nullptr && near == nullptr) {
            wn->mRed = true;
            mTop = p;
            return;
        }
        if (far == nullptr) {
            near->mRed = false;
            wn->mRed = true;
            rotate_up<A>(pn.*B);
            pn.*B = mTop;
            wn = &node(pn.*B);
        }
        wn->mRed = pn.mRed;
        pn.mRed = false;
        node(wn->*B).mRed = false;
        std::int64_t &link = prev_next(p);
        rotate_up<B>(link);
        link = mTop;
        mTop = mRoot;
    }

    void update_remove_left(const std::int64_t &p) { update_remove_side<kLeft, kRight>(p); }
    void update_remove_right(const std::int64_t &p) { update_remove_side<kRight, kLeft>(p); }
};

// ---------------------------------------------------------------------------------------------
// Hash set

// An unordered set of small keys: nodes in allocator slots, chained through a bucket table of
// slot indices that always has as many buckets as the allocator has slots. Every item maps to
// one signed 64-bit value; add leaves the slot of the item in mTop. There is no removal.
template <class T> class HashSet<T, ARGC<-2>> {
public:
    struct NODE_PACK {
        T mItem;
        std::int64_t mMap;
        std::int64_t mHash;
        std::int64_t mChain;

        explicit NODE_PACK(const T &item) : mItem(item), mMap(VAR_NONE), mHash(0), mChain(VAR_NONE) {}
    };

    HashSet() : mSet(), mBucket(), mTop(VAR_NONE) { clear(); }

    // Room for len items: len items go in without growth and so without a rebuild of the table.
    explicit HashSet(const std::int64_t &len) : mSet(len), mBucket(len), mTop(VAR_NONE) { clear(); }

    HashSet(HashSet &&that) noexcept
        : mSet(std::move(that.mSet)), mBucket(std::move(that.mBucket)), mTop(that.mTop) {}

    HashSet &operator=(HashSet &&that) noexcept {
        if (this == &that)
            return *this;
        mSet = std::move(that.mSet);
        mBucket = std::move(that.mBucket);
        mTop = that.mTop;
        return *this;
    }

    std::int64_t length() const noexcept { return mSet.mLength; }

    // The slot of the item, or VAR_NONE; a set without slots answers at once.
    std::int64_t find(const T &item) const {
        if (mSet.mSize == 0)
            return VAR_NONE;
        const std::int64_t hash = KEY_HASH<T>::invoke(item);
        for (std::int64_t ix = mBucket[bucket_of(hash)]; ix != VAR_NONE;) {
            const NODE_PACK &node = mSet.get(ix);
            if (node.mHash == hash && node.mItem == item)
                return ix;
            ix = node.mChain;
        }
        return VAR_NONE;
    }

    std::int64_t map(const T &item) const { return ::ZANO::Private::map_of(mSet, find(item)); }

    // Adds the item with its value unless an equal item is present (which keeps its value).
    // The add that grew the allocator rebuilds the table; if that rebuild fails, the new node
    // is given back, so the set is as it was.
    void add(const T &item, const std::int64_t &map) {
        const std::int64_t hash = KEY_HASH<T>::invoke(item);
        if (mSet.mSize > 0) {
            for (std::int64_t ix = mBucket[bucket_of(hash)]; ix != VAR_NONE;) {
                const NODE_PACK &node = mSet.get(ix);
                if (node.mHash == hash && node.mItem == item) {
                    mTop = ix;
                    return;
                }
                ix = node.mChain;
            }
        }
        const std::int64_t jx = mSet.alloc(item);
        if (mBucket.size() != mSet.mSize) {
            ::ZANO::Private::UNDO_ALLOC<Allocator<NODE_PACK, ARGC<-2>>> undo(mSet, jx);
            rebuild(jx);
            undo.done();
        }
        NODE_PACK &fresh = mSet.get(jx);
        fresh.mMap = map;
        fresh.mHash = hash;
        std::int64_t &head = mBucket[bucket_of(hash)];
        fresh.mChain = head;
        head = jx;
        mTop = jx;
    }

    // Every item gone, every slot free, every bucket empty; the storage keeps its size.
    void clear() {
        mSet.clear();
        ::ZANO::Private::fill(mBucket, VAR_NONE);
        mTop = VAR_NONE;
    }

    Allocator<NODE_PACK, ARGC<-2>> mSet;
    Buffer<std::int64_t, ARGC<-2>> mBucket;
    std::int64_t mTop;

private:
    // Bucket of a hash: the hash modulo the table size; the common power-of-two sizes mask.
    std::int64_t bucket_of(std::int64_t hash) const noexcept {
        const std::int64_t n = mBucket.size();
        if ((n & (n - 1)) == 0)
            return hash & (n - 1);
        return hash % n;
    }

    // A table of as many buckets as slots; every live slot but skip is linked again, in
    // ascending order, each to the front of its chain.
    void rebuild(std::int64_t skip) {
        Buffer<std::int64_t, ARGC<-2>> rax(mSet.mSize);
        ::ZANO::Private::fill(rax, VAR_NONE);
        std::swap(mBucket, rax);
        for (std::int64_t ix = 0; ix < mSet.mSize; ix++) {
            if (ix == skip || !mSet.used(ix))
                continue;
            NODE_PACK &node = mSet.get(ix);
            std::int64_t &head = mBucket[bucket_of(node.mHash)];
            node.mChain = head;
            head = ix;
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Shared-heap set

// An ordered set whose nodes come from one slot allocator shared, through a counted heap
// block, by every set built on it; each set keeps its own root, count and insertion order.
// The tree is balanced by subtree counts (a size-balanced tree) and has no parent links.
// Items are never removed: a set only grows, and its nodes stay in the heap until the last
// set on the heap goes. A set can be moved, not copied.
template <class T> class SoftSet<T, ARGC<-2>> {
public:
    struct NODE_PACK {
        T mItem;
        std::int64_t mMap;
        std::int64_t mCount;
        std::int64_t mLeft;
        std::int64_t mRight;
        std::int64_t mAfter;

        explicit NODE_PACK(const T &item)
            : mItem(item), mMap(VAR_NONE), mCount(0), mLeft(VAR_NONE), mRight(VAR_NONE), mAfter(VAR_NONE) {}
        explicit NODE_PACK(T &&item)
            : mItem(std::move(item)), mMap(VAR_NONE), mCount(0), mLeft(VAR_NONE), mRight(VAR_NONE),
              mAfter(VAR_NONE) {}
    };

    using ALLOCATOR = Allocator<NODE_PACK, ARGC<-2>>;

    // The heap block: the sole owner of the shared allocator.
    struct HEAP_PACK {
        AutoRef<ALLOCATOR> mNodes;

        explicit HEAP_PACK(AutoRef<ALLOCATOR> &&nodes) noexcept : mNodes(std::move(nodes)) {}
    };

    // A set on a new heap of its own.
    SoftSet()
        : mHeap(), mSet(), mLength(0), mFirst(VAR_NONE), mLast(VAR_NONE), mRoot(VAR_NONE), mTop(VAR_NONE) {
        mHeap = SharedRef<HEAP_PACK>::make(AutoRef<ALLOCATOR>::make());
        mSet = PhanRef<ALLOCATOR>(mHeap.to().mNodes.to());
    }

    // A new empty set on the heap of another set (its mHeap).
    explicit SoftSet(const SharedRef<HEAP_PACK> &heap)
        : mHeap(heap), mSet(heap.to().mNodes.to()), mLength(0), mFirst(VAR_NONE), mLast(VAR_NONE),
          mRoot(VAR_NONE), mTop(VAR_NONE) {}

    SoftSet(const SoftSet &) = delete;
    SoftSet &operator=(const SoftSet &) = delete;

    SoftSet(SoftSet &&that) noexcept
        : mHeap(std::move(that.mHeap)), mSet(std::move(that.mSet)), mLength(that.mLength),
          mFirst(that.mFirst), mLast(that.mLast), mRoot(that.mRoot), mTop(that.mTop) {}

    // The source is left without heap: it finds nothing and refuses add.
    SoftSet &operator=(SoftSet &&that) noexcept {
        if (this != &that) {
            mHeap = std::move(that.mHeap);
            mSet = std::move(that.mSet);
        }
        mLength = that.mLength;
        mFirst = that.mFirst;
        mLast = that.mLast;
        mRoot = that.mRoot;
        mTop = that.mTop;
        return *this;
    }

    // Adds the item with its value unless this set holds an equal item, which keeps its value
    // and its place in the insertion order. The slot is taken before any link is written.
    void add(const T &item, const std::int64_t &map) {
        dynamic_assert(mHeap.exist ());
        place(item, map);
    }

    // The same with the item moved into its slot.
    void add(T &&item, const std::int64_t &map) {
        dynamic_assert(mHeap.exist ());
        place(std::move(item), map);
    }

    // The slot of this set's item, or VAR_NONE; also VAR_NONE for a set without heap.
    std::int64_t find(const T &item) const {
        if (!mHeap.exist())
            return VAR_NONE;
        return ::ZANO::Private::search_tree(mSet.to(), mRoot, item);
    }

    std::int64_t map(const T &item) const {
        const std::int64_t ix = find(item);
        return ix == VAR_NONE ? VAR_NONE : ::ZANO::Private::map_of(mSet.to(), ix);
    }

    std::int64_t length() const noexcept { return mHeap.exist() ? mLength : 0; }

    // How many items this set can take before the heap grows.
    std::int64_t size() const {
        if (!mHeap.exist())
            return 0;
        const ALLOCATOR &nodes = mSet.to();
        return mLength + (nodes.mSize - nodes.mLength);
    }

    // The slots of this set's items in insertion order.
    Array<std::int64_t, ARGC<-2>> range() const {
        Array<std::int64_t, ARGC<-2>> ret(length());
        if (!mHeap.exist())
            return ret;
        const ALLOCATOR &nodes = mSet.to();
        std::int64_t iw = 0;
        for (std::int64_t i = mFirst; i != VAR_NONE; i = nodes.get(i).mAfter) {
            ret.mArray[iw] = i;
            iw++;
        }
        dynamic_assert(iw == ret.length ());
        return ret;
    }

    // Every item of that in that's insertion order, with that's values; items this set holds
    // already keep their place and value. Room is reserved first, so no add grows the heap
    // while that's items are read, also when both sets share one heap.
    void appand(const SoftSet &that) {
        dynamic_assert(mHeap.exist ());
        const std::int64_t len = that.length();
        mSet.to().reserve(len);
        if (len == 0)
            return;
        const ALLOCATOR &nodes = that.mSet.to();
        for (std::int64_t i = that.mFirst; i != VAR_NONE; i = nodes.get(i).mAfter) {
            const T &item = nodes.get(i).mItem;
            const std::int64_t ix = that.index_of(item);
            add(item, ix == VAR_NONE ? VAR_NONE : nodes.get(ix).mMap);
        }
    }

    // The slot whose storage holds an item of this set's heap, VAR_NONE when that slot is
    // free; a reference outside the heap's slots fails.
    std::int64_t index_of(const T &item) const {
        const ALLOCATOR &nodes = mSet.to();
        using SLOT = typename ALLOCATOR::NODE_PACK;
        const std::int64_t offset =
            ::ZANO::Private::address_of(&item) - ::ZANO::Private::address_of(nodes.mAllocator.mBuffer);
        const std::int64_t ix = offset < 0 ? VAR_NONE : offset / std::int64_t(sizeof(SLOT));
        return nodes.used(ix) ? ix : VAR_NONE;
    }

    SharedRef<HEAP_PACK> mHeap;
    PhanRef<ALLOCATOR> mSet;
    std::int64_t mLength;
    std::int64_t mFirst;
    std::int64_t mLast;
    std::int64_t mRoot;
    std::int64_t mTop;

private:
    template <class ITEM> void place(ITEM &&item, std::int64_t map) {
        const std::int64_t found = find(item);
        if (found != VAR_NONE) {
            mTop = found;
            return;
        }
        ALLOCATOR &nodes = mSet.to();
        const std::int64_t jx = nodes.alloc(std::forward<ITEM>(item));
        NODE_PACK &fresh = nodes.get(jx);
        fresh.mMap = map;
        fresh.mCount = 1;
        if (mLast == VAR_NONE)
            mFirst = jx;
        else
            nodes.get(mLast).mAfter = jx;
        mLength++;
        mLast = jx;
        update_emplace(mRoot, jx);
        mRoot = mTop;
        mTop = jx;
    }

    NODE_PACK &node(std::int64_t index) { return mSet.to().get(index); }

    std::int64_t count(std::int64_t index) { return index == VAR_NONE ? 0 : node(index).mCount; }

    // Places n below the subtree the link names, counting it in on the way down and
    // rebalancing on the way up; the new subtree root is left in mTop.
    void update_emplace(const std::int64_t &link, const std::int64_t &n) {
        const std::int64_t t = link;
        if (t == VAR_NONE) {
            mTop = n;
            return;
        }
        node(t).mCount++;
        if (::ZANO::Private::compare_key(node(n).mItem, node(t).mItem) < 0) {
            update_emplace(node(t).mLeft, n);
            node(t).mLeft = mTop;
            update_insert_left(t);
        } else {
            update_emplace(node(t).mRight, n);
            node(t).mRight = mTop;
            update_insert_right(t);
        }
    }

    // x's left child y rises and takes x's count; the caller stores mTop (y) into the link.
    void rotate_right(const std::int64_t &link) {
        const std::int64_t x = link;
        const std::int64_t y = node(x).mLeft;
        node(x).mLeft = node(y).mRight;
        node(y).mRight = x;
        node(y).mCount = node(x).mCount;
        node(x).mCount = count(node(x).mLeft) + count(node(x).mRight) + 1;
        mTop = y;
    }

    // x's right child y rises and takes x's count; the caller stores mTop (y) into the link.
    void rotate_left(const std::int64_t &link) {
        const std::int64_t x = link;
        const std::int64_t y = node(x).mRight;
        node(x).mRight = node(y).mLeft;
        node(y).mLeft = x;
        node(y).mCount = node(x).mCount;
        node(x).mCount = count(node(x).mLeft) + count(node(x).mRight) + 1;
        mTop = y;
    }

    // The mirror steps of the balance have one body: A and B are the two child fields, and
    // the step named after the left side is the one with A = mLeft.
    using SIDE = std::int64_t NODE_PACK::*;
    static constexpr SIDE kLeft = &NODE_PACK::mLeft;
    static constexpr SIDE kRight = &NODE_PACK::mRight;

    // The rotation that lifts the child on side B of the node the link names.
    template <SIDE B> void rotate_up(std::int64_t link) {
        if constexpr (B == kRight)
            rotate_left(link);
        else
            rotate_right(link);
    }

    // Restores the balance at t after its subtree on side A grew.
    template <SIDE A, SIDE B> void update_insert(std::int64_t link) {
        std::int64_t t = link;
        mTop = t;
        if (t == VAR_NONE || node(t).*A == VAR_NONE)
            return;
        const std::int64_t far = count(node(t).*B);
        const std::int64_t near_near = count(node(node(t).*A).*A);
        const std::int64_t near_far = count(node(node(t).*A).*B);
        if (far >= (near_near > near_far ? near_near : near_far))
            return;
        if (far >= near_near) {
            rotate_up<B>(node(t).*A);
            node(t).*A = mTop;
        }
        rotate_up<A>(t);
        t = mTop;
        rebalance(t);
    }

    void update_insert_left(const std::int64_t &link) { update_insert<kLeft, kRight>(link); }
    void update_insert_right(const std::int64_t &link) { update_insert<kRight, kLeft>(link); }

    // After a rotation at t: both children, then t itself from both sides.
    void rebalance(std::int64_t t) {
        update_insert_left(node(t).mLeft);
        node(t).mLeft = mTop;
        update_insert_right(node(t).mRight);
        node(t).mRight = mTop;
        update_insert_left(t);
        t = mTop;
        update_insert_right(t);
    }
};

// ---------------------------------------------------------------------------------------------
// Bit set

// A fixed number of bits over a heap byte buffer: bit i is bit i % 8 of byte i / 8.
template <> class BitSet<ARGC<-2>> {
public:
    struct Private {
        template <class B> class Bit;
    };

    BitSet() noexcept : mBitSet(), mWidth(0) {}

    // width bits, all clear; a width of 0 has no storage.
    explicit BitSet(const std::int64_t &width) : mBitSet(forward_width(width)), mWidth(width) {
        mBitSet.clear();
    }

    // The byte count of a width.
    static std::int64_t forward_width(const std::int64_t &width) {
        dynamic_assert(width >= 0 && width < VAR32_MAX);
        return (width + 7) / 8;
    }

    std::int64_t size() const noexcept { return mBitSet.size() > 0 ? mWidth : 0; }

    Private::Bit<BitSet> get(const std::int64_t &index);
    Private::Bit<const BitSet> get(const std::int64_t &index) const;

    Buffer<unsigned char, ARGC<-2>> mBitSet;
    std::int64_t mWidth;
};

// One bit of a bit set, read as bool and, through a writable set, assigned from bool. It
// borrows the set, which must outlive it.
template <class B> class BitSet<ARGC<-2>>::Private::Bit {
public:
    Bit(B &bits, std::int64_t index) noexcept : mBitSet(bits), mIndex(index) {}

    operator bool() const {
        const BitSet &bits = mBitSet.to();
        return (bits.mBitSet[mIndex / 8] & (1 << (mIndex % 8))) != 0;
    }

    Bit &operator=(const bool &value) requires(!std::is_const_v<B>) {
        BitSet &bits = mBitSet.to();
        unsigned char &byte = bits.mBitSet[mIndex / 8];
        const unsigned char mask = static_cast<unsigned char>(1 << (mIndex % 8));
        byte = value ? static_cast<unsigned char>(byte | mask) : static_cast<unsigned char>(byte & ~mask);
        return *this;
    }

private:
    PhanRef<B> mBitSet;
    std::int64_t mIndex;
};

inline BitSet<ARGC<-2>>::Private::Bit<BitSet<ARGC<-2>>> BitSet<ARGC<-2>>::get(const std::int64_t &index) {
    dynamic_assert(index >= 0 && index < mWidth);
    return Private::Bit<BitSet>(*this, index);
}

inline BitSet<ARGC<-2>>::Private::Bit<const BitSet<ARGC<-2>>>
BitSet<ARGC<-2>>::get(const std::int64_t &index) const {
    dynamic_assert(index >= 0 && index < mWidth);
    return Private::Bit<const BitSet>(*this, index);
}

} // namespace ZANO
