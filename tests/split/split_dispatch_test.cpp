// The dispatcher the host receives: its table, the split types it refuses, the order in which it
// binds a variant, and what a failed initialize leaves. Variants of the tests' own stand in rows
// of the table, so the dispatcher is tested apart from the real variants.
#include "readme_split_types.hpp"
#include "split_testing.hpp"
#include "split_variants.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace split_test;
using QORAL::Process;
using QORAL::SplitProcess;
using ZANO::String;
using ZANO::StrongRef;

using DISPATCH_ROW = SplitProcess::Private::DISPATCH_ROW;
using MAKER = StrongRef<Process> (*)();

// The rows the table must hold, in order: the names of the tests' own list of split types.
const std::vector<std::string> kTable = [] {
    std::vector<std::string> ret;
    for (const std::int64_t type : kSplitTypes)
        ret.push_back(split_type_name(type));
    return ret;
}();

std::string row_text(const DISPATCH_ROW &row) {
    return std::string(row.mSplitType.self(), row.mSplitType.size());
}

// What the variants of the tests went through, in order: "make 1", "initialize 1 <path>", ...
struct Events {
    static inline std::vector<std::string> sLog;
    static inline int sMade = 0;
    static inline std::int64_t sRow = -1;
    static void reset() {
        sLog.clear();
        sMade = 0;
        sRow = -1;
    }
};

// Refuses a folder named "refuse", as a variant's own initialize may fail.
class RecordingVariant final : public Process {
public:
    RecordingVariant() : mId(std::to_string(++Events::sMade)) { Events::sLog.push_back("make " + mId); }
    ~RecordingVariant() override { Events::sLog.push_back("destroy " + mId); }

    void initialize(const String<char> &path) override {
        Events::sLog.push_back("initialize " + mId + " " + std_of(path));
        const bool accepted = std_of(ZANO::FileSystemProc::path_name(path)) != "refuse";
        dynamic_assert(accepted);
    }

    void execute() override { Events::sLog.push_back("execute " + mId); }

private:
    const std::string mId;
};

template <std::int64_t ROW> StrongRef<Process> make_recording() {
    Events::sRow = ROW;
    return StrongRef<Process>(StrongRef<RecordingVariant>::make());
}

template <std::int64_t... ROW>
constexpr std::array<MAKER, sizeof...(ROW)> recording_makers(std::integer_sequence<std::int64_t, ROW...>) {
    return {&make_recording<ROW>...};
}

// Every row of the table made by a recording variant for the test's duration.
class RecordingTable {
public:
    RecordingTable() : mSaved() {
        const auto makers = recording_makers(
            std::make_integer_sequence<std::int64_t, SplitProcess::Private::kDispatchRows>());
        for (std::int64_t i = 0; i < SplitProcess::Private::kDispatchRows; i++) {
            mSaved[i] = SplitProcess::Private::dispatch_table()[i].mMaker;
            SplitProcess::Private::dispatch_table()[i].mMaker = makers[std::size_t(i)];
        }
    }
    RecordingTable(const RecordingTable &) = delete;
    ~RecordingTable() {
        for (std::int64_t i = 0; i < SplitProcess::Private::kDispatchRows; i++)
            SplitProcess::Private::dispatch_table()[i].mMaker = mSaved[i];
    }

private:
    MAKER mSaved[SplitProcess::Private::kDispatchRows];
};

class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override { Events::reset(); }

    // A scene folder holding data.json with the text given, or none for nullptr.
    std::string scene(const std::string &name, const char *const &data_json) const {
        const std::string folder = mScratch.at(name);
        std::filesystem::create_directories(folder);
        if (data_json != nullptr)
            std::ofstream(folder + "/data.json", std::ios::binary) << data_json;
        return folder;
    }

    static DISPATCHER &dispatcher_of(StrongRef<Process> &process) {
        return static_cast<DISPATCHER &>(process.to());
    }

    const ScratchFolder mScratch;
};

// A row without its entry in the tests' list, or an entry without its row, stops here.
TEST_F(Dispatcher, TableHoldsTheSplitTypesInOrder) {
    ASSERT_EQ(SplitProcess::Private::kDispatchRows, std::ssize(kTable));
    for (std::int64_t i = 0; i < SplitProcess::Private::kDispatchRows; i++)
        EXPECT_EQ(row_text(SplitProcess::Private::dispatch_table()[i]), kTable[i]) << "row " << i;
}

