#pragma once
// What the panoramic variants share: their stitch records, the exposure reader, the stitch task
// writer, the source check, the motion-sensor texts, and the frame of their capture reader. It stands on the
// split toolkit (SplitToolkit.hpp), which every group shares; the depth group stitches its views with these
// records too.
//
// A variant derives its records from the record templates below, so every variant keeps types of
// its own, and names the node types of PanoramicNodes over its capture node and split blocks;
// variants 1, 12 and 26 have both from PanoramicFrame.
// The writers follow what a record declares it writes (its kWrites): the members mSrc3, mGain and
// mHdrCnt of a view, mSrc2 of a video, in the form its variant's task files take.

#include "SplitToolkit.hpp"

#include <cstdint>
#include <type_traits>

namespace QORAL {

class PanoramicProc {
public:
    using SHARED = SplitToolkit::SHARED;
    using TEXT = SplitToolkit::TEXT;
    template <std::int64_t N> using TEXTS = SplitToolkit::TEXTS<N>;
    using CAPTURE_POINT = SplitToolkit::CAPTURE_POINT;

    // ---- Records. Each variant derives its own types from these.

    // What a stitch record writes and reads beyond the members every record has: a property of
    // the record, so a member added to a record changes no file until its record says so.
    struct IMAGE_WRITES {
        bool mSrc3;
        bool mGain;
        bool mHdrCnt;
    };
    struct VIDEO_WRITES {
        bool mSrc2;
    };
    // What a capture record reads beyond its views and stitch records.
    struct CAPTURE_WRITES {
        bool mVideos;
        bool mFloors;
    };

    // One view to stitch from up to three exposures of six images: variants 12 and 26 and the
    // depth and point-cloud variants. Paths are UTF-8, relative to the working folder.
    struct IMAGE_STITCH_FILE {
        static constexpr IMAGE_WRITES kWrites = {.mSrc3 = true, .mGain = true, .mHdrCnt = true};

        TEXT mDst1;
        TEXT mName;
        TEXT mRaw1;
        TEXT mRaw2;
        TEXTS<6> mSrc1;
        TEXTS<6> mSrc2;
        TEXTS<6> mSrc3;
        TEXT mConfig;
        bool mHdr;
        ZANO::Array<double, ZANO::ARGC<3>> mGain;
        std::int64_t mHdrCnt;
        std::int64_t mResolution;
        bool mIsMain;

        IMAGE_STITCH_FILE()
            : mDst1(), mName(), mRaw1(), mRaw2(), mSrc1(), mSrc2(), mSrc3(), mConfig(), mHdr(false), mGain(),
              mHdrCnt(0), mResolution(0), mIsMain(false) {}
    };

    // One view to stitch from up to two exposures of four images: variant 1.
    struct IMAGE_STITCH_FILE_V1 {
        static constexpr IMAGE_WRITES kWrites = {.mSrc3 = false, .mGain = false, .mHdrCnt = false};

        TEXT mDst1;
        TEXT mName;
        TEXT mRaw1;
        TEXT mRaw2;
        TEXTS<4> mSrc1;
        TEXTS<4> mSrc2;
        TEXT mConfig;
        bool mHdr;
        std::int64_t mResolution;
        bool mIsMain;

        IMAGE_STITCH_FILE_V1()
            : mDst1(), mName(), mRaw1(), mRaw2(), mSrc1(), mSrc2(), mConfig(), mHdr(false), mResolution(0),
              mIsMain(false) {}
    };

    // One video, stitched with the first view of its point: variants 12 and 26 and the depth and
    // point-cloud variants. mReserved and mReservedText are carried and copied with the record,
    // but no reader fills them and no task file holds them.
    struct VIDEO_STITCH_FILE {
        static constexpr VIDEO_WRITES kWrites = {.mSrc2 = false};

        TEXT mDst1;
        TEXT mDst4;
        TEXT mName;
        bool mHdr;
        std::int32_t mReserved;
        TEXT mSrc1;
        TEXT mSrc3;
        TEXT mReservedText;
        TEXT mCon;

        VIDEO_STITCH_FILE()
            : mDst1(), mDst4(), mName(), mHdr(false), mReserved(0), mSrc1(), mSrc3(), mReservedText(),
              mCon() {}
    };

