#pragma once
// The frame of the reconstructed captures, variants 2 and 3: their images and reconstruction were
// made on the capture side, so the split copies each point's image from "capture/images/" and the
// reconstruction from "capture/result/reconstruction/", and runs the stages after reconstruction.
//
// A variant derives its CON_mCaptureDatazunth from CAPTURE_RECORD and reads it with read_capture
// and the toolkit's point loop over its own point reader; the frame gives the image pairs, the
// copies, the split task and the floor groups over that node.

#include "SplitProcess_Images.hpp"

#include <cstdint>

namespace QORAL {

class ReconstructedProc {
public:
    using TEXT = SplitToolkit::TEXT;

    // The split task of both variants: variant 12's without the stitching stage.
    static constexpr SplitToolkit::SPLIT_BLOCK kSplitBlocks[] = {
        {"Common", "sfm"},         {"PELTAMainProcess", ""}, {"VPMatrixProcess", ""},
        {"ExperimentProcess", ""}, {"FloorplanProcess", ""}, {"TextureProcess", ""},
        {"SkyboxProcess", ""},
    };

    // A point's image file, "name" in "capture/images/", in the process code page; a name that
    // is no plain file name is refused with the line naming the description.
    static ZANO::String<char> image_file(const CaptureDescription &description, const TEXT &name) {
        ZANO::String<char> ret = ZANO::StringProc::cvt_u8s_as(name);
        ZANO::FileSystemProc::check_inner_name(
            ZANO::String<char>::make(description.working_path(), "capture/data.zunth"), ret);
        return ret;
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

    // One view per capture point.
    struct NDS_mPanoramaView : SplitToolkit::PANORAMA_VIEW {
        // The point's image inside "capture/images/".
        ZANO::String<char> mImageFile;
    };

    struct NDS_mFloorGroup : SplitToolkit::FLOOR_GROUP {};

    struct CAPTURE_RECORD {
        TEXT mCaptureName;
        TEXT mCameraType;
        ZANO::String<char> mResolution;
        ZANO::Array<NDS_mPanoramaView> mPanoramaView;
        ZANO::Array<NDS_mFloorGroup> mFloorGroup;
    };

    // Reads "capture/data.zunth" into capture unless the capture is ignored: its name, camera and
    // resolution, one view per point, filled by read_points(description, points) with the
    // toolkit's point loop, and the floors.
    template <class CAPTURE, class READ_POINTS>
    static void read_capture(const ZANO::String<char> &working_path, const CON_mSetting &setting,
                             CAPTURE &capture, READ_POINTS &&read_points) {
        SplitToolkit::read_capture_description(
            working_path, setting, capture, "CON_mCaptureDatazunth",
            [&](const CaptureDescription &description, const ZANO::Array<ZANO::JsonParser> &points) {
                capture.mPanoramaView = ZANO::Array<NDS_mPanoramaView>(points.length());
                read_points(description, points);
                SplitToolkit::read_capture_floors(description.root(), capture.mFloorGroup);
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
