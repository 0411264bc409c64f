/*
 * Small node types and tests that pin down how ZANO's SyntaxTree takes declarations, refuses
 * misuse and hands bound values to iteration nodes. A node type declares its dependencies and
 * bodies in a constructor that receives the tree; stacking the type runs that constructor, and its
 * bodies run later, once clean and then play have been called. Results leave the nodes through
 * static members, mainly those of Trace, because the tests read them from outside the tree. The
 * tests cover the guard texts, empty bodies, the sets of linked iteration nodes and, last, input
 * binding.
 */
#include "engine_testing.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

namespace chain = zano_test::chain;
using ZANO::ARGVP;
using ZANO::SyntaxTree;
using zano_test::declare;
using zano_test::failure_text;
using zano_test::is_check;
using zano_test::items;
using zano_test::kFunctional;
using zano_test::kFunctionalCpp;
using zano_test::Node;
using zano_test::Trace;

using Engine = zano_test::EngineTest;

// ---------------------------------------------------------------------------------------------
// Bodies, kinds and their guards

struct ThenTwice {
    static inline bool sSecondKept = false;
    // The refusal is caught inside the constructor, so construction completes and the caller's
    // stack returns normally.
    explicit ThenTwice(SyntaxTree &tree) {
        tree.then([] { Trace::sPlayed += '1'; });
        // A named wrapper, not a temporary, so it can be inspected afterwards. std::move is only a
        // cast: if then refuses before taking the body, second still holds it.
        ZANO::Function<void()> second([] { Trace::sPlayed += '2'; });
        failure_text([&] { tree.then(std::move(second)); });
        sSecondKept = second.exist();
    }
};

// Turns a captureless lambda, passed as a template argument, into a node type. Each lambda yields
// its own type, so one guard case needs no hand-written struct.
template <void (*CONSTRUCT)(SyntaxTree &)> struct Built {
    explicit Built(SyntaxTree &tree) { CONSTRUCT(tree); }
};

struct Iteration {
    explicit Iteration(SyntaxTree &tree) {
        tree.mark_as_iteration();
        tree.then([] {});
    }
};

struct Plain {
    explicit Plain(SyntaxTree &tree) {
        tree.then([] {});
    }
};

struct LaterReader {
    explicit LaterReader(SyntaxTree &tree) {
        // The call sits in the body because later also requires the node to be playing. With that
        // met and no iteration mark set, the kind of the node is what gets refused.
        tree.then([&tree] { tree.later(ARGVP<ZANO::String<char>>); });
    }
};

struct IterationLaterReader {
    explicit IterationLaterReader(SyntaxTree &tree) {
        tree.mark_as_iteration();
        // Marked and playing, so the absence of a binding is the one condition left to fail.
        tree.then([&tree] { tree.later(ARGVP<ZANO::String<char>>); });
    }
};

struct RedoFromNode {
    explicit RedoFromNode(SyntaxTree &tree) {
        // Binding refers to the object instead of copying it, so the path is static and outlives
        // this constructor.
        static const ZANO::String<char> path("/w/");
        tree.redo(ARGVP<Iteration>, path);
    }
};

struct CleanFromNode {
    explicit CleanFromNode(SyntaxTree &tree) { tree.clean(); }
};

struct StackFromMainBody {
    explicit StackFromMainBody(SyntaxTree &tree) {
        tree.then([&tree] { tree.stack(ARGVP<Plain>); });
    }
};

struct MaybeFromMainBody {
    explicit MaybeFromMainBody(SyntaxTree &tree) {
        tree.then([&tree] { tree.maybe(ARGVP<Plain>); });
    }
};

struct ThenFromMainBody {
    explicit ThenFromMainBody(SyntaxTree &tree) {
        tree.then([&tree] { tree.then([] {}); });
    }
};

// A once-body may stack only what its constructor declared with maybe.
struct OnceStacksOrdinary {
    explicit OnceStacksOrdinary(SyntaxTree &tree) {
        // Plain already exists as an ordinary dependency when the once-body asks for it again.
        // Being a dependency is not enough, since the guard looks it up in mMaybe.
        tree.stack(ARGVP<Plain>);
        tree.once([&tree] { tree.stack(ARGVP<Plain>); });
    }
};

