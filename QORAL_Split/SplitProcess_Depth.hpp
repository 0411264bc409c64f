#pragma once
// What the depth variants share: captures whose every point is one panorama view with a depth
// map (and an intensity image) beside its exposures. The reader of their capture description,
// the copies of the depth maps and intensity images, the panorama size from the first depth map,
// the image maps, the "Common" members of their split task and their project record with its
// expected time.
//
// A variant's frame derives its capture record from DEPTH_CAPTURE or POINT_CLOUD_CAPTURE and picks
// its nodes from DepthNodes; variants 14 and 22 are DepthFrame over their block tables. The
// bodies follow what a record and a frame declare: a capture record keeps the raw names of its
// views for the image maps where its kDepthWrites says so, a split record copies the intensity
// images beside the depth maps where its kWrites says so, and a frame's DEPTH_NODE_WRITES tells
// whether its split task lists image maps and whether its project expects the time of the
// resolution it measured (else of normal resolution). The stitch records, the exposure reader and
// the stitch task are the panoramic group's.

#include "SplitProcess_Panoramic.hpp"
#include "zano_geometry.hpp"

#include <concepts>
#include <cstdint>
#include <vector>

namespace QORAL {

class DepthProc {
public:
    using SHARED = SplitProcess::Private::Implement<ZANO::ARGC<0>>;
    using TEXT = ZANO::String<ZANO::STRU8>;
    // Two narrow texts: a (target, source) path pair, or a (view name, raw image name) pair.
    using PAIR = ZANO::Array<ZANO::String<char>, ZANO::ARGC<2>>;
    using MATRIX = ZANO::Matrix<double>;

    // ---- Records.

    // What a record writes and reads beyond the members every record of its kind has: a property
    // of the record, so a member added to a record changes no file until its record says so.
    struct DEPTH_CAPTURE_WRITES {
        // The (view name, raw image name) pairs and the infrared points' pairs.
        bool mRawFiles;
    };
    struct SPLIT_WRITES {
        // The intensity images beside the depth maps.
        bool mIntensity;
    };

    // What a frame's nodes write beyond those every depth frame plays: the kinds of image maps in
    // "Common" of its split task, and a project that expects the time of the resolution measured
    // on the first depth map.
    struct DEPTH_NODE_WRITES {
        bool mImageMaps;
        bool mResolution;
    };

    // One view of a depth capture: the point's pose and motion-sensor text, and the names of its
    // depth map and intensity image under "capture/", in the process code page.
    struct DEPTH_VIEW {
        TEXT mName;
        ZANO::Array<double, ZANO::ARGC<3>> mPos;
        ZANO::Array<double, ZANO::ARGC<3>> mEuler;
        std::int64_t mRoom;
        ZANO::String<char> mDepthmapFile;
        ZANO::String<char> mIntensityFile;
        TEXT mImu;

        DEPTH_VIEW() : mName(), mPos(), mEuler(), mRoom(0), mDepthmapFile(), mIntensityFile(), mImu() {}
    };

    // The capture record of variants 14 and 22: variant 12's with one view and one stitch record
    // per point; per view its (view name, raw image name) pair, the pairs of the infrared points
    // alone, and the capture's maximum depth distance. The point index holds the position of a
    // point's view in the first slot of its pair.
    template <class VIEW, class IMAGE, class VIDEO, class FLOOR> struct DEPTH_CAPTURE {
        static constexpr PanoramicProc::CAPTURE_WRITES kCaptureWrites = {.mVideos = true, .mFloors = true};
        static constexpr DEPTH_CAPTURE_WRITES kDepthWrites = {.mRawFiles = true};

        TEXT mName;
        TEXT mCamType;
        ZANO::String<char> mResolution;
        ZANO::Array<VIEW> mPanoramaView;
        ZANO::Array<PAIR> mPanoramaRawFile;
        ZANO::Array<IMAGE> mImageStitchFile;
        ZANO::Array<VIDEO> mVideoStitchFile;
        ZANO::ArrayList<ZANO::Array<std::int64_t, ZANO::ARGC<2>>> mPointViewList;
        ZANO::Set<TEXT> mPointNameSet;
        std::vector<PAIR> mIrPanoramaRawFile;
        double maxDepthDist;
        ZANO::Array<FLOOR> mFloorGroup;

        DEPTH_CAPTURE()
            : mName(), mCamType(), mResolution(), mPanoramaView(), mPanoramaRawFile(), mImageStitchFile(),
              mVideoStitchFile(), mPointViewList(), mPointNameSet(), mIrPanoramaRawFile(), maxDepthDist(0.0),
              mFloorGroup() {}

        // The depth limit, for the bodies every depth record shares.
        double &max_depth_dist() noexcept { return maxDepthDist; }
        const double &max_depth_dist() const noexcept { return maxDepthDist; }
    };

