/*
 * Turns each capture point into a view and a stitch record at the same position, then writes the
 * task files and copies the images from those two lists. The capture node fills the lists; the
 * actions take references to them through the tree and read them only in their deferred bodies.
 * The image list and the raw-image check use the stitch records, while the copy uses the file
 * pairs of the frame's split-file node. The capture node does not appear among the executed
 * actions, because the actions that need it name it as a dependency.
 */
#include "SplitProcess_Reconstructed.hpp"
// Variant 3, "SPLIT_V3": reconstructed captures whose views are named by the points' "index".
// Against variant 2: each point also gives a stitch record, listed in "caches/images.json"; the
// raw image "capture/images/<index>.jpg" must exist besides the named one that is copied; and the
// parameters come from "capture/images/".

namespace QORAL {

using ZANO::ARGC;
using ZANO::ARGVP;
using ZANO::SyntaxTree;
using ZANO::VAR_NONE;

using ZANO::operator""_u8;

namespace {

// The point-key checks under this variant's own register names, which its failure texts show.
const SplitToolkit::POINT_KEY_CHECKS kPointKeyChecks3 = {
    .mIndexGiven = [](std::int64_t r6x) { dynamic_assert(r6x != VAR_NONE); },
    .mNameGiven = [](const SplitToolkit::TEXT &r7x) { dynamic_assert(!r7x.empty ()); },
    .mNameNew = [](std::int64_t jx) { dynamic_assert(jx == VAR_NONE); },
};

} // namespace

template <> class SplitProcess::Private::Implement<ARGC<3>> final : public ReconstructedFrame<ARGC<3>> {
public:
    struct NDS_mImageStitchFile : ReconstructedProc::INDEXED_STITCH_FILE {};

    struct CON_mCaptureDatazunth
        : ReconstructedProc::INDEXED_CAPTURE<NDS_mPanoramaView, NDS_mImageStitchFile, NDS_mFloorGroup> {
        explicit CON_mCaptureDatazunth(SyntaxTree &tree);
        void read_point(const SplitToolkit::CAPTURE_POINT &entries, std::int64_t index, std::int64_t i);
    };

    // Lists every stitch record without a condition, so the list has one entry per record, in
    // capture order, and none is marked for people removal.
    struct ACT_mImagesJson {
        explicit ACT_mImagesJson(SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ARGVP<CON_mSetting>);
            const auto &images = tree.stack(ARGVP<CON_mCaptureDatazunth>).mImageStitchFile;
            // These captures refer to objects held by the tree's nodes, not to the constructor's
            // locals, so they stay valid after the constructor returns. Capturing a plain local by
            // reference here would dangle.
            tree.then([&path, &setting, &images] {
                const auto entry = [&](std::int64_t i) {
                    return ImageCopyProc::IMAGE_ENTRY{.mListed = true,
                                                      .mUuid = images[i].mName,
                                                      .mRaw1 = images[i].mRaw1,
                                                      .mIsMain = images[i].mIsMain,
                                                      .mRemovePeople = false};
                };
                ImageCopyProc::write_images_json(path.mWorkingPath, setting.mFileWriterBufferSize,
                                                 images.length(), entry);
            });
        }
    };

    // Both paths are fixed, destination first and source second, so this action needs only the
    // working folder and the settings, not the capture record.
    struct ACT_mParametersJson {
        explicit ACT_mParametersJson(SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ARGVP<CON_mSetting>);
            tree.then([&path, &setting] {
                SplitNodeProc::copy_capture_file(path.mWorkingPath, setting, "ACT_mParametersJson",
                                                 "caches/images/parameters.json",
                                                 "capture/images/parameters.json");
            });
        }
    };

    // Every raw image is checked before the first copy.
    struct ACT_mSplitImages {
        explicit ACT_mSplitImages(SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
            const auto &images = tree.stack(ARGVP<CON_mCaptureDatazunth>).mImageStitchFile;
            const ImageCopyProc::FILE_PAIRS &pairs =
                tree.stack(ARGVP<CON_mPanoramaSplitFile>).mPanoramaSplitFile;
            tree.then([&path, &images, &pairs] {
                ConsoleProc::info("ACT_mSplitImages");
                SplitToolkit::CaptureFileChecks checks(path.mWorkingPath);
                for (const NDS_mImageStitchFile &image : images) {
                    // A record with no first raw image is skipped whole, so its second one is not
                    // checked either.
                    if (image.mRaw1.empty())
                        continue;
                    checks.check(image.mRaw1);
                    if (!image.mRaw2.empty())
                        checks.check(image.mRaw2);
                }
                ImageCopyProc::copy_pairs(pairs);
            });
        }
    };

    void execute() override {
        execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mImagesJson, ACT_mSFMDataBin,
                        ACT_mParametersJson, ACT_mSplitImages, ACT_mFloorGroupJson, ACT_mProjectJson>();
    }
};

using V3 = SplitProcess::Private::Implement<ARGC<3>>;

// A point gives one view and its key, no "imgs" entries.
V3::CON_mCaptureDatazunth::CON_mCaptureDatazunth(SyntaxTree &tree) : INDEXED_CAPTURE() {
    // One view per point means that read_point fills one element of each list; variant 7 asks for
    // two and fills ix and ix + 1.
    declare_capture(tree, *this,
                    SplitToolkit::POINT_SHAPE{.mEntries = SplitToolkit::POINT_ENTRIES::NONE,
                                              .mViews = 1,
                                              .mKeyChecks = kPointKeyChecks3},
                    &CON_mCaptureDatazunth::read_point);
}

// Any "index" but -1 is taken, negative ones too.
void V3::CON_mCaptureDatazunth::read_point(const SplitToolkit::CAPTURE_POINT &entries, std::int64_t index,
                                           std::int64_t i) {
    // Elements are written in place, not appended, so both lists must already reach position i
    // when this runs.
    NDS_mPanoramaView &view = mPanoramaView[i];
    view.mName = SplitToolkit::view_name(index, 0);
    NDS_mImageStitchFile &image = mImageStitchFile[i];
    image.mName = view.mName;
    // Both paths are built from the record's name, so it must be set first: a name N gives
    // "caches/images/N.jpg" and "capture/images/N.jpg".
    image.mDst1 = SplitToolkit::join("caches/images/", image.mName, ".jpg");
    image.mRaw1 = SplitToolkit::join("capture/images/", image.mName, ".jpg");
    image.mResolution = 1;
    image.mIsMain = true;
    // A missing "name" is passed on as empty text. Unlike variant 2, the extension is not checked
    // here, and the view's name does not depend on it.
    view.mImageFile =
        ReconstructedProc::image_file(entries.mDescription, entries.mPoint.child("name"_u8).value(TEXT()));
    SplitToolkit::read_view(entries.mPoint, view);
}

// This explicit instantiation must follow the full specialisation above; it emits the factory here
// for other translation units to link against.
template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<3>>();

} // namespace QORAL
