#pragma once
// The frame of variants 20 and 27: depth captures without image maps. Every point gives one view,
// whose "imgs" hold the raw image, the depth map, the intensity image and then the sources; a run
// measures the panorama resolution on the first depth map before it writes the split task, copies
// the reconstruction data, the parameters, the depth maps and the intensity images, and writes
// the motion-sensor texts, the floor groups and the project file with its times. The two variants
// differ only in their split blocks.

#include "SplitProcess_PointCloud.hpp"

namespace QORAL {

class PlainDepthProc {
public:
    using SHARED = SplitProcess::Private::Implement<ZANO::ARGC<0>>;
    using PATH_PAIR = PointCloudProc::PATH_PAIR;

    // The size of the panoramas: the first depth map's, held against the capture's depth limit
    // (100: 4096x2048, 50: 2048x1024, any other: any size). With the capture ignored, the first
    // ".png" an earlier run left in "caches/depthmap" in byte order of the names, at any size.
    // high is set for 4096x2048. A size the limit refuses fails its check; a map that is missing
    // or no 16-bit grey image fails in the image loader.
    static void panorama_resolution(const ZANO::String<char> &working_path,
                                    const SHARED::CON_mSetting &setting,
                                    const ZANO::Array<PATH_PAIR> &mPanoramaSplitDepthmapFile,
                                    const double &max_depth_dist,
                                    ZANO::Array<std::int64_t, ZANO::ARGC<2>> &mPanoramaResolution,
                                    bool &high);

    // The "resolution" member of the split task's "Common" block: "cx", "cy" and "high".
    static void write_resolution(TaskFileWriter &writer,
                                 const ZANO::Array<std::int64_t, ZANO::ARGC<2>> &resolution,
                                 const bool &high);
};

template <class ARG, const auto &BLOCKS>
class PlainDepthFrame : public SplitProcess::Private::VariantFrame<ARG> {
public:
    using FRAME = SplitProcess::Private::VariantFrame<ARG>;
    using typename FRAME::ACT_mWorkingPath;
    using typename FRAME::CON_mSetting;
    using typename FRAME::VAR_mWorkingPath;

    struct NDS_mPanoramaView : PointCloudProc::POINT_CLOUD_VIEW {};
    struct NDS_mImageStitchFile : PanoramicProc::IMAGE_STITCH_FILE {};
    struct NDS_mVideoStitchFile : PanoramicProc::VIDEO_STITCH_FILE {};
    struct NDS_mFloorGroup : PanoramicProc::FLOOR_GROUP {};

    // "capture/data.zunth": one view per point, its sources from "imgs" position 3 on.
    struct CON_mCaptureDatazunth
        : PointCloudProc::POINT_CLOUD_CAPTURE<NDS_mPanoramaView, NDS_mImageStitchFile, NDS_mVideoStitchFile,
                                              NDS_mFloorGroup> {
        explicit CON_mCaptureDatazunth(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ZANO::ARGVP<CON_mSetting>);
            tree.then([this, &path, &setting] {
                PointCloudProc::read_capture(path.mWorkingPath, setting, *this, 3);
            });
        }
    };

    // The depth maps' copies under "caches/depthmap/", then the intensity images' under
    // "caches/intensity/".
    struct CON_mPanoramaSplitFile {
        ZANO::Array<PointCloudProc::PATH_PAIR> mPanoramaSplitDepthmapFile;
        ZANO::Array<PointCloudProc::PATH_PAIR> mPanoramaSplitIntensityFile;

        explicit CON_mPanoramaSplitFile(ZANO::SyntaxTree &tree)
            : mPanoramaSplitDepthmapFile(), mPanoramaSplitIntensityFile() {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const auto &views = tree.stack(ZANO::ARGVP<CON_mCaptureDatazunth>).mPanoramaView;
            tree.then([this, &path, &views] {
                mPanoramaSplitDepthmapFile = PointCloudProc::depthmap_files(path.mWorkingPath, views);
                mPanoramaSplitIntensityFile =
                    PointCloudProc::view_files(path.mWorkingPath, views, "caches/intensity/",
                                               &PointCloudProc::POINT_CLOUD_VIEW::mIntensityFile);
            });
        }
    };

    struct CON_mPanoramaResolution {
        ZANO::Array<std::int64_t, ZANO::ARGC<2>> mPanoramaResolution;
        bool mHigh;