    // One video with its sound (mSrc2): variant 1.
    struct VIDEO_STITCH_FILE_V1 {
        static constexpr VIDEO_WRITES kWrites = {.mSrc2 = true};

        TEXT mDst1;
        TEXT mDst4;
        TEXT mName;
        bool mHdr;
        std::int32_t mReserved;
        TEXT mSrc1;
        TEXT mSrc2;
        TEXT mSrc3;
        TEXT mReservedText;
        TEXT mCon;

        VIDEO_STITCH_FILE_V1()
            : mDst1(), mDst4(), mName(), mHdr(false), mReserved(0), mSrc1(), mSrc2(), mSrc3(),
              mReservedText(), mCon() {}
    };

    // The capture record of variants 1, 12 and 26. The point index holds, per point in point
    // order, its two view positions {2i, 2i+1}; the names map each point's "name" to its pair.
    template <class VIEW, class IMAGE, class VIDEO, class FLOOR> struct PANORAMIC_CAPTURE {
        static constexpr CAPTURE_WRITES kCaptureWrites = {.mVideos = true, .mFloors = true};

        TEXT mName;
        TEXT mCamType;
        ZANO::String<char> mResolution;
        ZANO::Array<VIEW> mPanoramaView;
        ZANO::Array<IMAGE> mImageStitchFile;
        ZANO::Array<VIDEO> mVideoStitchFile;
        ZANO::ArrayList<ZANO::Array<std::int64_t, ZANO::ARGC<2>>> mPointViewList;
        ZANO::Set<TEXT> mPointNameSet;
        ZANO::Array<FLOOR> mFloorGroup;

        PANORAMIC_CAPTURE()
            : mName(), mCamType(), mResolution(), mPanoramaView(), mImageStitchFile(), mVideoStitchFile(),
              mPointViewList(), mPointNameSet(), mFloorGroup() {}
    };

    // The capture record of variant 17: views and stitch records only, no videos, no floors.
    template <class VIEW, class IMAGE> struct VIEW_CAPTURE {
        static constexpr CAPTURE_WRITES kCaptureWrites = {.mVideos = false, .mFloors = false};

        TEXT mName;
        TEXT mCamType;
        ZANO::String<char> mResolution;
        ZANO::Array<VIEW> mPanoramaView;
        ZANO::Array<IMAGE> mImageStitchFile;
        ZANO::ArrayList<ZANO::Array<std::int64_t, ZANO::ARGC<2>>> mPointViewList;
        ZANO::Set<TEXT> mPointNameSet;

        VIEW_CAPTURE()
            : mName(), mCamType(), mResolution(), mPanoramaView(), mImageStitchFile(), mPointViewList(),
              mPointNameSet() {}
    };

    // ---- The capture reader.

    // Reads "capture/data.zunth" into capture, unless the capture is ignored: the capture's name,
    // camera and resolution, then two views and two stitch records for each point, then a video
    // record for each video and the floors, when the record has them. read_point(point, images, ix) fills the
    // stitch records ix and ix + 1 of a point from its window: the frame names both views and their targets
    // and gives them the point's pose. A broken rule fails with the check of its text; what fails leaves the
    // record partly filled, which no node reads after the failure.
    template <class CAPTURE, class READ_POINT>
    static void read_capture(const ZANO::String<char> &working_path, const SHARED::CON_mSetting &setting,
                             CAPTURE &capture, std::int64_t window, READ_POINT &&read_point,
                             const ZANO::Plain<char> &node_name = "CON_mCaptureDatazunth");

    // Declares the capture node's dependencies on the graph and registers read_capture over it
    // as its body.
    template <class CAPTURE, class READ_POINT>
    static void declare_capture(ZANO::SyntaxTree &tree, CAPTURE &capture, std::int64_t window,
                                const READ_POINT &read_point) {
        const SHARED::VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<SHARED::VAR_mWorkingPath>);
        const SHARED::CON_mSetting &setting = tree.stack(ZANO::ARGVP<SHARED::CON_mSetting>);
        tree.then([&capture, &path, &setting, window, read_point] {
            read_capture(path.mWorkingPath, setting, capture, window, read_point);
        });
    }

