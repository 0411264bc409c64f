#pragma once
// What the panoramic variants share, and the later variants build on: the layout every task file
// is written in, the split task writer driven by a variant's block table, the stitch task writer,
// the source check, the motion-sensor texts and floor groups, and the frame of the capture
// readers with the one place where names from the capture description become paths.
//
// A variant derives its records from the record templates below, so every variant keeps types of
// its own, and names the node types of PanoramicNodes over its capture node and split blocks;
// variants 1, 12 and 26 have both from PanoramicFrame.
// The writers follow the members a record has: a record without mSrc3, mGain or mHdrCnt, or a
// video record with mSrc2, is written in the form its variant's task files take.

#include "SplitProcess.hpp"

#include <cstdint>
#include <type_traits>

namespace QORAL {

// A task file in the layout all of them share: "{" first, every member, element and closing
// bracket on a line of its own after CR LF, a "," opening the line of every item but the first of
// its container, one TAB per open container, no blank anywhere, no line end after the last "}".
// The text grows up to the capacity given; a text that does not fit fails before anything is
// saved, and the save replaces the file whole.
class TaskFileWriter {
public:
    // The document's "{" is written and its level open.
    explicit TaskFileWriter(const std::int64_t &capacity);

    // A member's key, "\"key\":", on a new line; its value is written next.
    void key(const ZANO::Plain<char> &key);
    // The key of a numbered member, stem and number: "src1_0", "src11".
    void key(const ZANO::Plain<char> &stem, const std::int64_t &number);

    void text(const ZANO::String<ZANO::STRU8> &value);
    void integer(const std::int64_t &value);
    void boolean(const bool &value);
    void null();

    // A key with its value.
    void text_member(const ZANO::Plain<char> &key, const ZANO::String<ZANO::STRU8> &value);
    void integer_member(const ZANO::Plain<char> &key, const std::int64_t &value);
    void boolean_member(const ZANO::Plain<char> &key, const bool &value);

    // An object or array member: the key, its bracket on the key's line, and a level of its own.
    void open_object(const ZANO::Plain<char> &key);
    void open_array(const ZANO::Plain<char> &key);
    // An object element of an array: "{" on a line of its own.
    void open_element();
    void close_object();
    void close_array();

    // An array of numbers kept on the key's line: "\"gain\":[1,1,1]".
    void compact_reals(const ZANO::Plain<char> &key, const double *const &values, const std::int64_t &count);

    // A fixed text on a line of its own, written as it stands.
    void line(const ZANO::Plain<char> &piece);

    // Closes the document and replaces the file at path by the text.
    void save(const ZANO::String<char> &path);

private:
    void item();
    void units(const ZANO::Plain<char> &piece);

    ZANO::TextWriter<ZANO::STRU8> mWriter;
    ZANO::AutoRef<ZANO::TextRepeater<ZANO::STRU8>> mRepeater;
};

// The capture description "capture/data.zunth" of one run, loaded and parsed once.
class CaptureDescription {
public:
    using TEXT = ZANO::String<ZANO::STRU8>;

    // A missing or unreadable file fails in the load, a text that is no JSON in the parser.
    explicit CaptureDescription(const ZANO::String<char> &working_path);

    const ZANO::JsonParser &root() const noexcept { return mRoot; }

    // The file of the capture that entry's key names: "capture/" and the name, a UTF-8 path
    // relative to the working folder ("capture/" alone for an absent name). A name that would
    // leave "capture/" prints an ERROR line naming the description and the name, and fails
    // "name_stays_inside".
    TEXT capture_file(const ZANO::JsonParser &entry, const ZANO::Plain<ZANO::STRU8> &key) const;

    // Exactly size entries: the first elements of the list, then absent entries. Elements past
    // them are never read; a member that is no array reads as one without elements.
    static ZANO::Array<ZANO::JsonParser> window(const ZANO::JsonParser &list, const std::int64_t &size);

    // The working path followed by a UTF-8 path relative to it.
    ZANO::String<char> in_working_path(const TEXT &relative) const;

