#pragma once
// The split process: the dispatcher the host receives, the frame every variant runs in (on the
// process frame it shares with the fusion process), the nodes all variants share, the project
// reader and the time texts. What a variant reads and writes is in SplitToolkit.hpp.
//
// A variant lives in its own file, SplitProcess_V<N>.cpp (the single-stage variants share
// SplitProcess_SingleStage.cpp). It defines
//     template <> class SplitProcess::Private::Implement<ZANO::ARGC<N>> final
//         : public SplitProcess::Private::VariantFrame<ZANO::ARGC<N>> { ... };
// (or on its group's frame, which stands on VariantFrame) with its own node types and an execute
// that names its actions in play order,
//     execute_actions<ACT_mWorkingPath, ..., ACT_mProjectJson>();
// instantiates its maker there,
//     template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ZANO::ARGC<N>>();
// and its type joins the list of SplitTypes.hpp, which gives it its row of the dispatch table.

#include "ProcessFrame.hpp"
#include "SplitTypes.hpp"

#include <cstdint>

namespace QORAL {

class SplitProcess {
public:
    struct Private;
};

struct SplitProcess::Private {
    // Implement<ARGC<0>> is the dispatcher; Implement<ARGC<N>> is variant N.
    template <class ARG> class Implement;

    // What every variant is built on: its fields, initialize and the frame of its execute.
    template <class ARG> class VariantFrame;

    // Shared node types that variants derive their own copies of.
    struct SFMDataBinAction;
    struct ParametersJsonAction;
    template <class PROJECT> struct ProjectJsonAction;
    struct AlignIntStringFunction;
    template <class ALIGN> struct TimePointStringFunction;

    // One row of the dispatch table: the split type and the maker of its variant.
    struct DISPATCH_ROW {
        ZANO::Plain<char> mSplitType;
        ZANO::StrongRef<Process> (*mMaker)();
    };

    // One row for each type of the list.
#define QORAL_COUNT_ROW(N) +1
    static constexpr std::int64_t kDispatchRows = 0 QORAL_SPLIT_TYPES(QORAL_COUNT_ROW);
#undef QORAL_COUNT_ROW

    // The rows in the order they are compared. Tests may put a maker of their own in a row.
    static DISPATCH_ROW (&dispatch_table())[kDispatchRows];

    // A new variant object as the dispatcher holds it. Each variant's file instantiates its own,
    // where its class is complete.
    template <class ARG> static ZANO::StrongRef<Process> make_variant();
};

// Not inline, so that the declarations below keep every other file from instantiating a maker.
template <class ARG> ZANO::StrongRef<Process> SplitProcess::Private::make_variant() {
    return ZANO::StrongRef<Process>(ZANO::StrongRef<Implement<ARG>>::make());
}

// The makers of the variants are instantiated in the variants' own files.
#define QORAL_DECLARE_MAKER(N)                                                                               \
    extern template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ZANO::ARGC<N>>();
QORAL_SPLIT_TYPES(QORAL_DECLARE_MAKER)
#undef QORAL_DECLARE_MAKER

// The dispatcher. It owns no graph: initialize reads "split_type" from the scene's "data.json",
// makes that variant and forwards to it; execute forwards to the variant. Its nested node types
// are the nodes every variant's graph shares.
template <> class SplitProcess::Private::Implement<ZANO::ARGC<0>> final : public Process {
public:
    // The graph's input: the working folder, ending in a separator.
    struct VAR_mWorkingPath : ProcessFrame::VAR_mWorkingPath {
        explicit VAR_mWorkingPath(ZANO::SyntaxTree &tree) : ProcessFrame::VAR_mWorkingPath(tree) {}
    };

    // The first action of every variant: the cache folders, and no upload list of an earlier run.
    struct ACT_mWorkingPath {
        explicit ACT_mWorkingPath(ZANO::SyntaxTree &tree);
    };

    // The "SplitProcess" element of the merged "setting.xml"; the absent parser when there is none.
    struct CON_mSettingXml {
        ZANO::XmlParser mSettingXml;
        explicit CON_mSettingXml(ZANO::SyntaxTree &tree);
    };

    struct CON_mSetting {
        bool mIgnoreCaptureData;
        bool mSkipSplitDataJson;
        // The capacity in bytes of every JSON writer's text.
        std::int64_t mFileWriterBufferSize;
        explicit CON_mSetting(ZANO::SyntaxTree &tree);
    };

    // The scene flags of "data.json".
    struct CON_mDataJson {
        ZANO::String<char> mSkyboxType;
        bool mHasVisionTxt;
        bool mHasSourceImages;
        explicit CON_mDataJson(ZANO::SyntaxTree &tree);
    };

    struct CON_mProject : NDS_mProject {
        explicit CON_mProject(ZANO::SyntaxTree &tree);
    };

    // The last action of the variants without times in their project file.
    struct ACT_mProjectJson {
        explicit ACT_mProjectJson(ZANO::SyntaxTree &tree);
    };

    // One panorama of a skybox or image-region scene (SplitProcess_Skybox.hpp).
    struct NDS_mPanorama;

    Implement() : mWorkingPath(), mWorkingName(), mSplitType(), mDispatcher() {}

    // Nothing changes until the variant is made: a failure leaves path, name, split type and the
    // variant held as they were. The variant is then initialized with path exactly as given.
    void initialize(const ZANO::String<char> &path) override;

    void execute() override;

    ZANO::String<char> mWorkingPath;
    ZANO::String<char> mWorkingName;
    ZANO::String<char> mSplitType;
    ZANO::StrongRef<Process> mDispatcher;

private:
    // A new object of the split type's variant. A type outside the table prints an empty line
    // and "bad 'split_type' in data.json" and fails "false".
    static ZANO::StrongRef<Process> dispatch(const ZANO::String<char> &split_type);
};

// The bodies that several variants register for node types of their own, and what they call.
class SplitNodeProc : public ProcessNodeProc {
public:
    using SHARED = SplitProcess::Private::Implement<ZANO::ARGC<0>>;
    using ALIGN_INT_STRING =
        ZANO::Function<ZANO::String<ZANO::STRU8>(const std::int64_t &val, const std::int64_t &align)>;
    using TIME_POINT_STRING = ZANO::Function<ZANO::String<ZANO::STRU8>(const ZANO::TimePoint &)>;
    using DURATION_STRING = ZANO::Function<ZANO::String<ZANO::STRU8>(const ZANO::Duration &)>;

