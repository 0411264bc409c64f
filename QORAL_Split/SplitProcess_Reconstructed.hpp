#pragma once
// The frame of the reconstructed captures, variants 2 and 3: their images and reconstruction were
// made on the capture side, so the split copies each point's image from "capture/images/" and the
// reconstruction from "capture/result/reconstruction/", and runs the stages after reconstruction.
//
// Variant 2 derives its CON_mCaptureDatazunth from CAPTURE_RECORD, variant 3 from INDEXED_CAPTURE,
// which has the stitch records and the point index before the floors; both declare it with
// declare_capture over their point shape and their own point reader. The frame gives the image
// pairs, the copies, the split task and the floor groups over that node.

#include "SplitProcess_Images.hpp"

#include <cstdint>
#include <type_traits>

namespace QORAL {

class ReconstructedProc {
public:
    using TEXT = SplitToolkit::TEXT;

    // ---- Records. Each variant derives its own types from these.

    // One view per capture point, with the point's image inside "capture/images/" (mImageFile).
    struct RECONSTRUCTED_VIEW {
        TEXT mName;
        ZANO::Array<double, ZANO::ARGC<3>> mPos;
        ZANO::Array<double, ZANO::ARGC<3>> mEuler;
        std::int64_t mRoom;
        ZANO::String<char> mImageFile;
        TEXT mImu;

        RECONSTRUCTED_VIEW() : mName(), mPos(), mEuler(), mRoom(0), mImageFile(), mImu() {}
    };

    // The capture record of variant 2.
    template <class VIEW, class FLOOR> struct RECONSTRUCTED_CAPTURE {
        TEXT mName;
        TEXT mCamType;
        ZANO::String<char> mResolution;
        ZANO::Array<VIEW> mPanoramaView;
        ZANO::Array<FLOOR> mFloorGroup;

        RECONSTRUCTED_CAPTURE() : mName(), mCamType(), mResolution(), mPanoramaView(), mFloorGroup() {}
    };

    // The stitch record of a view of variant 3: the target, a second target it leaves empty, the
    // name, the raw images, the resolution class and the main-view flag.
    struct INDEXED_STITCH_FILE {
        TEXT mDst1;
        TEXT mDst2;
        TEXT mName;
        TEXT mRaw1;
        TEXT mRaw2;
        std::int64_t mResolution;
        bool mIsMain;

        INDEXED_STITCH_FILE() : mDst1(), mDst2(), mName(), mRaw1(), mRaw2(), mResolution(0), mIsMain(false) {}
    };

    // The capture record of variant 3: variant 2's with a stitch record per view and the point
    // index before the floors. The index serves only to refuse a second point of the same name.
    template <class VIEW, class IMAGE, class FLOOR> struct INDEXED_CAPTURE {
        TEXT mName;
        TEXT mCamType;
        ZANO::String<char> mResolution;
        ZANO::Array<VIEW> mPanoramaView;
        ZANO::Array<IMAGE> mImageStitchFile;
        ZANO::ArrayList<ZANO::Array<std::int64_t, ZANO::ARGC<2>>> mPointViewList;
        ZANO::Set<TEXT> mPointNameSet;
        ZANO::Array<FLOOR> mFloorGroup;

        INDEXED_CAPTURE()
            : mName(), mCamType(), mResolution(), mPanoramaView(), mImageStitchFile(), mPointViewList(),
              mPointNameSet(), mFloorGroup() {}
    };

    // ---- Tables and bodies.

    // The split task of both variants: variant 12's without the stitching stage.
    static constexpr SplitToolkit::SPLIT_BLOCK kSplitBlocks[] = {
        {"Common", "sfm"},         {"PELTAMainProcess", ""}, {"VPMatrixProcess", ""},
        {"ExperimentProcess", ""}, {"FloorplanProcess", ""}, {"TextureProcess", ""},
        {"SkyboxProcess", ""},
    };

    // A point's image file, "name" in "capture/images/", in the process code page; a name that
    // is no plain file name is refused with the line naming the description.
    static ZANO::String<char> image_file(const CaptureDescription &description, const TEXT &name) {
        return ZANO::FileSystemProc::check_inner_name(
            ZANO::String<char>::make(description.working_path(), "capture/data.zunth"), name);
    }

