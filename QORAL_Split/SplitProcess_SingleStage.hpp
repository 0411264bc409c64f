#pragma once
// The split task of the variants that name only their stages: the single-stage variants 11, 13,
// 15, 23 and 24, which write nothing else, and the image-region variants 17 and 18. A variant
// gives its stages as a table; the stages' options are looked up by stage name.

#include "SplitToolkit.hpp"

namespace QORAL {

class StageProc {
public:
    using SHARED = SplitProcess::Private::Implement<ZANO::ARGC<0>>;

    // "caches/split_data.json" of the stages in table order, unless it is to be skipped: each
    // stage an object of its options, then "default" null. No "Common" block.
    template <std::int64_t N>
    static void write_stages(const ZANO::String<char> &working_path, const SHARED::CON_mSetting &setting,
                             const SplitToolkit::SPLIT_BLOCK (&stages)[N]) {
        SplitToolkit::write_split_data_json(working_path, setting, stages, &write_options);
    }

private:
    // The members a stage carries before "default": "FinalFreeSpaceProcess" its fixed true
    // "mUseExtraFinalFreeSpace".
    static void write_options(TaskFileWriter &writer, const SplitToolkit::SPLIT_BLOCK &stage);
};

// The split-task node of variant ARG over its stage table. SETTING_FIRST declares the settings
// before the working path, as variant 13 does; the play order is the same either way.
template <class ARG, const auto &STAGES, bool SETTING_FIRST = false> struct StageNodes {
    using SHARED = SplitProcess::Private::Implement<ZANO::ARGC<0>>;

    struct ACT_mSplitDataJson {
        explicit ACT_mSplitDataJson(ZANO::SyntaxTree &tree) {
            const SHARED::CON_mSetting *setting = nullptr;
            if constexpr (SETTING_FIRST)
                setting = &tree.stack(ZANO::ARGVP<SHARED::CON_mSetting>);
            const SHARED::VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<SHARED::VAR_mWorkingPath>);
            if constexpr (!SETTING_FIRST)
                setting = &tree.stack(ZANO::ARGVP<SHARED::CON_mSetting>);
            tree.then([&path, setting] { StageProc::write_stages(path.mWorkingPath, *setting, STAGES); });
        }
    };
};

// The class body of the single-stage variants: the cache folders, the split task, the project
// file; nothing of the capture is read.
template <class ARG, const auto &STAGES, bool SETTING_FIRST = false>
class SingleStageFrame : public SplitProcess::Private::VariantFrame<ARG> {
public:
    using typename SplitProcess::Private::VariantFrame<ARG>::ACT_mWorkingPath;
    using typename SplitProcess::Private::VariantFrame<ARG>::ACT_mProjectJson;
    using ACT_mSplitDataJson = typename StageNodes<ARG, STAGES, SETTING_FIRST>::ACT_mSplitDataJson;

    void execute() override {
        this->template execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mProjectJson>();
    }
};

} // namespace QORAL