    // What a first source that is missing, no image or of a size the calibration table lacks
    // does: it stops the run, or (variant 17) prints its lines and WARN "bad resolution" and
    // leaves the first view's calibration empty.
    enum class BAD_RESOLUTION { STOPS, WARNS };

    // The sources, exposures, gains and calibration of a point of variants 12, 17 and 26: six
    // images per exposure, up to three exposures ("hdrCnt") for the first view, six images for
    // the second; a bad first source as BAD says.
    template <class IMAGE, BAD_RESOLUTION BAD = BAD_RESOLUTION::STOPS>
    static void read_stereo_point(const CAPTURE_POINT &point, ZANO::Array<IMAGE> &images, std::int64_t ix);

    // The two checks of a point's exposures, under the texts of the reader that passes them, as
    // POINT_KEY_CHECKS are: an "hdr" other than 0 and 1, and an "hdrCnt" below 1.
    struct EXPOSURE_CHECKS {
        void (*mHdrKnown)();
        void (*mExposureCount)(std::int64_t count);
    };

    // The sources of a first view from window entry first_source on: six images of one exposure
    // for "hdr" 0; for "hdr" 1 up to three exposures of "hdrCnt" (3 when absent), whose sources
    // are interleaved, exposure by exposure, in runs of "hdrCnt" entries. Returns "hdrCnt".
    template <class IMAGE>
    static std::int64_t read_exposures(const CAPTURE_POINT &point, IMAGE &image, std::int64_t first_source,
                                       const EXPOSURE_CHECKS &checks);

    // The rest of a first view after its exposures: the ERROR line of a point with fewer than
    // needed "imgs" entries, the calibration of the first source by its size (the six-image kind),
    // a bad first source as BAD says, the exposure flags, the main view's resolution and the gain.
    template <class IMAGE, BAD_RESOLUTION BAD = BAD_RESOLUTION::STOPS>
    static void read_main_view(const CAPTURE_POINT &point, IMAGE &image, std::int64_t exposures,
                               std::int64_t needed);

    // ---- Bodies. Each prints node_name first: the node it serves, by default the node that
    // registers it in the panoramic variants.

    // "caches/stitch_data.json": the quality, one entry per view and one per video.
    template <class IMAGE, class VIDEO>
    static void write_stitch_data_json(const ZANO::String<char> &working_path,
                                       const SHARED::CON_mSetting &setting, const TEXT &stitch_main_param,
                                       const ZANO::Array<IMAGE> &images, const ZANO::Array<VIDEO> &videos,
                                       const ZANO::Plain<char> &node_name = "ACT_mStitchDataJson");

    // The same task of a capture without videos: "video_file" is an empty list on its key's line.
    template <class IMAGE>
    static void write_stitch_data_json(const ZANO::String<char> &working_path,
                                       const SHARED::CON_mSetting &setting, const TEXT &stitch_main_param,
                                       const ZANO::Array<IMAGE> &images,
                                       const ZANO::Plain<char> &node_name = "ACT_mStitchDataJson");

    // Stops the run at the first file the stitch task names that is missing, in the order the
    // stitching stage opens them. Changes nothing.
    template <class IMAGE, class VIDEO>
    static void check_stitch_sources(const ZANO::String<char> &working_path, const ZANO::Array<IMAGE> &images,
                                     const ZANO::Array<VIDEO> &videos,
                                     const ZANO::Plain<char> &node_name = "ACT_mSplitImages");

    // Checks the sources of one view, each exposure's in turn, and its calibration, as
    // check_stitch_sources checks them; not its raw images.
    template <class IMAGE>
    static void check_image_sources(SplitToolkit::CaptureFileChecks &checks, const IMAGE &image);

    // "caches/images/" + view name + ".txt" holding the view's motion-sensor text, byte for byte,
    // for each view that has one; a later view of the same name wins.
    template <class VIEW>
    static void write_imu_texts(const ZANO::String<char> &working_path, const ZANO::Array<VIEW> &views,
                                const ZANO::Plain<char> &node_name = "ACT_mImagesIMUInfo");