    // The largest value a digit group takes: the largest 32-bit signed value.
    static constexpr std::int64_t VALUE_INTMAX = ZANO::VAR32_MAX;

    // "normal" for resolution "0" with one of the skybox kinds stitched at normal quality, else
    // "high2" for resolution "1", else "high". Texts compare whole and case-sensitive.
    static ZANO::String<ZANO::STRU8> stitch_main_param(const ZANO::String<char> &resolution,
                                                       const ZANO::String<char> &skybox_type);

    // The body of a CON_mStitchMainParam, printing node_name: its resolution text comes from the
    // variant's capture record, which must outlive the play, and the quality goes into value.
    static ZANO::Function<void()> stitch_main_param_body(const ZANO::String<char> &resolution,
                                                         const SHARED::CON_mDataJson &data_json,
                                                         ZANO::String<ZANO::STRU8> &value,
                                                         const ZANO::Plain<char> &node_name);

    // The position of the first name ending in ".png" after at least one more unit; -1 if none.
    static std::int64_t find_first_png(const ZANO::Deque<ZANO::String<char>> &names);

    // The body of ACT_mWorkingPath: the six folders exist afterwards (a folder that cannot be made
    // fails "folder_built"); the twelve upload lists are gone unless they are to be kept (one
    // that cannot be removed fails "file_removed", naming it).
    static void prepare_working_path(const ZANO::String<char> &working_path, bool skip_split_data_json);

    // Replaces working path + to by a copy of working path + from, unless the capture is ignored;
    // the old copy stays until the new one is whole. A missing source prints "missing file : "
    // with its path and fails before anything changes.
    static void copy_capture_file(const ZANO::String<char> &working_path, const SHARED::CON_mSetting &setting,
                                  const ZANO::Plain<char> &node_name, const ZANO::Plain<char> &to,
                                  const ZANO::Plain<char> &from);

    // The digits of val after as many "0" as make align units. Fails "val >= 0 && val <=
    // VALUE_INTMAX" for a value out of range and "r2x <= align" when the digits do not fit. Of
    // ALIGN_INT_STRING's signature, so that the wrapper may hold it as it stands.
    static ZANO::String<ZANO::STRU8> align_int_string(const std::int64_t &val, const std::int64_t &align);

    // The local calendar time of a point as YYYYMMDDhhmm, each group made by align.
    static TIME_POINT_STRING time_point_string(const ALIGN_INT_STRING &align);

    // A duration as HH:MM:SS, each group made by align; the hours take as many digits as they
    // need beyond two. align is held by reference and must outlive the result.
    static DURATION_STRING duration_string(const ALIGN_INT_STRING &align);

    // The shared reader: the identifiers and creation time of working path + "project.json" (a
    // missing file reads as empty), the split's fixed texts and the state of a scene just split.
    // A file that is not JSON fails in the parser.
    static void read_project(const ZANO::String<char> &working_path, NDS_mProject &project,
                             const ZANO::Plain<char> &node_name = "CON_mProject");

