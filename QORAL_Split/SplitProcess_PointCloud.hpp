#pragma once
// The frame of variants 16 and 25: point-cloud captures whose points give one view each, with a
// depth map beside the view's images. A run writes the split task of the variant's block table,
// the stitch task, checks every file it names, copies the depth maps to "caches/depthmap/" under
// their views' names, writes the floor groups and the project file with its expected time. The
// two variants differ only in their table.

#include "SplitProcess_Panoramic.hpp"

#include <type_traits>

namespace QORAL {

class PointCloudProc {
public:
    using SHARED = SplitProcess::Private::Implement<ZANO::ARGC<0>>;
    using TEXT = ZANO::String<ZANO::STRU8>;
    // A copy's target, then its source: absolute paths.
    using PATH_PAIR = ZANO::Array<ZANO::String<char>, ZANO::ARGC<2>>;

    // A view with the files of its point beside the images: narrow names relative to "capture/".
    struct POINT_CLOUD_VIEW : PanoramicProc::PANORAMA_VIEW {
        ZANO::String<char> mDepthmapFile;
        ZANO::String<char> mIntensityFile;

        POINT_CLOUD_VIEW() : PanoramicProc::PANORAMA_VIEW(), mDepthmapFile(), mIntensityFile() {}
    };

    // The capture record: one view and one stitch record per point, at the point's position. The
    // point index holds per point its view's position; the names map each point's "name" to it.
    template <class VIEW, class IMAGE, class VIDEO, class FLOOR> struct POINT_CLOUD_CAPTURE {
        TEXT mName;
        TEXT mCamType;
        ZANO::String<char> mResolution;
        ZANO::Array<VIEW> mPanoramaView;
        ZANO::Array<IMAGE> mImageStitchFile;
        ZANO::Array<VIDEO> mVideoStitchFile;
        ZANO::ArrayList<ZANO::Array<std::int64_t, ZANO::ARGC<2>>> mPointViewList;
        ZANO::Set<TEXT> mPointNameSet;
        double mMaxDepthDist;
        ZANO::Array<FLOOR> mFloorGroup;

        POINT_CLOUD_CAPTURE()
            : mName(), mCamType(), mResolution(), mPanoramaView(), mImageStitchFile(), mVideoStitchFile(),
              mPointViewList(), mPointNameSet(), mMaxDepthDist(0.0), mFloorGroup() {}
    };

    // Reads "capture/data.zunth" into capture, unless the capture is ignored: one view and one
    // stitch record per point, the depth map from "imgs" position 1 (and the intensity image from
    // 2), the sources from position first_source on (every hdrCnt-th position per exposure): 2 in
    // the point-cloud captures, 3 in the depth captures, whose position 2 is the intensity image.
    // Then the videos, the depth limit and the floors. A broken rule fails with the check of its
    // text; a name that would leave "capture/" is refused before any file is opened by it.
    template <class CAPTURE>
    static void read_capture(const ZANO::String<char> &working_path, const SHARED::CON_mSetting &setting,
                             CAPTURE &capture, const std::int64_t &first_source);

    // The depth map of each view and its copy: working path + "caches/depthmap/" + view name +
    // ".png", from working path + "capture/" + the view's depth-map name.
    template <class VIEW>
    static ZANO::Array<PATH_PAIR> depthmap_files(const ZANO::String<char> &working_path,
                                                 const ZANO::Array<VIEW> &views);