struct OnceStacksStranger {
    explicit OnceStacksStranger(SyntaxTree &tree) {
        // Here no earlier declaration links the two nodes, so a different check answers than for
        // an ordinary dependency: the one that looks for this node among Plain's parents.
        tree.once([&tree] { tree.stack(ARGVP<Plain>); });
    }
};

// For guards that fire inside a body. The constructor of T has to succeed, since the refusal is
// expected only once play runs the bodies.
template <class T> void declare_and_play(SyntaxTree &tree) {
    tree.stack(ARGVP<T>);
    tree.clean();
    tree.play();
}

// For guards that fire inside a constructor. Stacking makes the new node current, so the root
// checks pass and the refusal comes out of stack itself, without clean or play.
template <void (*CONSTRUCT)(SyntaxTree &)> void build(SyntaxTree &tree) {
    tree.stack(ARGVP<Built<CONSTRUCT>>);
}

struct GuardCase {
    const char *mName;
    void (*mProc)(SyntaxTree &);
    const char *mExpression;
    const char *mFunction;
    // Overridden by the one row whose guard lives in the other source file, clean from a
    // constructor.
    const char *mFile = kFunctional;
};

// Each row is a procedure run on its own tree, with the check expression and function its failure
// text must name. The expressions are compared as text, so renaming a member or changing a
// condition in the engine means updating the rows.
const GuardCase kGuardCases[] = {
    {"then from the root", [](SyntaxTree &tree) { tree.then([] {}); }, "ix != root_node ()",
     "SyntaxTree::then("},
    {"once from the root", [](SyntaxTree &tree) { tree.once([] {}); }, "ix != root_node ()",
     "SyntaxTree::once("},
    {"function mark from the root", [](SyntaxTree &tree) { tree.mark_as_function(); }, "ix != root_node ()",
     "SyntaxTree::mark_as_function("},
    {"iteration mark from the root", [](SyntaxTree &tree) { tree.mark_as_iteration(); }, "ix != root_node ()",
     "SyntaxTree::mark_as_iteration("},
    {"once after then", &build<[](SyntaxTree &tree) {
         tree.then([] {});
         tree.once([] {});
     }>,
     "!(mTree[ix].mActor.exist ())", "SyntaxTree::once("},
    {"once twice", &build<[](SyntaxTree &tree) {
         tree.once([] {});
         tree.once([] {});
     }>,
     "!(mTree[ix].mOnceActor.exist ())", "SyntaxTree::once("},
    {"once on a function node", &build<[](SyntaxTree &tree) {
         tree.mark_as_function();
         tree.once([] {});
     }>,
     "!(mTree[ix].mIsFunction)", "SyntaxTree::once("},
    {"once on an iteration node", &build<[](SyntaxTree &tree) {
         tree.mark_as_iteration();
         tree.once([] {});
     }>,
     "!(mTree[ix].mIsIteration)", "SyntaxTree::once("},
    {"function mark after then", &build<[](SyntaxTree &tree) {
         tree.then([] {});
         tree.mark_as_function();
     }>,
     "!(mTree[ix].mActor.exist ())", "SyntaxTree::mark_as_function("},
    {"iteration mark after once", &build<[](SyntaxTree &tree) {
         tree.once([] {});
         tree.mark_as_iteration();
     }>,
     "!(mTree[ix].mOnceActor.exist ())", "SyntaxTree::mark_as_iteration("},
    {"stack after then", &build<[](SyntaxTree &tree) {
         tree.then([] {});
         tree.stack(ARGVP<Plain>);
     }>,
     "!(mTree[ix].mActor.exist ())", "SyntaxTree::stack("},
    {"maybe after once", &build<[](SyntaxTree &tree) {
         tree.once([] {});
         tree.maybe(ARGVP<Plain>);
     }>,
     "!(mTree[ix].mOnceActor.exist ())", "SyntaxTree::maybe("},
    {"maybe after then", &build<[](SyntaxTree &tree) {
         tree.then([] {});
         tree.maybe(ARGVP<Plain>);
     }>,
     "!(mTree[ix].mActor.exist ())", "SyntaxTree::maybe("},
    {"stack from a main body", &declare_and_play<StackFromMainBody>, "!(mTree[ix].mOncePlayed)",
     "SyntaxTree::stack("},
    {"maybe from a main body", &declare_and_play<MaybeFromMainBody>, "!(mTree[ix].mPlaying)",
     "SyntaxTree::maybe("},
    {"then from a main body", &declare_and_play<ThenFromMainBody>, "!(mTree[ix].mOncePlayed)",
     "SyntaxTree::then("},
    {"once-body stacks an ordinary dependency", &declare_and_play<OnceStacksOrdinary>,
     "mTree[ix].mMaybe.find (iy) != VAR_NONE", "SyntaxTree::stack("},
    {"once-body stacks a stranger", &declare_and_play<OnceStacksStranger>,
     "mTree[iy].mParent.find (ix) != VAR_NONE", "SyntaxTree::stack("},
    {"later from the root", [](SyntaxTree &tree) { tree.later(ARGVP<ZANO::String<char>>); },
     "ix != root_node ()", "SyntaxTree::later("},
    {"later in a constructor", &build<[](SyntaxTree &tree) {
         // The mark rules out a refusal over the node's kind. Nothing is bound either, yet the
         // expected text is about mPlaying, so that check has to come before the one for a
         // binding.
         tree.mark_as_iteration();
         tree.later(ARGVP<ZANO::String<char>>);
     }>,
     "mTree[ix].mPlaying", "SyntaxTree::later("},
    {"later from an ordinary node", &declare_and_play<LaterReader>, "mTree[ix].mIsIteration",
     "SyntaxTree::later("},
    {"later with nothing bound", &declare_and_play<IterationLaterReader>, "mTree[ix].mLater.exist ()",
     "SyntaxTree::later("},
    {"binding a node that is not an iteration node",
     [](SyntaxTree &tree) {
         static const ZANO::String<char> path("/w/");
         tree.stack(ARGVP<Plain>);
         tree.redo(ARGVP<Plain>, path);
     },
     "mTree[iy].mIsIteration", "SyntaxTree::redo("},
    {"binding after play",
     [](SyntaxTree &tree) {
         static const ZANO::String<char> path("/w/");
         tree.stack(ARGVP<Iteration>);
         // This first binding is accepted; the same call after play is refused because mPlayed is
         // set by then.
         tree.redo(ARGVP<Iteration>, path);
         tree.clean();
         tree.play();
         tree.redo(ARGVP<Iteration>, path);
     },
     "!(mTree[iy].mPlayed)", "SyntaxTree::redo("},
    {"binding from a node no deeper than the bound one",
     [](SyntaxTree &tree) {
         // Both nodes are declared straight from the root, so the binder is not strictly shallower
         // than its target and the depth comparison fails.
         tree.stack(ARGVP<Iteration>);
         tree.stack(ARGVP<RedoFromNode>);
     },
     "mTree[ix].mDepth < mTree[iy].mDepth", "SyntaxTree::redo("},
    {"binding from an iteration node", &build<[](SyntaxTree &tree) {
         static const ZANO::String<char> path("/w/");
         tree.mark_as_iteration();
         // Iteration is not stacked in this tree, yet the expected text concerns the caller's own
         // mark.
         tree.redo(ARGVP<Iteration>, path);
     }>,
     "!(mTree[ix].mIsIteration)", "SyntaxTree::redo("},
    {"clean from a constructor", &declare<CleanFromNode>, "ix == root_node ()", "SyntaxTree::clean(",
     kFunctionalCpp},
    {"declaring a node that played and was released",
     [](SyntaxTree &tree) {
         tree.stack(ARGVP<chain::B>);
         tree.clean();
         tree.play();
         tree.stack(ARGVP<chain::C>);
     },
     "!(mTree[iy].mOncePlayed)", "SyntaxTree::stack("},
};