    // The variant reader: the shared reader's steps, then the creation time as text and the
    // expected time of view_count panorama views, 300 seconds each at high resolution, else 240.
    static void read_project_with_times(const ZANO::String<char> &working_path,
                                        const TIME_POINT_STRING &time_point_string,
                                        const DURATION_STRING &duration_string, std::int64_t view_count,
                                        bool high, NDS_mProject &project,
                                        const ZANO::Plain<char> &node_name = "CON_mProject");
};

// The copy of "capture/sfm_data.bin" to "caches/sfm_data.bin" that variants 1, 12, 14, 20, 22,
// 26 and 27 share: each declares its own ACT_mSFMDataBin on this.
struct SplitProcess::Private::SFMDataBinAction {
    explicit SFMDataBinAction(ZANO::SyntaxTree &tree);
};

// The copy of "capture/parameters.json" to "caches/images/parameters.json", shared likewise.
struct SplitProcess::Private::ParametersJsonAction {
    explicit ParametersJsonAction(ZANO::SyntaxTree &tree);
};

// The writer of "project.json" over a variant's own CON_mProject (a record derived from
// NDS_mProject): variants 14, 16, 20, 22, 25 and 27 declare their ACT_mProjectJson on this.
template <class PROJECT> struct SplitProcess::Private::ProjectJsonAction {
    explicit ProjectJsonAction(ZANO::SyntaxTree &tree) {
        using SHARED = Implement<ZANO::ARGC<0>>;
        const SHARED::VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<SHARED::VAR_mWorkingPath>);
        const SHARED::CON_mSetting &setting = tree.stack(ZANO::ARGVP<SHARED::CON_mSetting>);
        const NDS_mProject &project = tree.stack(ZANO::ARGVP<PROJECT>);
        tree.then(SplitNodeProc::project_json_body(path.mWorkingPath, setting.mFileWriterBufferSize, project,
                                                   "ACT_mProjectJson"));
    }
};

// The function node that holds the digit-group maker of the time texts: variants 14, 16, 20, 22,
// 25 and 27 declare their SUB_mBuildAlignIntString on this.
struct SplitProcess::Private::AlignIntStringFunction {
    SplitNodeProc::ALIGN_INT_STRING mAlignIntString;
    explicit AlignIntStringFunction(ZANO::SyntaxTree &tree);
};

// The function node that holds the two time texts over the variant's ALIGN node (its
// SUB_mBuildAlignIntString), which it depends on: the variants' SUB_mBuildTimePointString.
template <class ALIGN> struct SplitProcess::Private::TimePointStringFunction {
    SplitNodeProc::TIME_POINT_STRING mTimePointString;
    SplitNodeProc::DURATION_STRING mDurationString;

    explicit TimePointStringFunction(ZANO::SyntaxTree &tree) : mTimePointString(), mDurationString() {
        tree.mark_as_function();
        const ALIGN &align = tree.stack(ZANO::ARGVP<ALIGN>);
        tree.then([this, &align] {
            ConsoleProc::info("SUB_mBuildTimePointString");
            mTimePointString = SplitNodeProc::time_point_string(align.mAlignIntString);
            mDurationString = SplitNodeProc::duration_string(align.mAlignIntString);
        });
    }
};

template <class ARG> class SplitProcess::Private::VariantFrame : public ProcessFrame {
public:
    // The shared nodes under their short names; a variant's own node of the same name hides one.
    using VAR_mWorkingPath = Implement<ZANO::ARGC<0>>::VAR_mWorkingPath;
    using ACT_mWorkingPath = Implement<ZANO::ARGC<0>>::ACT_mWorkingPath;
    using CON_mSettingXml = Implement<ZANO::ARGC<0>>::CON_mSettingXml;
    using CON_mSetting = Implement<ZANO::ARGC<0>>::CON_mSetting;
    using CON_mDataJson = Implement<ZANO::ARGC<0>>::CON_mDataJson;
    using CON_mProject = Implement<ZANO::ARGC<0>>::CON_mProject;
    using ACT_mProjectJson = Implement<ZANO::ARGC<0>>::ACT_mProjectJson;

    VariantFrame() : ProcessFrame() {}

    // Binds the working folder to the graph's input node by reference. Prints nothing; a failed
    // name check changes nothing.
    void initialize(const ZANO::String<char> &path) override {
        ZANO::String<char> working_path = ZANO::FileSystemProc::absolute_path(path);
        ZANO::String<char> working_name = ProcessFrame::working_name_of(path);
        {
            // The new name, checked under the field's own name before the field changes.
            const ZANO::String<char> &mWorkingName = working_name;
            dynamic_assert(!mWorkingName.empty ());
        }
        bind_working_path<VAR_mWorkingPath>(std::move(working_path), std::move(working_name));
    }

protected:
    // The frame of a variant's execute around its actions, declared in the order given: the
    // banner and the build time, then the shared play.
    template <class... ACTIONS> void execute_actions() {
        ConsoleProc::print();
        ConsoleProc::info("SplitProcess<SPLIT_V", ARG::compile(), ">:");
        ConsoleProc::info("BUILD-TIME = ", build_date(), " ", build_time());
        play_actions<ACTIONS...>();
    }
};

} // namespace QORAL
