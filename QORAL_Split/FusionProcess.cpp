#include "FusionProcess.hpp"
// The fusion factory, its process and its nodes in play order: the part lists and their join, the
// result check, the settings and the manifest, the project file.

#include <algorithm>
#include <array>

namespace QORAL {

using ZANO::ARGVP;
using ZANO::FileSystemProc;
using ZANO::JsonParser;
using ZANO::Plain;
using ZANO::String;
using ZANO::StringProc;
using ZANO::StrongRef;
using ZANO::STRU8;
using ZANO::SyntaxTree;

using ZANO::operator""_u8;

using FUSION = FusionProcess::Private::Implement;

__attribute__((visibility("default"))) StrongRef<Process> create_FusionProcess() {
    return StrongRef<Process>(StrongRef<FUSION>::make());
}

// ---------------------------------------------------------------------------------------------
// The process

void FUSION::initialize(const String<char> &path) {
    String<char> working_path = FileSystemProc::absolute_path(path);
    String<char> working_name = ProcessFrame::working_name_of(path);
    {
        // The new name, checked under the field's own name before the field changes.
        const String<char> &mWorkingName = working_name;
        dynamic_assert(!mWorkingName.empty ());
    }
    ConsistencyProc::check_scene_folder(working_path);
    bind_working_path<VAR_mWorkingPath>(std::move(working_path), std::move(working_name));
}

void FUSION::execute() {
    ConsoleProc::print();
    ConsoleProc::info("FusionProcess<FUSION_V1>:");
    ConsoleProc::info("BUILD-TIME = ", build_date(), " ", build_time());
    // The check comes first, so that a missing result file stops the run before anything is
    // written; the project file, which marks the scene done, comes last.
    play_actions<ACT_mCheckUploadFile, ACT_mWebUploadJson, ACT_mProjectJson>();
}

// ---------------------------------------------------------------------------------------------
// The nodes, in play order

FUSION::UploadPart::UploadPart(SyntaxTree &tree, const Plain<char> &node_name, const Plain<char> &list_file)
    : mUpload() {
    const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
    tree.then([this, &path, node_name, list_file] {
        ConsoleProc::info(node_name);
        FusionNodeProc::read_upload_list(String<char>::make(path.mWorkingPath, list_file), mUpload);
    });
}

FUSION::CON_mUpload::CON_mUpload(SyntaxTree &tree) : mUpload() {
    // Declared in part order, which is the order of the joined list.
    const std::array<const UploadPart *, 12> parts = {
        &tree.stack(ARGVP<CON_mUploadPart1>),  &tree.stack(ARGVP<CON_mUploadPart2>),
        &tree.stack(ARGVP<CON_mUploadPart2A>), &tree.stack(ARGVP<CON_mUploadPart2B>),
        &tree.stack(ARGVP<CON_mUploadPart3>),  &tree.stack(ARGVP<CON_mUploadPart4>),
        &tree.stack(ARGVP<CON_mUploadPart5>),  &tree.stack(ARGVP<CON_mUploadPart6>),
        &tree.stack(ARGVP<CON_mUploadPart7>),  &tree.stack(ARGVP<CON_mUploadPart8>),
        &tree.stack(ARGVP<CON_mUploadPart9>),  &tree.stack(ARGVP<CON_mUploadPart10>)};
    tree.then([this, parts] {
        ConsoleProc::info("CON_mUpload");
        // Moved, not copied, into room for all: a scene of 10^5 entries would hold every name
        // twice.
        std::int64_t total = 0;
        for (const UploadPart *const part : parts)
            total += part->mUpload.length();
        mUpload = UPLOAD_LIST(total);
        for (const UploadPart *const part : parts) {
            for (const std::int64_t ix : ZANO::IndexRange(0, part->mUpload.length())) {
                NDS_mUpload &entry = mUpload.get(mUpload.insert());
                entry.mFile = std::move(part->mUpload.get(ix).mFile);
                entry.mClazz = part->mUpload.get(ix).mClazz;
            }
            part->mUpload = UPLOAD_LIST();
        }
        // The parts' room, as much as the joined list's, is not held through the check and the
        // manifest.
        ZANO::GlobalHeap::release_free_pages();
    });
}

FUSION::ACT_mCheckUploadFile::ACT_mCheckUploadFile(SyntaxTree &tree) {
    const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
    const CON_mUpload &upload = tree.stack(ARGVP<CON_mUpload>);
    tree.then([&path, &upload] {
        ConsoleProc::info("ACT_mCheckUploadFile");
        FusionNodeProc::check_upload_files(path.mWorkingPath, upload.mUpload);
    });
}

FUSION::CON_mSettingXml::CON_mSettingXml(SyntaxTree &tree) : mSettingXml() {
    const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
    tree.then(ProcessNodeProc::setting_xml_body(path.mWorkingPath, "FusionProcess"_u8, mSettingXml,
                                                "CON_mSettingXml"));
}

FUSION::CON_mSetting::CON_mSetting(SyntaxTree &tree) : mFileWriterBufferSize(0) {
    const CON_mSettingXml &xml = tree.stack(ARGVP<CON_mSettingXml>);
    tree.then([this, &xml] {
        ConsoleProc::info("CON_mSetting");
        mFileWriterBufferSize =
            xml.mSettingXml.child("mFileWriterBufferSize"_u8).value(std::int64_t(268435456));
    });
}

FUSION::ACT_mWebUploadJson::ACT_mWebUploadJson(SyntaxTree &tree) {
    const CON_mSetting &setting = tree.stack(ARGVP<CON_mSetting>);
    const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
    const CON_mUpload &upload = tree.stack(ARGVP<CON_mUpload>);
    tree.then([&setting, &path, &upload] {
        ConsoleProc::info("ACT_mWebUploadJson");
        FusionNodeProc::write_upload_json(path.mWorkingPath, setting.mFileWriterBufferSize, upload.mUpload);
    });
}

FUSION::CON_mProject::CON_mProject(SyntaxTree &tree) : NDS_mProject() {
    const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
    tree.then([this, &path] { FusionNodeProc::read_project(path.mWorkingPath, *this); });
}

FUSION::ACT_mProjectJson::ACT_mProjectJson(SyntaxTree &tree) {
    const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
    const CON_mSetting &setting = tree.stack(ARGVP<CON_mSetting>);
    const CON_mProject &project = tree.stack(ARGVP<CON_mProject>);
    tree.then(ProcessNodeProc::project_json_body(path.mWorkingPath, setting.mFileWriterBufferSize, project,
                                                 "ACT_mProjectJson"));
}

// ---------------------------------------------------------------------------------------------
// The bodies

void FusionNodeProc::read_upload_list(const String<char> &list_path, UPLOAD_LIST &upload) {
    // Only a list that is not there is empty: one the system hides would close the scene with
    // its entries gone.
    if (!FileSystemProc::find_file_or_refuse(list_path))
        return;
    ConsoleProc::debug("loading");
    const JsonParser root = JsonParser::load_file(list_path);
    const auto elements = root.child("upload"_u8).list();
    // Sized once: grown by doubling, the twelve lists would hold twice the room their entries take.
    if (upload.length() == 0 && elements.length() > 0)
        upload = UPLOAD_LIST(elements.length());
    for (const JsonParser &element : elements) {
        NDS_mUpload &entry = upload.get(upload.insert());
        entry.mFile = element.child("file"_u8).value(String<STRU8>());
        entry.mClazz = element.child("clazz"_u8).value(std::int64_t(-1));
        // The name becomes part of a path under "results/": refused here, before anything is
        // checked or written, when it would lead out of that folder.
        FileSystemProc::check_inner_path(list_path, entry.mFile);
    }
}

void FusionNodeProc::check_upload_files(const String<char> &working_path, const UPLOAD_LIST &upload) {
    const String<char> results = working_path + String<char>("results/");
    // Every entry in list order, a name listed twice checked twice: the first missing file stops
    // the run.
    for (const std::int64_t ix : ZANO::IndexRange(0, upload.length()))
        ConsistencyProc::check_file_existance(results + StringProc::cvt_u8s_as(upload.get(ix).mFile));
}

void FusionNodeProc::write_upload_json(const String<char> &working_path, std::int64_t buffer_size,
                                       const UPLOAD_LIST &upload) {
    TaskFileWriter writer(buffer_size);
    writer.open_array("upload");
    const auto write_entry = [&writer, &upload](std::int64_t ix) {
        const NDS_mUpload &entry = upload.get(ix);
        writer.open_element();
        writer.text_member("file", entry.mFile);
        writer.integer_member("clazz", entry.mClazz);
        writer.close_object();
    };
    const auto entry_length = [&upload](std::int64_t ix) {
        return TaskFileWriter::text_length(upload.get(ix).mFile) +
               TaskFileWriter::integer_length(upload.get(ix).mClazz);
    };
    const std::int64_t count = upload.length();
    const std::int64_t head = std::min(count, std::int64_t(2));
    std::int64_t second_start = 0;
    for (const std::int64_t ix : ZANO::IndexRange(0, head)) {
        second_start = writer.length();
        write_entry(ix);
    }
    if (count > head) {
        // The second entry shows what the layout adds to an entry's name and number, as every
        // later one has it; the text is then sized once for all, with room for the closing
        // brackets, instead of doubling with the old and the new storage alive at once.
        const std::int64_t layout = writer.length() - second_start - entry_length(1);
        std::int64_t total = writer.length() + 64;
        for (const std::int64_t ix : ZANO::IndexRange(head, count))
            total += layout + entry_length(ix);
        writer.reserve(total);
    }
    for (const std::int64_t ix : ZANO::IndexRange(head, count))
        write_entry(ix);
    writer.close_array();
    writer.save(String<char>::make(working_path, "results/upload.json"));
}

void FusionNodeProc::read_project(const String<char> &working_path, NDS_mProject &project) {
    ConsoleProc::info("CON_mProject");
    const JsonParser root = JsonParser::load_file(String<char>::make(working_path, "project.json"));
    project.mProtocol = root.child("protocol"_u8).value(String<STRU8>());
    project.mVersion = root.child("version"_u8).value(String<STRU8>());
    project.mDescription = root.child("description"_u8).value(String<STRU8>());
    project.mCategory = root.child("category"_u8).value(String<STRU8>());
    project.mUuid = root.child("uuid"_u8).value(String<STRU8>());
    project.mSceneNum = root.child("sceneNum"_u8).value(String<STRU8>());
    project.mDataSource = root.child("dataSource"_u8).value(String<STRU8>());
    project.mCreateTime = root.child("create_time"_u8).value(std::int64_t(0));
    project.mCreateTimeS = root.child("create_time_s"_u8).value(String<STRU8>());
    const JsonParser state = root.child("state"_u8);
    project.mDone = true;
    project.mCrashed = false;
    project.mExpectTime = state.child("expect_time"_u8).value(std::int64_t(0));
    project.mExpectTimeS = state.child("expect_time_s"_u8).value(String<STRU8>());
    project.mProgress = 1.0;
}

} // namespace QORAL
