// Every row of the dispatch table that has a maker, as the dispatcher reaches it: what every
// variant owes the frame, so that a new variant gets these checks by its row.
#include "split_node_tables.hpp"
#include "split_testing.hpp"
#include "split_variants.hpp"
#include "zano/image_file_testing.hpp"
#include "zano_images.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

namespace {

using namespace split_test;
using QORAL::SplitProcess;
using ROW = SplitProcess::Private::DISPATCH_ROW;

std::vector<std::int64_t> rows_with_a_maker() {
    std::vector<std::int64_t> ret;
    for (std::int64_t i = 0; i < SplitProcess::Private::kDispatchRows; i++)
        if (SplitProcess::Private::dispatch_table()[i].mMaker != nullptr)
            ret.push_back(i);
    return ret;
}

// A kind prefix, "m" or "v", then a capital and letters, digits or underscores: "CON_mCaptureDatazunth".
bool is_node_name(const std::string &text) {
    const bool kind = text.rfind("VAR_", 0) == 0 || text.rfind("CON_", 0) == 0 ||
                      text.rfind("ACT_", 0) == 0 || text.rfind("SUB_", 0) == 0;
    if (!kind || text.size() < 6 || (text[4] != 'm' && text[4] != 'v') ||
        !std::isupper((unsigned char)text[5]))
        return false;
    return std::all_of(text.begin() + 6, text.end(),
                       [](const char c) { return std::isalnum((unsigned char)c) || c == '_'; });
}

std::string split_type_of(const ROW &row) {
    return std::string(row.mSplitType.self(), row.mSplitType.size());
}

constexpr char kDepthMapHeader[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x08\x00\x00\x00\x04\x00\x10\x00"
    "\x00\x00\x00\x00\xfc\x3a\xdb\x00\x00\x00\x1a\x49\x44\x41\x54\x78\x9c\xed\xc1\x01\x0d\x00\x00\x00\xc2"
    "\xa0\xf7\x4f\x6d\x0f\x07\x14\x00\x00\x00\x70\x6f\x10\x01\x00\x01\x69\x8c\xf4\x63\x00\x00\x00\x00\x49"
    "\x45\x4e\x44\xae\x42\x60\x82";

class SplitVariants : public ::testing::TestWithParam<std::int64_t> {
protected:
    const ROW &row() const { return SplitProcess::Private::dispatch_table()[GetParam()]; }

    // A scene of the row's split type whose capture is ignored: no "capture/" folder at all. Its
    // vision file holds no panoramas and its image regions name none: the skybox and image-region
    // variants read them whatever the settings say.
    std::string ignored_capture_scene() const {
        const std::string folder = mScratch.at("scene");
        std::filesystem::create_directories(folder + "/extras");
        zano_test::write_file(folder + "/extras/vision.txt", "{\"sweepLocations\":[]}");
        zano_test::write_file(folder + "/extras/image-ROI.json", "{\"images\":[],\"batch\":[]}");
        zano_test::write_file(folder + "/data.json", "{\"split_type\":\"" + split_type_of(row()) + "\"}");
        zano_test::write_file(folder + "/setting.xml",
                              "<?xml version=\"1.0\"?>\n<_Vexlo><SplitProcess><mIgnoreCaptureData "
                              "value=\"true\"/></SplitProcess></_Vexlo>\n");
        return folder;
    }

    // The row's process as the host gets it, run on the folder with a depth map of an earlier run;
    // the process stays for its graph.
    RUN run_split(const std::string &folder) {
        // The depth map an earlier run left, whose header gives the depth variants their panorama
        // size when the capture is ignored: 2048x1024, 16-bit grey.
        std::filesystem::create_directories(folder + "/caches/depthmap");
        zano_test::write_file(folder + "/caches/depthmap/0.png",
                              std::string(kDepthMapHeader, sizeof kDepthMapHeader - 1));
        return run([&] {
            mProcess = QORAL::create_SplitProcess();
            mProcess.to().initialize(text_of(folder));
            mProcess.to().execute();
        });
    }

    // The graph of the variant that run_split ran.
    const ZANO::SyntaxTree &graph() const {
        const auto &dispatcher = dynamic_cast<const DISPATCHER &>(mProcess.to());
        return dynamic_cast<const QORAL::ProcessFrame &>(dispatcher.mDispatcher.to()).mSyntaxTree;
    }

    const ScratchFolder mScratch;
    ZANO::StrongRef<QORAL::Process> mProcess;
};

// Shows that a folder argument ending in a separator is refused by the frame's check before the
// variant reads or writes anything.
TEST_P(SplitVariants, RefusesAFolderWithoutName) {
    const std::string folder = ignored_capture_scene();
    const RUN ran = run([&] {
        ZANO::StrongRef<QORAL::Process> process = row().mMaker();
        process.to().initialize(text_of(folder + "/"));
    });
    EXPECT_TRUE(is_check(ran.mFailure, "!mWorkingName.empty ()", "initialize", kSplitHeader)) << ran.mFailure;
    EXPECT_EQ(ran.mOutput, "");
    EXPECT_FALSE(std::filesystem::exists(folder + "/caches"));
}

// Shows the banner of the row's split type, ACT_mWorkingPath as the first action and
// ACT_mProjectJson as the last, and that an ignored capture gives tasks that name no capture file
// and copies none.
TEST_P(SplitVariants, IgnoredCaptureGivesEmptyTasksBetweenTheFrameActions) {
    const std::string folder = ignored_capture_scene();
    const RUN ran = run_split(folder);
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    EXPECT_EQ(ran.mOutput.rfind("\nSplitProcess<" + split_type_of(row()) + ">:\n", 0), 0u) << ran.mOutput;
    std::vector<std::string> actions;
    std::istringstream lines(body_lines(ran.mOutput));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("ACT_", 0) == 0)
            actions.push_back(line);
    ASSERT_FALSE(actions.empty()) << ran.mOutput;
    EXPECT_EQ(actions.front(), "ACT_mWorkingPath");
    EXPECT_EQ(actions.back(), "ACT_mProjectJson");
    EXPECT_TRUE(std::filesystem::exists(folder + "/project.json"));
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder + "/caches")) {
        if (!entry.is_regular_file())
            continue;
        EXPECT_EQ(read_text(entry.path().string()).find("capture\\/"), std::string::npos) << entry.path();
        EXPECT_NE(entry.path().filename(), "sfm_data.bin");
        EXPECT_NE(entry.path().filename(), "parameters.json");
    }
}

