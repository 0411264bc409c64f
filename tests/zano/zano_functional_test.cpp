#include "engine_testing.hpp"
#include "private_access.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

namespace chain = zano_test::chain;
namespace plain_diamond = zano_test::plain_diamond;
using ZANO::ARGVP;
using ZANO::SyntaxTree;
using zano_test::declare;
using zano_test::failure_text;
using zano_test::is_check;
using zano_test::items;
using zano_test::keys_text;
using zano_test::kFunctional;
using zano_test::kFunctionalCpp;
using zano_test::Node;
using zano_test::Trace;
using zano_test::Vertex;

using Engine = zano_test::EngineTest;

// ---------------------------------------------------------------------------------------------
// The engine and its registry

namespace reg {
struct C : Node<'C'> {
    using Node::Node;
};
struct B : Node<'B', C> {
    using Node::Node;
};
struct A : Node<'A', B, C> {
    using Node::Node;
};
struct D : Node<'D'> {
    using Node::Node;
};
} // namespace reg
} // namespace

// The registry's one operation, which the three declarations call: the node of T, found by T
// alone.
ZANO_TEST_PRIVATE_MEMBER(InsertNodeOfD, std::int64_t (ZANO::SyntaxTree::*)(),
                         &ZANO::SyntaxTree::insert_node<reg::D>);

namespace {

TEST_F(Engine, FreshEngineHoldsTheRootAlone) {
    SyntaxTree tree;
    EXPECT_EQ(tree.root_node(), 0);
    EXPECT_EQ(tree.current_node(), 0);
    EXPECT_EQ(tree.node_count(), 1);
    const auto &root = tree.node(0);
    EXPECT_TRUE(root.mName.empty());
    EXPECT_EQ(root.mClazz, 0);
    EXPECT_FALSE(root.mValue.exist());
    EXPECT_FALSE(root.mActor.exist());
    EXPECT_EQ(root.mOrder, 0);
    EXPECT_EQ(root.mDepth, 0);
    EXPECT_EQ(root.mParent.length(), 0);
    EXPECT_EQ(root.mParent.mSet.mSize, 32);
    EXPECT_EQ(root.mChild.mSet.mSize, 32);
    EXPECT_EQ(root.mMaybe.mSet.mSize, 32);
    EXPECT_EQ(root.mIteration.mSet.mSize, 0);
}

TEST_F(Engine, OneNodePerTypeInCreationOrder) {
    SyntaxTree tree;
    const reg::A &a = tree.stack(ARGVP<reg::A>);
    EXPECT_EQ(Trace::sIndex['A'], 1);
    EXPECT_EQ(Trace::sIndex['B'], 2);
    EXPECT_EQ(Trace::sIndex['C'], 3);
    EXPECT_EQ(tree.node_count(), 4);
    // A second declaration returns the same object and makes nothing.
    EXPECT_EQ(&tree.stack(ARGVP<reg::A>), &a);
    EXPECT_EQ(tree.node_count(), 4);
    EXPECT_EQ(items(tree.node(3).mParent), (std::vector<std::int64_t>{2, 1}));
    EXPECT_EQ(items(tree.node(0).mChild), (std::vector<std::int64_t>{1}));

    const auto &node = tree.node(1);
    EXPECT_NE(node.mClazz, 0);
    EXPECT_NE(node.mClazz, tree.node(2).mClazz);
    EXPECT_STREQ(node.mName.c_text(), "{anonymous}::reg::A");
    EXPECT_EQ(node.mParent.mSet.mSize, 32);
    EXPECT_EQ(node.mIteration.mSet.mSize, 0);
    EXPECT_FALSE(node.mIsFunction || node.mIsIteration || node.mPlaying || node.mOncePlayed || node.mPlayed);

    // After play a root-declared node still holds its object: declaring it again returns it.
    tree.clean();
    tree.play();
    EXPECT_EQ(&tree.stack(ARGVP<reg::A>), &a);
    EXPECT_EQ(tree.node_count(), 4);
}

// A node that declares C twice, as a node does that takes two members of one value, then D as
// an optional dependency.
namespace probed {
struct M {
    explicit M(SyntaxTree &tree) {
        tree.stack(ARGVP<reg::C>);
        tree.stack(ARGVP<reg::C>);
        tree.maybe(ARGVP<reg::D>);
        tree.then([] {});
    }
};

// "M C" for each declaration the probe sees, "M ?D" for an optional one, the root as "-", while
// it lives.
class Declarations {
public:
    Declarations() {
        sSeen.clear();
        SyntaxTree::sDeclarationProbe = &note;
    }
    Declarations(const Declarations &) = delete;
    ~Declarations() { SyntaxTree::sDeclarationProbe = nullptr; }