    // Each pair's source exists, or the run stops with "missing file : " before it; the target is
    // replaced by a copy of it. Views sharing a name share a target: the later one's map stays.
    static void copy_files(const ZANO::Array<PATH_PAIR> &pairs);

private:
    // The entry's "name" as narrow text, refused when it would leave "capture/".
    static ZANO::String<char> capture_name(const CaptureDescription &description,
                                           const ZANO::JsonParser &entry);
};

template <class VIEW>
ZANO::Array<PointCloudProc::PATH_PAIR> PointCloudProc::depthmap_files(const ZANO::String<char> &working_path,
                                                                      const ZANO::Array<VIEW> &views) {
    ConsoleProc::info("CON_mPanoramaSplitFile");
    ZANO::Array<PATH_PAIR> ret(views.length());
    for (std::int64_t i = 0; i < views.length(); i++) {
        const ZANO::String<char> name = ZANO::StringProc::cvt_u8s_as(views[i].mName);
        ret[i][0] = ZANO::String<char>::make(working_path, "caches/depthmap/", name, ".png");
        ret[i][1] = ZANO::String<char>::make(working_path, "capture/", views[i].mDepthmapFile);
    }
    return ret;
}

template <class CAPTURE>
void PointCloudProc::read_capture(const ZANO::String<char> &working_path, const SHARED::CON_mSetting &setting,
                                  CAPTURE &capture, const std::int64_t &first_source) {
    using ZANO::VAR_NONE;
    using ZANO::operator""_u8;
    using VIEW = std::remove_cvref_t<decltype(capture.mPanoramaView[0])>;
    using IMAGE = std::remove_cvref_t<decltype(capture.mImageStitchFile[0])>;
    using VIDEO = std::remove_cvref_t<decltype(capture.mVideoStitchFile[0])>;
    using FLOOR = std::remove_cvref_t<decltype(capture.mFloorGroup[0])>;
    // The calibration file by the first source's size.
    static constexpr PanoramicProc::CALIBRATION kCalibration[] = {{5472, 3648, "capture/Up.txt"},
                                                                  {2592, 1944, "capture/Down.txt"}};
    ConsoleProc::info("CON_mCaptureDatazunth");
    if (setting.mIgnoreCaptureData)
        return;
    const CaptureDescription description(working_path);
    const ZANO::JsonParser &root = description.root();
    capture.mName = root.child("name"_u8).value(TEXT());
    capture.mCamType = root.child("cam"_u8).child("type"_u8).value(TEXT());
    capture.mResolution = root.child("resolution"_u8).value(ZANO::String<char>("0"));
    const ZANO::Array<ZANO::JsonParser> points = PanoramicProc::list_of(root, "points"_u8);
    const std::int64_t n = points.length();
    capture.mPanoramaView = ZANO::Array<VIEW>(n);
    capture.mImageStitchFile = ZANO::Array<IMAGE>(n);
    for (std::int64_t i = 0; i < n; i++) {
        const ZANO::JsonParser &entry = points[i];
        const std::int64_t index =
            PanoramicProc::read_point_key(entry, capture.mPointViewList, capture.mPointNameSet, i);
        const std::int64_t hdr = entry.child("hdr"_u8).value(std::int64_t(0));
        const std::int64_t h = entry.child("hdrCnt"_u8).value(std::int64_t(3));
        const ZANO::Array<ZANO::JsonParser> imgs = CaptureDescription::window(entry.child("imgs"_u8), 26);
        const PanoramicProc::CAPTURE_POINT point{description, entry, imgs, hdr};
        VIEW &view = capture.mPanoramaView[i];
        IMAGE &image = capture.mImageStitchFile[i];
        view.mName = PanoramicProc::view_name(index, 0);
        image.mDst1 = PanoramicProc::join("caches/images/", view.mName, ".jpg");
        image.mName = view.mName;
        if (hdr != 0 && hdr != 1)
            dynamic_assert(false);
        image.mRaw1 = point.file(0);
        view.mDepthmapFile = capture_name(description, imgs[1]);
        view.mIntensityFile = capture_name(description, imgs[2]);
        if (hdr == 1) {
            const std::int64_t r11x = h;
            dynamic_assert(r11x >= 1);
        }
        const std::int64_t step = hdr == 1 ? h : 1;
        for (std::int64_t k = 0; k < 6; k++) {
            image.mSrc1[k] = point.file(PanoramicProc::window_position(first_source, step, k));
            if (hdr == 1 && h >= 2)
                image.mSrc2[k] = point.file(PanoramicProc::window_position(first_source + 1, step, k));
            if (hdr == 1 && h >= 3)
                image.mSrc3[k] = point.file(PanoramicProc::window_position(first_source + 2, step, k));
        }
        const ZANO::String<char> path = description.in_working_path(image.mSrc1[0]);
        ConsistencyProc::check_file_existance(path);
        image.mConfig = PanoramicProc::calibration_of(path, kCalibration);
        image.mHdr = hdr == 1;
        image.mHdrCnt = image.mHdr ? h : 0;
        image.mResolution = 1;
        image.mIsMain = true;
        image.mGain = PanoramicProc::read_gain(entry);
        PanoramicProc::read_pose(entry, view);
        view.mImu = entry.child("imu"_u8).value(TEXT());
    }
    const ZANO::Array<ZANO::JsonParser> videos = PanoramicProc::list_of(root, "videoList"_u8);
    capture.mVideoStitchFile = ZANO::Array<VIDEO>(videos.length());
    for (std::int64_t j = 0; j < videos.length(); j++) {
        const ZANO::JsonParser &entry = videos[j];
        const TEXT point_name = entry.child("pointName"_u8).value(TEXT());
        const std::int64_t jx = capture.mPointNameSet.map(point_name);
        dynamic_assert(jx != VAR_NONE);
        const IMAGE &image = capture.mImageStitchFile[capture.mPointViewList[jx][0]];
        VIDEO &video = capture.mVideoStitchFile[j];
        video.mName = image.mName;
        video.mDst1 = PanoramicProc::join("caches/videos/", video.mName, ".mp4");
        video.mDst4 = PanoramicProc::join("caches/videos/", video.mName, ".flv");
        video.mHdr = image.mHdr;
        video.mSrc1 = description.capture_file(entry, "videoName"_u8);
        video.mSrc3 = image.mDst1;
        video.mCon = image.mConfig;
    }
    capture.mMaxDepthDist = root.child("maxDepthDist"_u8).value(50.0);
    const ZANO::Array<ZANO::JsonParser> floors = PanoramicProc::list_of(root, "floor"_u8);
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

template <class ARG, const auto &BLOCKS>
class PointCloudFrame : public SplitProcess::Private::VariantFrame<ARG> {
public:
    using FRAME = SplitProcess::Private::VariantFrame<ARG>;
    using typename FRAME::ACT_mWorkingPath;
    using typename FRAME::CON_mSetting;
    using typename FRAME::VAR_mWorkingPath;

    struct NDS_mPanoramaView : PointCloudProc::POINT_CLOUD_VIEW {};
    struct NDS_mImageStitchFile : PanoramicProc::IMAGE_STITCH_FILE {};
    struct NDS_mVideoStitchFile : PanoramicProc::VIDEO_STITCH_FILE {};
    struct NDS_mFloorGroup : PanoramicProc::FLOOR_GROUP {};

    // "capture/data.zunth": one view per point, its sources from "imgs" position 2 on.
    struct CON_mCaptureDatazunth
        : PointCloudProc::POINT_CLOUD_CAPTURE<NDS_mPanoramaView, NDS_mImageStitchFile, NDS_mVideoStitchFile,
                                              NDS_mFloorGroup> {
        explicit CON_mCaptureDatazunth(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ZANO::ARGVP<CON_mSetting>);
            tree.then([this, &path, &setting] {
                PointCloudProc::read_capture(path.mWorkingPath, setting, *this, 2);
            });
        }
    };

    using NODES = PanoramicNodes<ARG, BLOCKS>;
    using CON_mStitchMainParam = typename NODES::CON_mStitchMainParam;
    using ACT_mSplitDataJson = typename NODES::ACT_mSplitDataJson;
    using ACT_mStitchDataJson = typename NODES::ACT_mStitchDataJson;
    using ACT_mFloorGroupJson = typename NODES::ACT_mFloorGroupJson;

    struct CON_mPanoramaSplitFile {
        ZANO::Array<PointCloudProc::PATH_PAIR> mPanoramaSplitDepthmapFile;

        explicit CON_mPanoramaSplitFile(ZANO::SyntaxTree &tree) : mPanoramaSplitDepthmapFile() {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const auto &views = tree.stack(ZANO::ARGVP<CON_mCaptureDatazunth>).mPanoramaView;
            tree.then([this, &path, &views] {
                mPanoramaSplitDepthmapFile = PointCloudProc::depthmap_files(path.mWorkingPath, views);
            });
        }
    };

    // Every file the stitch task names exists, then the depth maps are copied.
    struct ACT_mSplitImages {
        explicit ACT_mSplitImages(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const auto &depthmaps =
                tree.stack(ZANO::ARGVP<CON_mPanoramaSplitFile>).mPanoramaSplitDepthmapFile;
            const auto &images = tree.stack(ZANO::ARGVP<CON_mCaptureDatazunth>).mImageStitchFile;
            const auto &videos = tree.stack(ZANO::ARGVP<CON_mCaptureDatazunth>).mVideoStitchFile;
            tree.then([&path, &depthmaps, &images, &videos] {
                PanoramicProc::check_stitch_sources(path.mWorkingPath, images, videos);
                PointCloudProc::copy_files(depthmaps);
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

    // The project record with the creation time as text and four minutes a view.
    struct CON_mProject : NDS_mProject {
        explicit CON_mProject(ZANO::SyntaxTree &tree) : NDS_mProject() {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const auto &views = tree.stack(ZANO::ARGVP<CON_mCaptureDatazunth>).mPanoramaView;
            const auto &time_point = tree.stack(ZANO::ARGVP<SUB_mBuildTimePointString>).mTimePointString;
            const auto &duration = tree.stack(ZANO::ARGVP<SUB_mBuildTimePointString>).mDurationString;
            tree.then([this, &path, &views, &time_point, &duration] {
                SplitNodeProc::read_project_with_times(path.mWorkingPath, time_point, duration,
                                                       views.length(), false, *this);
            });
        }
    };

    struct ACT_mProjectJson : SplitProcess::Private::ProjectJsonAction<CON_mProject> {
        using SplitProcess::Private::ProjectJsonAction<CON_mProject>::ProjectJsonAction;
    };

    void execute() override {
        this->template execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mStitchDataJson,
                                       ACT_mSplitImages, ACT_mFloorGroupJson, ACT_mProjectJson>();
    }
};

} // namespace QORAL