    const ZANO::String<char> &working_path() const noexcept { return mWorkingPath; }

private:
    ZANO::String<char> mWorkingPath;
    ZANO::String<char> mPath;
    ZANO::JsonParser mRoot;
};

class PanoramicProc {
public:
    using SHARED = SplitProcess::Private::Implement<ZANO::ARGC<0>>;
    using TEXT = ZANO::String<ZANO::STRU8>;
    template <std::int64_t N> using TEXTS = ZANO::Array<TEXT, ZANO::ARGC<N>>;

    // ---- Records. Each variant derives its own types from these.

    // One camera view of a capture point.
    struct PANORAMA_VIEW {
        TEXT mName;
        ZANO::Array<double, ZANO::ARGC<3>> mPos;
        ZANO::Array<double, ZANO::ARGC<3>> mEuler;
        std::int64_t mRoom;
        TEXT mImu;

        PANORAMA_VIEW() : mName(), mPos(), mEuler(), mRoom(0), mImu() {}
    };

    // One view to stitch from up to three exposures of six images: variants 12 and 26 and the
    // depth and point-cloud variants. Paths are UTF-8, relative to the working folder.
    struct IMAGE_STITCH_FILE {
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

    // One video, stitched with the first view of its point.
    struct VIDEO_STITCH_FILE {
        TEXT mDst1;
        TEXT mDst4;
        TEXT mName;
        bool mHdr;
        TEXT mSrc1;
        TEXT mSrc3;
        TEXT mCon;

        VIDEO_STITCH_FILE() : mDst1(), mDst4(), mName(), mHdr(false), mSrc1(), mSrc3(), mCon() {}
    };

    // One video with its sound (mSrc2): variant 1.
    struct VIDEO_STITCH_FILE_V1 {
        TEXT mDst1;
        TEXT mDst4;
        TEXT mName;
        bool mHdr;
        TEXT mSrc1;
        TEXT mSrc2;
        TEXT mSrc3;
        TEXT mCon;

        VIDEO_STITCH_FILE_V1() : mDst1(), mDst4(), mName(), mHdr(false), mSrc1(), mSrc2(), mSrc3(), mCon() {}
    };

    struct FLOOR_GROUP {
        std::int64_t mIndex;
        TEXT mName;

        FLOOR_GROUP() : mIndex(0), mName() {}
    };

    // The capture record of variants 1, 12 and 26. The point index holds, per point in point
    // order, its two view positions {2i, 2i+1}; the names map each point's "name" to its pair.
    template <class VIEW, class IMAGE, class VIDEO, class FLOOR> struct PANORAMIC_CAPTURE {
        TEXT mCaptureName;
        TEXT mCameraType;
        ZANO::String<char> mResolution;
        ZANO::Array<VIEW> mPanoramaView;
        ZANO::Array<IMAGE> mImageStitchFile;
        ZANO::Array<VIDEO> mVideoStitchFile;
        ZANO::ArrayList<ZANO::Array<std::int64_t, ZANO::ARGC<2>>> mPointIndex;
        ZANO::Set<TEXT> mPointNames;
        ZANO::Array<FLOOR> mFloorGroup;

        PANORAMIC_CAPTURE()
            : mCaptureName(), mCameraType(), mResolution(), mPanoramaView(), mImageStitchFile(),
              mVideoStitchFile(), mPointIndex(), mPointNames(), mFloorGroup() {}
    };

    // ---- Tables.

    // One block of "caches/split_data.json": a block with a pelta type is a "Common" block whose
    // first member is "pelta_type"; any other is a stage block, whose last member is "default".
    struct SPLIT_BLOCK {
        ZANO::Plain<char> mName;
        ZANO::Plain<char> mPeltaType;
    };

    // A first source's pixel size and the calibration file it takes.
    struct CALIBRATION {
        std::int64_t mCX;
        std::int64_t mCY;
        ZANO::Plain<char> mConfig;
    };

    // ---- The capture reader.

    // One capture point while its records are filled: the description, the point, its "imgs"
    // window and its "hdr" (0 when absent or not an integer).
    struct CAPTURE_POINT {
        const CaptureDescription &mDescription;
        const ZANO::JsonParser &mPoint;
        const ZANO::Array<ZANO::JsonParser> &mImgs;
        std::int64_t mHdr;

