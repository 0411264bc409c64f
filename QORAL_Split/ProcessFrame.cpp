/*
 * Holds the parts of a process that are the same for split and fusion: the input node, the folder
 * name and the bodies that load settings and write the project record. The two body builders only
 * return a closure; setting.xml is loaded and project.json written when the tree plays it. Through
 * captured references a body then sees what other nodes have filled in since, so those nodes must
 * stay in place until the play ends.
 */
#include "ProcessFrame.hpp"
// The frame's input node, the working name, the build time and the bodies of the setting and
// project nodes.

namespace QORAL {

using ZANO::ARGVP;
using ZANO::FileSystemProc;
using ZANO::Function;
using ZANO::Plain;
using ZANO::String;
using ZANO::STRU8;
using ZANO::SyntaxTree;

using ZANO::operator""_u8;

// The value is fetched inside the body, so mWorkingPath is empty until the play; later hands over
// the string that bind_working_path bound with redo.
ProcessFrame::VAR_mWorkingPath::VAR_mWorkingPath(SyntaxTree &tree) : mWorkingPath() {
    tree.mark_as_iteration();
    tree.then([this, &tree] { mWorkingPath = tree.later(ARGVP<String<char>>); });
}

String<char> ProcessFrame::working_name_of(const String<char> &path) {
    if (path.empty())
        return String<char>();
    return FileSystemProc::path_name(path);
}

Plain<char> ProcessFrame::build_date() { return Plain<char>(__DATE__); }

Plain<char> ProcessFrame::build_time() { return Plain<char>(__TIME__); }

Function<void()> ProcessNodeProc::setting_xml_body(const String<char> &working_path,
                                                   const Plain<STRU8> &section, ZANO::XmlParser &value,
                                                   const Plain<char> &node_name) {
    // section and node_name are copied because callers pass temporaries made from literals, which
    // are gone when the body runs; working_path and value refer to node fields that live on.
    return [&working_path, section, &value, node_name] {
        ConsoleProc::info(node_name);
        const ZANO::XmlParser setting_xml = ConsistencyProc::load_Vexlo_setting_xml(working_path);
        value = setting_xml.child("_Vexlo"_u8).child(section);
    };
}

Function<void()> ProcessNodeProc::project_json_body(const String<char> &working_path,
                                                    const std::int64_t &buffer_size,
                                                    const NDS_mProject &project,
                                                    const Plain<char> &node_name) {
    return [&working_path, &buffer_size, &project, node_name] {
        ConsoleProc::info(node_name);
        write_project_json(working_path, buffer_size, project);
    };
}

void ProcessNodeProc::write_project_json(const String<char> &working_path, std::int64_t buffer_size,
                                         const NDS_mProject &project) {
    TaskFileWriter writer(buffer_size);
    writer.text_member("protocol", project.mProtocol);
    writer.text_member("version", project.mVersion);
    writer.text_member("uuid", project.mUuid);
    writer.text_member("sceneNum", project.mSceneNum);
    writer.text_member("dataSource", project.mDataSource);
    writer.integer_member("create_time", project.mCreateTime);
    writer.text_member("create_time_s", project.mCreateTimeS);
    // The members from "done" to "progress" land inside "state"; a new top-level member belongs
    // before this call or after close_object.
    writer.open_object("state");
    writer.boolean_member("done", project.mDone);
    writer.boolean_member("crashed", project.mCrashed);
    writer.integer_member("expect_time", project.mExpectTime);
    writer.text_member("expect_time_s", project.mExpectTimeS);
    writer.real_member("progress", project.mProgress);
    writer.close_object();
    writer.save(String<char>::make(working_path, "project.json"));
}

} // namespace QORAL
