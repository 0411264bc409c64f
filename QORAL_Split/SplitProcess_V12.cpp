#include "SplitProcess_Panoramic.hpp"
// Variant 12, "SPLIT_V12": panoramic captures whose points give two views, the first stitched from
// up to three exposures of six images, the second from six more. Variant 26 is this variant
// without motion-sensor texts and floor groups, and with fewer stages.

namespace QORAL {

using ZANO::ARGC;
using ZANO::SyntaxTree;

namespace {

constexpr PanoramicProc::SPLIT_BLOCK kSplitBlocks12[] = {
    {"Common", "sfm"},         {"StereoRotStitchMainProcess", ""},
    {"PELTAMainProcess", ""},  {"VPMatrixProcess", ""},
    {"ExperimentProcess", ""}, {"FloorplanProcess", ""},
    {"TextureProcess", ""},    {"SkyboxProcess", ""},
};

} // namespace

template <>
class SplitProcess::Private::Implement<ARGC<12>> final
    : public SplitProcess::Private::VariantFrame<ARGC<12>> {
public:
    struct NDS_mPanoramaView : PanoramicProc::PANORAMA_VIEW {};
    struct NDS_mImageStitchFile : PanoramicProc::IMAGE_STITCH_FILE {};
    struct NDS_mVideoStitchFile : PanoramicProc::VIDEO_STITCH_FILE {};
    struct NDS_mFloorGroup : PanoramicProc::FLOOR_GROUP {};

    // "capture/data.zunth", read with 26 "imgs" entries per point.
    struct CON_mCaptureDatazunth : PanoramicProc::PANORAMIC_CAPTURE<NDS_mPanoramaView, NDS_mImageStitchFile,
                                                                    NDS_mVideoStitchFile, NDS_mFloorGroup> {
        explicit CON_mCaptureDatazunth(SyntaxTree &tree) {
            PanoramicProc::declare_capture(tree, *this, 26,
                                           &PanoramicProc::read_stereo_point<NDS_mImageStitchFile>);
        }
    };

    using NODES = PanoramicNodes<CON_mCaptureDatazunth, kSplitBlocks12>;
    using CON_mStitchMainParam = NODES::CON_mStitchMainParam;

    using ACT_mSplitDataJson = NODES::ACT_mSplitDataJson;
    using ACT_mStitchDataJson = NODES::ACT_mStitchDataJson;
    using ACT_mSFMDataBin = NODES::ACT_mSFMDataBin;
    using ACT_mParametersJson = NODES::ACT_mParametersJson;
    using ACT_mSplitImages = NODES::ACT_mSplitImages;
    using ACT_mImagesIMUInfo = NODES::ACT_mImagesIMUInfo;
    using ACT_mFloorGroupJson = NODES::ACT_mFloorGroupJson;

    void execute() override {
        execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mStitchDataJson, ACT_mSFMDataBin,
                        ACT_mParametersJson, ACT_mSplitImages, ACT_mImagesIMUInfo, ACT_mFloorGroupJson,
                        ACT_mProjectJson>();
    }
};

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<12>>();

} // namespace QORAL
