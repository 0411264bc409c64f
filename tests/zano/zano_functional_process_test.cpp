// A process as the engine serves it: twenty nodes of the four kinds over an in-memory scene,
// declared by initialize and execute, played with the console lines a process prints.
#include "engine_testing.hpp"
#include "scratch_folder.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using ZANO::ARGVP;
using ZANO::ConsoleService;
using ZANO::Function;
using ZANO::Singleton;
using ZANO::String;
using ZANO::SyntaxTree;
using zano_test::captured_output;
using zano_test::failure_text;
using zano_test::is_check;

// An empty String becomes "" without c_text being asked for, so the callers can always concatenate
// the result.
std::string text_of(const String<char> &text) { return text.empty() ? std::string() : text.c_text(); }

// The scene: files by path, and the node objects alive by name.
struct Scene {
    // Both the input and the output of a run: records look their text up here and the actions
    // write their results back under the same kind of path. Shared by all tests, so SetUp replaces
    // the whole map.
    static inline std::map<std::string, std::string> sFiles;
    // Kept by the constructor and destructor of Alive alone. No test resets it; TearDown checks
    // that it has emptied by itself.
    static inline std::set<std::string> sLive;
    // For each node name, the copy of sLive taken when its body ended. A body that fails before
    // that point leaves no entry, which the failure test relies on.
    static inline std::map<std::string, std::set<std::string>> sLiveAt;

    static void say(const char *const &name) {
        with_console([&](ConsoleService &console) { console.info(String<char>(name)); });
    }

    // The process-wide console, used under its lock.
    template <class PROC> static void with_console(PROC &&proc) {
        ZANO::Private::with_console(std::forward<PROC>(proc));
    }
};

// Every node object of the process notes that it is alive and, when its body runs, what else is.
struct Alive {
    // As a base it is constructed before the derived constructor's body runs, so a node counts as
    // alive before it declares its dependencies.
    explicit Alive(const char *const &name) : mName(name) { Scene::sLive.insert(mName); }
    // A copy would share the name, and its destructor would strike the name out while the original
    // still lives.
    Alive(const Alive &) = delete;
    ~Alive() { Scene::sLive.erase(mName); }
    // Called last in each body, so an entry means the body got to its end. The snapshot includes
    // the node itself and, in a cleaned tree, shows what had not yet been released.
    void played() const { Scene::sLiveAt[mName] = Scene::sLive; }
    // The pointer is not owned; the names passed in are string literals or entries of kNames,
    // which last for the whole program.
    const char *const mName;
};

// Constructors only declare: stack hands back a reference to a dependency whose fields are not
// filled yet, and the body given to then reads them during play, once that dependency has played.
// Reading such a field in a constructor would see its initial empty value.
class TestProcess {
public:
    struct VAR_mWorkingPath : Alive {
        String<char> mPath;
        explicit VAR_mWorkingPath(SyntaxTree &tree) : Alive("VAR_mWorkingPath"), mPath() {
            tree.mark_as_iteration();
            tree.then([this, &tree] {
                // Takes the value that initialize handed over with redo, so the path arrives at
                // play time and not through the constructor.
                mPath = tree.later(ARGVP<String<char>>);
                played();
            });
        }
    };

    // A file of the scene read into a record; an absent file reads as empty.
    struct Record : Alive {
        std::string mText;
        Record(const char *const &name, SyntaxTree &tree, const char *const &file) : Alive(name), mText() {
            const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
            // The file name is captured by value, as a pointer to a literal, because the
            // constructor's parameter is gone when the body runs. The path is captured by
            // reference and must stay alive until then, which the declared dependency ensures.
            tree.then([this, &path, file] {
                // Path and file are joined without a separator, so the working path must end in a
                // slash: "/w/scene/" and "setting.xml" give "/w/scene/setting.xml".
                const auto found = Scene::sFiles.find(text_of(path.mPath) + file);
                mText = found == Scene::sFiles.end() ? std::string() : found->second;
                played();
            });
        }
    };

    struct CON_mSettingXml : Record {
        explicit CON_mSettingXml(SyntaxTree &tree) : Record("CON_mSettingXml", tree, "setting.xml") {}
    };