    // "awb" > "Rgain", "Ggain", "Bgain", 1.0 each when absent.
    static ZANO::Array<double, ZANO::ARGC<3>> read_gain(const ZANO::JsonParser &point);

    // The videos and floors of the description into capture, whose point index is filled: a
    // video takes the first view of its point. Fails "jx != VAR_NONE" for a video naming no
    // point, "r21x >= 0" for a negative floor index.
    template <class CAPTURE>
    static void read_capture_videos_and_floors(const CaptureDescription &description, CAPTURE &capture);

private:
    // The stitch task whose video list write_videos writes, of videos entries.
    template <class IMAGE, class WRITE_VIDEOS>
    static void write_stitch_task(const ZANO::String<char> &working_path, const SHARED::CON_mSetting &setting,
                                  const TEXT &stitch_main_param, const ZANO::Array<IMAGE> &images,
                                  const ZANO::Plain<char> &node_name, std::int64_t videos,
                                  WRITE_VIDEOS &&write_videos);

    template <std::int64_t N>
    static void write_sources(TaskFileWriter &writer, const ZANO::Plain<char> &stem, const TEXTS<N> &sources);

    template <class IMAGE> static void write_image_entry(TaskFileWriter &writer, const IMAGE &image);
    template <class VIDEO> static void write_video_entry(TaskFileWriter &writer, const VIDEO &video);
};

// The node types of panoramic variant ARG over its capture node, Implement<ARG>::
// CON_mCaptureDatazunth, and its split blocks: a variant names those it plays,
//     using NODES = PanoramicNodes<ZANO::ARGC<12>, kSplitBlocks12>;
//     using ACT_mSplitImages = NODES::ACT_mSplitImages;
// and each instance is a type of that variant alone. Each constructor declares its dependencies in
// the order of the node tables and registers one body with then.
template <class ARG, const auto &BLOCKS> struct PanoramicNodes {
    using SHARED = SplitProcess::Private::Implement<ZANO::ARGC<0>>;
    using VAR_mWorkingPath = SHARED::VAR_mWorkingPath;
    using CON_mSetting = SHARED::CON_mSetting;

    using TOOLKIT = ToolkitNodes<ARG, BLOCKS>;

    static const auto &capture(ZANO::SyntaxTree &tree) { return TOOLKIT::capture(tree); }

    struct CON_mStitchMainParam {
        ZANO::String<ZANO::STRU8> mStitchMainParam;

        explicit CON_mStitchMainParam(ZANO::SyntaxTree &tree) : mStitchMainParam() {
            const SHARED::CON_mDataJson &data_json = tree.stack(ZANO::ARGVP<SHARED::CON_mDataJson>);
            const ZANO::String<char> &resolution = capture(tree).mResolution;
            tree.then(SplitNodeProc::stitch_main_param_body(resolution, data_json, mStitchMainParam,
                                                            "CON_mStitchMainParam"));
        }
    };

    using ACT_mSplitDataJson = typename TOOLKIT::ACT_mSplitDataJson;
    using ACT_mSFMDataBin = typename TOOLKIT::ACT_mSFMDataBin;
    using ACT_mParametersJson = typename TOOLKIT::ACT_mParametersJson;
    using ACT_mFloorGroupJson = typename TOOLKIT::ACT_mFloorGroupJson;

    struct ACT_mStitchDataJson {
        explicit ACT_mStitchDataJson(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ZANO::ARGVP<CON_mSetting>);
            const CON_mStitchMainParam &main_param = tree.stack(ZANO::ARGVP<CON_mStitchMainParam>);
            const auto &images = capture(tree).mImageStitchFile;
            const auto &videos = capture(tree).mVideoStitchFile;
            tree.then([&path, &setting, &main_param, &images, &videos] {
                PanoramicProc::write_stitch_data_json(path.mWorkingPath, setting, main_param.mStitchMainParam,
                                                      images, videos);
            });
        }
    };

    struct ACT_mSplitImages {
        explicit ACT_mSplitImages(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const auto &images = capture(tree).mImageStitchFile;
            const auto &videos = capture(tree).mVideoStitchFile;
            tree.then([&path, &images, &videos] {
                PanoramicProc::check_stitch_sources(path.mWorkingPath, images, videos);
            });
        }
    };

    struct ACT_mImagesIMUInfo {
        explicit ACT_mImagesIMUInfo(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const auto &views = capture(tree).mPanoramaView;
            tree.then([&path, &views] { PanoramicProc::write_imu_texts(path.mWorkingPath, views); });
        }
    };
};

