#pragma once
// The frame of variants 20 and 27: depth captures without image maps. Every point gives one view,
// whose "imgs" hold the raw image, the depth map, the intensity image and then the sources; a run
// measures the panorama resolution on the first depth map before it writes the split task, copies
// the reconstruction data, the parameters, the depth maps and the intensity images, and writes
// the motion-sensor texts, the floor groups and the project file with its times. The two variants
// differ only in their split blocks.

#include "SplitProcess_Panoramic.hpp"
#include "zano_images.hpp"

namespace QORAL {

class PlainDepthProc {
public:
    using SHARED = SplitProcess::Private::Implement<ZANO::ARGC<0>>;
    using TEXT = ZANO::String<ZANO::STRU8>;
    // Pairs of a copy's target and its source, absolute narrow paths, one per view.
    using SPLIT_FILES = ZANO::Array<ZANO::Array<ZANO::String<char>, ZANO::ARGC<2>>>;

    // A view with its depth map and intensity image, names relative to "capture/".
    struct DEPTH_VIEW : PanoramicProc::PANORAMA_VIEW {
        ZANO::String<char> mDepthmapFile;
        ZANO::String<char> mIntensityFile;

        DEPTH_VIEW() : mDepthmapFile(), mIntensityFile() {}
    };

    template <class VIEW, class IMAGE, class VIDEO, class FLOOR> struct DEPTH_CAPTURE {
        TEXT mCaptureName;
        TEXT mCameraType;
        ZANO::String<char> mResolution;
        ZANO::Array<VIEW> mPanoramaView;
        ZANO::Array<IMAGE> mImageStitchFile;
        ZANO::Array<VIDEO> mVideoStitchFile;
        ZANO::ArrayList<ZANO::Array<std::int64_t, ZANO::ARGC<2>>> mPointViewList;
        ZANO::Set<TEXT> mPointNameSet;
        double mMaxDepthDist;
        ZANO::Array<FLOOR> mFloorGroup;

        DEPTH_CAPTURE()
            : mCaptureName(), mCameraType(), mResolution(), mPanoramaView(), mImageStitchFile(), mVideoStitchFile(),
              mPointViewList(), mPointNameSet(), mMaxDepthDist(0.0), mFloorGroup() {}
    };

    template <class CAPTURE>
    static void read_capture(const ZANO::String<char> &working_path, const SHARED::CON_mSetting &setting,
                             CAPTURE &capture);

    template <class VIEW>
    static void split_files(const ZANO::String<char> &working_path, const ZANO::Array<VIEW> &views,
                            SPLIT_FILES &depth, SPLIT_FILES &intensity);

    static void panorama_resolution(const ZANO::String<char> &working_path, const SHARED::CON_mSetting &setting,
                                    const SPLIT_FILES &mPanoramaSplitDepthmapFile, const double &max_depth_dist,
                                    ZANO::Array<std::int64_t, ZANO::ARGC<2>> &mPanoramaResolution, bool &high);

    static void copy_split_files(const SPLIT_FILES &files);

    static void write_resolution(TaskFileWriter &writer, const ZANO::Array<std::int64_t, ZANO::ARGC<2>> &resolution,
                                 const bool &high);

    static ZANO::String<char> map_name(const SplitToolkit::CAPTURE_POINT &point, const std::int64_t &j);
};

template <class ARG, const auto &BLOCKS>
class PlainDepthFrame : public SplitProcess::Private::VariantFrame<ARG> {
public:
    using FRAME = SplitProcess::Private::VariantFrame<ARG>;
    using typename FRAME::VAR_mWorkingPath;
    using typename FRAME::CON_mSetting;
    using typename FRAME::ACT_mWorkingPath;

    struct NDS_mPanoramaView : PlainDepthProc::DEPTH_VIEW {};
    struct NDS_mImageStitchFile : PanoramicProc::IMAGE_STITCH_FILE {};
    struct NDS_mVideoStitchFile : PanoramicProc::VIDEO_STITCH_FILE {};
    struct NDS_mFloorGroup : PanoramicProc::FLOOR_GROUP {};

    struct CON_mCaptureDatazunth
        : PlainDepthProc::DEPTH_CAPTURE<NDS_mPanoramaView, NDS_mImageStitchFile, NDS_mVideoStitchFile,
                                        NDS_mFloorGroup> {
        explicit CON_mCaptureDatazunth(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ZANO::ARGVP<CON_mSetting>);
            tree.then([this, &path, &setting] { PlainDepthProc::read_capture(path.mWorkingPath, setting, *this); });
        }
    };

    struct CON_mPanoramaSplitFile {
        PlainDepthProc::SPLIT_FILES mPanoramaSplitDepthmapFile;
        PlainDepthProc::SPLIT_FILES mPanoramaSplitIntensityFile;