    static inline std::vector<std::string> sSeen;

private:
    static std::string letter(const SyntaxTree &tree, std::int64_t index) {
        const std::string name = tree.node(index).mName.empty() ? "-" : tree.node(index).mName.c_text();
        return name.substr(name.rfind(':') + 1);
    }

    static void note(const SyntaxTree &tree, std::int64_t ix, std::int64_t iy,
                     SyntaxTree::DECLARATION declaration) {
        const bool optional = declaration == SyntaxTree::DECLARATION::OPTIONAL;
        sSeen.push_back(letter(tree, ix) + (optional ? " ?" : " ") + letter(tree, iy));
    }
};
} // namespace probed

// Shows the probe seeing every declaration in its order, a repeated one and an optional one
// included, while the repeat links nothing more.
TEST_F(Engine, ProbeSeesEveryDeclarationARepeatIncluded) {
    SyntaxTree tree;
    {
        const probed::Declarations seen;
        tree.stack(ARGVP<probed::M>);
        tree.stack(ARGVP<reg::B>);
    }
    EXPECT_EQ(probed::Declarations::sSeen,
              (std::vector<std::string>{"- M", "M C", "M C", "M ?D", "- B", "B C"}));
    const auto &m = tree.node(1);
    EXPECT_EQ(items(m.mChild).size(), 1U);
    EXPECT_EQ(items(m.mMaybe).size(), 1U);
    EXPECT_EQ(items(tree.node(Trace::sIndex['C']).mParent).size(), 2U);
    // Cleared, the probe sees nothing more.
    tree.stack(ARGVP<reg::D>);
    EXPECT_EQ(probed::Declarations::sSeen.size(), 6U);
}

// The registry makes T's node bare, once: no object, no link, nothing on the node stack. The
// declaration that follows finds that node and builds its object there.
TEST_F(Engine, InsertNodeMakesABareNodeOncePerType) {
    SyntaxTree tree;
    const std::int64_t ix = (tree.*InsertNodeOfD::sMember)();
    EXPECT_EQ(ix, 1);
    EXPECT_EQ(tree.node_count(), 2);
    EXPECT_FALSE(tree.node(ix).mValue.exist());
    EXPECT_EQ(tree.node(ix).mParent.length(), 0);
    EXPECT_EQ(tree.node(0).mChild.length(), 0);
    EXPECT_EQ(tree.current_node(), tree.root_node());
    EXPECT_EQ((tree.*InsertNodeOfD::sMember)(), ix);
    EXPECT_EQ(tree.node_count(), 2);
    declare<reg::D>(tree);
    EXPECT_EQ(Trace::sIndex['D'], ix);
    EXPECT_EQ(tree.node_count(), 2);
    EXPECT_EQ(items(tree.node(ix).mParent), (std::vector<std::int64_t>{0}));
}

// A node first named while the root has k dependencies starts with order k, depth 1.
struct Fourth {
    static inline std::int64_t sOrder = -1;
    static inline std::int64_t sDepth = -1;
    explicit Fourth(SyntaxTree &tree) {
        sOrder = tree.node(tree.current_node()).mOrder;
        sDepth = tree.node(tree.current_node()).mDepth;
        tree.then([] {});
    }
};

TEST_F(Engine, NewNodeOrderIsTheRootsDependencyCount) {
    SyntaxTree tree;
    declare<reg::C, reg::B, reg::D, Fourth>(tree);
    EXPECT_EQ(Fourth::sOrder, 3);
    EXPECT_EQ(Fourth::sDepth, 1);
}

// The node list grows past its first 256 slots: every node keeps its index and record, and
// references to node objects taken before stay good.
TEST_F(Engine, GrowthKeepsNodesAndObjects) {
    SyntaxTree tree;
    Vertex::reset(600);
    const Vertex &first = Vertex::declare(tree, 0);
    const ZANO::AnyRef<void> *const before = &tree.node(1).mValue;
    for (std::int64_t i = 1; i < 600; i++)
        Vertex::declare(tree, i);
    EXPECT_EQ(tree.node_count(), 601);
    EXPECT_NE(&tree.node(1).mValue, before);
    EXPECT_EQ(&Vertex::declare(tree, 0), &first);
    EXPECT_EQ(tree.node_count(), 601);
    for (std::int64_t i = 1; i <= 600; i++) {
        EXPECT_EQ(tree.node(i).mClazz, i);
        EXPECT_EQ(tree.node(i).mOrder, i - 1);
    }
    EXPECT_EQ(first.mId, 0);
    tree.clean();
    tree.play();
    EXPECT_EQ(Vertex::sPlayed.size(), 600U);
}

// ---------------------------------------------------------------------------------------------
// Play-order keys and the order of play

namespace diamond {
struct D : Node<'D'> {
    using Node::Node;
};
struct E : Node<'E', D> {
    using Node::Node;
};
struct C : Node<'C', E> {
    using Node::Node;
};
struct B : Node<'B', D> {
    using Node::Node;
};
struct A : Node<'A', B, C> {
    using Node::Node;
};
} // namespace diamond

namespace groups {
struct X : Node<'X'> {
    using Node::Node;
};
struct Y : Node<'Y', X> {
    using Node::Node;
};
struct A : Node<'A', X> {
    using Node::Node;
};
struct B : Node<'B', X, Y> {
    using Node::Node;
};
} // namespace groups

namespace revisit {
struct E : Node<'E'> {
    using Node::Node;
};
struct D : Node<'D', E> {
    using Node::Node;
};
struct A : Node<'A', D> {
    using Node::Node;
};
} // namespace revisit

namespace shared {
struct S : Node<'S'> {
    using Node::Node;
};
struct P : Node<'P'> {
    using Node::Node;
};
struct Q : Node<'Q'> {
    using Node::Node;
};
struct X : Node<'X', P, S> {
    using Node::Node;
};
struct Y : Node<'Y', Q, S> {
    using Node::Node;
};
} // namespace shared

namespace fan {
struct A : Node<'A'> {
    using Node::Node;
};
struct B : Node<'B'> {
    using Node::Node;
};
struct C : Node<'C'> {
    using Node::Node;
};
struct D : Node<'D'> {
    using Node::Node;
};
struct H : Node<'H', A, B, C, D> {
    using Node::Node;
};
} // namespace fan

struct OrderCase {
    const char *mName;
    void (*mDeclare)(SyntaxTree &);
    const char *mKeys;
    const char *mOrder;
};

// Keys {order, depth} after the declarations, and the play order, ties as the heap breaks them.
const OrderCase kOrderCases[] = {
    {"chain from the top", &declare<chain::A>, "A(0,1) B(0,2) C(0,3)", "CBA"},
    {"chain from the bottom", &declare<chain::C, chain::B, chain::A>, "A(2,1) B(1,2) C(0,3)", "CBA"},
    {"chain, middle first", &declare<chain::B, chain::A>, "A(1,1) B(0,2) C(0,3)", "CBA"},
    {"diamond with a longer path", &declare<diamond::A>, "A(0,1) B(0,2) C(0,2) D(0,4) E(0,3)", "DEBCA"},
    {"diamond", &declare<plain_diamond::A>, "A(0,1) B(0,2) C(0,2) D(0,3)", "DBCA"},
    {"groups", &declare<groups::A, groups::B>, "A(0,1) B(1,1) X(0,3) Y(1,2)", "XAYB"},
    {"root, then deeper", &declare<revisit::D, revisit::A>, "A(1,1) D(0,2) E(0,3)", "EDA"},
    {"deeper, then root", &declare<revisit::D, revisit::E>, "D(0,1) E(0,2)", "ED"},
    {"four equal keys", &declare<fan::H>, "A(0,2) B(0,2) C(0,2) D(0,2) H(0,1)", "ADCBH"},
    {"two top-level nodes sharing one", &declare<shared::X, shared::Y>, "P(0,2) Q(1,2) S(0,2) X(0,1) Y(1,1)",
     "PSXQY"},
};

TEST_F(Engine, KeysAndPlayOrder) {
    for (const OrderCase &one : kOrderCases) {
        SCOPED_TRACE(one.mName);
        Trace::reset();
        SyntaxTree tree;
        one.mDeclare(tree);
        EXPECT_EQ(keys_text(tree), one.mKeys);
        tree.clean();
        tree.play();
        EXPECT_EQ(Trace::sPlayed, one.mOrder);
        EXPECT_EQ(tree.current_node(), tree.root_node());
    }
}

// A random graph of a few hundred vertices declared from the root in random order: every
// body runs once, after all it depends on (the vertex bodies check both), and the keys
// keep every dependency ahead of its dependant.
TEST_F(Engine, RandomGraphsPlayDependenciesFirst) {
    std::mt19937_64 random(7);
    for (int round = 0; round < 20; round++) {
        const std::int64_t count = 50 + std::int64_t(random() % 250);
        Vertex::reset(count);
        for (std::int64_t v = 0; v < count; v++)
            for (std::int64_t k = std::int64_t(random() % 4); k > 0; k--)
                Vertex::sGraph[std::size_t(v)].push_back(std::int64_t(random() % std::uint64_t(count)));
        // Edges go from a vertex to a later one in a random permutation: no cycle.
        std::vector<std::int64_t> rank(static_cast<std::size_t>(count), 0);
        for (std::int64_t v = 0; v < count; v++)
            rank[std::size_t(v)] = v;
        std::shuffle(rank.begin(), rank.end(), random);
        for (std::int64_t v = 0; v < count; v++) {
            auto &deps = Vertex::sGraph[std::size_t(v)];
            std::erase_if(
                deps, [&](const std::int64_t &d) { return rank[std::size_t(d)] <= rank[std::size_t(v)]; });
        }
        SyntaxTree tree;
        for (std::int64_t i = 0; i < count; i++)
            Vertex::declare(tree, std::int64_t(random() % std::uint64_t(count)));
        for (std::int64_t ix = 1; ix < tree.node_count(); ix++) {
            for (const std::int64_t &child : items(tree.node(ix).mChild)) {
                const auto &p = tree.node(ix);
                const auto &c = tree.node(child);
                EXPECT_TRUE(c.mOrder <= p.mOrder && c.mDepth > p.mDepth);
            }
        }
        tree.clean();
        tree.play();
        EXPECT_EQ(std::int64_t(Vertex::sPlayed.size()), tree.node_count() - 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Failure during play

namespace failing {
struct N1 : Node<'1'> {
    using Node::Node;
};
struct N2 : Node<'2', N1> {
    using Node::Node;
};
struct N3 {
    static constexpr char kName = '3';
    explicit N3(SyntaxTree &tree) {
        Trace::sIndex['3'] = tree.current_node();
        tree.stack(ARGVP<N2>);
        tree.then([] { dynamic_assert(false); });
    }
};
struct N4 : Node<'4', N3> {
    using Node::Node;
};
struct N5 : Node<'5', N4> {
    using Node::Node;
};
} // namespace failing

// The third node fails: two bodies ran, nothing downstream wrote, the failing node is still
// the current node and still queued, and the engine takes no further call.
TEST_F(Engine, FailingBodyStopsThePlay) {
    SyntaxTree tree;
    tree.stack(ARGVP<failing::N5>);
    tree.clean();
    EXPECT_TRUE(
        is_check(failure_text([&] { tree.play(); }), "false", "", "tests/zano/zano_functional_test.cpp"));
    EXPECT_EQ(Trace::sPlayed, "12");
    const std::int64_t n3 = Trace::sIndex['3'];
    EXPECT_EQ(tree.current_node(), n3);
    const auto &node = tree.node(n3);
    EXPECT_TRUE(node.mPlaying && node.mOncePlayed && !node.mPlayed);
    EXPECT_TRUE(node.mActor.exist());
    EXPECT_TRUE(
        is_check(failure_text([&] { tree.play(); }), "!mFailed", "SyntaxTree::play(", kFunctionalCpp));
}

// ---------------------------------------------------------------------------------------------
// The cycle check

namespace cycle2 {
struct A;
struct B : Node<'B', A> {
    using Node::Node;
};
struct A : Node<'A', B> {
    using Node::Node;
};
} // namespace cycle2

namespace cycle3 {
struct A;
struct C : Node<'C', A> {
    using Node::Node;
};
struct B : Node<'B', C> {
    using Node::Node;
};
struct A : Node<'A', B> {
    using Node::Node;
};
} // namespace cycle3

namespace cycle_maybe {
struct A;
struct B {
    static constexpr char kName = 'B';
    explicit B(SyntaxTree &tree) {
        Trace::sIndex['B'] = tree.current_node();
        tree.maybe(ARGVP<A>);
        tree.then([] {});
    }
};
struct A : Node<'A', B> {
    using Node::Node;
};
} // namespace cycle_maybe

struct SelfDependant {
    explicit SelfDependant(SyntaxTree &tree) { tree.stack(ARGVP<SelfDependant>); }
};

TEST_F(Engine, RefusesSelfDependency) {
    SyntaxTree tree;
    EXPECT_TRUE(is_check(failure_text([&] { tree.stack(ARGVP<SelfDependant>); }), "ix != iy",
                         "ZANO::SyntaxTree::stack(", kFunctional));
}

// The link that closes a cycle is refused and taken out on both sides; nothing else is
// undone, no object is built twice, and the engine refuses every further call.
TEST_F(Engine, RefusesACycleAndTakesTheLinkOut) {
    struct Case {
        const char *mName;
        void (*mDeclare)(SyntaxTree &);
        char mFrom;
        char mTo;
        bool mMaybe;
        const char *mKeys;
    };
    const Case cases[] = {
        {"two nodes", &declare<cycle2::A>, 'B', 'A', false, "A(0,3) B(0,4)"},
        {"three nodes", &declare<cycle3::A>, 'C', 'A', false, "A(0,4) B(0,5) C(0,6)"},
        {"through an optional link", &declare<cycle_maybe::A>, 'B', 'A', true, "A(0,3) B(0,4)"},
    };
    std::vector<std::string> texts;
    for (const Case &one : cases) {
        SCOPED_TRACE(one.mName);
        Trace::reset();
        SyntaxTree tree;
        const std::string text = failure_text([&] { one.mDeclare(tree); });
        EXPECT_TRUE(is_check(text, "i != curr", "ZANO::SyntaxTree::depth_track(", kFunctionalCpp));
        texts.push_back(text);
        EXPECT_EQ(keys_text(tree), one.mKeys);
        const std::int64_t from = Trace::sIndex[one.mFrom];
        const std::int64_t to = Trace::sIndex[one.mTo];
        EXPECT_EQ(tree.node(from).mChild.find(to), ZANO::VAR_NONE);
        EXPECT_EQ(tree.node(from).mMaybe.find(to), ZANO::VAR_NONE);
        EXPECT_EQ(tree.node(to).mParent.find(from), ZANO::VAR_NONE);
        // Every other link stands on both sides.
        for (std::int64_t ix = 0; ix < tree.node_count(); ix++) {
            for (const std::int64_t &c : items(tree.node(ix).mChild))
                EXPECT_NE(tree.node(c).mParent.find(ix), ZANO::VAR_NONE);
            for (const std::int64_t &p : items(tree.node(ix).mParent))
                EXPECT_TRUE(tree.node(p).mChild.find(ix) != ZANO::VAR_NONE ||
                            tree.node(p).mMaybe.find(ix) != ZANO::VAR_NONE);
        }
        EXPECT_TRUE(Trace::sLive.empty());
        EXPECT_TRUE(is_check(failure_text([&] { tree.play(); }), "!mFailed", "ZANO::SyntaxTree::play(",
                             kFunctionalCpp));
        EXPECT_TRUE(is_check(failure_text([&] { declare<chain::C>(tree); }), "!mFailed",
                             "ZANO::SyntaxTree::stack(", kFunctional));
    }
    // The dependency scan and the optional-dependency scan are two sites.
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_NE(texts[0], texts[2]);
}

} // namespace
