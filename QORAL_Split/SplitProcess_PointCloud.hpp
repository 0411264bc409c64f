#pragma once
// The frame of variants 16 and 25: point-cloud captures whose points give one view each, with a
// depth map beside the view's images. A run writes the split task of the variant's block table and
// the stitch task, checks every file the stitch task names, copies the depth maps to
// "caches/depthmap/" under their views' names, and writes the floor groups and the project file
// with four minutes a view. The depth variants' reader, copies and project record serve them; the
// two variants differ only in their table.

#include "SplitProcess_Depth.hpp"

namespace QORAL {

// "capture/data.zunth": the depth map at window entry 1, the sources from entry 2 on. The depth
// limit read from "maxDepthDist" is kept, and no node of these variants reads it.
template <class ARG, const auto &BLOCKS>
class PointCloudFrame : public DepthRecordFrame<ARG, DepthProc::POINT_CLOUD_CAPTURE, 2> {
public:
    using NODES =
        DepthNodes<ARG, BLOCKS, DepthProc::DEPTH_NODE_WRITES{.mImageMaps = false, .mResolution = false}>;
    using PANORAMIC = typename NODES::PANORAMIC;

    using CON_mStitchMainParam = typename PANORAMIC::CON_mStitchMainParam;
    // The depth maps alone.
    struct CON_mPanoramaSplitFile : NODES::template SPLIT_FILES<DepthProc::DEPTHMAP_SPLIT_FILE> {
        using NODES::template SPLIT_FILES<DepthProc::DEPTHMAP_SPLIT_FILE>::SPLIT_FILES;
    };
    using SUB_mBuildAlignIntString = typename NODES::SUB_mBuildAlignIntString;
    using SUB_mBuildTimePointString = typename NODES::SUB_mBuildTimePointString;
    using CON_mProject = typename NODES::CON_mProject;

    using ACT_mSplitDataJson = typename PANORAMIC::ACT_mSplitDataJson;
    using ACT_mStitchDataJson = typename PANORAMIC::ACT_mStitchDataJson;
    using ACT_mSplitImages = typename NODES::ACT_mSplitImages;
    using ACT_mFloorGroupJson = typename PANORAMIC::ACT_mFloorGroupJson;
    using ACT_mProjectJson = typename NODES::ACT_mProjectJson;

    void execute() override {
        this->template execute_actions<typename PointCloudFrame::ACT_mWorkingPath, ACT_mSplitDataJson,
                                       ACT_mStitchDataJson, ACT_mSplitImages, ACT_mFloorGroupJson,
                                       ACT_mProjectJson>();
    }
};

} // namespace QORAL
