#pragma once
// The fusion process: closes a processed scene. It joins the upload lists that the stages left in
// "caches/", confirms that every result file they name exists under "results/", and only then
// writes the joined list to "results/upload.json" and marks "project.json" done. A missing result
// file, or a list that names a file outside "results/", stops the run before either is written.
//
// The graph, in play order: the working path; the twelve part lists; their join; the result
// check; the settings; the manifest; the project record and its rewrite.

#include "ProcessFrame.hpp"

#include <cstdint>

namespace QORAL {

class FusionProcess {
public:
    struct Private {
        class Implement;
    };
};

class FusionProcess::Private::Implement final : public ProcessFrame {
public:
    // One entry of an upload list: a result file relative to "results/" and its class code, which
    // the system carries along without reading it.
    struct NDS_mUpload {
        ZANO::String<ZANO::STRU8> mFile;
        std::int64_t mClazz;

        NDS_mUpload() : mFile(), mClazz(0) {}
    };

    using UPLOAD_LIST = ZANO::ArrayList<NDS_mUpload>;

    // The graph's input, bound by initialize: the working folder, ending in a separator.
    struct VAR_mWorkingPath : ProcessFrame::VAR_mWorkingPath {
        explicit VAR_mWorkingPath(ZANO::SyntaxTree &tree) : ProcessFrame::VAR_mWorkingPath(tree) {}
    };

    // The "FusionProcess" element of the merged "setting.xml"; the absent parser when there is none.
    struct CON_mSettingXml {
        ZANO::XmlParser mSettingXml;
        explicit CON_mSettingXml(ZANO::SyntaxTree &tree);
    };

    struct CON_mSetting {
        // The capacity in bytes of the text of each file the process writes.
        std::int64_t mFileWriterBufferSize;
        explicit CON_mSetting(ZANO::SyntaxTree &tree);
    };

    // "project.json" as the split and the stages left it, with the state of a finished scene.
    struct CON_mProject : NDS_mProject {
        explicit CON_mProject(ZANO::SyntaxTree &tree);
    };

    // One upload list read into its own record. The twelve parts differ only in name and in the
    // list of kUploadLists they read, the one at their place in the join.
    // CON_mUpload, their only reader, moves the entries out into the joined list.
    struct UploadPart {
        mutable UPLOAD_LIST mUpload;
        UploadPart(ZANO::SyntaxTree &tree, const ZANO::Plain<char> &node_name,
                   const ZANO::Plain<char> &list_file);
    };

    struct CON_mUploadPart1 : UploadPart {
        explicit CON_mUploadPart1(ZANO::SyntaxTree &tree)
            : UploadPart(tree, "CON_mUploadPart1", kUploadLists[0]) {}
    };
    struct CON_mUploadPart2 : UploadPart {
        explicit CON_mUploadPart2(ZANO::SyntaxTree &tree)
            : UploadPart(tree, "CON_mUploadPart2", kUploadLists[1]) {}
    };
    struct CON_mUploadPart2A : UploadPart {
        explicit CON_mUploadPart2A(ZANO::SyntaxTree &tree)
            : UploadPart(tree, "CON_mUploadPart2A", kUploadLists[2]) {}
    };
    struct CON_mUploadPart2B : UploadPart {
        explicit CON_mUploadPart2B(ZANO::SyntaxTree &tree)
            : UploadPart(tree, "CON_mUploadPart2B", kUploadLists[3]) {}
    };
    struct CON_mUploadPart3 : UploadPart {
        explicit CON_mUploadPart3(ZANO::SyntaxTree &tree)
            : UploadPart(tree, "CON_mUploadPart3", kUploadLists[4]) {}
    };
    struct CON_mUploadPart4 : UploadPart {
        explicit CON_mUploadPart4(ZANO::SyntaxTree &tree)
            : UploadPart(tree, "CON_mUploadPart4", kUploadLists[5]) {}
    };
    struct CON_mUploadPart5 : UploadPart {
        explicit CON_mUploadPart5(ZANO::SyntaxTree &tree)
            : UploadPart(tree, "CON_mUploadPart5", kUploadLists[6]) {}
    };
    struct CON_mUploadPart6 : UploadPart {
        explicit CON_mUploadPart6(ZANO::SyntaxTree &tree)
            : UploadPart(tree, "CON_mUploadPart6", kUploadLists[7]) {}
    };
    struct CON_mUploadPart7 : UploadPart {
        explicit CON_mUploadPart7(ZANO::SyntaxTree &tree)
            : UploadPart(tree, "CON_mUploadPart7", kUploadLists[8]) {}
    };
    struct CON_mUploadPart8 : UploadPart {
        explicit CON_mUploadPart8(ZANO::SyntaxTree &tree)
            : UploadPart(tree, "CON_mUploadPart8", kUploadLists[9]) {}
    };
    struct CON_mUploadPart9 : UploadPart {
        explicit CON_mUploadPart9(ZANO::SyntaxTree &tree)
            : UploadPart(tree, "CON_mUploadPart9", kUploadLists[10]) {}
    };
    struct CON_mUploadPart10 : UploadPart {
        explicit CON_mUploadPart10(ZANO::SyntaxTree &tree)
            : UploadPart(tree, "CON_mUploadPart10", kUploadLists[11]) {}
    };