// The frame of the panoramic variants 1, 12 and 26: their records, derived from the stitch records
// IMAGE and VIDEO; CAPTURE_RECORD, which the variant's own CON_mCaptureDatazunth derives from and
// fills with its window and point reader (STEREO_CAPTURE for the reading of variants 12 and 26);
// and the node types of PanoramicNodes over that node and the split blocks BLOCKS, under the names
// the variant's execute plays them by.
template <class ARG, class IMAGE, class VIDEO, const auto &BLOCKS>
class PanoramicFrame : public SplitProcess::Private::VariantFrame<ARG> {
public:
    struct NDS_mPanoramaView : SplitToolkit::PANORAMA_VIEW {};
    struct NDS_mImageStitchFile : IMAGE {};
    struct NDS_mVideoStitchFile : VIDEO {};
    struct NDS_mFloorGroup : SplitToolkit::FLOOR_GROUP {};

    using CAPTURE_RECORD = PanoramicProc::PANORAMIC_CAPTURE<NDS_mPanoramaView, NDS_mImageStitchFile,
                                                            NDS_mVideoStitchFile, NDS_mFloorGroup>;

    // 26 "imgs" entries per point, read by read_stereo_point.
    struct STEREO_CAPTURE : CAPTURE_RECORD {
        explicit STEREO_CAPTURE(ZANO::SyntaxTree &tree) {
            PanoramicProc::declare_capture(tree, *this, 26,
                                           &PanoramicProc::read_stereo_point<NDS_mImageStitchFile>);
        }
    };

    using NODES = PanoramicNodes<ARG, BLOCKS>;
    using CON_mStitchMainParam = typename NODES::CON_mStitchMainParam;

    using ACT_mSplitDataJson = typename NODES::ACT_mSplitDataJson;
    using ACT_mStitchDataJson = typename NODES::ACT_mStitchDataJson;
    using ACT_mSFMDataBin = typename NODES::ACT_mSFMDataBin;
    using ACT_mParametersJson = typename NODES::ACT_mParametersJson;
    using ACT_mSplitImages = typename NODES::ACT_mSplitImages;
    using ACT_mImagesIMUInfo = typename NODES::ACT_mImagesIMUInfo;
    using ACT_mFloorGroupJson = typename NODES::ACT_mFloorGroupJson;
};

// ---------------------------------------------------------------------------------------------
// The template bodies

template <class CAPTURE, class READ_POINT>
void PanoramicProc::read_capture(const ZANO::String<char> &working_path, const SHARED::CON_mSetting &setting,
                                 CAPTURE &capture, std::int64_t window, READ_POINT &&read_point,
                                 const ZANO::Plain<char> &node_name) {
    using VIEW = std::remove_cvref_t<decltype(capture.mPanoramaView[0])>;
    using IMAGE = std::remove_cvref_t<decltype(capture.mImageStitchFile[0])>;
    SplitToolkit::read_capture_description(
        working_path, setting, capture, node_name,
        [&](const CaptureDescription &description, const ZANO::Array<ZANO::JsonParser> &points) {
            const std::int64_t n = points.length();
            capture.mPanoramaView = ZANO::Array<VIEW>(2 * n);
            capture.mImageStitchFile = ZANO::Array<IMAGE>(2 * n);
            const SplitToolkit::POINT_SHAPE shape{
                .mEntries = SplitToolkit::POINT_ENTRIES::WINDOW, .mWindow = window, .mViews = 2};
            SplitToolkit::read_points(
                description, points, shape, capture,
                [&](const CAPTURE_POINT &point, std::int64_t index, std::int64_t ix) {
                    SplitToolkit::read_view_pair(point.mPoint, index, capture.mPanoramaView[ix],
                                                 capture.mPanoramaView[ix + 1]);
                    for (const std::int64_t &jx : {ix, ix + 1}) {
                        IMAGE &image = capture.mImageStitchFile[jx];
                        image.mName = capture.mPanoramaView[jx].mName;
                        image.mDst1 = SplitToolkit::join("caches/images/", image.mName, ".jpg");
                    }
                    read_point(point, capture.mImageStitchFile, ix);
                });
            read_capture_videos_and_floors(description, capture);
        });
}

