#include "SplitProcess_Panoramic.hpp"
// Variant 12, "SPLIT_V12": panoramic captures whose points give two views, the first stitched from
// up to three exposures of six images, the second from six more. Variant 26 is this variant
// without motion-sensor texts and floor groups, and with fewer stages.

namespace QORAL {

using ZANO::ARGC;

namespace {

constexpr SplitToolkit::SPLIT_BLOCK kSplitBlocks12[] = {
    {"Common", "sfm"},         {"StereoRotStitchMainProcess", ""},
    {"PELTAMainProcess", ""},  {"VPMatrixProcess", ""},
    {"ExperimentProcess", ""}, {"FloorplanProcess", ""},
    {"TextureProcess", ""},    {"SkyboxProcess", ""},
};

} // namespace

template <>
class SplitProcess::Private::Implement<ARGC<12>> final
    : public PanoramicFrame<ARGC<12>, PanoramicProc::IMAGE_STITCH_FILE, PanoramicProc::VIDEO_STITCH_FILE,
                            kSplitBlocks12> {
public:
    // "capture/data.zunth", read with 26 "imgs" entries per point.
    struct CON_mCaptureDatazunth : STEREO_CAPTURE {
        using STEREO_CAPTURE::STEREO_CAPTURE;
    };

    void execute() override {
        execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mStitchDataJson, ACT_mSFMDataBin,
                        ACT_mParametersJson, ACT_mSplitImages, ACT_mImagesIMUInfo, ACT_mFloorGroupJson,
                        ACT_mProjectJson>();
    }
};

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<12>>();

} // namespace QORAL