    struct CON_mSetting : Alive {
        std::string mUploadHost;
        explicit CON_mSetting(SyntaxTree &tree) : Alive("CON_mSetting"), mUploadHost() {
            const CON_mSettingXml &xml = tree.stack(ARGVP<CON_mSettingXml>);
            tree.then([this, &xml] {
                Scene::say("CON_mSetting");
                // The whole text of the file is taken as the host; nothing is parsed. It is
                // copied, so the xml record can be released once this body is done.
                mUploadHost = xml.mText;
                played();
            });
        }
    };

    struct CON_mProject : Record {
        explicit CON_mProject(SyntaxTree &tree) : Record("CON_mProject", tree, "project.json") {}
    };

    // The engine keeps one node per type, so each K gives a node of its own. K runs from 1 to 10
    // and indexes both tables directly; entry 0 is a filler that keeps the numbers aligned.
    template <int K> struct CON_mUploadPart : Record {
        static constexpr const char *kNames[] = {"",
                                                 "CON_mUploadPart1",
                                                 "CON_mUploadPart2",
                                                 "CON_mUploadPart3",
                                                 "CON_mUploadPart4",
                                                 "CON_mUploadPart5",
                                                 "CON_mUploadPart6",
                                                 "CON_mUploadPart7",
                                                 "CON_mUploadPart8",
                                                 "CON_mUploadPart9",
                                                 "CON_mUploadPart10"};
        static constexpr const char *kFiles[] = {"",
                                                 "caches/upload.part1.json",
                                                 "caches/upload.part2.json",
                                                 "caches/upload.part3.json",
                                                 "caches/upload.part4.json",
                                                 "caches/upload.part5.json",
                                                 "caches/upload.part6.json",
                                                 "caches/upload.part7.json",
                                                 "caches/upload.part8.json",
                                                 "caches/upload.part9.json",
                                                 "caches/upload.part10.json"};
        explicit CON_mUploadPart(SyntaxTree &tree) : Record(kNames[K], tree, kFiles[K]) {}
    };

    // The parts' lines, in part order.
    struct CON_mUpload : Alive {
        std::vector<std::string> mLines;
        explicit CON_mUpload(SyntaxTree &tree) : Alive("CON_mUpload"), mLines() {
            // The sequence 0 to 10 is made and declare_parts strips the leading 0, which leaves K
            // = 1 to 10. Changing the number of parts means changing this bound and both tables
            // together.
            declare_parts(tree, std::make_integer_sequence<int, 11>());
            tree.then([this] {
                Scene::say("CON_mUpload");
                // mParts fixes the order of the lines, whatever order the parts were played in. A
                // part with empty text adds no line, so parts 1, 2 and 10 of the test scene give
                // a.jpg, b.jpg, c.bin, z.txt.
                for (const Record *part : mParts) {
                    std::istringstream lines(part->mText);
                    for (std::string line; std::getline(lines, line);)
                        mLines.push_back(line);
                }
                played();
            });
        }

        // The comma fold evaluates from left to right, so mParts is filled in ascending K.
        template <int... K> void declare_parts(SyntaxTree &tree, std::integer_sequence<int, 0, K...>) {
            (mParts.push_back(&tree.stack(ARGVP<CON_mUploadPart<K>>)), ...);
        }

        // Not owned: the engine holds the records. The pointers are good while this node's body
        // runs, but in a cleaned tree the parts are released after it, so they must not be
        // followed later.
        std::vector<const Record *> mParts;
    };

    // The helpers are function nodes: values that hold a function for their dependants.
    struct SUB_mBuildAlignIntString : Alive {
        Function<std::string(const std::int64_t &)> mInvoke;
        explicit SUB_mBuildAlignIntString(SyntaxTree &tree) : Alive("SUB_mBuildAlignIntString"), mInvoke() {
            tree.mark_as_function();
            tree.then([this] {
                mInvoke = [](const std::int64_t &value) {
                    std::string ret = std::to_string(value);
                    // Pads to four digits: 7 gives "0007", while 12345 is left as it is. The test
                    // on the size keeps the unsigned subtraction from wrapping for longer numbers.
                    return std::string(ret.size() < 4 ? 4 - ret.size() : 0, '0') + ret;
                };
                played();
            });
        }
    };

