#include "SplitProcess_Reconstructed.hpp"
// Variant 2, "SPLIT_V2": reconstructed captures whose points each name one JPEG in
// "capture/images/"; a view takes the name without ".jpg". Against variant 3: no index, no image
// list, no parameter copy and no raw-image check.

namespace QORAL {

using ZANO::ARGC;
using ZANO::ARGVP;
using ZANO::JsonParser;
using ZANO::SyntaxTree;

using ZANO::operator""_u8;

template <> class SplitProcess::Private::Implement<ARGC<2>> final : public ReconstructedFrame<ARGC<2>> {
public:
    struct CON_mCaptureDatazunth : CAPTURE_RECORD {
        explicit CON_mCaptureDatazunth(SyntaxTree &tree) : CAPTURE_RECORD() {
            const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ARGVP<CON_mSetting>);
            tree.then([this, &path, &setting] {
                read_capture(
                    path.mWorkingPath, setting, *this,
                    [this](const CaptureDescription &description, const ZANO::Array<JsonParser> &points) {
                        // A point gives one view and no key.
                        SplitToolkit::read_points(
                            description, points, SplitToolkit::POINT_SHAPE{0, 1, nullptr}, nullptr, nullptr,
                            [this](const SplitToolkit::CAPTURE_POINT &point, const std::int64_t &,
                                   const std::int64_t &i) {
                                read_point(point.mDescription, point.mPoint, mPanoramaView[i]);
                            });
                    });
            });
        }

        static void read_point(const CaptureDescription &description, const JsonParser &point,
                               NDS_mPanoramaView &view);
    };

    // Every view's image, copied under the view's name.
    struct ACT_mSplitImages {
        explicit ACT_mSplitImages(SyntaxTree &tree) {
            const ImageCopyProc::FILE_PAIRS &pairs =
                tree.stack(ARGVP<CON_mPanoramaSplitFile>).mPanoramaSplitFile;
            tree.then([&pairs] {
                ConsoleProc::info("ACT_mSplitImages");
                ImageCopyProc::copy_pairs(pairs, nullptr);
            });
        }
    };

    void execute() override {
        execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mSFMDataBin, ACT_mSplitImages,
                        ACT_mFloorGroupJson, ACT_mProjectJson>();
    }
};

// The name must end in ".jpg" exactly; one of fewer than four units fails in the slice.
void SplitProcess::Private::Implement<ARGC<2>>::CON_mCaptureDatazunth::read_point(
    const CaptureDescription &description, const JsonParser &point, NDS_mPanoramaView &view) {
    const TEXT name = point.child("name"_u8).value(TEXT());
    const std::int64_t len = name.length();
    const TEXT extension = name.segment(len - 4, len - 1);
    dynamic_assert(extension.equal (".jpg"_u8));
    view.mImageFile = ReconstructedProc::image_file(description, name);
    view.mName = name.segment(0, len - 5) + TEXT();
    SplitToolkit::read_pose(point, view);
}

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<2>>();

} // namespace QORAL