template <class CAPTURE>
void PanoramicProc::read_capture_videos_and_floors(const CaptureDescription &description, CAPTURE &capture) {
    using ZANO::VAR_NONE;
    using ZANO::operator""_u8;
    using IMAGE = std::remove_cvref_t<decltype(capture.mImageStitchFile[0])>;
    const ZANO::JsonParser &root = description.root();
    // Variant 17's record has neither videos nor floors, and its capture is read without them.
    if constexpr (CAPTURE::kCaptureWrites.mVideos) {
        using VIDEO = std::remove_cvref_t<decltype(capture.mVideoStitchFile[0])>;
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
            if constexpr (VIDEO::kWrites.mSrc2)
                video.mSrc2 = description.capture_file(entry, "audioName"_u8);
            video.mSrc3 = image.mDst1;
            video.mCon = image.mConfig;
        }
    }
    if constexpr (CAPTURE::kCaptureWrites.mFloors)
        SplitToolkit::read_capture_floors(root, capture.mFloorGroup);
}

template <class IMAGE, PanoramicProc::BAD_RESOLUTION BAD>
void PanoramicProc::read_stereo_point(const CAPTURE_POINT &point, ZANO::Array<IMAGE> &images,
                                      std::int64_t ix) {
    static constexpr EXPOSURE_CHECKS kChecks = {
        .mHdrKnown = [] { dynamic_assert(false); },
        .mExposureCount = [](std::int64_t r11x) { dynamic_assert(r11x >= 1); },
    };
    IMAGE &first = images[ix];
    IMAGE &second = images[ix + 1];
    first.mRaw1 = point.file(0);
    const std::int64_t h = read_exposures(point, first, 2, kChecks);
    const std::int64_t second_base = point.mHdr == 1 ? SplitToolkit::window_position(2, 6, h) : 8;
    read_main_view<IMAGE, BAD>(point, first, h, SplitToolkit::window_position(second_base, 1, 6));
    second.mRaw1 = point.file(1);
    for (std::int64_t k = 0; k < 6; k++)
        second.mSrc1[k] = point.file(SplitToolkit::window_position(second_base, 1, k));
    second.mConfig = TEXT(SplitToolkit::kSixImageCalibration.mSecond);
    second.mResolution = 2;
    second.mIsMain = false;
    second.mGain = ZANO::Array<double, ZANO::ARGC<3>>{1.0, 1.0, 1.0};
}

template <class IMAGE>
std::int64_t PanoramicProc::read_exposures(const CAPTURE_POINT &point, IMAGE &image,
                                           std::int64_t first_source, const EXPOSURE_CHECKS &checks) {
    using ZANO::operator""_u8;
    const std::int64_t h = point.mPoint.child("hdrCnt"_u8).value(std::int64_t(3));
    if (point.mHdr == 0) {
        for (std::int64_t k = 0; k < 6; k++)
            image.mSrc1[k] = point.file(first_source + k);
    } else if (point.mHdr == 1) {
        checks.mExposureCount(h);
        for (std::int64_t k = 0; k < 6; k++) {
            image.mSrc1[k] = point.file(SplitToolkit::window_position(first_source, h, k));
            if (h >= 2)
                image.mSrc2[k] = point.file(SplitToolkit::window_position(first_source + 1, h, k));
            if (h >= 3)
                image.mSrc3[k] = point.file(SplitToolkit::window_position(first_source + 2, h, k));
        }
    } else {
        checks.mHdrKnown();
    }
    return h;
}

