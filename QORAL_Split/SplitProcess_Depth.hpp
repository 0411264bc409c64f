#pragma once
// What the depth variants share: captures whose every point is one panorama view with a depth
// map (and an intensity image) beside its exposures. The reader of their capture description,
// the copies of the depth maps and intensity images, the panorama size from the first depth map,
// the image maps, the "Common" members of their split task and their project record with its
// expected time.
//
// A variant derives its capture record from DEPTH_CAPTURE (or a layout of its own with the same
// member names) and picks its nodes from DepthNodes; variants 14 and 22 take the whole set from
// DepthFrame. The bodies follow the members a record has: a capture without mPanoramaRawFile
// keeps no raw names, a split record without mPanoramaSplitIntensityFile copies depth maps only,
// a variant without CON_vImageMap writes no "imagemap_types", one without CON_mPanoramaResolution
// expects the time of normal resolution. The maximum depth distance is the record's maxDepthDist,
// or its mMaxDepthDist where the record names it so.

#include "SplitProcess_Panoramic.hpp"
#include "zano_geometry.hpp"

#include <cstdint>

namespace QORAL {

class DepthProc {
public:
    using SHARED = SplitProcess::Private::Implement<ZANO::ARGC<0>>;
    using TEXT = ZANO::String<ZANO::STRU8>;
    // Two narrow texts: a (target, source) path pair, or a (view name, raw image name) pair.
    using PAIR = ZANO::Array<ZANO::String<char>, ZANO::ARGC<2>>;
    using MATRIX = ZANO::Matrix<double>;

    // ---- Records.

    // One view of a depth capture: the point's pose and motion-sensor text, and the names of its
    // depth map and intensity image under "capture/", in the process code page.
    struct DEPTH_VIEW : PanoramicProc::PANORAMA_VIEW {
        ZANO::String<char> mDepthmapFile;
        ZANO::String<char> mIntensityFile;

        DEPTH_VIEW() : PANORAMA_VIEW(), mDepthmapFile(), mIntensityFile() {}
    };

    // The capture record of variants 14 and 22: variant 12's with one view and one stitch record
    // per point; per view its (view name, raw image name) pair, the pairs of the infrared points
    // alone, and the capture's maximum depth distance.
    template <class VIEW, class IMAGE, class VIDEO, class FLOOR>
    struct DEPTH_CAPTURE : PanoramicProc::PANORAMIC_CAPTURE<VIEW, IMAGE, VIDEO, FLOOR> {
        ZANO::Array<PAIR> mPanoramaRawFile;
        ZANO::ArrayList<PAIR> mIrPanoramaRawFile;
        double maxDepthDist;

        DEPTH_CAPTURE()
            : PanoramicProc::PANORAMIC_CAPTURE<VIEW, IMAGE, VIDEO, FLOOR>(), mPanoramaRawFile(),
              mIrPanoramaRawFile(), maxDepthDist(0.0) {}
    };

    // The capture record of variants 16, 20, 25 and 27: variant 12's with one view and one stitch
    // record per point, and the capture's maximum depth distance as mMaxDepthDist.
    template <class VIEW, class IMAGE, class VIDEO, class FLOOR>
    struct POINT_CLOUD_CAPTURE : PanoramicProc::PANORAMIC_CAPTURE<VIEW, IMAGE, VIDEO, FLOOR> {
        double mMaxDepthDist;

        POINT_CLOUD_CAPTURE() : PanoramicProc::PANORAMIC_CAPTURE<VIEW, IMAGE, VIDEO, FLOOR>(), mMaxDepthDist(0.0) {}
    };

    // Per view, the depth map's (cache target, capture source): the point-cloud variants.
    struct DEPTHMAP_SPLIT_FILE {
        ZANO::Array<PAIR> mPanoramaSplitDepthmapFile;

        DEPTHMAP_SPLIT_FILE() : mPanoramaSplitDepthmapFile() {}
    };

    // Per view, the depth map's and the intensity image's (cache target, capture source).
    struct DEPTH_SPLIT_FILE : DEPTHMAP_SPLIT_FILE {
        ZANO::Array<PAIR> mPanoramaSplitIntensityFile;

        DEPTH_SPLIT_FILE() : DEPTHMAP_SPLIT_FILE(), mPanoramaSplitIntensityFile() {}
    };

