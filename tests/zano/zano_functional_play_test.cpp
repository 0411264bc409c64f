#include "engine_testing.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace chain = zano_test::chain;
namespace plain_diamond = zano_test::plain_diamond;
using ZANO::ARGVP;
using ZANO::SyntaxTree;
using zano_test::declare;
using zano_test::items;
using zano_test::Node;
using zano_test::Trace;
using zano_test::Vertex;

using Engine = zano_test::EngineTest;

// ---------------------------------------------------------------------------------------------
// Releasing values

// In a chain, a value goes as soon as its one dependant has run: while vertex k runs, the
// vertices below k + 1 are gone and those above (not played yet) are all still there.
TEST_F(Engine, ValuesAreReleasedAsTheirLastDependantFinishes) {
    const std::int64_t count = 50;
    Vertex::reset(count);
    for (std::int64_t v = 0; v + 1 < count; v++)
        Vertex::sGraph[std::size_t(v)] = {v + 1};
    SyntaxTree tree;
    Vertex::declare(tree, 0);
    EXPECT_EQ(Vertex::sLive, count);
    tree.clean();
    EXPECT_EQ(Vertex::sLive, count);
    tree.play();
    for (std::int64_t k = 0; k < count; k++)
        EXPECT_EQ(Vertex::sLiveAt[std::size_t(k)], std::min(count, k + 2)) << k;
    // The top was declared from the root, which never finishes: it stays.
    EXPECT_EQ(Vertex::sLive, 1);
    for (std::int64_t ix = 2; ix <= count; ix++) {
        EXPECT_FALSE(tree.node(ix).mValue.exist());
        EXPECT_FALSE(tree.node(ix).mActor.exist());
        EXPECT_TRUE(tree.node(ix).mPlayed);
    }
    EXPECT_TRUE(tree.node(1).mValue.exist());
}

// Declaring a chain from its top nests one constructor per link, so a long chain needs a
// long stack; the engine's own walks use none.
template <class PROC> void on_large_stack(PROC &&proc) {
    struct CALL {
        static void *run(void *that) {
            (*static_cast<PROC *>(that))();
            return nullptr;
        }
    };
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, std::size_t(1) << 30), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, &CALL::run, &proc), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);
}

// Ten thousand links: every vertex plays once, deepest first, and at most its dependency and
// the unplayed vertices above it are alive while it runs.
TEST_F(Engine, LongChainPlaysDeepestFirst) {
    const std::int64_t count = 10000;
    Vertex::reset(count);
    for (std::int64_t v = 0; v + 1 < count; v++)
        Vertex::sGraph[std::size_t(v)] = {v + 1};
    on_large_stack([&] {
        SyntaxTree tree;
        Vertex::declare(tree, 0);
        EXPECT_EQ(tree.node_count(), count + 1);
        EXPECT_EQ(tree.node(count).mDepth, count);
        tree.clean();
        tree.play();
        ASSERT_EQ(std::int64_t(Vertex::sPlayed.size()), count);
        for (std::int64_t k = 0; k < count; k++) {
            EXPECT_EQ(Vertex::sPlayed[std::size_t(k)], count - 1 - k);
            EXPECT_EQ(Vertex::sLiveAt[std::size_t(k)], std::min(count, k + 2));
        }
        EXPECT_EQ(Vertex::sLive, 1);
    });
    EXPECT_EQ(Vertex::sLive, 0);
}

// D is released when the second of B and C finishes, B and C when A does.
TEST_F(Engine, SharedDependencyGoesWhenItsSecondDependantFinishes) {
    SyntaxTree tree;
    tree.stack(ARGVP<plain_diamond::A>);
    tree.clean();
    tree.play();
    EXPECT_EQ(Trace::sPlayed, "DBCA");
    EXPECT_EQ(Trace::sLiveAt['B'], "ABCD");
    EXPECT_EQ(Trace::sLiveAt['C'], "ABCD");
    EXPECT_EQ(Trace::sLiveAt['A'], "ABC");
    EXPECT_EQ(Trace::live(), "A");
}

// A function node F holds its dependency D as long as F is held; F goes when its dependants
// have finished, and D right after it in the same drain.
namespace function_node {
struct D : Node<'D'> {
    using Node::Node;
};
struct F {
    static constexpr char kName = 'F';
    explicit F(SyntaxTree &tree) {
        Trace::sIndex['F'] = tree.current_node();
        tree.mark_as_function();
        tree.stack(ARGVP<D>);
        tree.then([] { Trace::sPlayed += 'F'; });
        Trace::sLive.insert('F');
    }
    ~F() { Trace::sLive.erase('F'); }
};
struct A : Node<'A', F> {
    using Node::Node;
};
struct B : Node<'B', F> {
    using Node::Node;
};
// Plays after A and B (lower depth, same order).
struct Last : Node<'L', A, B> {
    using Node::Node;
};
} // namespace function_node

