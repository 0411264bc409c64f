#include "SplitProcess_Panoramic.hpp"
// Variant 26, "SPLIT_V26": the captures of variant 12, read and checked as variant 12 reads them,
// for a scene without reconstruction ("pelta_type" "none"): no motion-sensor texts, no floor
// groups, and four blocks in the split task.

namespace QORAL {

using ZANO::ARGC;

namespace {

constexpr SplitToolkit::SPLIT_BLOCK kSplitBlocks26[] = {
    {"StereoRotStitchMainProcess", ""},
    {"PELTAMainProcess", ""},
    {"Common", "none"},
    {"SkyboxProcess", ""},
};

} // namespace

template <>
class SplitProcess::Private::Implement<ARGC<26>> final
    : public PanoramicFrame<ARGC<26>, PanoramicProc::IMAGE_STITCH_FILE, PanoramicProc::VIDEO_STITCH_FILE,
                            kSplitBlocks26> {
public:
    // "capture/data.zunth" as variant 12 reads it; the views and floors are read and not used.
    struct CON_mCaptureDatazunth : STEREO_CAPTURE {
        using STEREO_CAPTURE::STEREO_CAPTURE;
    };

    void execute() override {
        execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mStitchDataJson, ACT_mSFMDataBin,
                        ACT_mParametersJson, ACT_mSplitImages, ACT_mProjectJson>();
    }
};

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<26>>();

} // namespace QORAL
