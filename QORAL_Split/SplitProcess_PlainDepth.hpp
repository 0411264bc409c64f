#pragma once
// The frame of variants 20 and 27: depth captures without image maps. Every point gives one view,
// whose "imgs" hold the raw image, the depth map, the intensity image and then the sources, read
// by the depth toolkit's reader into the point-cloud variants' record. A run measures the
// panorama on the first depth map before it writes the split task (with the resolution in
// "Common"), copies the reconstruction data, the parameters, the depth maps and the intensity
// images, and writes the motion-sensor texts, the floor groups and the project file with its
// times, all with the nodes of the depth toolkit. The two variants differ only in their blocks.

#include "SplitProcess_Depth.hpp"

namespace QORAL {

// "capture/data.zunth": the depth map at window entry 1, the intensity image at 2, the sources
// from entry 3 on.
template <class ARG, const auto &BLOCKS>
class PlainDepthFrame : public DepthRecordFrame<ARG, DepthProc::POINT_CLOUD_CAPTURE, 3> {
public:
    using FRAME = DepthRecordFrame<ARG, DepthProc::POINT_CLOUD_CAPTURE, 3>;
    using typename FRAME::ACT_mWorkingPath;

    using NODES =
        DepthNodes<ARG, BLOCKS, DepthProc::DEPTH_NODE_WRITES{.mImageMaps = false, .mResolution = true}>;
    using PANORAMIC = typename NODES::PANORAMIC;

    using CON_mPanoramaSplitFile = typename NODES::CON_mPanoramaSplitFile;
    using CON_mPanoramaResolution = typename NODES::CON_mPanoramaResolution;
    using CON_mStitchMainParam = typename PANORAMIC::CON_mStitchMainParam;
    using SUB_mBuildAlignIntString = typename NODES::SUB_mBuildAlignIntString;
    using SUB_mBuildTimePointString = typename NODES::SUB_mBuildTimePointString;
    using CON_mProject = typename NODES::CON_mProject;

    using ACT_mSplitDataJson = typename NODES::ACT_mSplitDataJson;
    using ACT_mStitchDataJson = typename PANORAMIC::ACT_mStitchDataJson;
    using ACT_mSFMDataBin = typename PANORAMIC::ACT_mSFMDataBin;
    using ACT_mParametersJson = typename PANORAMIC::ACT_mParametersJson;
    using ACT_mSplitImages = typename NODES::ACT_mSplitImages;
    using ACT_mImagesIMUInfo = typename PANORAMIC::ACT_mImagesIMUInfo;
    using ACT_mFloorGroupJson = typename PANORAMIC::ACT_mFloorGroupJson;
    using ACT_mProjectJson = typename NODES::ACT_mProjectJson;

    void execute() override {
        this->template execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mStitchDataJson,
                                       ACT_mSFMDataBin, ACT_mParametersJson, ACT_mSplitImages,
                                       ACT_mImagesIMUInfo, ACT_mFloorGroupJson, ACT_mProjectJson>();
    }
};

} // namespace QORAL