TEST_F(Engine, FunctionNodeHoldsItsDependenciesUntilItIsReleased) {
    SyntaxTree tree;
    tree.stack(ARGVP<function_node::Last>);
    tree.clean();
    tree.play();
    EXPECT_EQ(Trace::sPlayed, "DFABL");
    // F stays while A runs; once B is done F goes, and D after it; A and B go with L.
    EXPECT_EQ(Trace::sLiveAt['A'], "ABDFL");
    EXPECT_EQ(Trace::sLiveAt['B'], "ABDFL");
    EXPECT_EQ(Trace::sLiveAt['L'], "ABL");
    const auto &f = tree.node(Trace::sIndex['F']);
    EXPECT_FALSE(f.mValue.exist());
    EXPECT_TRUE(f.mPlayed && f.mIsFunction);
}

// Without clean nothing is released while playing; the engine's destruction releases all.
TEST_F(Engine, WithoutCleanValuesStayUntilTheEngineGoes) {
    {
        SyntaxTree tree;
        tree.stack(ARGVP<plain_diamond::A>);
        tree.play();
        EXPECT_EQ(Trace::sPlayed, "DBCA");
        EXPECT_EQ(Trace::sLive.size(), 4U);
    }
    EXPECT_TRUE(Trace::sLive.empty());
}

// ---------------------------------------------------------------------------------------------
// Optional dependencies

namespace optional {
struct Flags {
    static inline bool sHasVisionTxt = false;
    static inline bool sIgnoreCaptureData = false;
};
struct CON_mDataJson : Node<'J'> {
    using Node::Node;
};
struct CON_mSetting : Node<'S'> {
    using Node::Node;
};
struct CON_mPanorama_mExtrasVisionTxt : Node<'V'> {
    using Node::Node;
};
struct CON_mPanorama_mCaptureDatazunth : Node<'Z'> {
    using Node::Node;
};
// Its once-body always runs ('p'); its main body ('P') only when a source was taken up.
struct CON_mPanorama {
    static constexpr char kName = 'p';
    std::string mSource;
    explicit CON_mPanorama(SyntaxTree &tree) : mSource() {
        Trace::sIndex['p'] = tree.current_node();
        tree.maybe(ARGVP<CON_mPanorama_mExtrasVisionTxt>);
        tree.maybe(ARGVP<CON_mPanorama_mCaptureDatazunth>);
        tree.stack(ARGVP<CON_mSetting>);
        tree.stack(ARGVP<CON_mDataJson>);
        tree.once([this, &tree] {
            Trace::sPlayed += 'p';
            if (Flags::sHasVisionTxt) {
                tree.stack(ARGVP<CON_mPanorama_mExtrasVisionTxt>);
                tree.then([this] {
                    Trace::sPlayed += 'P';
                    mSource = "vision";
                });
            } else if (!Flags::sIgnoreCaptureData) {
                tree.stack(ARGVP<CON_mPanorama_mCaptureDatazunth>);
                tree.then([this] {
                    Trace::sPlayed += 'P';
                    mSource = "capture";
                });
            }
        });
        Trace::sLive.insert('p');
    }
    CON_mPanorama(const CON_mPanorama &) = delete;
    ~CON_mPanorama() { Trace::sLive.erase('p'); }
};
struct ACT_mSkyboxJson : Node<'K', CON_mPanorama> {
    using Node::Node;
};
} // namespace optional

// Each combination of the two flags plays the source it names (before the panorama's main
// body), none for the last, and releases what was not taken without playing it.
TEST_F(Engine, OptionalDependenciesPlayOnlyWhenTakenUp) {
    const struct {
        bool mHasVisionTxt;
        bool mIgnoreCaptureData;
        const char *mPlayed;
    } cases[] = {
        {true, false, "SJpVPK"},
        {true, true, "SJpVPK"},
        {false, false, "SJpZPK"},
        {false, true, "SJpK"},
    };
    for (const auto &one : cases) {
        SCOPED_TRACE(std::string(one.mPlayed));
        Trace::reset();
        optional::Flags::sHasVisionTxt = one.mHasVisionTxt;
        optional::Flags::sIgnoreCaptureData = one.mIgnoreCaptureData;
        SyntaxTree tree;
        tree.stack(ARGVP<optional::ACT_mSkyboxJson>);
        const auto &panorama = tree.node(Trace::sIndex['p']);
        EXPECT_EQ(items(panorama.mMaybe).size(), 2U);
        // Both sources are built at declaration.
        EXPECT_EQ(Trace::sLive.count('V') + Trace::sLive.count('Z'), 2U);
        tree.clean();
        tree.play();
        EXPECT_EQ(Trace::sPlayed, one.mPlayed);
        // The untaken sources are gone; the taken one, the panorama and its other
        // dependencies went when the panorama's dependant finished, except that root-declared
        // K stays. What is left is K alone.
        EXPECT_EQ(Trace::live(), "K");
        EXPECT_EQ(tree.node(Trace::sIndex['p']).mMaybe.length(), 0);
        for (const char &source : {'V', 'Z'}) {
            const auto &node = tree.node(Trace::sIndex[source]);
            const bool taken = Trace::sPlayed.find(source) != std::string::npos;
            EXPECT_EQ(node.mPlayed, taken);
            EXPECT_EQ(node.mParent.length(), taken ? 1 : 0);
            EXPECT_FALSE(node.mValue.exist());
        }
        // A source released without playing has both flags clear and is built again.
        if (Trace::sPlayed.find('Z') == std::string::npos) {
            tree.stack(ARGVP<optional::CON_mPanorama_mCaptureDatazunth>);
            EXPECT_EQ(Trace::sLive.count('Z'), 1U);
        }
    }
}

