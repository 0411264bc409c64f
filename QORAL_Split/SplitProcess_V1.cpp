#include "SplitProcess_Panoramic.hpp"
// Variant 1, "SPLIT_V1": panoramic captures whose points give two views of four images each, the
// first from one or two exposures, with videos that carry their sound. Against variant 12: 14
// "imgs" entries, ".xml" calibration files, no gains or exposure counts, and "StitchMainProcess".

namespace QORAL {

using ZANO::ARGC;
using ZANO::Array;
using ZANO::SyntaxTree;

namespace {

constexpr SplitToolkit::SPLIT_BLOCK kSplitBlocks1[] = {
    {"Common", "sfm"},         {"StitchMainProcess", ""}, {"PELTAMainProcess", ""}, {"VPMatrixProcess", ""},
    {"ExperimentProcess", ""}, {"FloorplanProcess", ""},  {"TextureProcess", ""},   {"SkyboxProcess", ""},
};

// The calibration of the variant's camera: four images a view.
constexpr const SplitToolkit::CALIBRATION_KIND &kCalibration1 = SplitToolkit::kFourImageCalibration;

} // namespace

template <>
class SplitProcess::Private::Implement<ARGC<1>> final
    : public PanoramicFrame<ARGC<1>, PanoramicProc::IMAGE_STITCH_FILE_V1, PanoramicProc::VIDEO_STITCH_FILE_V1,
                            kSplitBlocks1> {
public:
    // "capture/data.zunth", read with 14 "imgs" entries per point.
    struct CON_mCaptureDatazunth : CAPTURE_RECORD {
        explicit CON_mCaptureDatazunth(SyntaxTree &tree) {
            PanoramicProc::declare_capture(tree, *this, 14, &read_point);
        }

        static void read_point(const SplitToolkit::CAPTURE_POINT &point, Array<NDS_mImageStitchFile> &images,
                               std::int64_t ix);
    };

    void execute() override {
        execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mStitchDataJson, ACT_mSFMDataBin,
                        ACT_mParametersJson, ACT_mSplitImages, ACT_mImagesIMUInfo, ACT_mFloorGroupJson,
                        ACT_mProjectJson>();
    }
};

// A point's window: 0 and 1 the raw images of the two views; then the first view's four sources
// (or, with two exposures, four pairs); then the second view's four. The raw image of a point with
// two exposures names both exposures, told apart by its unit 23.
void SplitProcess::Private::Implement<ARGC<1>>::CON_mCaptureDatazunth::read_point(
    const SplitToolkit::CAPTURE_POINT &point, Array<NDS_mImageStitchFile> &mImageStitchFile,
    std::int64_t ix) {
    NDS_mImageStitchFile &first = mImageStitchFile[ix];
    NDS_mImageStitchFile &second = mImageStitchFile[ix + 1];
    first.mRaw1 = point.file(0);
    if (point.mHdr == 1) {
        first.mRaw2 = first.mRaw1;
        dynamic_assert(mImageStitchFile[ix].mRaw1.length () == 35);
        first.mRaw2.get(23) = ZANO::STRU8('2');
        for (std::int64_t k = 0; k < 4; k++) {
            first.mSrc1[k] = point.file(2 + 2 * k);
            first.mSrc2[k] = point.file(3 + 2 * k);
        }
    } else if (point.mHdr == 0) {
        for (std::int64_t k = 0; k < 4; k++)
            first.mSrc1[k] = point.file(2 + k);
    } else {
        dynamic_assert(false);
    }
    const std::int64_t second_base = point.mHdr == 1 ? 10 : 6;
    SplitToolkit::check_entry_count(point, second_base + 4);
    const ZANO::String<char> path = point.mDescription.in_working_path(first.mSrc1[0]);
    ConsistencyProc::check_file_existance(path);
    first.mConfig = SplitToolkit::calibration_of(path, kCalibration1.mFirst, SplitToolkit::EXISTENCE::TESTED);
    first.mHdr = point.mHdr == 1;
    first.mResolution = 1;
    first.mIsMain = true;
    second.mRaw1 = point.file(1);
    for (std::int64_t k = 0; k < 4; k++)
        second.mSrc1[k] = point.file(second_base + k);
    second.mConfig = SplitToolkit::TEXT(kCalibration1.mSecond);
    second.mResolution = 2;
    second.mIsMain = false;
}

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<1>>();

} // namespace QORAL