        // "capture/" and the name of window entry j. A position outside the window fails
        // "index >= 0 && index < size ()"; a name that leaves "capture/" is refused.
        TEXT file(const std::int64_t &j) const;
    };

    // A window position base + step * k, or -1 (outside every window) when it overflows.
    static std::int64_t window_position(const std::int64_t &base, const std::int64_t &step,
                                        const std::int64_t &k) noexcept;

    // The calibration file of a first view: the first row of table that source's pixel size
    // matches, the size read from the image's header. A size the table lacks prints "bad
    // resolution : " with the path and fails "false"; a file that is no image fails in the loader.
    template <std::int64_t N>
    static TEXT calibration_of(const ZANO::String<char> &path, const CALIBRATION (&table)[N]) {
        return calibration_of(path, &table[0], N);
    }
    static TEXT calibration_of(const ZANO::String<char> &path, const CALIBRATION *const &table,
                               const std::int64_t &count);

    // Reads "capture/data.zunth" into capture, unless the capture is ignored: the capture's name,
    // camera and resolution, then two views and two stitch records for each point, then a video
    // record for each video and the floors. read_point(point, images, ix) fills the stitch records
    // ix and ix + 1 of a point from its window: the frame names both views and their targets and
    // gives them the point's pose. A broken rule fails with the check of its text; what fails
    // leaves the record partly filled, which no node reads after the failure.
    template <class CAPTURE, class READ_POINT>
    static void read_capture(const ZANO::String<char> &working_path, const SHARED::CON_mSetting &setting,
                             CAPTURE &capture, const std::int64_t &window, READ_POINT &&read_point);

    // Declares the capture node's dependencies on the graph and registers read_capture over it
    // as its body.
    template <class CAPTURE, class READ_POINT>
    static void declare_capture(ZANO::SyntaxTree &tree, CAPTURE &capture, const std::int64_t &window,
                                const READ_POINT &read_point) {
        const SHARED::VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<SHARED::VAR_mWorkingPath>);
        const SHARED::CON_mSetting &setting = tree.stack(ZANO::ARGVP<SHARED::CON_mSetting>);
        tree.then([&capture, &path, &setting, window, read_point] {
            read_capture(path.mWorkingPath, setting, capture, window, read_point);
        });
    }

    // The sources, exposures, gains and calibration of a point of variants 12 and 26: six
    // images per exposure, up to three exposures ("hdrCnt") for the first view, six images for
    // the second.
    template <class IMAGE>
    static void read_stereo_point(const CAPTURE_POINT &point, ZANO::Array<IMAGE> &images,
                                  const std::int64_t &ix);

    // The point's "index", and its "name" entered in the point index for views ix and ix + 1.
    // Fails "r8x != VAR_NONE" for an absent "index" or -1, "!r9x.empty ()" for an empty name,
    // "jx == VAR_NONE" for a name already entered.
    static std::int64_t read_point_key(const ZANO::JsonParser &point,
                                       ZANO::ArrayList<ZANO::Array<std::int64_t, ZANO::ARGC<2>>> &index,
                                       ZANO::Set<TEXT> &names, const std::int64_t &ix);

    // The decimal text of a view's index; the next index of the largest one fails "next_view_fits".
    static TEXT view_name(const std::int64_t &index, const std::int64_t &offset);

    // prefix, text and suffix in a string of exactly their length: records keep thousands of
    // paths, and a built string holds the builder's whole buffer.
    static TEXT join(const ZANO::Plain<char> &prefix, const TEXT &text, const ZANO::Plain<char> &suffix);

    // ---- Bodies.

    // "caches/split_data.json" of the blocks in table order, unless it is to be skipped. more
    // writes a block's own members: after "pelta_type" in a "Common" block, before "default" in
    // a stage block.
    template <std::int64_t N, class MORE>
    static void write_split_data_json(const ZANO::String<char> &working_path,
                                      const SHARED::CON_mSetting &setting, const SPLIT_BLOCK (&blocks)[N],
                                      MORE &&more);

