#include "SplitProcess_Depth.hpp"
// Variant 14, "SPLIT_V14": depth captures whose points each give one view with a depth map and an
// intensity image; the image maps of the scene, and the point-cloud and mesh stages. Variant 22
// is this variant with two more stages.

namespace QORAL {

using ZANO::ARGC;

namespace {

constexpr PanoramicProc::SPLIT_BLOCK kSplitBlocks14[] = {
    {"Common", "sfm"},
    {"StereoRotStitchMainProcess", ""},
    {"PELTAMainProcess", ""},
    {"ICPMatrixProcess", ""},
    {"PointCloudProcess", ""},
    {"FinalFreeSpaceProcess", ""},
    {"SkyboxProcess", ""},
    {"PointCloudColorProcess", ""},
    {"MeshPackageProcess", ""},
};

} // namespace

template <> class SplitProcess::Private::Implement<ARGC<14>> final : public DepthFrame<ARGC<14>, kSplitBlocks14> {
public:
    struct CON_mCaptureDatazunth : DEPTH_CAPTURE_NODE {
        using DEPTH_CAPTURE_NODE::DEPTH_CAPTURE_NODE;
    };

    void execute() override {
        execute_actions<ACT_mWorkingPath, ACT_mImageMap, ACT_mSplitDataJson, ACT_mStitchDataJson,
                        ACT_mSFMDataBin, ACT_mParametersJson, ACT_mSplitImages, ACT_mImagesIMUInfo,
                        ACT_mFloorGroupJson, ACT_mProjectJson>();
    }
};

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<14>>();

} // namespace QORAL