    // The capture node over a depth capture record, its exposures read from window entry FIRST on.
    template <class RECORD, std::int64_t FIRST> struct CAPTURE_NODE : RECORD {
        explicit CAPTURE_NODE(ZANO::SyntaxTree &tree) {
            const SHARED::VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<SHARED::VAR_mWorkingPath>);
            const SHARED::CON_mSetting &setting = tree.stack(ZANO::ARGVP<SHARED::CON_mSetting>);
            tree.then([this, &path, &setting] {
                DepthProc::read_depth_capture(path.mWorkingPath, setting, *this, FIRST);
            });
        }
    };

    // The panoramas' width and height, and whether they are 4096 by 2048.
    struct PANORAMA_RESOLUTION {
        ZANO::Array<std::int64_t, ZANO::ARGC<2>> mPanoramaResolution;
        bool mHigh;

        PANORAMA_RESOLUTION() : mPanoramaResolution(), mHigh(false) {}
    };

    // One kind of image map: its flags, its name and file type, its pose and the pose's inverse.
    struct IMAGE_MAP_TYPE {
        bool mFromCap;
        bool mFromAi;
        TEXT mProperty;
        TEXT mFiletype;
        ZANO::Array<MATRIX, ZANO::ARGC<2>> mPose;

        IMAGE_MAP_TYPE() : mFromCap(false), mFromAi(false), mProperty(), mFiletype(), mPose() {}
    };

    // ---- Bodies.

    // Reads "capture/data.zunth" of a depth capture into capture, unless the capture is ignored:
    // one view per point, its window entry 0 the raw image, 1 the depth map, 2 the intensity
    // image, and the exposures from entry first_source on (hdrCnt of them per image for "hdr" 1).
    // Every name goes through the description's name check. A broken rule fails with the check
    // of its text and leaves the record partly filled, which no node reads after the failure.
    template <class CAPTURE>
    static void read_depth_capture(const ZANO::String<char> &working_path, const SHARED::CON_mSetting &setting,
                                   CAPTURE &capture, const std::int64_t &first_source);

    // Per view, its depth map under "caches/depthmap/" and its intensity image under
    // "caches/intensity/" (each as view name + ".png") with their sources under "capture/".
    template <class VIEW, class SPLIT>
    static void build_split_files(const ZANO::String<char> &working_path, const ZANO::Array<VIEW> &views,
                                  SPLIT &files);

    // Stops at the first file the stitch task names that is missing, then copies every depth map
    // and then every intensity image, each source checked and its target replaced once the copy
    // is whole. A copy that fails stops the run with its old target whole; the copies made
    // before stay.
    template <class IMAGE, class VIDEO, class SPLIT>
    static void split_depth_images(const ZANO::String<char> &working_path, const ZANO::Array<IMAGE> &images,
                                   const ZANO::Array<VIDEO> &videos, const SPLIT &files);

    // The size of the first view's depth map, from its header where it settles the size and the
    // 16-bit grey type, else decoded. A maxDepthDist of 100 demands 4096 by 2048, one of 50 demands
    // 2048 by 1024, others nothing. With the capture ignored, the first ".png" file of
    // "caches/depthmap" in the sorted listing decides, whatever its size.
    static void read_panorama_resolution(const ZANO::String<char> &working_path,
                                         const SHARED::CON_mSetting &setting,
                                         const ZANO::Array<PAIR> &mPanoramaSplitDepthmapFile,
                                         const double &maxDepthDist, PANORAMA_RESOLUTION &resolution);

    // The capture's "maxDepthDist": maxDepthDist in the records of variants 14 and 22,
    // mMaxDepthDist in POINT_CLOUD_CAPTURE.
    template <class CAPTURE> static auto &max_depth_dist(CAPTURE &capture) {
        if constexpr (requires { capture.maxDepthDist; })
            return capture.maxDepthDist;
        else
            return capture.mMaxDepthDist;
    }

    // The kinds of "imagemap_types" in "data.json" with a flag set, each at the identity pose, and
    // the infrared kind "ir" (0.15 along z) after them when there is an infrared point.
    template <class TYPE, class IR_PAIRS>
    static void read_image_map_types(const ZANO::String<char> &working_path, const IR_PAIRS &ir_pairs,
                                     ZANO::ArrayList<TYPE> &types);