    template <std::int64_t N>
    static void write_split_data_json(const ZANO::String<char> &working_path,
                                      const SHARED::CON_mSetting &setting, const SPLIT_BLOCK (&blocks)[N]) {
        write_split_data_json(working_path, setting, blocks, [](TaskFileWriter &, const SPLIT_BLOCK &) {});
    }

    // "caches/stitch_data.json": the quality, one entry per view and one per video.
    template <class IMAGE, class VIDEO>
    static void write_stitch_data_json(const ZANO::String<char> &working_path,
                                       const SHARED::CON_mSetting &setting, const TEXT &stitch_main_param,
                                       const ZANO::Array<IMAGE> &images, const ZANO::Array<VIDEO> &videos);

    // Stops the run at the first file the stitch task names that is missing, in the order the
    // stitching stage opens them. Changes nothing.
    template <class IMAGE, class VIDEO>
    static void check_stitch_sources(const ZANO::String<char> &working_path, const ZANO::Array<IMAGE> &images,
                                     const ZANO::Array<VIDEO> &videos);

    // Working path + the UTF-8 path exists as a file, or the run stops with "missing file : ".
    static void check_capture_file(const ZANO::String<char> &working_path, const TEXT &relative);

    // "caches/images/" + view name + ".txt" holding the view's motion-sensor text, byte for byte,
    // for each view that has one; a later view of the same name wins.
    template <class VIEW>
    static void write_imu_texts(const ZANO::String<char> &working_path, const ZANO::Array<VIEW> &views);

    // "caches/floor_group.json": one object per floor, or the fixed default group when there is
    // none.
    template <class FLOOR>
    static void write_floor_group_json(const ZANO::String<char> &working_path,
                                       const std::int64_t &buffer_size, const ZANO::Array<FLOOR> &floors);

private:
    template <std::int64_t N>
    static void write_sources(TaskFileWriter &writer, const ZANO::Plain<char> &stem, const TEXTS<N> &sources);

    template <class IMAGE> static void write_image_entry(TaskFileWriter &writer, const IMAGE &image);
    template <class VIDEO> static void write_video_entry(TaskFileWriter &writer, const VIDEO &video);

    static void write_floor_entry(TaskFileWriter &writer, const std::int64_t &id,
                                  const std::int64_t &subgroup, const TEXT &name);
    static void write_default_floor(TaskFileWriter &writer);

public:
    static void read_pose(const ZANO::JsonParser &point, PANORAMA_VIEW &view);
    static ZANO::Array<double, ZANO::ARGC<3>> read_gain(const ZANO::JsonParser &point);
    static ZANO::Array<ZANO::JsonParser> list_of(const ZANO::JsonParser &root,
                                                 const ZANO::Plain<ZANO::STRU8> &key);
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

    // Looked up only in the constructors' bodies: a variant's base names these node types while
    // the variant's class, which declares the capture node, is not yet complete.
    static const auto &capture(ZANO::SyntaxTree &tree) {
        using CAPTURE = typename SplitProcess::Private::Implement<ARG>::CON_mCaptureDatazunth;
        return tree.stack(ZANO::ARGVP<CAPTURE>);
    }

    struct CON_mStitchMainParam {
        ZANO::String<ZANO::STRU8> mStitchMainParam;

        explicit CON_mStitchMainParam(ZANO::SyntaxTree &tree) : mStitchMainParam() {
            const SHARED::CON_mDataJson &data_json = tree.stack(ZANO::ARGVP<SHARED::CON_mDataJson>);
            const ZANO::String<char> &resolution = capture(tree).mResolution;
            tree.then(SplitNodeProc::stitch_main_param_body(resolution, data_json, mStitchMainParam));
        }
    };

    struct ACT_mSplitDataJson {
        explicit ACT_mSplitDataJson(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ZANO::ARGVP<CON_mSetting>);
            tree.then([&path, &setting] {
                PanoramicProc::write_split_data_json(path.mWorkingPath, setting, BLOCKS);
            });
        }
    };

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

    struct ACT_mSFMDataBin : SplitProcess::Private::SFMDataBinAction {
        using SFMDataBinAction::SFMDataBinAction;
    };

    struct ACT_mParametersJson : SplitProcess::Private::ParametersJsonAction {
        using ParametersJsonAction::ParametersJsonAction;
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

