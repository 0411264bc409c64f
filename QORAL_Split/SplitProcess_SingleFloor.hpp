#pragma once
// The frame of variants 29 and 30: scenes with one fixed floor and no capture description. A run
// reads nothing the capture left: it writes the split task of the variant's block table, the one
// fixed floor group and the project file without times. The two variants differ only in their
// table.

#include "SplitToolkit.hpp"

namespace QORAL {

template <class ARG, const auto &BLOCKS>
class SingleFloorFrame : public SplitProcess::Private::VariantFrame<ARG> {
public:
    using typename SplitProcess::Private::VariantFrame<ARG>::ACT_mWorkingPath;
    using typename SplitProcess::Private::VariantFrame<ARG>::ACT_mProjectJson;

    using ACT_mSplitDataJson = typename ToolkitNodes<ARG, BLOCKS>::ACT_mSplitDataJson;
    struct ACT_mFloorGroupJson : ToolkitNodes<ARG, BLOCKS>::DEFAULT_FLOOR_GROUP {
        using ToolkitNodes<ARG, BLOCKS>::DEFAULT_FLOOR_GROUP::DEFAULT_FLOOR_GROUP;
    };

    void execute() override {
        this->template execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mFloorGroupJson,
                                       ACT_mProjectJson>();
    }
};

} // namespace QORAL
