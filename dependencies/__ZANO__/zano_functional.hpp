#pragma once
// The node-graph engine every process runs on. A process is a graph of named nodes, one per
// node type: declaring a type creates its node once, links it below the node being declared,
// keeps the play keys of everything below in order and builds the node object by running the
// type's constructor, which declares the node's own dependencies in turn. play then runs each
// body once, dependencies first, and releases a value as soon as its last dependant is done.
//
// Nodes are named by index, never by reference: creating a node may move every node record,
// while node objects live in heap holders of their own and never move. The engine prints
// nothing, reads no file and takes no lock; every broken rule is a failed check, and after a
// failed operation the engine refuses every further call, so a half-finished declaration or
// play can only be destroyed.

#include "zano_array.hpp"
#include "zano_basic.hpp"
#include "zano_runtime.hpp"
#include "zano_string.hpp"

#include <cstdint>
#include <utility>

namespace ZANO {

class SyntaxTree {
public:
    // The node record. Every field is the engine's; processes reach nodes only through the
    // declaration operations, tests read records through node ().
    struct NODE {
        String<char> mName;
        std::int64_t mClazz;
        AnyRef<void> mValue;
        AnyRef<void> mLater;
        Function<void()> mOnceActor;
        Function<void()> mActor;
        bool mIsFunction;
        bool mIsIteration;
        bool mPlaying;
        bool mOncePlayed;
        bool mPlayed;
        std::int64_t mParentDone;
        Set<std::int64_t> mParent;
        Set<std::int64_t> mIteration;
        Set<std::int64_t> mChild;
        Set<std::int64_t> mMaybe;
        std::int64_t mOrder;
        std::int64_t mDepth;
        std::int64_t mMemoryCost;
        std::int64_t mTimeCost;

        NODE()
            : mName(), mClazz(0), mValue(), mLater(), mOnceActor(), mActor(), mIsFunction(false),
              mIsIteration(false), mPlaying(false), mOncePlayed(false), mPlayed(false), mParentDone(0),
              mParent(), mIteration(), mChild(), mMaybe(), mOrder(0), mDepth(0), mMemoryCost(0),
              mTimeCost(0) {}

        NODE(NODE &&) noexcept = default;
        NODE(const NODE &) = delete;
        NODE &operator=(const NODE &) = delete;
        NODE &operator=(NODE &&) = delete;
    };

    // The three things in which node types differ: the type key, the label and the making of
    // the node object from the engine. Node types use this as it stands; tests that need graphs
    // of thousands of nodes specialise it for one type whose key is chosen at run time.
    template <class T> struct NODE_TYPE {
        static std::int64_t type_key() noexcept { return Class<T>::static_type_mid(ARGVP<T>); }

        // Only a label: nothing reads it back.
        static String<char> type_name() { return TypeNameInvokeProc::typeid_name_from_func<T>().mName; }

        static AnyRef<T> make(SyntaxTree &tree) { return AnyRef<T>::make(tree); }
    };

    // What a declaration asks for: a dependency (stack) or an optional one (maybe).
    enum class DECLARATION { DEPENDENCY, OPTIONAL };

    // Sees every declaration that passes its checks, the declaring node ix and the declared iy,
    // before the two are linked: a repeated one too, which leaves the graph as it was. Tests set
    // it to hold node constructors to the lists of what they declare; nothing else does. A test
    // sets it on the thread that declares and clears it before another test runs.
    using DECLARATION_PROBE = void (*)(const SyntaxTree &tree, std::int64_t ix, std::int64_t iy,
                                       DECLARATION declaration);
    static inline DECLARATION_PROBE sDeclarationProbe = nullptr;

    // The root alone: index 0, order 0, depth 0, at the head of the node stack for good.
    SyntaxTree();

    SyntaxTree(const SyntaxTree &) = delete;
    SyntaxTree(SyntaxTree &&) = delete;
    SyntaxTree &operator=(const SyntaxTree &) = delete;
    SyntaxTree &operator=(SyntaxTree &&) = delete;

    // Members go in reverse order: the queues, the flag, the registry, then the nodes from the
    // newest down to the root, each dropping its bodies uncalled before its value.
    ~SyntaxTree() noexcept;

    std::int64_t root_node() const { return mStack.get(mStack.head()); }

    // The node whose object is being built or whose body runs; the root otherwise.
    std::int64_t current_node() const { return mStack.get(mStack.tail()); }

    // Read-only views of the records, for tests and diagnostics.
    const NODE &node(std::int64_t index) const { return mTree[index]; }
    std::int64_t node_count() const noexcept { return mTree.length(); }