    // The capture record of variants 16, 20, 25 and 27: variant 12's with one view and one stitch
    // record per point, and the capture's maximum depth distance.
    template <class VIEW, class IMAGE, class VIDEO, class FLOOR> struct POINT_CLOUD_CAPTURE {
        static constexpr PanoramicProc::CAPTURE_WRITES kCaptureWrites = {.mVideos = true, .mFloors = true};
        static constexpr DEPTH_CAPTURE_WRITES kDepthWrites = {.mRawFiles = false};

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

        double &max_depth_dist() noexcept { return mMaxDepthDist; }
        const double &max_depth_dist() const noexcept { return mMaxDepthDist; }
    };

    // Per view, the depth map's (cache target, capture source): the point-cloud variants.
    struct DEPTHMAP_SPLIT_FILE {
        static constexpr SPLIT_WRITES kWrites = {.mIntensity = false};

        ZANO::Array<PAIR> mPanoramaSplitDepthmapFile;

        DEPTHMAP_SPLIT_FILE() : mPanoramaSplitDepthmapFile() {}
    };

    // Per view, the depth map's and the intensity image's (cache target, capture source).
    struct DEPTH_SPLIT_FILE : DEPTHMAP_SPLIT_FILE {
        static constexpr SPLIT_WRITES kWrites = {.mIntensity = true};

        ZANO::Array<PAIR> mPanoramaSplitIntensityFile;

        DEPTH_SPLIT_FILE() : DEPTHMAP_SPLIT_FILE(), mPanoramaSplitIntensityFile() {}
    };

