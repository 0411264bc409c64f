#pragma once
// For the split tests: scenes in fresh folders, a process made by the dispatcher's factory or a
// variant of the tests' own on the variant frame, and a run with its console lines and failure.

#include "SplitProcess.hpp"
#include "zano/failure_text.hpp"
#include "zano/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace split_test {

using DISPATCHER = QORAL::SplitProcess::Private::Implement<ZANO::ARGC<0>>;
using zano_test::captured_output;
using zano_test::failure_text;
using zano_test::is_check;
using zano_test::read_text;
using zano_test::ScratchFolder;
using zano_test::std_of;
using zano_test::text_of;

inline const char *const kSplitSource = "QORAL_Split/SplitProcess.cpp";
inline const char *const kSplitHeader = "QORAL_Split/SplitProcess.hpp";

// What a call printed and the text of the failure it ended with (empty when it ended).
struct RUN {
    std::string mOutput;
    std::string mFailure;
};

template <class PROC> RUN run(PROC &&proc) {
    RUN ret;
    ret.mOutput = captured_output([&] { ret.mFailure = failure_text(proc); });
    return ret;
}

// A variant of the tests on the frame every variant runs in: it plays the actions given. 99 is no
// split type, so it never meets a real variant's class.
template <class... ACTIONS>
class TestVariant final : public QORAL::SplitProcess::Private::VariantFrame<ZANO::ARGC<99>> {
public:
    void execute() override { execute_actions<ACTIONS...>(); }
};

using FRAME = QORAL::SplitProcess::Private::VariantFrame<ZANO::ARGC<99>>;

// Initializes a test variant on the folder and runs it.
template <class... ACTIONS> RUN run_variant(const std::string &folder) {
    return run([&] {
        ZANO::StrongRef<QORAL::Process> process(ZANO::StrongRef<TestVariant<ACTIONS...>>::make());
        process.to().initialize(text_of(folder));
        process.to().execute();
    });
}

// Local calendar texts in UTC, whatever the machine's zone.
class UtcTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *const zone = std::getenv("TZ");
        mZone = zone == nullptr ? std::string() : std::string(zone);
        mHadZone = zone != nullptr;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }

    void TearDown() override {
        if (mHadZone)
            ::setenv("TZ", mZone.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string mZone;
    bool mHadZone = false;
};

// Whether a run's output ends with these lines, the first after a line end and the last with its
// own: for the lines a failure leaves last.
inline bool ends_with_lines(const std::string &output, const std::string &lines) {
    const std::string end = "\n" + lines + "\n";
    return output.size() >= end.size() && output.compare(output.size() - end.size(), end.size(), end) == 0;
}

inline std::string u8_of(const ZANO::String<ZANO::STRU8> &text) {
    return text.empty() ? std::string() : std::string(reinterpret_cast<const char *>(text.c_text()));
}

} // namespace split_test

namespace split_test {

// Whether the console shows the line that names a scene file that does not parse, file relative
// to the scene folder, stop "line L, column C".
inline bool names_unparsed(const std::string &output, const std::string &file, const std::string &stop) {
    return output.find("/" + file + " : not a valid JSON document, reading stopped at " + stop + "\n") !=
           std::string::npos;
}

// A node's name without its namespaces and classes: "CON_mCaptureDatazunth".
inline std::string node_name(const ZANO::String<char> &type_name) {
    const std::string name = std_of(type_name);
    const auto cut = name.rfind("::");
    return cut == std::string::npos ? name : name.substr(cut + 2);
}

// A process's graph after its run, to read its order without a scene of its own: a line per node
// in the order they were declared, its dependencies under it ("  -> "), the root's being the
// actions its execute names.
inline std::string graph_text(const ZANO::SyntaxTree &tree) {
    std::string ret;
    for (std::int64_t i = 0; i < tree.node_count(); i++) {
        const ZANO::SyntaxTree::NODE &node = tree.node(i);
        ret += i == tree.root_node() ? std::string("(execute)") : node_name(node.mName);
        ret += "\n";
        for (const auto &slot : node.mChild)
            ret += "  -> " + node_name(tree.node(slot.mItem).mName) + "\n";
    }
    return ret;
}

} // namespace split_test