    // Holds the settings it reads: they stay as long as this helper does.
    struct SUB_mBuildTimePointString : Alive {
        Function<std::string()> mInvoke;
        explicit SUB_mBuildTimePointString(SyntaxTree &tree) : Alive("SUB_mBuildTimePointString"), mInvoke() {
            tree.mark_as_function();
            const CON_mSetting &setting = tree.stack(ARGVP<CON_mSetting>);
            tree.then([this, &setting] {
                // The host is read when the function is invoked, not when it is stored, so the
                // settings object must still exist then. Marking this node as a function is what
                // keeps its dependency held for that long.
                mInvoke = [&setting] { return "stamp@" + setting.mUploadHost; };
                played();
            });
        }
    };

    // Every listed file must exist under results/.
    struct ACT_mCheckUploadFile : Alive {
        explicit ACT_mCheckUploadFile(SyntaxTree &tree) : Alive("ACT_mCheckUploadFile") {
            const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
            const CON_mUpload &upload = tree.stack(ARGVP<CON_mUpload>);
            tree.then([this, &path, &upload] {
                Scene::say("ACT_mCheckUploadFile");
                for (const std::string &line : upload.mLines) {
                    // Only the presence of the key matters, not the content. The failure text
                    // carries the name of this variable, and the failing test matches on it, so
                    // renaming it breaks that test.
                    const bool found = Scene::sFiles.count(text_of(path.mPath) + "results/" + line) == 1;
                    dynamic_assert(found);
                }
                played();
            });
        }
    };

    struct ACT_mWebUploadJson : Alive {
        explicit ACT_mWebUploadJson(SyntaxTree &tree) : Alive("ACT_mWebUploadJson") {
            const CON_mSetting &setting = tree.stack(ARGVP<CON_mSetting>);
            const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
            const CON_mUpload &upload = tree.stack(ARGVP<CON_mUpload>);
            const SUB_mBuildAlignIntString &align = tree.stack(ARGVP<SUB_mBuildAlignIntString>);
            tree.then([this, &setting, &path, &upload, &align] {
                Scene::say("ACT_mWebUploadJson");
                std::string text = setting.mUploadHost + ":";
                for (std::size_t i = 0; i < upload.mLines.size(); i++)
                    text += " " + align.mInvoke.invoke(std::int64_t(i)) + "=" + upload.mLines[i];
                Scene::sFiles[text_of(path.mPath) + "results/upload.json"] = text;
                played();
            });
        }
    };

    struct ACT_mProjectJson : Alive {
        explicit ACT_mProjectJson(SyntaxTree &tree) : Alive("ACT_mProjectJson") {
            const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ARGVP<CON_mSetting>);
            const CON_mProject &project = tree.stack(ARGVP<CON_mProject>);
            const SUB_mBuildTimePointString &stamp = tree.stack(ARGVP<SUB_mBuildTimePointString>);
            tree.then([this, &path, &setting, &project, &stamp] {
                Scene::say("ACT_mProjectJson");
                // Overwrites the very file CON_mProject was read from. That is sound because the
                // dependency has already played and keeps its own copy of the old text.
                Scene::sFiles[text_of(path.mPath) + "project.json"] =
                    project.mText + " done by " + setting.mUploadHost + " " + stamp.mInvoke.invoke();
                played();
            });
        }
    };

    void initialize(const String<char> &path, const String<char> &name) {
        // The argument may be a temporary, as in the tests, that is gone before execute plays. So
        // redo below is given the member, not the parameter.
        mWorkingPath = path;
        mWorkingName = name;
        // Declared first and from the root, which gives it the lowest order and keeps its value
        // after play.
        mSyntaxTree.stack(ARGVP<VAR_mWorkingPath>);
        mSyntaxTree.redo(ARGVP<VAR_mWorkingPath>, mWorkingPath);
    }

    // Expects initialize to have run. If a body fails, the failure leaves through play, so the
    // closing block with the time and "all done" is not reached.
    void execute() {
        Scene::with_console([&](ConsoleService &console) {
            console.print();
            console.info("TestProcess<TEST_V1>:");
            console.warn("in ", mWorkingName, " (", mWorkingPath, ")");
        });
        const ZANO::TimePoint start = ZANO::TimePoint::now();
        // The order of these three declarations decides the order of the printed lines: a new
        // node's order is the number of dependencies the root already has, and dependencies shared
        // by several actions play with the earliest of them.
        mSyntaxTree.stack(ARGVP<ACT_mCheckUploadFile>);
        mSyntaxTree.stack(ARGVP<ACT_mWebUploadJson>);
        mSyntaxTree.stack(ARGVP<ACT_mProjectJson>);
        // Must come before play: in a tree that was not cleaned, values are not released while
        // playing and the checks on sLiveAt would fail.
        mSyntaxTree.clean();
        mSyntaxTree.play();
        const ZANO::TimePoint end = ZANO::TimePoint::now();
        Scene::with_console([&](ConsoleService &console) {
            console.warn("total time costs : ", end.sub(start).milliseconds(), "ms");
            console.info("all done");
            console.print();
        });
    }

    // The path is declared before the engine, so it outlives every play that reads it.
    String<char> mWorkingPath;
    String<char> mWorkingName;
    SyntaxTree mSyntaxTree;
};