TEST_F(Engine, GuardsRefuseWithTheirTexts) {
    for (const GuardCase &one : kGuardCases) {
        SCOPED_TRACE(one.mName);
        Trace::reset();
        // A failure is permanent for its tree, so each case needs a new one; sharing a tree would
        // make later cases report mFailed instead of their own guard.
        SyntaxTree tree;
        EXPECT_TRUE(
            is_check(failure_text([&] { one.mProc(tree); }), one.mExpression, one.mFunction, one.mFile));
        // Whatever failed, the engine takes no further call.
        EXPECT_TRUE(
            is_check(failure_text([&] { tree.play(); }), "!mFailed", "SyntaxTree::play(", kFunctionalCpp));
    }
}

TEST_F(Engine, RefusedThenKeepsTheFirstBodyAndTheSecondWrapper) {
    SyntaxTree tree;
    tree.stack(ARGVP<ThenTwice>);
    EXPECT_TRUE(ThenTwice::sSecondKept);
    // The first node stacked in a new tree has index 1. Its node record stays readable after the
    // failure.
    EXPECT_TRUE(tree.node(1).mActor.exist());
}

struct EmptyThenFirst {
    explicit EmptyThenFirst(SyntaxTree &tree) {
        // An empty wrapper leaves the body slot unfilled, so the next then is not refused as a
        // second body.
        tree.then(ZANO::Function<void()>());
        tree.then([] { Trace::sPlayed += 'E'; });
    }
};

