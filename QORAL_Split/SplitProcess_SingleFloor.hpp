#pragma once
// The frame of variants 29 and 30: scenes with one fixed floor and no capture description. A run
// reads nothing the capture left: it writes the split task of the variant's block table, the one
// fixed floor group and the project file without times. The two variants differ only in their
// table.

#include "SplitProcess_Panoramic.hpp"

namespace QORAL {

template <class ARG, const auto &BLOCKS>
class SingleFloorFrame : public SplitProcess::Private::VariantFrame<ARG> {
public:
    using typename SplitProcess::Private::VariantFrame<ARG>::VAR_mWorkingPath;
    using typename SplitProcess::Private::VariantFrame<ARG>::CON_mSetting;
    using typename SplitProcess::Private::VariantFrame<ARG>::ACT_mWorkingPath;
    using typename SplitProcess::Private::VariantFrame<ARG>::ACT_mProjectJson;

    using ACT_mSplitDataJson = typename PanoramicNodes<ARG, BLOCKS>::ACT_mSplitDataJson;

    // The floor group of a scene without floors: the fixed default group on every run.
    struct ACT_mFloorGroupJson {
        explicit ACT_mFloorGroupJson(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ZANO::ARGVP<CON_mSetting>);
            tree.then([&path, &setting] {
                const ZANO::Array<PanoramicProc::FLOOR_GROUP> none;
                PanoramicProc::write_floor_group_json(path.mWorkingPath, setting.mFileWriterBufferSize, none);
            });
        }
    };

    void execute() override {
        this->template execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mFloorGroupJson,
                                       ACT_mProjectJson>();
    }
};

} // namespace QORAL
