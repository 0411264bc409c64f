#pragma once
// Node types for the engine's tests: lettered nodes whose dependencies are template arguments,
// and one vertex type that stands for many nodes, so that graphs of thousands of nodes need
// no thousands of types.

#include "failure_text.hpp"
#include "zano_functional.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zano_test {

// The declaration templates check in the header, the rest of the engine in its source.
inline const char *const kFunctional = "dependencies/__ZANO__/zano_functional.hpp";
inline const char *const kFunctionalCpp = "dependencies/__ZANO__/zano_functional.cpp";

// What the lettered nodes saw: bodies in play order, objects alive, the node index of each.
struct Trace {
    static inline std::string sPlayed;
    static inline std::set<char> sLive;
    static inline std::map<char, std::int64_t> sIndex;
    // The letters alive when each body ran.
    static inline std::map<char, std::string> sLiveAt;

    static std::string live() { return std::string(sLive.begin(), sLive.end()); }

    static void reset() {
        sPlayed.clear();
        sLive.clear();
        sIndex.clear();
        sLiveAt.clear();
    }
};

// A node named by a letter that stacks DEPS in order, then registers a body that checks that
// every dependency has played and is still alive, and notes its letter.
template <char NAME, class... DEPS> struct Node {
    static constexpr char kName = NAME;

    explicit Node(ZANO::SyntaxTree &tree) {
        Trace::sIndex[NAME] = tree.current_node();
        (static_cast<void>(tree.stack(ZANO::ARGVP<DEPS>)), ...);
        tree.then([] {
            (check_dependency(DEPS::kName), ...);
            Trace::sPlayed += NAME;
            Trace::sLiveAt[NAME] = Trace::live();
        });
        Trace::sLive.insert(NAME);
    }

    Node(const Node &) = delete;
    ~Node() { Trace::sLive.erase(NAME); }

    static void check_dependency(const char &name) {
        EXPECT_NE(Trace::sPlayed.find(name), std::string::npos) << NAME << " ran before " << name;
        EXPECT_EQ(Trace::sLive.count(name), 1U) << NAME << " ran after " << name << " was released";
    }
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { Trace::reset(); }
    // Every tree of a test is gone by now, and with it every node object.
    void TearDown() override { EXPECT_TRUE(Trace::sLive.empty()); }
};

template <class... T> void declare(ZANO::SyntaxTree &tree) {
    (static_cast<void>(tree.stack(ZANO::ARGVP<T>)), ...);
}

// "A(0,1) B(0,2)": the keys {order, depth} of every lettered node, by letter.
inline std::string keys_text(const ZANO::SyntaxTree &tree) {
    std::string ret;
    for (const auto &[name, index] : Trace::sIndex) {
        const auto &node = tree.node(index);
        if (!ret.empty())
            ret += ' ';
        ret += name + ("(" + std::to_string(node.mOrder) + "," + std::to_string(node.mDepth) + ")");
    }
    return ret;
}

// The items of a node set, in slot order.
inline std::vector<std::int64_t> items(const ZANO::Set<std::int64_t> &set) {
    std::vector<std::int64_t> ret;
    for (const auto &slot : set)
        ret.push_back(slot.mItem);
    return ret;
}

// One type, many nodes: a vertex's node key is its id + 1, chosen by whoever declares it. The
// graph (each vertex's dependencies) is set before declaring; a vertex stacks its
// dependencies in order and its body checks that each has played and is still the object
// that stack returned.
struct Vertex {
    static inline std::int64_t sNextKey = 0;
    static inline std::vector<std::vector<std::int64_t>> sGraph;
    static inline std::vector<std::int64_t> sPlayed;
    static inline std::vector<bool> sDone;
    static inline std::int64_t sLive = 0;
    static inline std::vector<std::int64_t> sLiveAt;

    static void reset(const std::int64_t &count) {
        sGraph.assign(std::size_t(count), {});
        sPlayed.clear();
        sDone.assign(std::size_t(count), false);
        sLive = 0;
        sLiveAt.assign(std::size_t(count), -1);
    }

    static const Vertex &declare(ZANO::SyntaxTree &tree, const std::int64_t &id) {
        sNextKey = id + 1;
        return tree.stack(ZANO::ARGVP<Vertex>);
    }

    explicit Vertex(ZANO::SyntaxTree &tree) : mId(sNextKey - 1) {
        std::vector<const Vertex *> deps;
        for (const std::int64_t &dep : sGraph[std::size_t(mId)])
            deps.push_back(&declare(tree, dep));
        tree.then([this, deps] {
            for (const Vertex *dep : deps) {
                if (!sDone[std::size_t(dep->mId)])
                    ADD_FAILURE() << "vertex " << mId << " ran before " << dep->mId;
            }
            if (sDone[std::size_t(mId)])
                ADD_FAILURE() << "vertex " << mId << " ran twice";
            sDone[std::size_t(mId)] = true;
            sPlayed.push_back(mId);
            sLiveAt[std::size_t(mId)] = sLive;
        });
        sLive++;
    }

    Vertex(const Vertex &) = delete;
    ~Vertex() { sLive--; }

    const std::int64_t mId;
};

// Small graphs several tests share.
namespace chain {
struct C : Node<'C'> {
    using Node::Node;
};
struct B : Node<'B', C> {
    using Node::Node;
};
struct A : Node<'A', B> {
    using Node::Node;
};
} // namespace chain

namespace plain_diamond {
struct D : Node<'D'> {
    using Node::Node;
};
struct C : Node<'C', D> {
    using Node::Node;
};
struct B : Node<'B', D> {
    using Node::Node;
};
struct A : Node<'A', B, C> {
    using Node::Node;
};
} // namespace plain_diamond

} // namespace zano_test

namespace ZANO {
template <> struct SyntaxTree::NODE_TYPE<zano_test::Vertex> {
    static std::int64_t type_key() noexcept { return zano_test::Vertex::sNextKey; }
    static String<char> type_name() { return String<char>("zano_test::Vertex"); }
    static AnyRef<zano_test::Vertex> make(SyntaxTree &tree) { return AnyRef<zano_test::Vertex>::make(tree); }
};
} // namespace ZANO
