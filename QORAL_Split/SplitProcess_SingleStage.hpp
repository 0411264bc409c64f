#pragma once
// The frame of the single-stage variants 11, 13, 15, 23 and 24: the cache folders, the split task
// of the variant's stage table, the project file; nothing of the capture is read.

#include "SplitToolkit.hpp"

namespace QORAL {

template <class ARG, const auto &STAGES, SPLIT_TASK TASK = SPLIT_TASK::STAGES>
class SingleStageFrame : public SplitProcess::Private::VariantFrame<ARG> {
public:
    using typename SplitProcess::Private::VariantFrame<ARG>::ACT_mWorkingPath;
    using typename SplitProcess::Private::VariantFrame<ARG>::ACT_mProjectJson;
    using ACT_mSplitDataJson = typename ToolkitNodes<ARG, STAGES, TASK>::ACT_mSplitDataJson;

    void execute() override {
        this->template execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mProjectJson>();
    }
};

} // namespace QORAL