    // The capture node over a depth capture record, its exposures read from window entry FIRST on.
    template <class RECORD, std::int64_t FIRST> struct CAPTURE_NODE : RECORD {
        explicit CAPTURE_NODE(ZANO::SyntaxTree &tree) {
            const SHARED::VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<SHARED::VAR_mWorkingPath>);
            const SHARED::CON_mSetting &setting = tree.stack(ZANO::ARGVP<SHARED::CON_mSetting>);
            tree.then([this, &path, &setting] {
                DepthProc::read_depth_capture(path.mWorkingPath, setting, *this, FIRST,
                                              "CON_mCaptureDatazunth");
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
    static void read_depth_capture(const ZANO::String<char> &working_path,
                                   const SHARED::CON_mSetting &setting, CAPTURE &capture,
                                   std::int64_t first_source,
                                   const ZANO::Plain<char> &node_name = "CON_mCaptureDatazunth");

    // Per view, its depth map under "caches/depthmap/" and, where the record writes them, its
    // intensity image under "caches/intensity/" (each as view name + ".png") with their sources
    // under "capture/".
    template <class VIEW, class SPLIT>
    static void build_split_files(const ZANO::String<char> &working_path, const ZANO::Array<VIEW> &views,
                                  SPLIT &files,
                                  const ZANO::Plain<char> &node_name = "CON_mPanoramaSplitFile");

    // Stops at the first file the stitch task names that is missing, then copies the (target,
    // source) lists in the order given: the depth maps and, where the record has them, the
    // intensity images, each source checked and its target replaced once the copy is whole. A
    // copy that fails stops the run with its old target whole; the copies made before stay.
    template <class IMAGE, class VIDEO, std::same_as<ZANO::Array<PAIR>>... LISTS>
    static void split_depth_images(const ZANO::String<char> &working_path, const ZANO::Array<IMAGE> &images,
                                   const ZANO::Array<VIDEO> &videos, const LISTS &...lists);

    // The size of the first view's depth map, from its header where it settles the size and the
    // 16-bit grey type, else decoded. A maxDepthDist of 100 demands 4096 by 2048, one of 50 demands
    // 2048 by 1024, others nothing. With the capture ignored, the first ".png" file of
    // "caches/depthmap" in the sorted listing decides, whatever its size.
    static void read_panorama_resolution(const ZANO::String<char> &working_path,
                                         const SHARED::CON_mSetting &setting,
                                         const ZANO::Array<PAIR> &mPanoramaSplitDepthmapFile,
                                         double maxDepthDist, PANORAMA_RESOLUTION &resolution,
                                         const ZANO::Plain<char> &node_name = "CON_mPanoramaResolution");

    // The kinds of "imagemap_types" in "data.json" with a flag set, each at the identity pose, and
    // the infrared kind "ir" (0.15 along z) after them when there is an infrared point.
    template <class TYPE>
    static void read_image_map_types(const ZANO::String<char> &working_path,
                                     const std::vector<PAIR> &ir_pairs, std::vector<TYPE> &types,
                                     const ZANO::Plain<char> &node_name = "CON_vImageMap");

    // For each kind taken from the capture, the file of each view ("ir": of each infrared point)
    // as "caches/imagemap/" + view + "_" + property + "." + file type, from "capture/" + the raw
    // name up to its first "_" + the same ending. A missing source leaves no target; one the
    // system hides is named with its reason and fails. Every kind's name is checked before the
    // first target is touched.
    template <class TYPE>
    static void copy_image_maps(const ZANO::String<char> &working_path, const std::vector<TYPE> &types,
                                const ZANO::Array<PAIR> &pairs, const std::vector<PAIR> &ir_pairs,
                                const ZANO::Plain<char> &node_name = "ACT_mImageMap");

    // The members of a depth split task's "Common" block after "pelta_type".
    static void write_resolution(TaskFileWriter &writer, const ZANO::Array<std::int64_t, ZANO::ARGC<2>> &size,
                                 bool high);
    template <class TYPE>
    static void write_image_map_types(TaskFileWriter &writer, const std::vector<TYPE> &types);

    // Room for count entries in list before the first is appended, so that appending never
    // allocates; a failed allocation fails a check.
    template <class T> static void reserve(std::vector<T> &list, std::int64_t count) {
        ZANO::_CALL_TRY_([&] { list.reserve(std::size_t(count)); }, [] {});
    }

private:
    static void read_image_map_type(const ZANO::JsonParser &element, IMAGE_MAP_TYPE &type);
    static void make_pose(const ZANO::Array<double, ZANO::ARGC<7>> &pose, IMAGE_MAP_TYPE &type);
    static void make_ir_type(IMAGE_MAP_TYPE &type);
    static void write_image_map_type(TaskFileWriter &writer, const IMAGE_MAP_TYPE &type);

    // The name of window entry j in the process code page, checked as file(j) checks it.
    static ZANO::String<char> entry_name(const SplitToolkit::CAPTURE_POINT &point, std::int64_t j);

    // The exposures, gains and calibration of a depth point's stitch record.
    template <class IMAGE>
    static void read_depth_sources(const SplitToolkit::CAPTURE_POINT &point, IMAGE &image,
                                   std::int64_t first_source);

    // Per view, working path + folder + view name + ".png" and working path + "capture/" + the
    // view's file.
    template <class VIEW, class MEMBER>
    static ZANO::Array<PAIR> split_pairs(const ZANO::String<char> &working_path,
                                         const ZANO::Array<VIEW> &views, const ZANO::Plain<char> &folder,
                                         const MEMBER &file);

    static void copy_split_pairs(const ZANO::Array<PAIR> &pairs);

    // The property and file type of every kind taken from the capture stay single names.
    static void check_image_map_names(const ZANO::String<char> &working_path, const IMAGE_MAP_TYPE &type);
    static void copy_image_map(const ZANO::String<char> &working_path, const IMAGE_MAP_TYPE &type,
                               const PAIR &pair);
};

// The node types of depth variant ARG over its capture node, Implement<ARG>::
// CON_mCaptureDatazunth, and its split blocks, on the panoramic node types it shares; WRITES says
// what its split task and its project take beyond what every depth frame writes. Each
// constructor declares its dependencies in the order of the node tables.
template <class ARG, const auto &BLOCKS, DepthProc::DEPTH_NODE_WRITES WRITES> struct DepthNodes {
    using SHARED = SplitProcess::Private::Implement<ZANO::ARGC<0>>;
    using VAR_mWorkingPath = SHARED::VAR_mWorkingPath;
    using CON_mSetting = SHARED::CON_mSetting;
    using PANORAMIC = PanoramicNodes<ARG, BLOCKS>;
    using VARIANT = SplitProcess::Private::Implement<ARG>;

    // Looked up only in the constructors' bodies, where the variant's class is complete.
    static const auto &capture(ZANO::SyntaxTree &tree) { return PANORAMIC::capture(tree); }

    struct NDS_mImageMapType : DepthProc::IMAGE_MAP_TYPE {};

    struct CON_vImageMap {
        std::vector<NDS_mImageMapType> mImageMap;

        explicit CON_vImageMap(ZANO::SyntaxTree &tree) : mImageMap() {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const auto &ir_pairs = capture(tree).mIrPanoramaRawFile;
            tree.then([this, &path, &ir_pairs] {
                DepthProc::read_image_map_types(path.mWorkingPath, ir_pairs, mImageMap, "CON_vImageMap");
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
                DepthProc::copy_image_maps(path.mWorkingPath, types.mImageMap, pairs, ir_pairs,
                                           "ACT_mImageMap");
            });
        }
    };

    // The body of a CON_mPanoramaSplitFile over the record FILES: depth maps and intensity
    // images, or depth maps alone (a frame whose record differs derives its own node from it).
    template <class FILES> struct SPLIT_FILES : FILES {
        explicit SPLIT_FILES(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const auto &views = capture(tree).mPanoramaView;
            tree.then([this, &path, &views] {
                DepthProc::build_split_files(path.mWorkingPath, views, *this, "CON_mPanoramaSplitFile");
            });
        }
    };

    struct CON_mPanoramaSplitFile : SPLIT_FILES<DepthProc::DEPTH_SPLIT_FILE> {
        using SPLIT_FILES<DepthProc::DEPTH_SPLIT_FILE>::SPLIT_FILES;
    };

    struct CON_mPanoramaResolution : DepthProc::PANORAMA_RESOLUTION {
        explicit CON_mPanoramaResolution(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ZANO::ARGVP<CON_mSetting>);
            using SPLIT = typename VARIANT::CON_mPanoramaSplitFile;
            const auto &depth_pairs = tree.stack(ZANO::ARGVP<SPLIT>).mPanoramaSplitDepthmapFile;
            const double &max_depth_dist = capture(tree).max_depth_dist();
            tree.then([this, &path, &setting, &depth_pairs, &max_depth_dist] {
                DepthProc::read_panorama_resolution(path.mWorkingPath, setting, depth_pairs, max_depth_dist,
                                                    *this, "CON_mPanoramaResolution");
            });
        }
    };

    // "caches/split_data.json": the blocks of BLOCKS, the "Common" block with the resolution and,
    // where the frame lists them, the kinds of image maps.
    struct ACT_mSplitDataJson {
        explicit ACT_mSplitDataJson(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ZANO::ARGVP<CON_mSetting>);
            if constexpr (WRITES.mImageMaps) {
                const auto &types = tree.stack(ZANO::ARGVP<CON_vImageMap>).mImageMap;
                declare(tree, path, setting, [&types](TaskFileWriter &writer) {
                    DepthProc::write_image_map_types(writer, types);
                });
            } else {
                declare(tree, path, setting, [](TaskFileWriter &) {});
            }
        }

    private:
        // more writes what follows the resolution in "Common".
        template <class MORE>
        static void declare(ZANO::SyntaxTree &tree, const VAR_mWorkingPath &path, const CON_mSetting &setting,
                            const MORE &more) {
            const auto &size = tree.stack(ZANO::ARGVP<CON_mPanoramaResolution>).mPanoramaResolution;
            const bool &high = tree.stack(ZANO::ARGVP<CON_mPanoramaResolution>).mHigh;
            tree.then([&path, &setting, &size, &high, more] {
                SplitToolkit::write_split_data_json(
                    path.mWorkingPath, setting, BLOCKS,
                    [&](TaskFileWriter &writer, const SplitToolkit::SPLIT_BLOCK &block) {
                        if (block.mPeltaType.size() == 0)
                            return;
                        DepthProc::write_resolution(writer, size, high);
                        more(writer);
                    });
            });
        }
    };

    // The stitch sources checked, then the depth maps copied and, where the split record has
    // them, the intensity images.
    struct ACT_mSplitImages {
        explicit ACT_mSplitImages(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            using SPLIT = typename VARIANT::CON_mPanoramaSplitFile;
            const auto &depth_pairs = tree.stack(ZANO::ARGVP<SPLIT>).mPanoramaSplitDepthmapFile;
            if constexpr (SPLIT::kWrites.mIntensity) {
                const auto &intensity_pairs = tree.stack(ZANO::ARGVP<SPLIT>).mPanoramaSplitIntensityFile;
                declare(tree, path, depth_pairs, intensity_pairs);
            } else {
                declare(tree, path, depth_pairs);
            }
        }

    private:
        template <class... LISTS>
        static void declare(ZANO::SyntaxTree &tree, const VAR_mWorkingPath &path, const LISTS &...lists) {
            const auto &images = capture(tree).mImageStitchFile;
            const auto &videos = capture(tree).mVideoStitchFile;
            tree.then([&path, &images, &videos, &lists...] {
                DepthProc::split_depth_images(path.mWorkingPath, images, videos, lists...);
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

    // The project record with the creation time as text and the expected time of the views, at
    // high resolution where the frame measures the resolution and it says so.
    struct CON_mProject : NDS_mProject {
        explicit CON_mProject(ZANO::SyntaxTree &tree) : NDS_mProject() {
            this->init_members();
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const auto &views = capture(tree).mPanoramaView;
            const bool *high = &kNormal;
            if constexpr (WRITES.mResolution)
                high = &tree.stack(ZANO::ARGVP<CON_mPanoramaResolution>).mHigh;
            const auto &time_point_string =
                tree.stack(ZANO::ARGVP<SUB_mBuildTimePointString>).mTimePointString;
            const auto &duration_string = tree.stack(ZANO::ARGVP<SUB_mBuildTimePointString>).mDurationString;
            tree.then([this, &path, &views, high, &time_point_string, &duration_string] {
                SplitNodeProc::read_project_with_times(path.mWorkingPath, time_point_string, duration_string,
                                                       views.length(), *high, *this);
            });
        }

    private:
        static constexpr bool kNormal = false;
    };

    struct ACT_mProjectJson : SplitProcess::Private::ProjectJsonAction<CON_mProject> {
        using SplitProcess::Private::ProjectJsonAction<CON_mProject>::ProjectJsonAction;
    };
};

// What every depth frame is built on: the records of variant ARG, its capture record of the kind
// CAPTURE over them, and its capture node, whose exposures start at window entry FIRST.
template <class ARG, template <class, class, class, class> class CAPTURE, std::int64_t FIRST>
class DepthRecordFrame : public SplitProcess::Private::VariantFrame<ARG> {
public:
    struct NDS_mPanoramaView : DepthProc::DEPTH_VIEW {};
    struct NDS_mImageStitchFile : PanoramicProc::IMAGE_STITCH_FILE {};
    struct NDS_mVideoStitchFile : PanoramicProc::VIDEO_STITCH_FILE {};
    struct NDS_mFloorGroup : SplitToolkit::FLOOR_GROUP {};

    using CAPTURE_RECORD =
        CAPTURE<NDS_mPanoramaView, NDS_mImageStitchFile, NDS_mVideoStitchFile, NDS_mFloorGroup>;

    struct CON_mCaptureDatazunth : DepthProc::CAPTURE_NODE<CAPTURE_RECORD, FIRST> {
        using DepthProc::CAPTURE_NODE<CAPTURE_RECORD, FIRST>::CAPTURE_NODE;
    };
};

// The frame of the depth variants 14 and 22, which differ only in their block tables: their
// records, their capture node ("capture/data.zunth": the raw image at window entry 0, the depth
// map at 1, the intensity image at 2, the sources from entry 3 on), their node types under the
// names their execute plays them by, and the execute.
template <class ARG, const auto &BLOCKS>
class DepthFrame : public DepthRecordFrame<ARG, DepthProc::DEPTH_CAPTURE, 3> {
public:
    using typename DepthRecordFrame<ARG, DepthProc::DEPTH_CAPTURE, 3>::ACT_mWorkingPath;

    using NODES =
        DepthNodes<ARG, BLOCKS, DepthProc::DEPTH_NODE_WRITES{.mImageMaps = true, .mResolution = true}>;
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

    void execute() override {
        this->template execute_actions<ACT_mWorkingPath, ACT_mImageMap, ACT_mSplitDataJson,
                                       ACT_mStitchDataJson, ACT_mSFMDataBin, ACT_mParametersJson,
                                       ACT_mSplitImages, ACT_mImagesIMUInfo, ACT_mFloorGroupJson,
                                       ACT_mProjectJson>();
    }
};

// ---------------------------------------------------------------------------------------------
// The template bodies

template <class CAPTURE>
void DepthProc::read_depth_capture(const ZANO::String<char> &working_path,
                                   const SHARED::CON_mSetting &setting, CAPTURE &capture,
                                   std::int64_t first_source, const ZANO::Plain<char> &node_name) {
    using ZANO::operator""_u8;
    using VIEW = std::remove_cvref_t<decltype(capture.mPanoramaView[0])>;
    using IMAGE = std::remove_cvref_t<decltype(capture.mImageStitchFile[0])>;
    SplitToolkit::read_capture_description(
        working_path, setting, capture, node_name,
        [&](const CaptureDescription &description, const ZANO::Array<ZANO::JsonParser> &points) {
            const std::int64_t n = points.length();
            capture.mPanoramaView = ZANO::Array<VIEW>(n);
            capture.mImageStitchFile = ZANO::Array<IMAGE>(n);
            if constexpr (CAPTURE::kDepthWrites.mRawFiles) {
                capture.mPanoramaRawFile = ZANO::Array<PAIR>(n);
                reserve(capture.mIrPanoramaRawFile, n);
            }
            const SplitToolkit::POINT_SHAPE shape{
                .mEntries = SplitToolkit::POINT_ENTRIES::WINDOW, .mWindow = 26, .mViews = 1};
            SplitToolkit::read_points(
                description, points, shape, capture,
                [&](const SplitToolkit::CAPTURE_POINT &entries, std::int64_t index, std::int64_t i) {
                    VIEW &view = capture.mPanoramaView[i];
                    IMAGE &image = capture.mImageStitchFile[i];
                    view.mName = SplitToolkit::view_name(index, 0);
                    image.mName = view.mName;
                    image.mDst1 = SplitToolkit::join("caches/images/", image.mName, ".jpg");
                    if constexpr (CAPTURE::kDepthWrites.mRawFiles) {
                        PAIR &pair = capture.mPanoramaRawFile[i];
                        pair[0] = ZANO::StringProc::cvt_u8s_as(view.mName);
                        pair[1] = entry_name(entries, 0);
                        if (entries.mPoint.child("isIrPoint"_u8).value(false))
                            capture.mIrPanoramaRawFile.push_back(pair);
                    }
                    if (entries.mHdr != 0 && entries.mHdr != 1)
                        dynamic_assert(false);
                    image.mRaw1 = entries.file(0);
                    view.mDepthmapFile = entry_name(entries, 1);
                    view.mIntensityFile = entry_name(entries, 2);
                    read_depth_sources(entries, image, first_source);
                    SplitToolkit::read_view(entries.mPoint, view);
                });
            PanoramicProc::read_capture_videos_and_floors(description, capture);
            capture.max_depth_dist() = description.root().child("maxDepthDist"_u8).value(50.0);
        });
}

template <class IMAGE>
void DepthProc::read_depth_sources(const SplitToolkit::CAPTURE_POINT &point, IMAGE &image,
                                   std::int64_t first_source) {
    // The reader has refused an "hdr" other than 0 and 1 before.
    static constexpr PanoramicProc::EXPOSURE_CHECKS kChecks = {
        .mHdrKnown = [] { dynamic_assert(false); },
        .mExposureCount = [](std::int64_t r11x) { dynamic_assert(r11x >= 1); },
    };
    const std::int64_t h = PanoramicProc::read_exposures(point, image, first_source, kChecks);
    // The last exposure read: of the sixth image, its third exposure at most.
    const std::int64_t last = point.mHdr == 0
                                  ? first_source + 5
                                  : SplitToolkit::window_position(first_source + (h < 3 ? h : 3) - 1, h, 5);
    PanoramicProc::read_main_view(point, image, h, last + 1);
}

template <class VIEW, class SPLIT>
void DepthProc::build_split_files(const ZANO::String<char> &working_path, const ZANO::Array<VIEW> &views,
                                  SPLIT &files, const ZANO::Plain<char> &node_name) {
    ConsoleProc::info(node_name);
    files.mPanoramaSplitDepthmapFile =
        split_pairs(working_path, views, "caches/depthmap/", &VIEW::mDepthmapFile);
    if constexpr (SPLIT::kWrites.mIntensity)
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

template <class IMAGE, class VIDEO, std::same_as<ZANO::Array<DepthProc::PAIR>>... LISTS>
void DepthProc::split_depth_images(const ZANO::String<char> &working_path, const ZANO::Array<IMAGE> &images,
                                   const ZANO::Array<VIDEO> &videos, const LISTS &...lists) {
    PanoramicProc::check_stitch_sources(working_path, images, videos);
    (copy_split_pairs(lists), ...);
}

template <class TYPE>
void DepthProc::read_image_map_types(const ZANO::String<char> &working_path,
                                     const std::vector<PAIR> &ir_pairs, std::vector<TYPE> &types,
                                     const ZANO::Plain<char> &node_name) {
    using ZANO::operator""_u8;
    ConsoleProc::info(node_name);
    const ZANO::JsonParser data_json = ConsistencyProc::load_data_json(working_path);
    const ZANO::Array<ZANO::JsonParser> elements = data_json.child("imagemap_types"_u8).list();
    reserve(types, elements.length() + 1);
    for (std::int64_t i = 0; i < elements.length(); i++) {
        TYPE type;
        read_image_map_type(elements[i], type);
        if (type.mFromCap || type.mFromAi)
            types.push_back(type);
    }
    if (ir_pairs.empty())
        return;
    TYPE ir;
    make_ir_type(ir);
    types.push_back(ir);
}

template <class TYPE>
void DepthProc::copy_image_maps(const ZANO::String<char> &working_path, const std::vector<TYPE> &types,
                                const ZANO::Array<PAIR> &pairs, const std::vector<PAIR> &ir_pairs,
                                const ZANO::Plain<char> &node_name) {
    using ZANO::operator""_u8;
    ConsoleProc::info(node_name);
    for (const TYPE &type : types)
        if (type.mFromCap)
            check_image_map_names(working_path, type);
    for (const TYPE &type : types) {
        if (!type.mFromCap)
            continue;
        if (type.mProperty.equal("ir"_u8)) {
            for (const PAIR &pair : ir_pairs)
                copy_image_map(working_path, type, pair);
        } else {
            for (std::int64_t j = 0; j < pairs.length(); j++)
                copy_image_map(working_path, type, pairs[j]);
        }
    }
}

template <class TYPE>
void DepthProc::write_image_map_types(TaskFileWriter &writer, const std::vector<TYPE> &types) {
    writer.open_array("imagemap_types");
    for (const TYPE &type : types)
        write_image_map_type(writer, type);
    writer.close_array();
}

} // namespace QORAL