    // Declares T as a dependency of the current node and returns T's node object, built on the
    // first declaration. During play only the node's once-body declares, and only what its
    // constructor declared with maybe.
    template <class T> [[gnu::noinline]] const T &stack(void (&)(const ARGV<T> &)) & {
        dynamic_assert(!mFailed);
        OPERATION operation(mFailed);
        const std::int64_t ix = current_node();
        dynamic_assert(!(mTree[ix].mActor.exist ()));
        dynamic_assert(!(mTree[ix].mOncePlayed));
        const std::int64_t iy = insert_node<T>();
        dynamic_assert(ix != iy);
        if (mTree[ix].mPlaying) {
            dynamic_assert(mTree[iy].mParent.find (ix) != VAR_NONE);
            dynamic_assert(mTree[ix].mMaybe.find (iy) != VAR_NONE);
        }
        link_node(ix, iy, &NODE::mChild);
        if (!mTree[iy].mValue.exist()) {
            dynamic_assert(!(mTree[iy].mOncePlayed));
            dynamic_assert(!(mTree[iy].mPlayed));
            build_value(ARGVP<T>, iy);
        }
        if (mTree[ix].mIsIteration && mTree[iy].mIsIteration)
            iteration_track(iy, ix);
        const T &ret = mTree[iy].mValue.to(ARGVP<T>);
        operation.finish();
        return ret;
    }

    // Declares T as an optional dependency: built now, played only if the current node's
    // once-body takes it up with stack.
    template <class T> [[gnu::noinline]] void maybe(void (&)(const ARGV<T> &)) & {
        dynamic_assert(!mFailed);
        OPERATION operation(mFailed);
        const std::int64_t ix = current_node();
        dynamic_assert(!(mTree[ix].mOnceActor.exist ()));
        dynamic_assert(!(mTree[ix].mActor.exist ()));
        dynamic_assert(!(mTree[ix].mPlaying));
        const std::int64_t iy = insert_node<T>();
        dynamic_assert(ix != iy);
        link_node(ix, iy, &NODE::mMaybe);
        if (!mTree[iy].mValue.exist()) {
            dynamic_assert(!(mTree[iy].mOncePlayed));
            dynamic_assert(!(mTree[iy].mPlayed));
            build_value(ARGVP<T>, iy);
        }
        operation.finish();
    }

    // Binds the caller's object to the iteration node of T by reference: the node's body reads
    // it with later when it plays, so the object must outlive the play and must not move.
    template <class T, class ARG> void redo(void (&)(const ARGV<T> &), const ARG &arg) & {
        dynamic_assert(!mFailed);
        OPERATION operation(mFailed);
        const std::int64_t ix = current_node();
        dynamic_assert(!(mTree[ix].mActor.exist ()));
        dynamic_assert(!(mTree[ix].mOncePlayed));
        dynamic_assert(!(mTree[ix].mIsFunction));
        dynamic_assert(!(mTree[ix].mIsIteration));
        const std::int64_t iy = insert_node<T>();
        dynamic_assert(!(mTree[iy].mPlayed));
        dynamic_assert(ix != iy);
        dynamic_assert(mTree[iy].mIsIteration);
        dynamic_assert(mTree[ix].mDepth < mTree[iy].mDepth);
        using BOUND = PhanRef<const ARG>;
        const std::int64_t bound_key = Class<BOUND>::static_type_mid(ARGVP<BOUND>);
        if (!mTree[iy].mLater.exist() || mTree[iy].mLater.type_mid() != bound_key) {
            AnyRef<BOUND> rax = AnyRef<BOUND>::make();
            mTree[iy].mLater = std::move(rax);
        }
        mTree[iy].mLater.to(ARGVP<BOUND>) = BOUND(arg);
        operation.finish();
    }

    // A temporary would be gone before the body reads it.
    template <class T, class ARG> void redo(void (&)(const ARGV<T> &), const ARG &&) & = delete;

    // The value bound to the current node, an iteration node whose body runs.
    template <class T> const T &later(void (&)(const ARGV<T> &)) {
        dynamic_assert(!mFailed);
        OPERATION operation(mFailed);
        const std::int64_t ix = current_node();
        dynamic_assert(ix != root_node ());
        dynamic_assert(mTree[ix].mPlaying);
        dynamic_assert(mTree[ix].mIsIteration);
        dynamic_assert(mTree[ix].mLater.exist ());
        const T &ret = mTree[ix].mLater.to(ARGVP<PhanRef<const T>>).to();
        operation.finish();
        return ret;
    }

    // The current node's main body; accepted until its once phase ends.
    void then(Function<void()> &&body) {
        dynamic_assert(!mFailed);
        OPERATION operation(mFailed);
        const std::int64_t ix = current_node();
        dynamic_assert(ix != root_node ());
        dynamic_assert(!(mTree[ix].mActor.exist ()));
        dynamic_assert(!(mTree[ix].mOncePlayed));
        mTree[ix].mActor = std::move(body);
        operation.finish();
    }