std::vector<std::string> lines_of(const std::string &text) {
    // Blank lines are kept, but the newline that ends the text does not add one: "all done\n\n"
    // gives "all done" and "".
    std::vector<std::string> ret;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        ret.push_back(line);
    return ret;
}

class EngineProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // Parts 3 to 9 are left out on purpose of the scene, so they exercise the absent-file
        // path. The files under results/ are empty because only their presence is checked.
        Scene::sFiles = {
            {"/w/scene/setting.xml", "uploads.example"},
            {"/w/scene/project.json", "{project}"},
            {"/w/scene/caches/upload.part1.json", "a.jpg\nb.jpg"},
            {"/w/scene/caches/upload.part2.json", "c.bin"},
            {"/w/scene/caches/upload.part10.json", "z.txt"},
            {"/w/scene/results/a.jpg", ""},
            {"/w/scene/results/b.jpg", ""},
            {"/w/scene/results/c.bin", ""},
            {"/w/scene/results/z.txt", ""},
        };
        // Entries of an earlier test would otherwise satisfy, or upset, the counts made on this
        // map.
        Scene::sLiveAt.clear();
    }
    void TearDown() override { EXPECT_TRUE(Scene::sLive.empty()); }
};

// Shows that a process-shaped graph plays each body once, dependencies first, releases each
// value once its last dependant is done, writes its outputs and prints its timing lines.
TEST_F(EngineProcess, RunsEndToEndWithItsTimingLines) {
    std::string printed;
    {
        TestProcess process;
        process.initialize(String<char>("/w/scene/"), String<char>("scene"));
        printed = captured_output([&] { process.execute(); });
        // The root and twenty nodes: the path, two settings nodes, the project, ten parts, the
        // upload list, two helpers and three actions. Shared dependencies count once.
        EXPECT_EQ(process.mSyntaxTree.node_count(), 21);
        // The working path and the three actions hang on the root and stay; all else is gone.
        EXPECT_EQ(Scene::sLive, (std::set<std::string>{"ACT_mCheckUploadFile", "ACT_mProjectJson",
                                                       "ACT_mWebUploadJson", "VAR_mWorkingPath"}));
    }
    const std::vector<std::string> lines = lines_of(printed);
    ASSERT_EQ(lines.size(), 11U) << printed;
    // CON_mUpload comes first because the first action needs it; CON_mSetting waits for the second
    // action, the first to ask for it. Nodes that do not call say, such as the records and
    // helpers, leave no line.
    const std::vector<std::string> expected = {"",
                                               "TestProcess<TEST_V1>:",
                                               "in scene (/w/scene/)",
                                               "CON_mUpload",
                                               "ACT_mCheckUploadFile",
                                               "CON_mSetting",
                                               "ACT_mWebUploadJson",
                                               "ACT_mProjectJson"};
    for (std::size_t i = 0; i < expected.size(); i++)
        EXPECT_EQ(lines[i], expected[i]);
    // The number of milliseconds varies from run to run, so only the start and the end of the line
    // are compared.
    EXPECT_EQ(lines[8].rfind("total time costs : ", 0), 0U) << lines[8];
    EXPECT_EQ(lines[8].substr(lines[8].size() - 2), "ms");
    EXPECT_EQ(lines[9], "all done");
    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(Scene::sFiles["/w/scene/results/upload.json"],
              "uploads.example: 0000=a.jpg 0001=b.jpg 0002=c.bin 0003=z.txt");
    EXPECT_EQ(Scene::sFiles["/w/scene/project.json"],
              "{project} done by uploads.example stamp@uploads.example");

    // Every node played once.
    EXPECT_EQ(Scene::sLiveAt.size(), 20U);
    // The parts went as soon as the list was built; the list when its second reader was done.
    for (const std::string &name : Scene::sLiveAt["ACT_mCheckUploadFile"])
        EXPECT_EQ(name.find("CON_mUploadPart"), std::string::npos) << name;
    // This action is itself the second reader, so the list is still held while its body runs; the
    // next action already finds it gone.
    EXPECT_EQ(Scene::sLiveAt["ACT_mWebUploadJson"].count("CON_mUpload"), 1U);
    EXPECT_EQ(Scene::sLiveAt["ACT_mProjectJson"].count("CON_mUpload"), 0U);
    // The settings outlive their direct readers while the time-stamp helper holds them.
    EXPECT_EQ(Scene::sLiveAt["ACT_mProjectJson"].count("CON_mSetting"), 1U);
    EXPECT_EQ(Scene::sLiveAt["ACT_mProjectJson"].count("CON_mSettingXml"), 0U);
    // The web action was its only dependant and has finished by then.
    EXPECT_EQ(Scene::sLiveAt["ACT_mProjectJson"].count("SUB_mBuildAlignIntString"), 0U);
}