// Shows the graph of the row's variant, printed, and that every body runs after the bodies of the
// nodes it depends on; a variant whose table row lists its bodies plays exactly those.
TEST_P(SplitVariants, PlaysEachBodyAfterItsDependencies) {
    const RUN ran = run_split(ignored_capture_scene());
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    const ZANO::SyntaxTree &tree = graph();
    const std::string bodies = body_lines(ran.mOutput);
    const std::string graph = graph_text(tree);
    RecordProperty("graph", graph + "(play)\n" + bodies);
    const auto played_at = [&](const std::string &name) { return bodies.find(name + "\n"); };
    for (std::int64_t i = 0; i < tree.node_count(); i++) {
        if (i == tree.root_node())
            continue;
        const std::string name = node_name(tree.node(i).mName);
        if (played_at(name) == std::string::npos)
            continue;
        for (const auto &slot : tree.node(i).mChild) {
            const std::string dependency = node_name(tree.node(slot.mItem).mName);
            if (played_at(dependency) != std::string::npos) {
                EXPECT_LT(played_at(dependency), played_at(name)) << dependency << " before " << name << "\n"
                                                                  << graph;
            }
        }
    }
    const std::int64_t type = std::stoll(split_type_of(row()).substr(7));
    if (variant(type).mType == type) {
        EXPECT_EQ(bodies, variant(type).mBodies) << graph;
    }
}

// Shows that every node type of the row's graph is named as its node: its own name (the last
// part of the name the graph keeps, which descriptor texts and failure signatures carry) is a
// node name, and every node that prints its name while playing has a type of that name.
TEST_P(SplitVariants, RegistersEachNodeUnderItsOwnName) {
    const RUN ran = run_split(ignored_capture_scene());
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    const ZANO::SyntaxTree &tree = graph();
    std::set<std::string> names;
    for (std::int64_t i = 0; i < tree.node_count(); i++) {
        if (i == tree.root_node())
            continue;
        const std::string name = node_name(tree.node(i).mName);
        EXPECT_TRUE(is_node_name(name)) << std_of(tree.node(i).mName);
        names.insert(name);
    }
    std::istringstream lines(body_lines(ran.mOutput));
    for (std::string line; std::getline(lines, line);)
        if (is_node_name(line)) {
            EXPECT_EQ(names.count(line), 1u) << line << " is played by a type of another name";
        }
}

// Shows that every node of the row's graph, the root's declarations included, declares what its
// node table lists, in its order and as often as it lists it: a node that takes two members of
// one value declares it twice, though the graph links it once.
TEST_P(SplitVariants, DeclaresWhatItsNodeTableLists) {
    const std::int64_t type = std::stoll(split_type_of(row()).substr(7));
    const auto table = split_node_tables().find(type);
    ASSERT_NE(table, split_node_tables().end())
        << "no node table of split type " << type << " in tests/split/split_node_tables.hpp";
    const DeclarationLog log;
    const RUN ran = run_split(ignored_capture_scene());
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    expect_rows(log.rows_of(graph()), table->second);
}

INSTANTIATE_TEST_SUITE_P(DispatchRows, SplitVariants, ::testing::ValuesIn(rows_with_a_maker()),
                         [](const ::testing::TestParamInfo<std::int64_t> &info) {
                             return split_type_of(SplitProcess::Private::dispatch_table()[info.param]);
                         });

} // namespace