namespace optional_plain {
struct S : Node<'S'> {
    using Node::Node;
};
struct U : Node<'U'> {
    using Node::Node;
};
// S both ways, U only optional, and no once-body: S counts as taken, U is dropped.
struct M {
    static constexpr char kName = 'M';
    explicit M(SyntaxTree &tree) {
        tree.stack(ARGVP<S>);
        tree.maybe(ARGVP<S>);
        tree.maybe(ARGVP<U>);
        tree.maybe(ARGVP<U>);
        tree.then([] { Trace::sPlayed += 'M'; });
    }
};
} // namespace optional_plain

TEST_F(Engine, OptionalLinksWithoutAOnceBodyAreDropped) {
    SyntaxTree tree;
    tree.stack(ARGVP<optional_plain::M>);
    const auto &m = tree.node(1);
    EXPECT_EQ(items(m.mMaybe).size(), 2U);
    EXPECT_EQ(items(m.mChild).size(), 1U);
    tree.clean();
    tree.play();
    EXPECT_EQ(Trace::sPlayed, "SM");
    EXPECT_EQ(tree.node(Trace::sIndex['U']).mParent.length(), 0);
    EXPECT_FALSE(tree.node(Trace::sIndex['U']).mPlayed);
    // U went at M's once phase, S after M's main phase; M is the root's.
    EXPECT_EQ(Trace::live(), "");
    EXPECT_TRUE(tree.node(1).mValue.exist());
}

// ---------------------------------------------------------------------------------------------
// What play measures

namespace measured {
using namespace std::chrono_literals;
// Once-body and main body each last 0.6 s: truncated apart, they add nothing.
struct TwoShort {
    explicit TwoShort(SyntaxTree &tree) {
        tree.once([&tree] {
            std::this_thread::sleep_for(600ms);
            tree.then([] { std::this_thread::sleep_for(600ms); });
        });
    }
};
struct OneLong {
    explicit OneLong(SyntaxTree &tree) {
        tree.then([] { std::this_thread::sleep_for(1100ms); });
    }
};
// Fills 64 MiB that it keeps until its dependant has run; the dependant notes Big's cost.
struct Big {
    static inline std::int64_t sIndex = 0;
    std::vector<char> mData;
    explicit Big(SyntaxTree &tree) : mData() {
        sIndex = tree.current_node();
        tree.then([this] { mData.assign(std::size_t(64) << 20, 1); });
    }
};
struct BigReader {
    static inline std::int64_t sBigCost = 0;
    explicit BigReader(SyntaxTree &tree) {
        tree.stack(ARGVP<Big>);
        tree.then([&tree] { sBigCost = tree.node(Big::sIndex).mMemoryCost; });
    }
};
} // namespace measured

TEST_F(Engine, BodiesAreTimedInWholeSecondsEach) {
    SyntaxTree tree;
    declare<measured::TwoShort, measured::OneLong>(tree);
    tree.clean();
    tree.play();
    EXPECT_EQ(tree.node(1).mTimeCost, 0);
    EXPECT_EQ(tree.node(2).mTimeCost, 1);
}

// The working set a body adds is charged to its node; the release keeps the smaller of that
// and what giving the value back returned.
TEST_F(Engine, BodiesAreChargedTheirWorkingSetGrowth) {
    SyntaxTree tree;
    tree.stack(ARGVP<measured::BigReader>);
    tree.clean();
    tree.play();
    EXPECT_GE(measured::BigReader::sBigCost, std::int64_t(60) << 20);
    EXPECT_FALSE(tree.node(measured::Big::sIndex).mValue.exist());
    EXPECT_LE(tree.node(measured::Big::sIndex).mMemoryCost, measured::BigReader::sBigCost);
}

} // namespace