// The check of the listed files fails, the third body that prints: the two before it ran,
// nothing after it wrote, and no timing lines are printed.
TEST_F(EngineProcess, FailingActionStopsTheRun) {
    // The name is still listed in part 2, so the check passes a.jpg and b.jpg and stops at the
    // third line.
    Scene::sFiles.erase("/w/scene/results/c.bin");
    std::string printed;
    std::string failure;
    {
        TestProcess process;
        process.initialize(String<char>("/w/scene/"), String<char>("scene"));
        printed = captured_output([&] { failure = failure_text([&] { process.execute(); }); });
        EXPECT_TRUE(is_check(failure, "found", "ACT_mCheckUploadFile",
                             "tests/zano/zano_functional_process_test.cpp"));
        // The failure sticks to the engine: a second play is refused at its entry instead of
        // resuming with the bodies left over.
        EXPECT_TRUE(is_check(failure_text([&] { process.mSyntaxTree.play(); }), "!mFailed",
                             "SyntaxTree::play(", zano_test::kFunctionalCpp));
    }
    const std::vector<std::string> lines = lines_of(printed);
    EXPECT_EQ(lines, (std::vector<std::string>{"", "TestProcess<TEST_V1>:", "in scene (/w/scene/)",
                                               "CON_mUpload", "ACT_mCheckUploadFile"}));
    EXPECT_EQ(Scene::sFiles.count("/w/scene/results/upload.json"), 0U);
    // Checked before the next line, since operator[] would insert an empty entry for a missing
    // key.
    EXPECT_EQ(Scene::sFiles.count("/w/scene/project.json"), 1U);
    EXPECT_EQ(Scene::sFiles["/w/scene/project.json"], "{project}");
    // Its name was printed before the check, but the failure came ahead of played(), so it has no
    // entry.
    EXPECT_EQ(Scene::sLiveAt.count("ACT_mCheckUploadFile"), 0U);
    // The settings are ordered after the first action, so their body had not begun when the run
    // stopped.
    EXPECT_EQ(Scene::sLiveAt.count("CON_mSetting"), 0U);
}

} // namespace
