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
    // A point gives one view, and no key: the record has no point index.
    struct CON_mCaptureDatazunth : CAPTURE_RECORD {
        explicit CON_mCaptureDatazunth(SyntaxTree &tree) : CAPTURE_RECORD() {
            declare_capture(
                tree, *this,
                SplitToolkit::POINT_SHAPE{.mEntries = SplitToolkit::POINT_ENTRIES::NONE, .mViews = 1},
                &CON_mCaptureDatazunth::read_point);
        }

        void read_point(const SplitToolkit::CAPTURE_POINT &point, std::int64_t key, std::int64_t i);
    };

    // Every view's image, copied under the view's name.
    struct ACT_mSplitImages {
        explicit ACT_mSplitImages(SyntaxTree &tree) {
            const ImageCopyProc::FILE_PAIRS &pairs =
                tree.stack(ARGVP<CON_mPanoramaSplitFile>).mPanoramaSplitFile;
            tree.then([&pairs] {
                ConsoleProc::info("ACT_mSplitImages");
                ImageCopyProc::copy_pairs(pairs);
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
    const SplitToolkit::CAPTURE_POINT &entries, std::int64_t, std::int64_t i) {
    const JsonParser &point = entries.mPoint;
    NDS_mPanoramaView &view = mPanoramaView[i];
    const TEXT name = point.child("name"_u8).value(TEXT());
    const std::int64_t len = name.length();
    const TEXT extension = name.segment(len - 4, len - 1);
    dynamic_assert(extension.equal (".jpg"_u8));
    view.mImageFile = ReconstructedProc::image_file(entries.mDescription, name);
    view.mName = name.segment(0, len - 5) + TEXT();
    SplitToolkit::read_pose(point, view);
}

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<2>>();

} // namespace QORAL