    // Per view, in order: "caches/images/" + view name + ".jpg", from "capture/images/" + its file.
    template <class VIEW>
    static ImageCopyProc::FILE_PAIRS view_pairs(const ZANO::String<char> &working_path,
                                                const ZANO::Array<VIEW> &views) {
        ImageCopyProc::FILE_PAIRS ret(views.length());
        for (std::int64_t i = 0; i < views.length(); i++)
            ret[i] =
                ImageCopyProc::image_pair(working_path, views[i].mName,
                                          ZANO::String<char>::make("capture/images/", views[i].mImageFile));
        return ret;
    }
};

template <class ARG> class ReconstructedFrame : public SplitProcess::Private::VariantFrame<ARG> {
public:
    using TEXT = SplitToolkit::TEXT;
    using VAR_mWorkingPath = typename SplitProcess::Private::VariantFrame<ARG>::VAR_mWorkingPath;
    using CON_mSetting = typename SplitProcess::Private::VariantFrame<ARG>::CON_mSetting;

    struct NDS_mPanoramaView : ReconstructedProc::RECONSTRUCTED_VIEW {};
    struct NDS_mFloorGroup : SplitToolkit::FLOOR_GROUP {};

    // Variant 2's capture record; variant 3 holds its own (ReconstructedProc::INDEXED_CAPTURE).
    using CAPTURE_RECORD = ReconstructedProc::RECONSTRUCTED_CAPTURE<NDS_mPanoramaView, NDS_mFloorGroup>;

    // A capture record's reader of one point: (point, key, i) fills the records of point i.
    template <class CAPTURE>
    using READ_POINT = void (CAPTURE::*)(const SplitToolkit::CAPTURE_POINT &point, std::int64_t key,
                                         std::int64_t i);

    // Reads "capture/data.zunth" into capture unless the capture is ignored: its name, camera and
    // resolution; one view per point, and with the point index of variant 3's record a stitch
    // record per point, each point taken by the toolkit's point loop under shape and given to the
    // record's read_point; then the floors. What fails leaves the record partly filled, which no
    // node reads after the failure.
    template <class CAPTURE>
    static void read_capture(const ZANO::String<char> &working_path, const CON_mSetting &setting,
                             CAPTURE &capture, const SplitToolkit::POINT_SHAPE &shape,
                             READ_POINT<CAPTURE> read_point) {
        SplitToolkit::read_capture_description(
            working_path, setting, capture, "CON_mCaptureDatazunth",
            [&](const CaptureDescription &description, const ZANO::Array<ZANO::JsonParser> &points) {
                const std::int64_t n = points.length();
                capture.mPanoramaView = ZANO::Array<NDS_mPanoramaView>(n);
                if constexpr (POINT_INDEXED<CAPTURE>) {
                    using IMAGE = std::remove_cvref_t<decltype(capture.mImageStitchFile[0])>;
                    capture.mImageStitchFile = ZANO::Array<IMAGE>(n);
                    capture.mPointViewList = ZANO::ArrayList<ZANO::Array<std::int64_t, ZANO::ARGC<2>>>(n);
                }
                SplitToolkit::read_points(description, points, shape, capture,
                                          [&](const SplitToolkit::CAPTURE_POINT &point, std::int64_t key,
                                              std::int64_t i) { (capture.*read_point)(point, key, i); });
                SplitToolkit::read_capture_floors(description.root(), capture.mFloorGroup);
            });
    }

    // Declares the capture node's dependencies on the graph and registers read_capture over it
    // as its body.
    template <class CAPTURE>
    static void declare_capture(ZANO::SyntaxTree &tree, CAPTURE &capture,
                                const SplitToolkit::POINT_SHAPE &shape, READ_POINT<CAPTURE> read_point) {
        const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
        const CON_mSetting &setting = tree.stack(ZANO::ARGVP<CON_mSetting>);
        tree.then([&capture, &path, &setting, shape, read_point] {
            read_capture(path.mWorkingPath, setting, capture, shape, read_point);
        });
    }

    // The capture's images under the views' names.
    struct CON_mPanoramaSplitFile {
        ImageCopyProc::FILE_PAIRS mPanoramaSplitFile;

        explicit CON_mPanoramaSplitFile(ZANO::SyntaxTree &tree) : mPanoramaSplitFile() {
            using CAPTURE = typename SplitProcess::Private::Implement<ARG>::CON_mCaptureDatazunth;
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const auto &views = tree.stack(ZANO::ARGVP<CAPTURE>).mPanoramaView;
            tree.then([this, &path, &views] {
                ConsoleProc::info("CON_mPanoramaSplitFile");
                mPanoramaSplitFile = ReconstructedProc::view_pairs(path.mWorkingPath, views);
            });
        }
    };

    struct ACT_mSFMDataBin {
        explicit ACT_mSFMDataBin(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ZANO::ARGVP<CON_mSetting>);
            tree.then([&path, &setting] {
                SplitNodeProc::copy_capture_file(path.mWorkingPath, setting, "ACT_mSFMDataBin",
                                                 "caches/sfm_data.bin",
                                                 "capture/result/reconstruction/sfm_data.bin");
            });
        }
    };

    using NODES = ToolkitNodes<ARG, ReconstructedProc::kSplitBlocks>;
    using ACT_mSplitDataJson = typename NODES::ACT_mSplitDataJson;
    using ACT_mFloorGroupJson = typename NODES::ACT_mFloorGroupJson;
};

} // namespace QORAL