template <class IMAGE, PanoramicProc::BAD_RESOLUTION BAD>
void PanoramicProc::read_main_view(const CAPTURE_POINT &point, IMAGE &image, std::int64_t exposures,
                                   std::int64_t needed) {
    SplitToolkit::check_entry_count(point, needed);
    const ZANO::String<char> path = point.mDescription.in_working_path(image.mSrc1[0]);
    const auto size_check = [&] {
        ConsistencyProc::check_file_existance(path);
        image.mConfig = SplitToolkit::calibration_of(path, SplitToolkit::kSixImageCalibration.mFirst,
                                                     SplitToolkit::EXISTENCE::TESTED);
    };
    if constexpr (BAD == BAD_RESOLUTION::WARNS)
        ZANO::_CALL_TRY_(size_check, [] { ConsoleProc::warn("bad resolution"); });
    else
        size_check();
    image.mHdr = point.mHdr == 1;
    image.mHdrCnt = image.mHdr ? exposures : 0;
    image.mResolution = 1;
    image.mIsMain = true;
    image.mGain = read_gain(point.mPoint);
}

template <std::int64_t N>
void PanoramicProc::write_sources(TaskFileWriter &writer, const ZANO::Plain<char> &stem,
                                  const TEXTS<N> &sources) {
    for (std::int64_t k = 0; k < N; k++) {
        writer.key(stem, k);
        writer.text(sources[k]);
    }
}

template <class IMAGE> void PanoramicProc::write_image_entry(TaskFileWriter &writer, const IMAGE &image) {
    writer.open_element();
    writer.text_member("dst1", image.mDst1);
    writer.text_member("name", image.mName);
    writer.text_member("raw1", image.mRaw1);
    writer.text_member("raw2", image.mRaw2);
    write_sources(writer, "src1_", image.mSrc1);
    if (image.mHdr) {
        write_sources(writer, "src2_", image.mSrc2);
        if constexpr (IMAGE::kWrites.mSrc3)
            write_sources(writer, "src3_", image.mSrc3);
        writer.boolean_member("hdr", true);
        if constexpr (IMAGE::kWrites.mHdrCnt) {
            writer.integer_member("hdrCnt", image.mHdrCnt);
        }
    }
    if constexpr (IMAGE::kWrites.mGain)
        writer.compact_reals("gain", &image.mGain[0], image.mGain.size());
    writer.text_member("config", image.mConfig);
    writer.integer_member("resolution", image.mResolution);
    writer.boolean_member("is_main", image.mIsMain);
    writer.close_object();
}

template <class VIDEO> void PanoramicProc::write_video_entry(TaskFileWriter &writer, const VIDEO &video) {
    writer.open_element();
    writer.text_member("dst1", video.mDst1);
    writer.text_member("dst4", video.mDst4);
    writer.text_member("name", video.mName);
    writer.boolean_member("hdr", video.mHdr);
    writer.text_member("src1", video.mSrc1);
    if constexpr (VIDEO::kWrites.mSrc2) {
        writer.text_member("src2", video.mSrc2);
    }
    writer.text_member("src3", video.mSrc3);
    writer.text_member("con", video.mCon);
    writer.close_object();
}

template <class IMAGE, class VIDEO>
void PanoramicProc::write_stitch_data_json(const ZANO::String<char> &working_path,
                                           const SHARED::CON_mSetting &setting, const TEXT &stitch_main_param,
                                           const ZANO::Array<IMAGE> &images, const ZANO::Array<VIDEO> &videos,
                                           const ZANO::Plain<char> &node_name) {
    write_stitch_task(working_path, setting, stitch_main_param, images, node_name, videos.length(),
                      [&videos](TaskFileWriter &writer) {
                          writer.open_array("video_file");
                          for (std::int64_t i = 0; i < videos.length(); i++)
                              write_video_entry(writer, videos[i]);
                          writer.close_array();
                      });
}

template <class IMAGE>
void PanoramicProc::write_stitch_data_json(const ZANO::String<char> &working_path,
                                           const SHARED::CON_mSetting &setting, const TEXT &stitch_main_param,
                                           const ZANO::Array<IMAGE> &images,
                                           const ZANO::Plain<char> &node_name) {
    write_stitch_task(working_path, setting, stitch_main_param, images, node_name, 0,
                      [](TaskFileWriter &writer) {
                          writer.key("video_file");
                          writer.empty_array();
                      });
}

