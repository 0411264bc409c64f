#include "SplitProcess_Panoramic.hpp"
// Variant 26, "SPLIT_V26": the captures of variant 12, read and checked as variant 12 reads them,
// for a scene without reconstruction ("pelta_type" "none"): no motion-sensor texts, no floor
// groups, and four blocks in the split task.

namespace QORAL {

using ZANO::ARGC;
using ZANO::SyntaxTree;

namespace {

constexpr PanoramicProc::SPLIT_BLOCK kSplitBlocks26[] = {
    {"StereoRotStitchMainProcess", ""},
    {"PELTAMainProcess", ""},
    {"Common", "none"},
    {"SkyboxProcess", ""},
};

} // namespace

template <>
class SplitProcess::Private::Implement<ARGC<26>> final
    : public SplitProcess::Private::VariantFrame<ARGC<26>> {
public:
    struct NDS_mPanoramaView : PanoramicProc::PANORAMA_VIEW {};
    struct NDS_mImageStitchFile : PanoramicProc::IMAGE_STITCH_FILE {};
    struct NDS_mVideoStitchFile : PanoramicProc::VIDEO_STITCH_FILE {};
    struct NDS_mFloorGroup : PanoramicProc::FLOOR_GROUP {};

    // "capture/data.zunth" as variant 12 reads it; the views and floors are read and not used.
    struct CON_mCaptureDatazunth : PanoramicProc::PANORAMIC_CAPTURE<NDS_mPanoramaView, NDS_mImageStitchFile,
                                                                    NDS_mVideoStitchFile, NDS_mFloorGroup> {
        explicit CON_mCaptureDatazunth(SyntaxTree &tree) {
            PanoramicProc::declare_capture(tree, *this, 26,
                                           &PanoramicProc::read_stereo_point<NDS_mImageStitchFile>);
        }
    };

    using NODES = PanoramicNodes<CON_mCaptureDatazunth, kSplitBlocks26>;
    using CON_mStitchMainParam = NODES::CON_mStitchMainParam;

    using ACT_mSplitDataJson = NODES::ACT_mSplitDataJson;
    using ACT_mStitchDataJson = NODES::ACT_mStitchDataJson;
    using ACT_mSFMDataBin = NODES::ACT_mSFMDataBin;
    using ACT_mParametersJson = NODES::ACT_mParametersJson;
    using ACT_mSplitImages = NODES::ACT_mSplitImages;

    void execute() override {
        execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mStitchDataJson, ACT_mSFMDataBin,
                        ACT_mParametersJson, ACT_mSplitImages, ACT_mProjectJson>();
    }
};

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<26>>();

} // namespace QORAL