TEST_F(Dispatcher, EachSplitTypeMakesItsRowsVariant) {
    ASSERT_EQ(SplitProcess::Private::kDispatchRows, std::ssize(kTable));
    const RecordingTable table;
    for (std::int64_t i = 0; i < SplitProcess::Private::kDispatchRows; i++) {
        Events::reset();
        const std::string folder =
            scene(kTable[i], (std::string("{\"split_type\":\"") + kTable[i] + "\"}").c_str());
        StrongRef<Process> process = QORAL::create_SplitProcess();
        const RUN ran = run([&] { process.to().initialize(text_of(folder)); });
        EXPECT_EQ(ran.mFailure, "") << kTable[i];
        EXPECT_EQ(ran.mOutput, "") << kTable[i];
        EXPECT_EQ(Events::sRow, i) << kTable[i];
        EXPECT_EQ(std_of(dispatcher_of(process).mSplitType), kTable[i]);
    }
}

// Every split type of the table is served: no row is left without its variant's maker.
TEST_F(Dispatcher, EveryRowHasAMaker) {
    for (const DISPATCH_ROW &row : SplitProcess::Private::dispatch_table())
        EXPECT_NE(row.mMaker, nullptr) << row_text(row);
}

// The README names exactly the split types whose variants this build holds.
TEST_F(Dispatcher, ReadmeListsTheSplitTypesThatRun) {
    const std::set<std::string> listed = readme_split_types();
    std::set<std::string> built;
    for (const DISPATCH_ROW &row : SplitProcess::Private::dispatch_table())
        if (row.mMaker != nullptr)
            built.insert(row_text(row));
    EXPECT_EQ(listed, built);
}

TEST_F(Dispatcher, TextsOutsideTheTableFailAfterTheirTwoLines) {
    const RecordingTable table;
    const struct {
        const char *mName;
        const char *mDataJson;
    } kCases[] = {
        {"ten", R"({"split_type":"SPLIT_V10"})"},
        {"blank", R"({"split_type":"SPLIT_V1 "})"},
        {"lower", R"({"split_type":"split_v1"})"},
        {"zero", R"({"split_type":"SPLIT_V01"})"},
        {"four", R"({"split_type":"SPLIT_V4"})"},
        {"prefix", R"({"split_type":"SPLIT_V"})"},
        {"number", R"({"split_type":1})"},
        {"null", R"({"split_type":null})"},
        {"object", R"({"split_type":{"v":"SPLIT_V1"}})"},
        {"array", R"({"split_type":["SPLIT_V1"]})"},
        {"absent", R"({"splitType":"SPLIT_V1"})"},
        {"root_array", R"(["SPLIT_V1"])"},
        {"no_data_json", nullptr},
    };
    for (const auto &c : kCases) {
        const std::string folder = scene(c.mName, c.mDataJson);
        StrongRef<Process> process = QORAL::create_SplitProcess();
        const RUN ran = run([&] { process.to().initialize(text_of(folder)); });
        EXPECT_EQ(ran.mOutput, "\nbad 'split_type' in data.json\n") << c.mName;
        EXPECT_TRUE(is_check(ran.mFailure, "false", "dispatch", kSplitSource)) << c.mName;
        EXPECT_EQ(Events::sMade, 0) << c.mName;
    }
}

TEST_F(Dispatcher, MalformedDataJsonFailsInTheParser) {
    const std::string folder = scene("broken", "{\"split_type\":");
    StrongRef<Process> process = QORAL::create_SplitProcess();
    const RUN ran = run([&] { process.to().initialize(text_of(folder)); });
    EXPECT_EQ(ran.mOutput,
              folder + "/data.json : not a valid JSON document, reading stopped at line 1, column 15\n");
    EXPECT_NE(ran.mFailure.find(" in dependencies/__ZANO__/zano_serialization"), std::string::npos)
        << ran.mFailure;
}

// Shows that an argument without a last component is refused before data.json is looked at: the
// folder's data.json would fail in the parser.
TEST_F(Dispatcher, FolderWithoutNameFailsBeforeAnythingIsRead) {
    const std::string folder = scene("named", "{");
    for (const std::string &path : {folder + "/", folder + "\\", std::string()}) {
        StrongRef<Process> process = QORAL::create_SplitProcess();
        const RUN ran = run([&] { process.to().initialize(text_of(path)); });
        EXPECT_EQ(ran.mOutput, "") << path;
        EXPECT_TRUE(is_check(ran.mFailure, "!mWorkingName.empty ()", "initialize", kSplitSource)) << path;
        EXPECT_TRUE(dispatcher_of(process).mWorkingPath.empty());
        EXPECT_TRUE(dispatcher_of(process).mWorkingName.empty());
    }
}

TEST_F(Dispatcher, ExecuteWithoutAVariantFails) {
    StrongRef<Process> fresh = QORAL::create_SplitProcess();
    EXPECT_TRUE(is_check(failure_text([&] { fresh.to().execute(); }), "mDispatcher.exist ()", "execute",
                         kSplitSource));
    StrongRef<Process> failed = QORAL::create_SplitProcess();
    static_cast<void>(run([&] { failed.to().initialize(text_of(scene("none", nullptr))); }));
    const RUN ran = run([&] { failed.to().execute(); });
    EXPECT_EQ(ran.mOutput, "");
    EXPECT_TRUE(is_check(ran.mFailure, "mDispatcher.exist ()", "execute", kSplitSource));
}