    // The twelve lists joined in part order: 1, 2, 2A, 2B, 3 to 10. Nothing is merged or dropped.
    struct CON_mUpload {
        UPLOAD_LIST mUpload;
        explicit CON_mUpload(ZANO::SyntaxTree &tree);
    };

    struct ACT_mCheckUploadFile {
        explicit ACT_mCheckUploadFile(ZANO::SyntaxTree &tree);
    };

    struct ACT_mWebUploadJson {
        explicit ACT_mWebUploadJson(ZANO::SyntaxTree &tree);
    };

    struct ACT_mProjectJson {
        explicit ACT_mProjectJson(ZANO::SyntaxTree &tree);
    };

    Implement() : ProcessFrame() {}

    // Binds the working folder to the graph's input node by reference. Prints nothing and reads no
    // file; a folder argument ending in a separator fails "!mWorkingName.empty ()" and changes
    // nothing.
    void initialize(const ZANO::String<char> &path) override;

    // The banner, the play of the three actions, the time it took and "all done". A failing body
    // ends the run there, with the files of earlier actions as they were written.
    void execute() override;
};

// The bodies of the fusion nodes, apart from the graph so that each can be run on its own.
class FusionNodeProc {
public:
    using NDS_mUpload = FusionProcess::Private::Implement::NDS_mUpload;
    using UPLOAD_LIST = FusionProcess::Private::Implement::UPLOAD_LIST;

    // Appends one entry per element of the list's "upload" array: "file" as text (empty when not
    // given) and "clazz" as an integer (-1 when not given). A missing list, or a folder in its
    // place, adds nothing; a list that is not JSON fails in the parser; a name that would leave
    // "results/" prints an ERROR line naming the list and fails "name_stays_inside".
    static void read_upload_list(const ZANO::String<char> &list_path, UPLOAD_LIST &upload);

    // Returns when every entry names an existing file under working path + "results/"; otherwise
    // prints "missing file : " with the first missing path and fails "false".
    static void check_upload_files(const ZANO::String<char> &working_path, const UPLOAD_LIST &upload);

    // Replaces working path + "results/upload.json" by the list, built in a text of at most
    // buffer_size bytes. A text that does not fit or a failed save leaves the old file whole.
    static void write_upload_json(const ZANO::String<char> &working_path, std::int64_t buffer_size,
                                  const UPLOAD_LIST &upload);

    // The identifiers, times and expectations of working path + "project.json" (a missing file
    // reads as empty), marked done, not crashed, at full progress. A file that is not JSON fails
    // in the parser.
    static void read_project(const ZANO::String<char> &working_path, NDS_mProject &project);
};

} // namespace QORAL
