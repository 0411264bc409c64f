#pragma once
// What the split and the fusion process both stand on: the project record, the process frame
// (working folder, name, graph, the binding of the folder to the graph's input and the shared
// part of execute), the graph's input node and the bodies of the setting and project nodes.
//
// A process derives its class from ProcessFrame, its input node from ProcessFrame::
// VAR_mWorkingPath, and its setting and project nodes over the bodies of ProcessNodeProc, each
// printing the name of the node it serves:
//     void initialize(const ZANO::String<char> &path) override;   // checks the name, then bind_working_path
//     void execute() override { <banner>; play_actions<ACT_..., ACT_mProjectJson>(); }

#include "ConsistencyProc.hpp"
#include "ConsoleProc.hpp"
#include "Process.hpp"
#include "TaskFileWriter.hpp"
#include "zano_filesystem.hpp"
#include "zano_functional.hpp"
#include "zano_serialization.hpp"

#include <cstdint>

namespace QORAL {

// The record of "project.json": the scene's identifiers and creation time, carried over from the
// file, and the state of its processing. The split and fusion processes read it into their
// CON_mProject nodes and write it back with ProcessNodeProc::write_project_json.
struct NDS_mProject {
    ZANO::String<ZANO::STRU8> mProtocol;
    ZANO::String<ZANO::STRU8> mVersion;
    ZANO::String<ZANO::STRU8> mDescription;
    ZANO::String<ZANO::STRU8> mCategory;
    ZANO::String<ZANO::STRU8> mUuid;
    ZANO::String<ZANO::STRU8> mSceneNum;
    ZANO::String<ZANO::STRU8> mDataSource;
    // Whole seconds since 1970-01-01 00:00:00 UTC.
    std::int64_t mCreateTime;
    ZANO::String<ZANO::STRU8> mCreateTimeS;
    bool mDone;
    bool mCrashed;
    // Whole seconds.
    std::int64_t mExpectTime;
    ZANO::String<ZANO::STRU8> mExpectTimeS;
    double mProgress;

    NDS_mProject()
        : mProtocol(), mVersion(), mDescription(), mCategory(), mUuid(), mSceneNum(), mDataSource(),
          mCreateTime(0), mCreateTimeS(), mDone(false), mCrashed(false), mExpectTime(0), mExpectTimeS(),
          mProgress(0.0) {}

    // Empties the nine texts: the first step of every split CON_mProject constructor.
    void init_members() {
        mProtocol = ZANO::String<ZANO::STRU8>();
        mVersion = ZANO::String<ZANO::STRU8>();
        mDescription = ZANO::String<ZANO::STRU8>();
        mCategory = ZANO::String<ZANO::STRU8>();
        mUuid = ZANO::String<ZANO::STRU8>();
        mSceneNum = ZANO::String<ZANO::STRU8>();
        mDataSource = ZANO::String<ZANO::STRU8>();
        mCreateTimeS = ZANO::String<ZANO::STRU8>();
        mExpectTimeS = ZANO::String<ZANO::STRU8>();
    }
};

// What the fusion process and every split variant are built on: the working folder, its name and
// the graph, the binding of the folder to the graph's input, the build time and the part of
// execute they share. Each prints its own banner, with the build time under it.
class ProcessFrame : public Process {
public:
    // The graph's input: the working folder, ending in a separator. A process derives its own
    // input node from it; initialize binds the folder to that node.
    struct VAR_mWorkingPath {
        ZANO::String<char> mWorkingPath;
        explicit VAR_mWorkingPath(ZANO::SyntaxTree &tree);
    };

    // The upload lists the later stages leave, in the order the fusion joins them: the split
    // removes those of an earlier run, the fusion reads them.
    static constexpr ZANO::Plain<char> kUploadLists[] = {
        "caches/upload.part1.json",  "caches/upload.part2.json", "caches/upload.part2a.json",
        "caches/upload.part2b.json", "caches/upload.part3.json", "caches/upload.part4.json",
        "caches/upload.part5.json",  "caches/upload.part6.json", "caches/upload.part7.json",
        "caches/upload.part8.json",  "caches/upload.part9.json", "caches/upload.part10.json"};

    ProcessFrame() : mWorkingPath(), mWorkingName(), mSyntaxTree() {}

    ZANO::String<char> mWorkingPath;
    ZANO::String<char> mWorkingName;
    ZANO::SyntaxTree mSyntaxTree;

    // The last component of a path as given; empty for an empty path or one ending in a separator.
    static ZANO::String<char> working_name_of(const ZANO::String<char> &path);

protected:
    // When the library was compiled: "May 20 2025" and "09:18:07".
    static ZANO::Plain<char> build_date();
    static ZANO::Plain<char> build_time();

    // Takes the path and name that initialize has checked and binds the path to the graph's input
    // node VAR by reference: mWorkingPath must not change until the graph has played. Each process
    // checks the name in its own initialize, whose check the failure text names.
    template <class VAR>
    void bind_working_path(ZANO::String<char> &&working_path, ZANO::String<char> &&working_name) {
        mWorkingPath = std::move(working_path);
        mWorkingName = std::move(working_name);
        static_cast<void>(mSyntaxTree.stack(ZANO::ARGVP<VAR>));
        mSyntaxTree.redo(ZANO::ARGVP<VAR>, mWorkingPath);
    }

    // What follows the banner and the build time: the folder, the actions declared in the order
    // given, the play, the time it took and "all done". A failing body ends the run there;
    // nothing is caught.
    template <class... ACTIONS> void play_actions() {
        ConsoleProc::warn("in ", mWorkingName, " (", mWorkingPath, ")");
        const ZANO::TimePoint start = ZANO::TimePoint::now();
        (static_cast<void>(mSyntaxTree.stack(ZANO::ARGVP<ACTIONS>)), ...);
        mSyntaxTree.clean();
        mSyntaxTree.play();
        const ZANO::TimePoint end = ZANO::TimePoint::now();
        ConsoleProc::warn("total time costs : ", ConsistencyProc::build_time_cost_string(start, end));
        ConsoleProc::info("all done");
        ConsoleProc::print();
    }
};

// The bodies that the setting and project nodes of both processes register. Each prints the name
// of the node it serves, node_name, when it runs; what it refers to must outlive the play.
class ProcessNodeProc {
public:
    // The body of a CON_mSettingXml: the process's own element, section, of "_Vexlo" in the
    // merged "setting.xml" of the working folder goes into value (the absent parser when there is
    // none).
    static ZANO::Function<void()> setting_xml_body(const ZANO::String<char> &working_path,
                                                   const ZANO::Plain<ZANO::STRU8> &section,
                                                   ZANO::XmlParser &value,
                                                   const ZANO::Plain<char> &node_name);

    // The body of an ACT_mProjectJson: write_project_json of the record. It holds buffer_size by
    // reference, as the record: the settings are read after the body is registered.
    static ZANO::Function<void()> project_json_body(const ZANO::String<char> &working_path,
                                                    const std::int64_t &buffer_size,
                                                    const NDS_mProject &project,
                                                    const ZANO::Plain<char> &node_name);

    // Replaces working path + "project.json" by the record, in the layout every written JSON file
    // shares, built in a text of at most buffer_size bytes. A text that does not fit or a failed
    // save fails and leaves the old file whole.
    static void write_project_json(const ZANO::String<char> &working_path, std::int64_t buffer_size,
                                   const NDS_mProject &project);
};

} // namespace QORAL