// A node with no bodies at all still completes both phases and counts as done.
struct Bodiless {
    explicit Bodiless(SyntaxTree &tree) { tree.stack(ARGVP<chain::C>); }
};

TEST_F(Engine, EmptyBodiesAreSkipped) {
    SyntaxTree tree;
    declare<EmptyThenFirst, Bodiless>(tree);
    tree.clean();
    tree.play();
    // E comes from the body given after the empty one and C from the dependency of Bodiless, which
    // adds no letter itself.
    EXPECT_EQ(Trace::sPlayed, "EC");
    // Index 2 is Bodiless: a node gets its index before its constructor stacks anything, so
    // chain::C comes after it.
    const auto &node = tree.node(2);
    EXPECT_TRUE(node.mOncePlayed && node.mPlayed && !node.mPlaying);
    // Bodiless finished its main phase, so its only dependency was released.
    EXPECT_EQ(Trace::sLive.count('C'), 0U);
}

namespace iteration {
// An iteration node that records its index under NAME and stacks DEPS from left to right. NAME is
// the key in Trace::sIndex, so types used in one tree need different characters; a repeat would
// overwrite the earlier index.
template <char NAME, class... DEPS> struct It {
    static constexpr char kName = NAME;
    explicit It(SyntaxTree &tree) {
        Trace::sIndex[NAME] = tree.current_node();
        // Marked before the dependencies are stacked, so that those links already start from an
        // iteration node.
        tree.mark_as_iteration();
        (static_cast<void>(tree.stack(ARGVP<DEPS>)), ...);
        tree.then([] {});
    }
};
struct C : It<'C'> {
    using It::It;
};
struct B : It<'B', C> {
    using It::It;
};
struct A : It<'A', B> {
    using It::It;
};
// A depends on B, B on an ordinary node, which depends on D.
struct D : It<'D'> {
    using It::It;
};
struct O : Node<'O', D> {
    using Node::Node;
};
struct B2 : It<'b', O> {
    using It::It;
};
struct A2 : It<'a', B2> {
    using It::It;
};
// X declares A3; A3 depends on B3 and C3, both on D3.
struct D3 : It<'4'> {
    using It::It;
};
struct C3 : It<'3', D3> {
    using It::It;
};
struct B3 : It<'2', D3> {
    using It::It;
};
struct A3 : It<'1', B3, C3> {
    using It::It;
};
struct X : It<'X', A3> {
    using It::It;
};
struct Twice {
    explicit Twice(SyntaxTree &tree) {
        Trace::sIndex['T'] = tree.current_node();
        tree.mark_as_iteration();
        tree.stack(ARGVP<C>);
        // The second mark comes after C was stacked: it clears this node's own set but leaves its
        // entry in C's set.
        tree.mark_as_iteration();
        tree.mark_as_function();
    }
};
} // namespace iteration