template <class IMAGE, class WRITE_VIDEOS>
void PanoramicProc::write_stitch_task(const ZANO::String<char> &working_path,
                                      const SHARED::CON_mSetting &setting, const TEXT &stitch_main_param,
                                      const ZANO::Array<IMAGE> &images, const ZANO::Plain<char> &node_name,
                                      std::int64_t videos, WRITE_VIDEOS &&write_videos) {
    ConsoleProc::info(node_name);
    if (setting.mSkipSplitDataJson)
        return;
    TaskFileWriter writer(setting.mFileWriterBufferSize);
    writer.text_member("stitch_main_param", stitch_main_param);
    writer.open_array("image_file");
    const std::int64_t head = writer.length();
    for (std::int64_t i = 0; i < images.length(); i++) {
        write_image_entry(writer, images[i]);
        // Sized once from a point's two entries, a video as half an entry and half as much
        // again for longer names: a text of megabytes that doubles on its way is zero-filled
        // and copied several times over, and room it never takes is never touched.
        if (i == 1 && images.length() > 2) {
            const std::int64_t entry = (writer.length() - head) * 3 / 4;
            std::int64_t all = 0;
            if (!__builtin_mul_overflow(entry, images.length() + videos / 2 + 1, &all) &&
                !__builtin_add_overflow(all, head, &all))
                writer.reserve(all);
        }
    }
    writer.close_array();
    write_videos(writer);
    writer.save(ZANO::String<char>::make(working_path, "caches/stitch_data.json"));
}

template <class IMAGE>
void PanoramicProc::check_image_sources(SplitToolkit::CaptureFileChecks &checks, const IMAGE &image) {
    for (std::int64_t k = 0; k < image.mSrc1.size(); k++)
        checks.check(image.mSrc1[k]);
    // A second exposure that is absent has no third either.
    for (std::int64_t k = 0; image.mHdr && k < image.mSrc2.size(); k++) {
        if (image.mSrc2[k].empty())
            continue;
        checks.check(image.mSrc2[k]);
        if constexpr (IMAGE::kWrites.mSrc3) {
            if (!image.mSrc3[k].empty())
                checks.check(image.mSrc3[k]);
        }
    }
    checks.check(image.mConfig);
}

template <class IMAGE, class VIDEO>
void PanoramicProc::check_stitch_sources(const ZANO::String<char> &working_path,
                                         const ZANO::Array<IMAGE> &images, const ZANO::Array<VIDEO> &videos,
                                         const ZANO::Plain<char> &node_name) {
    ConsoleProc::info(node_name);
    SplitToolkit::CaptureFileChecks checks(working_path);
    for (std::int64_t i = 0; i < images.length(); i++) {
        const IMAGE &image = images[i];
        check_image_sources(checks, image);
        if (!image.mRaw1.empty()) {
            checks.check(image.mRaw1);
            if (!image.mRaw2.empty())
                checks.check(image.mRaw2);
        }
    }
    for (std::int64_t i = 0; i < videos.length(); i++) {
        checks.check(videos[i].mSrc1);
        if constexpr (VIDEO::kWrites.mSrc2)
            checks.check(videos[i].mSrc2);
    }
}

template <class VIEW>
void PanoramicProc::write_imu_texts(const ZANO::String<char> &working_path, const ZANO::Array<VIEW> &views,
                                    const ZANO::Plain<char> &node_name) {
    ConsoleProc::info(node_name);
    // One path for every view, written over in place: the folder, the view's name, ".txt". It
    // has the room String::make gives a text, so a name too long for it fails as before.
    ZANO::String<char> folder;
    ZANO::String<char> path;
    for (std::int64_t i = 0; i < views.length(); i++) {
        const VIEW &view = views[i];
        if (view.mImu.empty())
            continue;
        if (path.size() == 0) {
            folder = ZANO::String<char>::make(working_path, "caches/images/");
            path = ZANO::String<char>(std::int64_t(8195));
        }
        ZANO::TextWriter<char> writer(path.raw());
        writer.write(folder);
        writer.write(ZANO::StringProc::cvt_u8s_as(view.mName));
        writer.write(ZANO::Plain<char>(".txt"));
        writer.write(ZANO::EOS);
        ZANO::FileSystemProc::save_file(path, view.mImu.raw());
    }
}

} // namespace QORAL