    struct ACT_mFloorGroupJson {
        explicit ACT_mFloorGroupJson(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ZANO::ARGVP<CON_mSetting>);
            const auto &floors = capture(tree).mFloorGroup;
            tree.then([&path, &setting, &floors] {
                PanoramicProc::write_floor_group_json(path.mWorkingPath, setting.mFileWriterBufferSize,
                                                      floors);
            });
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
    struct NDS_mPanoramaView : PanoramicProc::PANORAMA_VIEW {};
    struct NDS_mImageStitchFile : IMAGE {};
    struct NDS_mVideoStitchFile : VIDEO {};
    struct NDS_mFloorGroup : PanoramicProc::FLOOR_GROUP {};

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
                                 CAPTURE &capture, const std::int64_t &window, READ_POINT &&read_point) {
    using ZANO::VAR_NONE;
    using ZANO::operator""_u8;
    using VIEW = std::remove_cvref_t<decltype(capture.mPanoramaView[0])>;
    using IMAGE = std::remove_cvref_t<decltype(capture.mImageStitchFile[0])>;
    using VIDEO = std::remove_cvref_t<decltype(capture.mVideoStitchFile[0])>;
    using FLOOR = std::remove_cvref_t<decltype(capture.mFloorGroup[0])>;
    ConsoleProc::info("CON_mCaptureDatazunth");
    if (setting.mIgnoreCaptureData)
        return;
    const CaptureDescription description(working_path);
    const ZANO::JsonParser &root = description.root();
    capture.mCaptureName = root.child("name"_u8).value(TEXT());
    capture.mCameraType = root.child("cam"_u8).child("type"_u8).value(TEXT());
    capture.mResolution = root.child("resolution"_u8).value(ZANO::String<char>("0"));
    const ZANO::Array<ZANO::JsonParser> points = list_of(root, "points"_u8);
    const std::int64_t n = points.length();
    capture.mPanoramaView = ZANO::Array<VIEW>(2 * n);
    capture.mImageStitchFile = ZANO::Array<IMAGE>(2 * n);
    for (std::int64_t i = 0; i < n; i++) {
        const ZANO::JsonParser &point = points[i];
        const std::int64_t ix = 2 * i;
        const std::int64_t index = read_point_key(point, capture.mPointIndex, capture.mPointNames, ix);
        const std::int64_t hdr = point.child("hdr"_u8).value(std::int64_t(0));
        const ZANO::Array<ZANO::JsonParser> imgs = CaptureDescription::window(point.child("imgs"_u8), window);
        VIEW &first_view = capture.mPanoramaView[ix];
        VIEW &second_view = capture.mPanoramaView[ix + 1];
        first_view.mName = view_name(index, 0);
        second_view.mName = view_name(index, 1);
        for (const std::int64_t &jx : {ix, ix + 1}) {
            IMAGE &image = capture.mImageStitchFile[jx];
            image.mName = capture.mPanoramaView[jx].mName;
            image.mDst1 = join("caches/images/", image.mName, ".jpg");
        }
        read_point(CAPTURE_POINT{description, point, imgs, hdr}, capture.mImageStitchFile, ix);
        read_pose(point, first_view);
        first_view.mImu = point.child("imu"_u8).value(TEXT());
        second_view.mPos = first_view.mPos;
        second_view.mEuler = first_view.mEuler;
        second_view.mRoom = first_view.mRoom;
    }
    const ZANO::Array<ZANO::JsonParser> videos = list_of(root, "videoList"_u8);
    capture.mVideoStitchFile = ZANO::Array<VIDEO>(videos.length());
    for (std::int64_t j = 0; j < videos.length(); j++) {
        const ZANO::JsonParser &entry = videos[j];
        const TEXT point_name = entry.child("pointName"_u8).value(TEXT());
        const std::int64_t jx = capture.mPointNames.map(point_name);
        dynamic_assert(jx != VAR_NONE);
        const IMAGE &image = capture.mImageStitchFile[capture.mPointIndex[jx][0]];
        VIDEO &video = capture.mVideoStitchFile[j];
        video.mName = image.mName;
        video.mDst1 = join("caches/videos/", video.mName, ".mp4");
        video.mDst4 = join("caches/videos/", video.mName, ".flv");
        video.mHdr = image.mHdr;
        video.mSrc1 = description.capture_file(entry, "videoName"_u8);
        if constexpr (requires(const VIDEO &x) { x.mSrc2; })
            video.mSrc2 = description.capture_file(entry, "audioName"_u8);
        video.mSrc3 = image.mDst1;
        video.mCon = image.mConfig;
    }
    const ZANO::Array<ZANO::JsonParser> floors = list_of(root, "floor"_u8);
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

template <class IMAGE>
void PanoramicProc::read_stereo_point(const CAPTURE_POINT &point, ZANO::Array<IMAGE> &images,
                                      const std::int64_t &ix) {
    using ZANO::operator""_u8;
    // The calibration files of the first and the second view, by the first source's size.
    static constexpr CALIBRATION kCalibration[] = {{5472, 3648, "capture/Up.txt"},
                                                   {2592, 1944, "capture/Down.txt"}};
    IMAGE &first = images[ix];
    IMAGE &second = images[ix + 1];
    const std::int64_t h = point.mPoint.child("hdrCnt"_u8).value(std::int64_t(3));
    first.mRaw1 = point.file(0);
    if (point.mHdr == 0) {
        for (std::int64_t k = 0; k < 6; k++)
            first.mSrc1[k] = point.file(2 + k);
    } else if (point.mHdr == 1) {
        const std::int64_t r11x = h;
        dynamic_assert(r11x >= 1);
        for (std::int64_t k = 0; k < 6; k++) {
            first.mSrc1[k] = point.file(window_position(2, h, k));
            if (h >= 2)
                first.mSrc2[k] = point.file(window_position(3, h, k));
            if (h >= 3)
                first.mSrc3[k] = point.file(window_position(4, h, k));
        }
    } else {
        dynamic_assert(false);
    }
    const ZANO::String<char> path = point.mDescription.in_working_path(first.mSrc1[0]);
    ConsistencyProc::check_file_existance(path);
    first.mConfig = calibration_of(path, kCalibration);
    first.mHdr = point.mHdr == 1;
    first.mHdrCnt = first.mHdr ? h : 0;
    first.mResolution = 1;
    first.mIsMain = true;
    first.mGain = read_gain(point.mPoint);
    second.mRaw1 = point.file(1);
    const std::int64_t second_base = first.mHdr ? window_position(2, 6, h) : 8;
    for (std::int64_t k = 0; k < 6; k++)
        second.mSrc1[k] = point.file(window_position(second_base, 1, k));
    second.mConfig = TEXT(kCalibration[1].mConfig);
    second.mResolution = 2;
    second.mIsMain = false;
    second.mGain = ZANO::Array<double, ZANO::ARGC<3>>{1.0, 1.0, 1.0};
}

template <std::int64_t N, class MORE>
void PanoramicProc::write_split_data_json(const ZANO::String<char> &working_path,
                                          const SHARED::CON_mSetting &setting, const SPLIT_BLOCK (&blocks)[N],
                                          MORE &&more) {
    ConsoleProc::info("ACT_mSplitDataJson");
    if (setting.mSkipSplitDataJson)
        return;
    TaskFileWriter writer(setting.mFileWriterBufferSize);
    for (const SPLIT_BLOCK &block : blocks) {
        writer.open_object(block.mName);
        if (block.mPeltaType.size() > 0) {
            writer.text_member("pelta_type", TEXT(block.mPeltaType));
            more(writer, block);
        } else {
            more(writer, block);
            writer.key("default");
            writer.null();
        }
        writer.close_object();
    }
    writer.save(ZANO::String<char>::make(working_path, "caches/split_data.json"));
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
        if constexpr (requires(const IMAGE &x) { x.mSrc3; })
            write_sources(writer, "src3_", image.mSrc3);
        writer.boolean_member("hdr", true);
        if constexpr (requires(const IMAGE &x) { x.mHdrCnt; }) {
            writer.integer_member("hdrCnt", image.mHdrCnt);
        }
    }
    if constexpr (requires(const IMAGE &x) { x.mGain; })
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
    if constexpr (requires(const VIDEO &x) { x.mSrc2; }) {
        writer.text_member("src2", video.mSrc2);
    }
    writer.text_member("src3", video.mSrc3);
    writer.text_member("con", video.mCon);
    writer.close_object();
}

template <class IMAGE, class VIDEO>
void PanoramicProc::write_stitch_data_json(const ZANO::String<char> &working_path,
                                           const SHARED::CON_mSetting &setting, const TEXT &stitch_main_param,
                                           const ZANO::Array<IMAGE> &images,
                                           const ZANO::Array<VIDEO> &videos) {
    ConsoleProc::info("ACT_mStitchDataJson");
    if (setting.mSkipSplitDataJson)
        return;
    TaskFileWriter writer(setting.mFileWriterBufferSize);
    writer.text_member("stitch_main_param", stitch_main_param);
    writer.open_array("image_file");
    for (std::int64_t i = 0; i < images.length(); i++)
        write_image_entry(writer, images[i]);
    writer.close_array();
    writer.open_array("video_file");
    for (std::int64_t i = 0; i < videos.length(); i++)
        write_video_entry(writer, videos[i]);
    writer.close_array();
    writer.save(ZANO::String<char>::make(working_path, "caches/stitch_data.json"));
}

template <class IMAGE, class VIDEO>
void PanoramicProc::check_stitch_sources(const ZANO::String<char> &working_path,
                                         const ZANO::Array<IMAGE> &images, const ZANO::Array<VIDEO> &videos) {
    ConsoleProc::info("ACT_mSplitImages");
    for (std::int64_t i = 0; i < images.length(); i++) {
        const IMAGE &image = images[i];
        for (std::int64_t k = 0; k < image.mSrc1.size(); k++)
            check_capture_file(working_path, image.mSrc1[k]);
        // A second exposure that is absent has no third either.
        for (std::int64_t k = 0; image.mHdr && k < image.mSrc2.size(); k++) {
            if (image.mSrc2[k].empty())
                continue;
            check_capture_file(working_path, image.mSrc2[k]);
            if constexpr (requires(const IMAGE &x) { x.mSrc3; }) {
                if (!image.mSrc3[k].empty())
                    check_capture_file(working_path, image.mSrc3[k]);
            }
        }
        check_capture_file(working_path, image.mConfig);
        if (!image.mRaw1.empty()) {
            check_capture_file(working_path, image.mRaw1);
            if (!image.mRaw2.empty())
                check_capture_file(working_path, image.mRaw2);
        }
    }
    for (std::int64_t i = 0; i < videos.length(); i++) {
        check_capture_file(working_path, videos[i].mSrc1);
        if constexpr (requires(const VIDEO &x) { x.mSrc2; })
            check_capture_file(working_path, videos[i].mSrc2);
    }
}

template <class VIEW>
void PanoramicProc::write_imu_texts(const ZANO::String<char> &working_path, const ZANO::Array<VIEW> &views) {
    ConsoleProc::info("ACT_mImagesIMUInfo");
    for (std::int64_t i = 0; i < views.length(); i++) {
        const VIEW &view = views[i];
        if (view.mImu.empty())
            continue;
        const ZANO::String<char> name = ZANO::StringProc::cvt_u8s_as(view.mName);
        ZANO::FileSystemProc::save_file(
            ZANO::String<char>::make(working_path, "caches/images/", name, ".txt"), view.mImu.raw());
    }
}

template <class FLOOR>
void PanoramicProc::write_floor_group_json(const ZANO::String<char> &working_path,
                                           const std::int64_t &buffer_size,
                                           const ZANO::Array<FLOOR> &floors) {
    ConsoleProc::info("ACT_mFloorGroupJson");
    TaskFileWriter writer(buffer_size);
    writer.open_array("floor_group");
    for (std::int64_t i = 0; i < floors.length(); i++)
        write_floor_entry(writer, i, floors[i].mIndex, floors[i].mName);
    if (floors.length() == 0)
        write_default_floor(writer);
    writer.close_array();
    writer.save(ZANO::String<char>::make(working_path, "caches/floor_group.json"));
}

} // namespace QORAL
