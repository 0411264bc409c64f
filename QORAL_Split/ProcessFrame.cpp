#include "ProcessFrame.hpp"
// The frame's input node, the working name and the bodies of the setting and project nodes.

namespace QORAL {

using ZANO::ARGVP;
using ZANO::FileSystemProc;
using ZANO::Function;
using ZANO::Plain;
using ZANO::String;
using ZANO::STRU8;
using ZANO::SyntaxTree;
using ZANO::TextWriter;

using ZANO::operator""_u8;

ProcessFrame::VAR_mWorkingPath::VAR_mWorkingPath(SyntaxTree &tree) : mWorkingPath() {
    tree.mark_as_iteration();
    tree.then([this, &tree] { mWorkingPath = tree.later(ARGVP<String<char>>); });
}

String<char> ProcessFrame::working_name_of(const String<char> &path) {
    if (path.empty())
        return String<char>();
    return FileSystemProc::path_name(path);
}

Function<void()> ProcessNodeProc::setting_xml_body(const String<char> &working_path,
                                                   const Plain<STRU8> &section, ZANO::XmlParser &value,
                                                   const Plain<char> &node_name) {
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

void ProcessNodeProc::write_project_json(const String<char> &working_path, const std::int64_t &buffer_size,
                                         const NDS_mProject &project) {
    using REPEATER = ZANO::TextRepeater<STRU8>;
    TextWriter<STRU8> writer(buffer_size);
    ZANO::AutoRef<REPEATER> repeater = ZANO::AutoRef<REPEATER>::make("\t"_u8, ","_u8);
    const auto text = [&](const String<STRU8> &value) {
        ZANO::SerializationProc::write_json_string(writer, ZANO::PhanRef<const String<STRU8>>(value));
    };
    writer.write("{"_u8);
    {
        const ZANO::ScopedGuard<REPEATER> object(repeater.to());
        writer << repeater.to() << "\"protocol\":"_u8;
        text(project.mProtocol);
        writer << repeater.to() << "\"version\":"_u8;
        text(project.mVersion);
        writer << repeater.to() << "\"uuid\":"_u8;
        text(project.mUuid);
        writer << repeater.to() << "\"sceneNum\":"_u8;
        text(project.mSceneNum);
        writer << repeater.to() << "\"dataSource\":"_u8;
        text(project.mDataSource);
        writer << repeater.to() << "\"create_time\":"_u8;
        writer.write(project.mCreateTime);
        writer << repeater.to() << "\"create_time_s\":"_u8;
        text(project.mCreateTimeS);
        writer << repeater.to() << "\"state\":{"_u8;
        {
            const ZANO::ScopedGuard<REPEATER> state(repeater.to());
            writer << repeater.to() << "\"done\":"_u8 << project.mDone;
            writer << repeater.to() << "\"crashed\":"_u8 << project.mCrashed;
            writer << repeater.to() << "\"expect_time\":"_u8;
            writer.write(project.mExpectTime);
            writer << repeater.to() << "\"expect_time_s\":"_u8;
            text(project.mExpectTimeS);
            writer << repeater.to() << "\"progress\":"_u8;
            writer.write(project.mProgress);
        }
        writer << repeater.to() << "}"_u8;
    }
    writer << repeater.to() << "}"_u8;
    FileSystemProc::save_file(String<char>::make(working_path, "project.json"), writer.raw());
}

} // namespace QORAL