        explicit CON_mPanoramaResolution(ZANO::SyntaxTree &tree) : mPanoramaResolution(), mHigh(false) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ZANO::ARGVP<CON_mSetting>);
            const auto &depth = tree.stack(ZANO::ARGVP<CON_mPanoramaSplitFile>).mPanoramaSplitDepthmapFile;
            const double &max_depth_dist = tree.stack(ZANO::ARGVP<CON_mCaptureDatazunth>).mMaxDepthDist;
            tree.then([this, &path, &setting, &depth, &max_depth_dist] {
                PlainDepthProc::panorama_resolution(path.mWorkingPath, setting, depth, max_depth_dist,
                                                    mPanoramaResolution, mHigh);
            });
        }
    };

    struct ACT_mSplitDataJson {
        explicit ACT_mSplitDataJson(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ZANO::ARGVP<CON_mSetting>);
            const auto &resolution = tree.stack(ZANO::ARGVP<CON_mPanoramaResolution>).mPanoramaResolution;
            const bool &high = tree.stack(ZANO::ARGVP<CON_mPanoramaResolution>).mHigh;
            tree.then([&path, &setting, &resolution, &high] {
                SplitToolkit::write_split_data_json(
                    path.mWorkingPath, setting, BLOCKS,
                    [&](TaskFileWriter &writer, const SplitToolkit::SPLIT_BLOCK &block) {
                        if (block.mPeltaType.size() > 0)
                            PlainDepthProc::write_resolution(writer, resolution, high);
                    });
            });
        }
    };

    using NODES = PanoramicNodes<ARG, BLOCKS>;
    using CON_mStitchMainParam = typename NODES::CON_mStitchMainParam;
    using ACT_mStitchDataJson = typename NODES::ACT_mStitchDataJson;
    using ACT_mSFMDataBin = typename NODES::ACT_mSFMDataBin;
    using ACT_mParametersJson = typename NODES::ACT_mParametersJson;
    using ACT_mImagesIMUInfo = typename NODES::ACT_mImagesIMUInfo;
    using ACT_mFloorGroupJson = typename NODES::ACT_mFloorGroupJson;

    struct ACT_mSplitImages {
        explicit ACT_mSplitImages(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const auto &depth = tree.stack(ZANO::ARGVP<CON_mPanoramaSplitFile>).mPanoramaSplitDepthmapFile;
            const auto &intensity =
                tree.stack(ZANO::ARGVP<CON_mPanoramaSplitFile>).mPanoramaSplitIntensityFile;
            const auto &images = tree.stack(ZANO::ARGVP<CON_mCaptureDatazunth>).mImageStitchFile;
            const auto &videos = tree.stack(ZANO::ARGVP<CON_mCaptureDatazunth>).mVideoStitchFile;
            tree.then([&path, &depth, &intensity, &images, &videos] {
                PanoramicProc::check_stitch_sources(path.mWorkingPath, images, videos);
                PointCloudProc::copy_files(depth);
                PointCloudProc::copy_files(intensity);
            });
        }
    };

    struct SUB_mBuildAlignIntString : SplitProcess::Private::AlignIntStringFunction {
        using AlignIntStringFunction::AlignIntStringFunction;
    };

    struct SUB_mBuildTimePointString
        : SplitProcess::Private::TimePointStringFunction<SUB_mBuildAlignIntString> {
        using SplitProcess::Private::TimePointStringFunction<
            SUB_mBuildAlignIntString>::TimePointStringFunction;
    };

    struct CON_mProject : NDS_mProject {
        explicit CON_mProject(ZANO::SyntaxTree &tree) : NDS_mProject() {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const auto &views = tree.stack(ZANO::ARGVP<CON_mCaptureDatazunth>).mPanoramaView;
            const bool &high = tree.stack(ZANO::ARGVP<CON_mPanoramaResolution>).mHigh;
            const auto &time_point = tree.stack(ZANO::ARGVP<SUB_mBuildTimePointString>).mTimePointString;
            const auto &duration = tree.stack(ZANO::ARGVP<SUB_mBuildTimePointString>).mDurationString;
            tree.then([this, &path, &views, &high, &time_point, &duration] {
                SplitNodeProc::read_project_with_times(path.mWorkingPath, time_point, duration,
                                                       views.length(), high, *this);
            });
        }
    };

    struct ACT_mProjectJson : SplitProcess::Private::ProjectJsonAction<CON_mProject> {
        using SplitProcess::Private::ProjectJsonAction<CON_mProject>::ProjectJsonAction;
    };

    void execute() override {
        this->template execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mStitchDataJson,
                                       ACT_mSFMDataBin, ACT_mParametersJson, ACT_mSplitImages,
                                       ACT_mImagesIMUInfo, ACT_mFloorGroupJson, ACT_mProjectJson>();
    }
};

} // namespace QORAL