    // For each kind taken from the capture, the file of each view ("ir": of each infrared point)
    // as "caches/imagemap/" + view + "_" + property + "." + file type, from "capture/" + the raw
    // name up to its first "_" + the same ending. A missing source leaves no target. Every kind's
    // name is checked before the first target is touched.
    template <class TYPE, class PAIRS, class IR_PAIRS>
    static void copy_image_maps(const ZANO::String<char> &working_path, const ZANO::ArrayList<TYPE> &types,
                                const PAIRS &pairs, const IR_PAIRS &ir_pairs);

    // The members of a depth split task's "Common" block after "pelta_type".
    static void write_resolution(TaskFileWriter &writer, const ZANO::Array<std::int64_t, ZANO::ARGC<2>> &size,
                                 const bool &high);
    template <class TYPE>
    static void write_image_map_types(TaskFileWriter &writer, const ZANO::ArrayList<TYPE> &types);

private:
    static void read_image_map_type(const ZANO::JsonParser &element, IMAGE_MAP_TYPE &type);
    static void make_pose(const ZANO::Array<double, ZANO::ARGC<7>> &pose, IMAGE_MAP_TYPE &type);
    static void make_ir_type(IMAGE_MAP_TYPE &type);
    static void write_image_map_type(TaskFileWriter &writer, const IMAGE_MAP_TYPE &type);

    // The name of window entry j in the process code page, checked as file(j) checks it.
    static ZANO::String<char> entry_name(const PanoramicProc::CAPTURE_POINT &point, const std::int64_t &j);

    // The exposures, gains and calibration of a depth point's stitch record.
    template <class IMAGE>
    static void read_depth_sources(const PanoramicProc::CAPTURE_POINT &point, IMAGE &image,
                                   const std::int64_t &first_source);

    // Per view, working path + folder + view name + ".png" and working path + "capture/" + the
    // view's file.
    template <class VIEW, class MEMBER>
    static ZANO::Array<PAIR> split_pairs(const ZANO::String<char> &working_path, const ZANO::Array<VIEW> &views,
                                         const ZANO::Plain<char> &folder, const MEMBER &file);

    static void copy_split_pairs(const ZANO::Array<PAIR> &pairs);

    // The property and file type of every kind taken from the capture stay single names.
    static void check_image_map_names(const ZANO::String<char> &working_path, const IMAGE_MAP_TYPE &type);
    static void copy_image_map(const ZANO::String<char> &working_path, const IMAGE_MAP_TYPE &type,
                               const PAIR &pair);
};