    // The current node's once-body, run before the main body; it chooses which optional
    // dependencies the node takes up.
    void once(Function<void()> &&body) {
        dynamic_assert(!mFailed);
        OPERATION operation(mFailed);
        const std::int64_t ix = current_node();
        dynamic_assert(ix != root_node ());
        dynamic_assert(!(mTree[ix].mOnceActor.exist ()));
        dynamic_assert(!(mTree[ix].mActor.exist ()));
        dynamic_assert(!(mTree[ix].mPlaying));
        dynamic_assert(!(mTree[ix].mIsFunction));
        dynamic_assert(!(mTree[ix].mIsIteration));
        mTree[ix].mOnceActor = std::move(body);
        operation.finish();
    }

    // A function node's dependencies count it as done only when its own value is released.
    void mark_as_function() {
        dynamic_assert(!mFailed);
        OPERATION operation(mFailed);
        const std::int64_t ix = current_node();
        dynamic_assert(ix != root_node ());
        dynamic_assert(!(mTree[ix].mOnceActor.exist ()));
        dynamic_assert(!(mTree[ix].mActor.exist ()));
        dynamic_assert(!(mTree[ix].mPlaying));
        mTree[ix].mIsFunction = true;
        operation.finish();
    }

    // An iteration node takes a bound input (redo, later); like a function node it counts as
    // done for its dependencies only when it is released.
    void mark_as_iteration() {
        dynamic_assert(!mFailed);
        OPERATION operation(mFailed);
        const std::int64_t ix = current_node();
        dynamic_assert(ix != root_node ());
        dynamic_assert(!(mTree[ix].mOnceActor.exist ()));
        dynamic_assert(!(mTree[ix].mActor.exist ()));
        dynamic_assert(!(mTree[ix].mPlaying));
        mTree[ix].mIsIteration = true;
        Set<std::int64_t> rax(kLinkRoom);
        mTree[ix].mIteration = std::move(rax);
        mTree[ix].mIteration.add(ix, VAR_NONE);
        operation.finish();
    }

    // Switches automatic release on and releases what no dependant needs any more. Only from
    // the root, between declaring and playing.
    void clean();

    // Plays every node below the current node that has not played, dependencies first; each
    // finished node may release the values its dependants no longer need. A body that throws
    // ends the play where it stands.
    void play();

private:
    // Set while an operation runs; an operation that does not reach finish leaves the engine
    // refusing every further call.
    class OPERATION {
    public:
        explicit OPERATION(bool &failed) noexcept : mFailed(failed), mFinished(false) {}
        OPERATION(const OPERATION &) = delete;
        OPERATION &operator=(const OPERATION &) = delete;

        ~OPERATION() noexcept {
            if (!mFinished)
                mFailed = true;
        }

        void finish() noexcept { mFinished = true; }

    private:
        bool &mFailed;
        bool mFinished;
    };

    // Link sets start with room for this many entries, so usual declarations allocate nothing.
    static constexpr std::int64_t kLinkRoom = 32;

    using KEY_PAIR = Array<std::int64_t, ARGC<2>>;

    // The index of T's node, made without object or links on the first call for T.
    template <class T> std::int64_t insert_node() {
        return insert_key(NODE_TYPE<T>::type_key(), NODE_TYPE<T>::type_name);
    }

    // Runs T's constructor with T's node current; the holder goes into the node only once the
    // constructor has returned.
    template <class T> void build_value(void (&)(const ARGV<T> &), std::int64_t iy) {
        mStack.add(iy);
        AnyRef<T> rax = NODE_TYPE<T>::make(*this);
        mTree[iy].mValue = std::move(rax);
        mStack.pop();
    }

    std::int64_t insert_key(std::int64_t key, String<char> (*name)());
    void link_node(std::int64_t ix, std::int64_t iy, Set<std::int64_t> NODE::*links);
    void depth_track(const std::int64_t &curr, const std::int64_t &parent);
    void iteration_track(const std::int64_t &child, const std::int64_t &parent);
    void update_play_queue(const std::int64_t &start);
    void play_once(std::int64_t iy);
    void play_main(std::int64_t iy);
    void play_body(std::int64_t iy, Function<void()> NODE::*field);
    void play_clean();
    void count_done(std::int64_t child);

    List<NODE> mTree;
    Set<std::int64_t> mClazzMap;
    AutoRef<bool> mAutoClean;
    Deque<std::int64_t> mStack;
    Priority<KEY_PAIR> mPlayQueue;
    Deque<KEY_PAIR> mDepthQueue;
    Deque<std::int64_t> mCleanQueue;
    Deque<std::int64_t> mWalkQueue;
    bool mFailed;
};

} // namespace ZANO