// Shows the order of a rebinding: the new variant is made, the old one destroyed, then the new one
// initialized with the argument exactly as given; releasing the dispatcher destroys the variant.
TEST_F(Dispatcher, RebindingDestroysTheOldVariantBeforeInitializingTheNew) {
    const RecordingTable table;
    const std::string folder = scene("scene", R"({"split_type":"SPLIT_V12"})");
    const std::string path = mScratch.path() + "other/../scene";
    {
        StrongRef<Process> process = QORAL::create_SplitProcess();
        process.to().initialize(text_of(path));
        process.to().execute();
        process.to().initialize(text_of(path));
        process.to().execute();
        process.to().execute();
        EXPECT_EQ(std_of(dispatcher_of(process).mWorkingPath), folder + "/");
        EXPECT_EQ(std_of(dispatcher_of(process).mWorkingName), "scene");
        EXPECT_EQ(std_of(dispatcher_of(process).mSplitType), "SPLIT_V12");
    }
    const std::vector<std::string> expected = {"make 1",    "initialize 1 " + path, "execute 1", "make 2",
                                               "destroy 1", "initialize 2 " + path, "execute 2", "execute 2",
                                               "destroy 2"};
    EXPECT_EQ(Events::sLog, expected);
}

// A failed initialize leaves the dispatcher as it was: bound to the earlier variant at its folder.
TEST_F(Dispatcher, FailedInitializeLeavesTheBindingAsItWas) {
    const RecordingTable table;
    const std::string folder = scene("scene", R"({"split_type":"SPLIT_V1"})");
    const std::string other = scene("other", R"({"split_type":"SPLIT_V4"})");
    StrongRef<Process> process = QORAL::create_SplitProcess();
    process.to().initialize(text_of(folder));
    for (const std::string &path : {other, other + "/", mScratch.at("missing")}) {
        const RUN ran = run([&] { process.to().initialize(text_of(path)); });
        EXPECT_NE(ran.mFailure, "") << path;
        const DISPATCHER &dispatcher = dispatcher_of(process);
        EXPECT_EQ(std_of(dispatcher.mWorkingPath), folder + "/") << path;
        EXPECT_EQ(std_of(dispatcher.mWorkingName), "scene") << path;
        EXPECT_EQ(std_of(dispatcher.mSplitType), "SPLIT_V1") << path;
    }
    process.to().execute();
    const std::vector<std::string> expected = {"make 1", "initialize 1 " + folder, "execute 1"};
    EXPECT_EQ(Events::sLog, expected);
}

// The variant's own initialize failing leaves the dispatcher bound to the new variant.
TEST_F(Dispatcher, VariantThatRefusesItsFolderStaysBound) {
    const RecordingTable table;
    const std::string folder = scene("scene", R"({"split_type":"SPLIT_V1"})");
    const std::string refused = scene("refuse", R"({"split_type":"SPLIT_V2"})");
    StrongRef<Process> process = QORAL::create_SplitProcess();
    process.to().initialize(text_of(folder));
    EXPECT_TRUE(is_check(failure_text([&] { process.to().initialize(text_of(refused)); }), "accepted",
                         "initialize", "tests/split/split_dispatch_test.cpp"));
    EXPECT_EQ(std_of(dispatcher_of(process).mSplitType), "SPLIT_V2");
    process.to().execute();
    const std::vector<std::string> expected = {"make 1",    "initialize 1 " + folder,  "make 2",
                                               "destroy 1", "initialize 2 " + refused, "execute 2"};
    EXPECT_EQ(Events::sLog, expected);
}

TEST_F(Dispatcher, TwoDispatchersShareNothing) {
    const RecordingTable table;
    const std::string folder = scene("scene", R"({"split_type":"SPLIT_V1"})");
    StrongRef<Process> one = QORAL::create_SplitProcess();
    StrongRef<Process> two = QORAL::create_SplitProcess();
    EXPECT_NE(&one.to(), &two.to());
    one.to().initialize(text_of(folder));
    EXPECT_TRUE(
        is_check(failure_text([&] { two.to().execute(); }), "mDispatcher.exist ()", "execute", kSplitSource));
    one = StrongRef<Process>();
    const std::vector<std::string> expected = {"make 1", "initialize 1 " + folder, "destroy 1"};
    EXPECT_EQ(Events::sLog, expected);
    EXPECT_TRUE(dispatcher_of(two).mWorkingPath.empty());
}

} // namespace