        explicit CON_mPanoramaSplitFile(ZANO::SyntaxTree &tree)
            : mPanoramaSplitDepthmapFile(), mPanoramaSplitIntensityFile() {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const auto &views = tree.stack(ZANO::ARGVP<CON_mCaptureDatazunth>).mPanoramaView;
            tree.then([this, &path, &views] {
                PlainDepthProc::split_files(path.mWorkingPath, views, mPanoramaSplitDepthmapFile,
                                            mPanoramaSplitIntensityFile);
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
            const auto &intensity = tree.stack(ZANO::ARGVP<CON_mPanoramaSplitFile>).mPanoramaSplitIntensityFile;
            const auto &images = tree.stack(ZANO::ARGVP<CON_mCaptureDatazunth>).mImageStitchFile;
            const auto &videos = tree.stack(ZANO::ARGVP<CON_mCaptureDatazunth>).mVideoStitchFile;
            tree.then([&path, &depth, &intensity, &images, &videos] {
                PanoramicProc::check_stitch_sources(path.mWorkingPath, images, videos);
                PlainDepthProc::copy_split_files(depth);
                PlainDepthProc::copy_split_files(intensity);
            });
        }
    };

    struct SUB_mBuildAlignIntString : SplitProcess::Private::AlignIntStringFunction {
        using AlignIntStringFunction::AlignIntStringFunction;
    };

    struct SUB_mBuildTimePointString
        : SplitProcess::Private::TimePointStringFunction<SUB_mBuildAlignIntString> {
        using SplitProcess::Private::TimePointStringFunction<SUB_mBuildAlignIntString>::TimePointStringFunction;
    };

    struct CON_mProject : NDS_mProject {
        explicit CON_mProject(ZANO::SyntaxTree &tree) : NDS_mProject() {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const auto &views = tree.stack(ZANO::ARGVP<CON_mCaptureDatazunth>).mPanoramaView;
            const bool &high = tree.stack(ZANO::ARGVP<CON_mPanoramaResolution>).mHigh;
            const auto &time_point = tree.stack(ZANO::ARGVP<SUB_mBuildTimePointString>).mTimePointString;
            const auto &duration = tree.stack(ZANO::ARGVP<SUB_mBuildTimePointString>).mDurationString;
            tree.then([this, &path, &views, &high, &time_point, &duration] {
                SplitNodeProc::read_project_with_times(path.mWorkingPath, time_point, duration, views.length(),
                                                       high, *this);
            });
        }
    };

    struct ACT_mProjectJson : SplitProcess::Private::ProjectJsonAction<CON_mProject> {
        using SplitProcess::Private::ProjectJsonAction<CON_mProject>::ProjectJsonAction;
    };

    void execute() override {
        this->template execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mStitchDataJson, ACT_mSFMDataBin,
                                       ACT_mParametersJson, ACT_mSplitImages, ACT_mImagesIMUInfo,
                                       ACT_mFloorGroupJson, ACT_mProjectJson>();
    }
};

// ---------------------------------------------------------------------------------------------
// The template bodies

template <class CAPTURE>
void PlainDepthProc::read_capture(const ZANO::String<char> &working_path, const SHARED::CON_mSetting &setting,
                                  CAPTURE &capture) {
    using ZANO::VAR_NONE;
    using ZANO::operator""_u8;
    using VIEW = std::remove_cvref_t<decltype(capture.mPanoramaView[0])>;
    using IMAGE = std::remove_cvref_t<decltype(capture.mImageStitchFile[0])>;
    using VIDEO = std::remove_cvref_t<decltype(capture.mVideoStitchFile[0])>;
    using FLOOR = std::remove_cvref_t<decltype(capture.mFloorGroup[0])>;
    static constexpr SplitToolkit::CALIBRATION kCalibration[] = {{5472, 3648, "capture/Up.txt"},
                                                                  {2592, 1944, "capture/Down.txt"}};
    ConsoleProc::info("CON_mCaptureDatazunth");
    if (setting.mIgnoreCaptureData)
        return;
    const CaptureDescription description(working_path);
    const ZANO::JsonParser &root = description.root();
    SplitToolkit::read_capture_header(root, capture);
    const ZANO::Array<ZANO::JsonParser> points = SplitToolkit::list_of(root, "points"_u8);
    const std::int64_t n = points.length();
    capture.mPanoramaView = ZANO::Array<VIEW>(n);
    capture.mImageStitchFile = ZANO::Array<IMAGE>(n);
    for (std::int64_t i = 0; i < n; i++) {
        const ZANO::JsonParser &p = points[i];
        VIEW &v = capture.mPanoramaView[i];
        IMAGE &s = capture.mImageStitchFile[i];
        const std::int64_t index =
            SplitToolkit::read_point_key(p, capture.mPointViewList, capture.mPointNameSet, i);
        const std::int64_t hdr = p.child("hdr"_u8).value(std::int64_t(0));
        const std::int64_t h = p.child("hdrCnt"_u8).value(std::int64_t(3));
        const ZANO::Array<ZANO::JsonParser> imgs = CaptureDescription::window(p.child("imgs"_u8), 26);
        const SplitToolkit::CAPTURE_POINT point{description, p, imgs, hdr};
        v.mName = SplitToolkit::view_name(index, 0);
        s.mDst1 = SplitToolkit::join("caches/images/", v.mName, ".jpg");
        s.mName = v.mName;
        if (hdr != 0 && hdr != 1)
            dynamic_assert(false);
        s.mRaw1 = point.file(0);
        v.mDepthmapFile = map_name(point, 1);
        v.mIntensityFile = map_name(point, 2);
        if (hdr == 1) {
            const std::int64_t r11x = h;
            dynamic_assert(r11x >= 1);
            for (std::int64_t k = 0; k < 6; k++) {
                s.mSrc1[k] = point.file(SplitToolkit::window_position(3, h, k));
                if (h >= 2)
                    s.mSrc2[k] = point.file(SplitToolkit::window_position(4, h, k));
                if (h >= 3)
                    s.mSrc3[k] = point.file(SplitToolkit::window_position(5, h, k));
            }
        } else {
            for (std::int64_t k = 0; k < 6; k++)
                s.mSrc1[k] = point.file(3 + k);
        }
        const ZANO::String<char> path = description.in_working_path(s.mSrc1[0]);
        ConsistencyProc::check_file_existance(path);
        s.mConfig = SplitToolkit::calibration_of(path, kCalibration);
        s.mHdr = hdr == 1;
        s.mHdrCnt = s.mHdr ? h : 0;
        s.mResolution = 1;
        s.mIsMain = true;
        const ZANO::JsonParser awb = p.child("awb"_u8);
        s.mGain = ZANO::Array<double, ZANO::ARGC<3>>{awb.child("Rgain"_u8).value(1.0), awb.child("Ggain"_u8).value(1.0),
                                                     awb.child("Bgain"_u8).value(1.0)};
        const ZANO::Plain<ZANO::STRU8> axes[] = {"x"_u8, "y"_u8, "z"_u8};
        for (std::int64_t k = 0; k < 3; k++) {
            v.mPos[k] = p.child("pos"_u8).child(axes[k]).value(0.0);
            v.mEuler[k] = p.child("euler"_u8).child(axes[k]).value(0.0);
        }
        v.mRoom = p.child("room"_u8).value(std::int64_t(-1));
        v.mImu = p.child("imu"_u8).value(TEXT());
    }
    const ZANO::Array<ZANO::JsonParser> videos = SplitToolkit::list_of(root, "videoList"_u8);
    capture.mVideoStitchFile = ZANO::Array<VIDEO>(videos.length());
    for (std::int64_t j = 0; j < videos.length(); j++) {
        const ZANO::JsonParser &entry = videos[j];
        const TEXT point_name = entry.child("pointName"_u8).value(TEXT());
        const std::int64_t jx = capture.mPointNameSet.map(point_name);
        dynamic_assert(jx != VAR_NONE);
        const IMAGE &image = capture.mImageStitchFile[capture.mPointViewList[jx][0]];
        VIDEO &video = capture.mVideoStitchFile[j];
        video.mName = image.mName;
        video.mDst1 = SplitToolkit::join("caches/videos/", video.mName, ".mp4");
        video.mDst4 = SplitToolkit::join("caches/videos/", video.mName, ".flv");
        video.mHdr = image.mHdr;
        video.mSrc1 = description.capture_file(entry, "videoName"_u8);
        video.mSrc3 = image.mDst1;
        video.mCon = image.mConfig;
    }
    capture.mMaxDepthDist = root.child("maxDepthDist"_u8).value(50.0);
    const ZANO::Array<ZANO::JsonParser> floors = SplitToolkit::list_of(root, "floor"_u8);
    capture.mFloorGroup = ZANO::Array<FLOOR>(floors.length() > 0 ? floors.length() : 1);
    if (floors.length() == 0)
        capture.mFloorGroup[0].mName = TEXT("floor_0"_u8);
    for (std::int64_t j = 0; j < floors.length(); j++) {
        const std::int64_t r21x = floors[j].child("index"_u8).value(std::int64_t(0));
        dynamic_assert(r21x >= 0);
        capture.mFloorGroup[j].mIndex = r21x;
        capture.mFloorGroup[j].mName = floors[j].child("name"_u8).value(TEXT());
    }
}

template <class VIEW>
void PlainDepthProc::split_files(const ZANO::String<char> &working_path, const ZANO::Array<VIEW> &views,
                                 SPLIT_FILES &depth, SPLIT_FILES &intensity) {
    ConsoleProc::info("CON_mPanoramaSplitFile");
    depth = SPLIT_FILES(views.length());
    for (std::int64_t i = 0; i < views.length(); i++) {
        const ZANO::String<char> name = ZANO::StringProc::cvt_u8s_as(views[i].mName);
        depth[i][0] = ZANO::String<char>::make(working_path, "caches/depthmap/", name, ".png");
        depth[i][1] = ZANO::String<char>::make(working_path, "capture/", views[i].mDepthmapFile);
    }
    intensity = SPLIT_FILES(views.length());
    for (std::int64_t i = 0; i < views.length(); i++) {
        const ZANO::String<char> name = ZANO::StringProc::cvt_u8s_as(views[i].mName);
        intensity[i][0] = ZANO::String<char>::make(working_path, "caches/intensity/", name, ".png");
        intensity[i][1] = ZANO::String<char>::make(working_path, "capture/", views[i].mIntensityFile);
    }
}

} // namespace QORAL
