#include "zano_functional.hpp"
// The engine's members that do not depend on a node type: the registry, links and keys, play
// and release. The member templates in the header guard each declaration and call these.

#include "zano_debugger.hpp"
#include "zano_runtime.hpp"

namespace ZANO {

SyntaxTree::SyntaxTree()
    : mTree(), mClazzMap(), mAutoClean(), mStack(), mPlayQueue(), mDepthQueue(), mCleanQueue(), mWalkQueue(),
      mFailed(false) {
    const std::int64_t ix = mTree.insert();
    NODE &root = mTree[ix];
    root.mName = String<char>(Plain<char>(""));
    root.mParent = Set<std::int64_t>(kLinkRoom);
    root.mChild = Set<std::int64_t>(kLinkRoom);
    root.mMaybe = Set<std::int64_t>(kLinkRoom);
    mStack.add(ix);
}

SyntaxTree::~SyntaxTree() noexcept = default;

// ---------------------------------------------------------------------------------------------
// Registry and links

// The node of a type key, made on the first request: next index, no links, no value, keys
// {root's dependency count, 1}.
std::int64_t SyntaxTree::insert_key(std::int64_t key, String<char> (*name)()) {
    const std::int64_t found = mClazzMap.map(key);
    if (found != VAR_NONE)
        return found;
    const std::int64_t iy = mTree.insert();
    mClazzMap.add(key, iy);
    String<char> label = name();
    Set<std::int64_t> parent(kLinkRoom);
    Set<std::int64_t> child(kLinkRoom);
    Set<std::int64_t> maybe(kLinkRoom);
    const std::int64_t order = mTree[root_node()].mChild.length();
    NODE &node = mTree[iy];
    node.mName = std::move(label);
    node.mClazz = key;
    node.mParent = std::move(parent);
    node.mChild = std::move(child);
    node.mMaybe = std::move(maybe);
    node.mOrder = order;
    node.mDepth = 1;
    return iy;
}

// Links ix to iy through ix's `links` (mChild or mMaybe) and iy's mParent, then restores the
// key order below iy. A link that fails (a cycle, exhausted storage) is taken out again on
// both sides, so no walk can ever meet a cycle. Every declaration passes here, so the probe
// sees it here, before a repeated one returns unlinked.
void SyntaxTree::link_node(std::int64_t ix, std::int64_t iy, Set<std::int64_t> NODE::*links) {
    if (sDeclarationProbe != nullptr)
        sDeclarationProbe(*this, ix, iy,
                          links == &NODE::mMaybe ? DECLARATION::OPTIONAL : DECLARATION::DEPENDENCY);
    if ((mTree[ix].*links).find(iy) != VAR_NONE)
        return;
    class UNLINK {
    public:
        UNLINK(SyntaxTree &tree, std::int64_t ix, std::int64_t iy, Set<std::int64_t> NODE::*links)
            : mTree(tree.mTree), mIx(ix), mIy(iy), mLinks(links), mParentAdded(false), mLinkAdded(false) {}

        ~UNLINK() noexcept {
            if (mLinkAdded) {
                Set<std::int64_t> &set = mTree[mIx].*mLinks;
                set.erase(set.find(mIy));
            }
            if (mParentAdded) {
                Set<std::int64_t> &set = mTree[mIy].mParent;
                set.erase(set.find(mIx));
            }
        }

        List<NODE> &mTree;
        const std::int64_t mIx;
        const std::int64_t mIy;
        Set<std::int64_t> NODE::*const mLinks;
        bool mParentAdded;
        bool mLinkAdded;
    };
    UNLINK unlink(*this, ix, iy, links);
    if (mTree[iy].mParent.find(ix) == VAR_NONE) {
        mTree[iy].mParent.add(ix, VAR_NONE);
        unlink.mParentAdded = true;
    }
    (mTree[ix].*links).add(iy, VAR_NONE);
    unlink.mLinkAdded = true;
    depth_track(iy, ix);
    unlink.mParentAdded = false;
    unlink.mLinkAdded = false;
}

// Restores, below curr, the rule that every dependency sorts before its dependant: depth at
// least one more, order at most the dependant's (the root lowers no order). Depth first over
// an explicit work list, so a deep graph costs no call stack; a node below curr that holds
// curr closes a cycle, and the walk reaches it before it could go round.
void SyntaxTree::depth_track(const std::int64_t &curr, const std::int64_t &parent) {
    mDepthQueue.clear();
    mDepthQueue.add(KEY_PAIR({curr, parent}));
    const std::int64_t root = root_node();
    while (!mDepthQueue.empty()) {
        const KEY_PAIR pair = mDepthQueue.get(mDepthQueue.tail());
        mDepthQueue.pop();
        const std::int64_t c = pair[0];
        const std::int64_t p = pair[1];
        const std::int64_t o = mTree[p].mOrder;
        const std::int64_t d = mTree[p].mDepth + 1;
        NODE &node = mTree[c];
        if (node.mOrder <= o && node.mDepth >= d)
            continue;
        if (p != root && o < node.mOrder)
            node.mOrder = o;
        if (node.mDepth < d)
            node.mDepth = d;
        if (node.mPlaying)
            mPlayQueue.add(KEY_PAIR({node.mOrder, -node.mDepth}), c);
        for (const auto &slot : node.mChild) {
            const std::int64_t i = slot.mItem;
            dynamic_assert(i != curr);
            mDepthQueue.add(KEY_PAIR({i, c}));
        }
        for (const auto &slot : node.mMaybe) {
            const std::int64_t i = slot.mItem;
            dynamic_assert(i != curr);
            mDepthQueue.add(KEY_PAIR({i, c}));
        }
    }
}

// Adds parent to the iteration set of child and of every iteration node below child through
// iteration nodes. No visited marks: the links form no cycle.
void SyntaxTree::iteration_track(const std::int64_t &child, const std::int64_t &parent) {
    mWalkQueue.clear();
    mWalkQueue.add(child);
    while (!mWalkQueue.empty()) {
        std::int64_t n = VAR_NONE;
        mWalkQueue.take(n);
        NODE &node = mTree[n];
        for (const auto &slot : node.mChild)
            if (mTree[slot.mItem].mIsIteration)
                mWalkQueue.add(slot.mItem);
        node.mIteration.add(parent, VAR_NONE);
    }
}

// ---------------------------------------------------------------------------------------------
// Playing

// Queues, breadth first along mChild, every node below start that is neither queued nor played.
void SyntaxTree::update_play_queue(const std::int64_t &start) {
    mWalkQueue.clear();
    const auto visit = [&](std::int64_t c) {
        for (const auto &slot : mTree[c].mChild) {
            NODE &node = mTree[slot.mItem];
            if (node.mPlaying || node.mPlayed)
                continue;
            node.mPlaying = true;
            mWalkQueue.add(slot.mItem);
        }
    };
    visit(start);
    while (!mWalkQueue.empty()) {
        std::int64_t c = VAR_NONE;
        mWalkQueue.take(c);
        mPlayQueue.add(KEY_PAIR({mTree[c].mOrder, -mTree[c].mDepth}), c);
        visit(c);
    }
}

void SyntaxTree::play() {
    dynamic_assert(!mFailed);
    OPERATION operation(mFailed);
    const std::int64_t ix = current_node();
    update_play_queue(ix);
    while (!mPlayQueue.empty()) {
        const std::int64_t iy = mPlayQueue.get(0).mMap;
        if (mTree[iy].mDepth <= mTree[ix].mDepth)
            break;
        if (!mTree[iy].mOncePlayed) {
            play_once(iy);
        } else if (!mTree[iy].mPlayed) {
            play_main(iy);
        } else {
            mPlayQueue.take();
            mTree[iy].mPlaying = false;
            play_clean();
        }
    }
    operation.finish();
}

// The once-body; then the optional dependencies it did not take up are dropped (and released
// when nobody else waits for them), and those it took up are queued ahead of the main phase.
void SyntaxTree::play_once(std::int64_t iy) {
    dynamic_assert(mTree[iy].mValue.exist ());
    if (mTree[iy].mOnceActor.exist())
        play_body(iy, &NODE::mOnceActor);
    NODE &node = mTree[iy];
    node.mOncePlayed = true;
    node.mParentDone = 0;
    for (const auto &slot : node.mMaybe) {
        const std::int64_t m = slot.mItem;
        if (node.mChild.find(m) != VAR_NONE)
            continue;
        NODE &dropped = mTree[m];
        const std::int64_t jx = dropped.mParent.find(iy);
        if (jx != VAR_NONE)
            dropped.mParent.erase(jx);
        if (dropped.mParentDone >= dropped.mParent.length())
            mCleanQueue.add(m);
    }
    node.mMaybe.clear();
    update_play_queue(iy);
}

// The main body; then an ordinary node counts as done for each of its dependencies.
void SyntaxTree::play_main(std::int64_t iy) {
    dynamic_assert(mTree[iy].mValue.exist ());
    if (mTree[iy].mActor.exist())
        play_body(iy, &NODE::mActor);
    NODE &node = mTree[iy];
    node.mPlayed = true;
    node.mParentDone = 0;
    if (node.mIsFunction || node.mIsIteration)
        return;
    for (const auto &slot : node.mChild)
        count_done(slot.mItem);
}

void SyntaxTree::count_done(std::int64_t child) {
    NODE &node = mTree[child];
    node.mParentDone++;
    if (node.mParentDone >= node.mParent.length())
        mCleanQueue.add(child);
}

// The body runs from a local owner, not from the record: records move when a body makes the
// node list grow. The body goes back into its field afterwards, also when it throws. While it
// runs the node is the current node; a throw leaves it there.
void SyntaxTree::play_body(std::int64_t iy, Function<void()> NODE::*field) {
    class LOAN {
    public:
        LOAN(List<NODE> &tree, std::int64_t iy, Function<void()> NODE::*field)
            : mTree(tree), mIy(iy), mField(field), mBody(std::move(tree[iy].*field)) {}

        ~LOAN() noexcept { mTree[mIy].*mField = std::move(mBody); }

        void invoke() const { mBody.invoke(); }

    private:
        List<NODE> &mTree;
        const std::int64_t mIy;
        Function<void()> NODE::*const mField;
        Function<void()> mBody;
    };
    LOAN body(mTree, iy, field);
    const TimePoint t0 = TimePoint::now();
    const std::int64_t w0 = GlobalRuntime::working_set_size();
    mStack.add(iy);
    body.invoke();
    mStack.pop();
    const std::int64_t w1 = GlobalRuntime::working_set_size();
    const TimePoint t1 = TimePoint::now();
    NODE &node = mTree[iy];
    node.mMemoryCost += w1 - w0;
    node.mTimeCost += t1.sub(t0).seconds();
}

// ---------------------------------------------------------------------------------------------
// Releasing

void SyntaxTree::clean() {
    dynamic_assert(!mFailed);
    OPERATION operation(mFailed);
    const std::int64_t ix = current_node();
    dynamic_assert(ix == root_node ());
    AutoRef<bool> rax = AutoRef<bool>::make(true);
    mAutoClean = std::move(rax);
    mCleanQueue.clear();
    const Array<std::int64_t> snapshot = mTree.range();
    for (const std::int64_t &i : snapshot) {
        if (i == ix)
            continue;
        if (mTree[i].mParentDone >= mTree[i].mParent.length())
            mCleanQueue.add(i);
    }
    play_clean();
    operation.finish();
}

// Releases the queued nodes' bodies and values while automatic release is on. A function or
// iteration node counts as done for its dependencies here, so they are released after it.
void SyntaxTree::play_clean() {
    if (!mAutoClean.exist())
        return;
    if (!mAutoClean.to())
        return;
    while (!mCleanQueue.empty()) {
        std::int64_t ix = VAR_NONE;
        mCleanQueue.take(ix);
        dynamic_assert(!(mTree[ix].mPlaying));
        if (mTree[ix].mIsFunction || mTree[ix].mIsIteration)
            for (const auto &slot : mTree[ix].mChild)
                count_done(slot.mItem);
        if (!mTree[ix].mValue.exist())
            continue;
        mTree[ix].mActor = Function<void()>();
        mTree[ix].mOnceActor = Function<void()>();
        const std::int64_t before = GlobalRuntime::working_set_size();
        mTree[ix].mValue = AnyRef<void>();
        const std::int64_t after = GlobalRuntime::working_set_size();
        const std::int64_t freed = before - after;
        if (freed < mTree[ix].mMemoryCost)
            mTree[ix].mMemoryCost = freed;
    }
}

} // namespace ZANO