// The node types of depth variant ARG over its capture node, Implement<ARG>::
// CON_mCaptureDatazunth, and its split blocks, on the panoramic node types it shares. Each
// constructor declares its dependencies in the order of the node tables.
template <class ARG, const auto &BLOCKS> struct DepthNodes {
    using SHARED = SplitProcess::Private::Implement<ZANO::ARGC<0>>;
    using VAR_mWorkingPath = SHARED::VAR_mWorkingPath;
    using CON_mSetting = SHARED::CON_mSetting;
    using PANORAMIC = PanoramicNodes<ARG, BLOCKS>;
    using VARIANT = SplitProcess::Private::Implement<ARG>;

    // Looked up only in the constructors' bodies, where the variant's class is complete.
    static const auto &capture(ZANO::SyntaxTree &tree) { return PANORAMIC::capture(tree); }

    struct NDS_mImageMapType : DepthProc::IMAGE_MAP_TYPE {};

    struct CON_vImageMap {
        ZANO::ArrayList<NDS_mImageMapType> mImageMap;

        explicit CON_vImageMap(ZANO::SyntaxTree &tree) : mImageMap() {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const auto &ir_pairs = capture(tree).mIrPanoramaRawFile;
            tree.then([this, &path, &ir_pairs] {
                DepthProc::read_image_map_types(path.mWorkingPath, ir_pairs, mImageMap);
            });
        }
    };

    struct ACT_mImageMap {
        explicit ACT_mImageMap(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const CON_vImageMap &types = tree.stack(ZANO::ARGVP<CON_vImageMap>);
            const auto &pairs = capture(tree).mPanoramaRawFile;
            const auto &ir_pairs = capture(tree).mIrPanoramaRawFile;
            tree.then([&path, &types, &pairs, &ir_pairs] {
                DepthProc::copy_image_maps(path.mWorkingPath, types.mImageMap, pairs, ir_pairs);
            });
        }
    };

    // The split files of FILES: depth maps and intensity images, or depth maps alone.
    template <class FILES> struct SPLIT_FILE_NODE : FILES {
        explicit SPLIT_FILE_NODE(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const auto &views = capture(tree).mPanoramaView;
            tree.then([this, &path, &views] { DepthProc::build_split_files(path.mWorkingPath, views, *this); });
        }
    };

    using CON_mPanoramaSplitFile = SPLIT_FILE_NODE<DepthProc::DEPTH_SPLIT_FILE>;

    struct CON_mPanoramaResolution : DepthProc::PANORAMA_RESOLUTION {
        explicit CON_mPanoramaResolution(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ZANO::ARGVP<CON_mSetting>);
            using SPLIT = typename VARIANT::CON_mPanoramaSplitFile;
            const auto &depth_pairs = tree.stack(ZANO::ARGVP<SPLIT>).mPanoramaSplitDepthmapFile;
            const double &max_depth_dist = DepthProc::max_depth_dist(capture(tree));
            tree.then([this, &path, &setting, &depth_pairs, &max_depth_dist] {
                DepthProc::read_panorama_resolution(path.mWorkingPath, setting, depth_pairs, max_depth_dist,
                                                    *this);
            });
        }
    };

    // "caches/split_data.json": the blocks of BLOCKS, the "Common" block with the resolution and,
    // where the variant has image maps, their kinds.
    struct ACT_mSplitDataJson {
        explicit ACT_mSplitDataJson(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ZANO::ARGVP<CON_mSetting>);
            if constexpr (requires { typename VARIANT::CON_vImageMap; }) {
                const auto &types = tree.stack(ZANO::ARGVP<typename VARIANT::CON_vImageMap>).mImageMap;
                declare(tree, path, setting,
                        [&types](TaskFileWriter &writer) { DepthProc::write_image_map_types(writer, types); });
            } else {
                declare(tree, path, setting, [](TaskFileWriter &) {});
            }
        }

    private:
        // more writes what follows the resolution in "Common".
        template <class MORE>
        static void declare(ZANO::SyntaxTree &tree, const VAR_mWorkingPath &path, const CON_mSetting &setting,
                            const MORE &more) {
            using RESOLUTION = typename VARIANT::CON_mPanoramaResolution;
            const auto &size = tree.stack(ZANO::ARGVP<RESOLUTION>).mPanoramaResolution;
            const bool &high = tree.stack(ZANO::ARGVP<RESOLUTION>).mHigh;
            tree.then([&path, &setting, &size, &high, more] {
                PanoramicProc::write_split_data_json(
                    path.mWorkingPath, setting, BLOCKS,
                    [&](TaskFileWriter &writer, const PanoramicProc::SPLIT_BLOCK &block) {
                        if (block.mPeltaType.size() == 0)
                            return;
                        DepthProc::write_resolution(writer, size, high);
                        more(writer);
                    });
            });
        }
    };

    struct ACT_mSplitImages {
        explicit ACT_mSplitImages(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            using SPLIT = typename VARIANT::CON_mPanoramaSplitFile;
            const SPLIT &files = tree.stack(ZANO::ARGVP<SPLIT>);
            const auto &images = capture(tree).mImageStitchFile;
            const auto &videos = capture(tree).mVideoStitchFile;
            tree.then([&path, &files, &images, &videos] {
                DepthProc::split_depth_images(path.mWorkingPath, images, videos, files);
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

    // The project record with the creation time as text and the expected time of the views, at
    // high resolution where the variant has a resolution node that says so.
    struct CON_mProject : NDS_mProject {
        explicit CON_mProject(ZANO::SyntaxTree &tree) : NDS_mProject() {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const auto &views = capture(tree).mPanoramaView;
            const bool *high = &kNormal;
            if constexpr (requires { typename VARIANT::CON_mPanoramaResolution; })
                high = &tree.stack(ZANO::ARGVP<typename VARIANT::CON_mPanoramaResolution>).mHigh;
            const SUB_mBuildTimePointString &times = tree.stack(ZANO::ARGVP<SUB_mBuildTimePointString>);
            tree.then([this, &path, &views, high, &times] {
                SplitNodeProc::read_project_with_times(path.mWorkingPath, times.mTimePointString,
                                                       times.mDurationString, views.length(), *high, *this);
            });
        }

    private:
        static constexpr bool kNormal = false;
    };

    struct ACT_mProjectJson : SplitProcess::Private::ProjectJsonAction<CON_mProject> {
        using SplitProcess::Private::ProjectJsonAction<CON_mProject>::ProjectJsonAction;
    };
};

// The frame of the depth variants 14 and 22: their records, CAPTURE_RECORD, which the variant's
// own CON_mCaptureDatazunth derives from (DEPTH_CAPTURE_NODE reads it with the exposures from
// window entry 3 on), and their node types under the names the variant's execute plays them by.
template <class ARG, const auto &BLOCKS> class DepthFrame : public SplitProcess::Private::VariantFrame<ARG> {
public:
    struct NDS_mPanoramaView : DepthProc::DEPTH_VIEW {};
    struct NDS_mImageStitchFile : PanoramicProc::IMAGE_STITCH_FILE {};
    struct NDS_mVideoStitchFile : PanoramicProc::VIDEO_STITCH_FILE {};
    struct NDS_mFloorGroup : PanoramicProc::FLOOR_GROUP {};

    using CAPTURE_RECORD = DepthProc::DEPTH_CAPTURE<NDS_mPanoramaView, NDS_mImageStitchFile,
                                                    NDS_mVideoStitchFile, NDS_mFloorGroup>;

    using DEPTH_CAPTURE_NODE = DepthProc::CAPTURE_NODE<CAPTURE_RECORD, 3>;

    using NODES = DepthNodes<ARG, BLOCKS>;
    using PANORAMIC = typename NODES::PANORAMIC;
    using NDS_mImageMapType = typename NODES::NDS_mImageMapType;

    using CON_vImageMap = typename NODES::CON_vImageMap;
    using CON_mPanoramaSplitFile = typename NODES::CON_mPanoramaSplitFile;
    using CON_mPanoramaResolution = typename NODES::CON_mPanoramaResolution;
    using CON_mStitchMainParam = typename PANORAMIC::CON_mStitchMainParam;
    using SUB_mBuildAlignIntString = typename NODES::SUB_mBuildAlignIntString;
    using SUB_mBuildTimePointString = typename NODES::SUB_mBuildTimePointString;
    using CON_mProject = typename NODES::CON_mProject;

    using ACT_mImageMap = typename NODES::ACT_mImageMap;
    using ACT_mSplitDataJson = typename NODES::ACT_mSplitDataJson;
    using ACT_mStitchDataJson = typename PANORAMIC::ACT_mStitchDataJson;
    using ACT_mSFMDataBin = typename PANORAMIC::ACT_mSFMDataBin;
    using ACT_mParametersJson = typename PANORAMIC::ACT_mParametersJson;
    using ACT_mSplitImages = typename NODES::ACT_mSplitImages;
    using ACT_mImagesIMUInfo = typename PANORAMIC::ACT_mImagesIMUInfo;
    using ACT_mFloorGroupJson = typename PANORAMIC::ACT_mFloorGroupJson;
    using ACT_mProjectJson = typename NODES::ACT_mProjectJson;
};

// ---------------------------------------------------------------------------------------------
// The template bodies

template <class CAPTURE>
void DepthProc::read_depth_capture(const ZANO::String<char> &working_path, const SHARED::CON_mSetting &setting,
                                   CAPTURE &capture, const std::int64_t &first_source) {
    using ZANO::operator""_u8;
    using VIEW = std::remove_cvref_t<decltype(capture.mPanoramaView[0])>;
    using IMAGE = std::remove_cvref_t<decltype(capture.mImageStitchFile[0])>;
    ConsoleProc::info("CON_mCaptureDatazunth");
    if (setting.mIgnoreCaptureData)
        return;
    const CaptureDescription description(working_path);
    PanoramicProc::read_capture_header(description.root(), capture);
    const ZANO::Array<ZANO::JsonParser> points = PanoramicProc::list_of(description.root(), "points"_u8);
    const std::int64_t n = points.length();
    capture.mPanoramaView = ZANO::Array<VIEW>(n);
    capture.mImageStitchFile = ZANO::Array<IMAGE>(n);
    constexpr bool kRawFiles = requires { capture.mPanoramaRawFile; };
    if constexpr (kRawFiles)
        capture.mPanoramaRawFile = ZANO::Array<PAIR>(n);
    for (std::int64_t i = 0; i < n; i++) {
        const ZANO::JsonParser &point = points[i];
        const std::int64_t index =
            PanoramicProc::read_point_key(point, capture.mPointIndex, capture.mPointNames, i);
        const std::int64_t hdr = point.child("hdr"_u8).value(std::int64_t(0));
        const ZANO::Array<ZANO::JsonParser> imgs = CaptureDescription::window(point.child("imgs"_u8), 26);
        const PanoramicProc::CAPTURE_POINT entries{description, point, imgs, hdr};
        VIEW &view = capture.mPanoramaView[i];
        IMAGE &image = capture.mImageStitchFile[i];
        view.mName = PanoramicProc::view_name(index, 0);
        image.mName = view.mName;
        image.mDst1 = PanoramicProc::join("caches/images/", image.mName, ".jpg");
        if constexpr (kRawFiles) {
            PAIR &pair = capture.mPanoramaRawFile[i];
            pair[0] = ZANO::StringProc::cvt_u8s_as(view.mName);
            pair[1] = entry_name(entries, 0);
            if (point.child("isIrPoint"_u8).value(false))
                capture.mIrPanoramaRawFile[capture.mIrPanoramaRawFile.insert()] = pair;
        }
        if (hdr != 0 && hdr != 1)
            dynamic_assert(false);
        image.mRaw1 = entries.file(0);
        view.mDepthmapFile = entry_name(entries, 1);
        view.mIntensityFile = entry_name(entries, 2);
        read_depth_sources(entries, image, first_source);
        PanoramicProc::read_pose(point, view);
        view.mImu = point.child("imu"_u8).value(TEXT());
    }
    PanoramicProc::read_capture_videos_and_floors(description, capture);
    max_depth_dist(capture) = description.root().child("maxDepthDist"_u8).value(50.0);
}

template <class IMAGE>
void DepthProc::read_depth_sources(const PanoramicProc::CAPTURE_POINT &point, IMAGE &image,
                                   const std::int64_t &first_source) {
    using ZANO::operator""_u8;
    static constexpr PanoramicProc::CALIBRATION kCalibration[] = {{5472, 3648, "capture/Up.txt"},
                                                                  {2592, 1944, "capture/Down.txt"}};
    const std::int64_t h = point.mPoint.child("hdrCnt"_u8).value(std::int64_t(3));
    if (point.mHdr == 0) {
        for (std::int64_t k = 0; k < 6; k++)
            image.mSrc1[k] = point.file(first_source + k);
    } else {
        const std::int64_t r11x = h;
        dynamic_assert(r11x >= 1);
        for (std::int64_t k = 0; k < 6; k++) {
            image.mSrc1[k] = point.file(PanoramicProc::window_position(first_source, h, k));
            if (h >= 2)
                image.mSrc2[k] = point.file(PanoramicProc::window_position(first_source + 1, h, k));
            if (h >= 3)
                image.mSrc3[k] = point.file(PanoramicProc::window_position(first_source + 2, h, k));
        }
    }
    // The last exposure read: of the sixth image, its third exposure at most.
    const std::int64_t last = point.mHdr == 0
                                  ? first_source + 5
                                  : PanoramicProc::window_position(first_source + (h < 3 ? h : 3) - 1, h, 5);
    PanoramicProc::check_entry_count(point, last + 1);
    const ZANO::String<char> path = point.mDescription.in_working_path(image.mSrc1[0]);
    ConsistencyProc::check_file_existance(path);
    image.mConfig = PanoramicProc::calibration_of(path, kCalibration, true);
    image.mHdr = point.mHdr == 1;
    image.mHdrCnt = image.mHdr ? h : 0;
    image.mResolution = 1;
    image.mIsMain = true;
    image.mGain = PanoramicProc::read_gain(point.mPoint);
}

template <class VIEW, class SPLIT>
void DepthProc::build_split_files(const ZANO::String<char> &working_path, const ZANO::Array<VIEW> &views,
                                  SPLIT &files) {
    ConsoleProc::info("CON_mPanoramaSplitFile");
    files.mPanoramaSplitDepthmapFile = split_pairs(working_path, views, "caches/depthmap/", &VIEW::mDepthmapFile);
    if constexpr (requires { files.mPanoramaSplitIntensityFile; })
        files.mPanoramaSplitIntensityFile =
            split_pairs(working_path, views, "caches/intensity/", &VIEW::mIntensityFile);
}

template <class VIEW, class MEMBER>
ZANO::Array<DepthProc::PAIR> DepthProc::split_pairs(const ZANO::String<char> &working_path,
                                                    const ZANO::Array<VIEW> &views,
                                                    const ZANO::Plain<char> &folder, const MEMBER &file) {
    ZANO::Array<PAIR> ret(views.length());
    for (std::int64_t i = 0; i < views.length(); i++) {
        const ZANO::String<char> name = ZANO::StringProc::cvt_u8s_as(views[i].mName);
        // Joined to size: a built string would keep its builder's whole buffer, per path.
        ret[i][0] = working_path + ZANO::String<char>(folder) + name + ZANO::String<char>(".png");
        ret[i][1] = working_path + ZANO::String<char>("capture/") + views[i].*file;
    }
    return ret;
}

template <class IMAGE, class VIDEO, class SPLIT>
void DepthProc::split_depth_images(const ZANO::String<char> &working_path, const ZANO::Array<IMAGE> &images,
                                   const ZANO::Array<VIDEO> &videos, const SPLIT &files) {
    PanoramicProc::check_stitch_sources(working_path, images, videos);
    copy_split_pairs(files.mPanoramaSplitDepthmapFile);
    if constexpr (requires { files.mPanoramaSplitIntensityFile; })
        copy_split_pairs(files.mPanoramaSplitIntensityFile);
}

template <class TYPE, class IR_PAIRS>
void DepthProc::read_image_map_types(const ZANO::String<char> &working_path, const IR_PAIRS &ir_pairs,
                                     ZANO::ArrayList<TYPE> &types) {
    using ZANO::operator""_u8;
    ConsoleProc::info("CON_vImageMap");
    const ZANO::JsonParser data_json = ConsistencyProc::load_data_json(working_path);
    const ZANO::Array<ZANO::JsonParser> elements = data_json.child("imagemap_types"_u8).list();
    for (std::int64_t i = 0; i < elements.length(); i++) {
        TYPE type;
        read_image_map_type(elements[i], type);
        if (type.mFromCap || type.mFromAi)
            types[types.insert()] = type;
    }
    if (ir_pairs.length() == 0)
        return;
    TYPE ir;
    make_ir_type(ir);
    types[types.insert()] = ir;
}

template <class TYPE, class PAIRS, class IR_PAIRS>
void DepthProc::copy_image_maps(const ZANO::String<char> &working_path, const ZANO::ArrayList<TYPE> &types,
                                const PAIRS &pairs, const IR_PAIRS &ir_pairs) {
    using ZANO::operator""_u8;
    ConsoleProc::info("ACT_mImageMap");
    for (std::int64_t i = 0; i < types.length(); i++)
        if (types[i].mFromCap)
            check_image_map_names(working_path, types[i]);
    for (std::int64_t i = 0; i < types.length(); i++) {
        const TYPE &type = types[i];
        if (!type.mFromCap)
            continue;
        if (type.mProperty.equal("ir"_u8)) {
            for (std::int64_t j = 0; j < ir_pairs.length(); j++)
                copy_image_map(working_path, type, ir_pairs[j]);
        } else {
            for (std::int64_t j = 0; j < pairs.length(); j++)
                copy_image_map(working_path, type, pairs[j]);
        }
    }
}

template <class TYPE>
void DepthProc::write_image_map_types(TaskFileWriter &writer, const ZANO::ArrayList<TYPE> &types) {
    writer.open_array("imagemap_types");
    for (std::int64_t i = 0; i < types.length(); i++)
        write_image_map_type(writer, types[i]);
    writer.close_array();
}

} // namespace QORAL