TEST_F(Engine, IterationSetsFollowChainsOfIterationNodes) {
    SyntaxTree tree;
    declare<iteration::A, iteration::A2, iteration::X, iteration::Twice>(tree);
    // Sets hold node indices, so the expected values are built from the recorded indices and do
    // not depend on numbering.
    const auto set = [&](const char &name) { return items(tree.node(Trace::sIndex[name]).mIteration); };
    const auto index = [&](const char &name) { return Trace::sIndex[name]; };
    // Entries follow the order in which links are made: B links C, then A links B and is passed
    // down to C, and Twice, declared last, adds itself when it stacks C.
    EXPECT_EQ(set('C'), (std::vector<std::int64_t>{index('C'), index('B'), index('A'), index('T')}));
    EXPECT_EQ(set('B'), (std::vector<std::int64_t>{index('B'), index('A')}));
    EXPECT_EQ(set('A'), (std::vector<std::int64_t>{index('A')}));
    // The walk does not pass through the ordinary node.
    EXPECT_EQ(set('b'), (std::vector<std::int64_t>{index('b'), index('a')}));
    EXPECT_EQ(set('D'), (std::vector<std::int64_t>{index('D')}));
    // D3 is reached twice from X's link and holds X once.
    EXPECT_EQ(set('4'),
              (std::vector<std::int64_t>{index('4'), index('2'), index('1'), index('3'), index('X')}));
    // Marking again resets the set to the node alone; both kinds may be set.
    EXPECT_EQ(set('T'), (std::vector<std::int64_t>{index('T')}));
    EXPECT_TRUE(tree.node(index('T')).mIsIteration && tree.node(index('T')).mIsFunction);
}

// ---------------------------------------------------------------------------------------------
// Input binding

struct VAR_mWorkingPath {
    ZANO::String<char> mPath;
    // mPath is empty until the body runs, because later is refused in a constructor. Dependants
    // must therefore read it from their own bodies.
    explicit VAR_mWorkingPath(SyntaxTree &tree) : mPath() {
        tree.mark_as_iteration();
        tree.then([this, &tree] { mPath = tree.later(ARGVP<ZANO::String<char>>); });
    }
};

struct PathReader {
    static inline std::string sSeen;
    explicit PathReader(SyntaxTree &tree) {
        const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
        // The dependency plays first and is released only after this node's main phase, so the
        // reference holds here. The text is copied into a std::string to outlast that release.
        tree.then([&path] { sSeen = path.mPath.c_text(); });
    }
};

struct Holder16 {
    std::int64_t mA;
    std::int64_t mB;
};

TEST_F(Engine, BoundValueIsReadWhenTheNodePlays) {
    SyntaxTree tree;
    ZANO::String<char> first("/first/");
    ZANO::String<char> second("/old/");
    tree.stack(ARGVP<VAR_mWorkingPath>);
    tree.redo(ARGVP<VAR_mWorkingPath>, first);
    // Binding again before play is allowed and replaces the earlier binding.
    tree.redo(ARGVP<VAR_mWorkingPath>, second);
    // Recorded to show that assigning a new value to the bound object leaves the holder itself
    // unchanged.
    const std::int64_t bound_key = tree.node(1).mLater.type_mid();
    tree.stack(ARGVP<PathReader>);
    // Binding keeps its holder: the object is read at play, not at binding.
    second = ZANO::String<char>("/w/scene/");
    tree.clean();
    tree.play();
    // A copy taken at binding would give "/old/" and a surviving first binding "/first/".
    EXPECT_EQ(PathReader::sSeen, "/w/scene/");
    EXPECT_EQ(tree.node(1).mLater.type_mid(), bound_key);
}

TEST_F(Engine, BindingReplacesAHolderOfAnotherType) {
    SyntaxTree tree;
    const std::int64_t wide = 7;
    ZANO::String<char> path("/w/");
    tree.stack(ARGVP<VAR_mWorkingPath>);
    // redo accepts a type the body does not ask for. This binding is replaced before play, so
    // later meets only the String.
    tree.redo(ARGVP<VAR_mWorkingPath>, wide);
    const std::int64_t wide_key = tree.node(1).mLater.type_mid();
    tree.redo(ARGVP<VAR_mWorkingPath>, path);
    // The key follows the type of the bound object, so going from an integer to a String changes
    // it.
    EXPECT_NE(tree.node(1).mLater.type_mid(), wide_key);
    tree.stack(ARGVP<PathReader>);
    tree.clean();
    tree.play();
    EXPECT_EQ(PathReader::sSeen, "/w/");
}

} // namespace
