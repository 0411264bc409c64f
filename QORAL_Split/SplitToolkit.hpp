#pragma once
// The split toolkit: what a variant of any group builds on, whatever its capture. The capture
// description and the one place where names from it become paths, the frame and the point loop
// of every capture reader with the capture header, point keys, views and their poses, window
// positions, the calibration tables of the cameras and their lookup by an image's size, the
// floors, the split task written from a block table, the check that capture files are there, and
// the node types that read no capture. It includes nothing of one group.
//
// A new group's frame includes this file (and TaskFileWriter.hpp through it) and derives from
// SplitProcess::Private::VariantFrame<ARG>:
//     template <class ARG> class DepthFrame : public SplitProcess::Private::VariantFrame<ARG> { ... };
// Its records are structs of its own (or derived from its group's templates), so that every
// variant keeps types of its own; its nodes are structs whose constructors declare what they
// read with tree.stack and register one body with tree.then, the body printing the node's name
// first. Bodies that differ per variant only in a text take the text as a parameter: the node
// name (SplitNodeProc::copy_capture_file), the failure texts (POINT_KEY_CHECKS), the block table
// (write_split_data_json). Every JSON file is written with TaskFileWriter.

#include "SplitProcess.hpp"
#include "TaskFileWriter.hpp"

#include <cstdint>

namespace QORAL {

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
    static ZANO::Array<ZANO::JsonParser> window(const ZANO::JsonParser &list, std::int64_t size);

    // The working path followed by a UTF-8 path relative to it.
    ZANO::String<char> in_working_path(const TEXT &relative) const;

    const ZANO::String<char> &working_path() const noexcept { return mWorkingPath; }

    // The working path followed by "capture/data.zunth".
    const ZANO::String<char> &path() const noexcept { return mPath; }

private:
    ZANO::String<char> mWorkingPath;
    ZANO::String<char> mPath;
    ZANO::JsonParser mRoot;
};

// A capture record with a point index, mPointViewList and mPointNameSet: the point loop enters
// every point's key in it (SplitToolkit::read_points).
template <class CAPTURE>
concept POINT_INDEXED = requires(CAPTURE &capture) {
    capture.mPointViewList;
    capture.mPointNameSet;
};

class SplitToolkit {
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

    struct FLOOR_GROUP {
        std::int64_t mIndex;
        TEXT mName;

        FLOOR_GROUP() : mIndex(0), mName() {}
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

    // The calibration files of a kind of camera: the first view's by its first source's pixel
    // size, and the second view's.
    struct CALIBRATION_KIND {
        CALIBRATION mFirst[2];
        ZANO::Plain<char> mSecond;
    };

    // Six images a view, ".txt" files: variants 12, 17 and 26 and the depth variants.
    static constexpr CALIBRATION_KIND kSixImageCalibration = {
        {{5472, 3648, "capture/Up.txt"}, {2592, 1944, "capture/Down.txt"}}, "capture/Down.txt"};

    // Four images a view, ".xml" files: variants 1 and 7.
    static constexpr CALIBRATION_KIND kFourImageCalibration = {
        {{4608, 3456, "capture/Up.xml"}, {2304, 1728, "capture/Up2.xml"}}, "capture/Down.xml"};

    // ---- The capture.

    // The capture's "name", camera "type" and "resolution" (the text "0" when absent) into the
    // record's mName, mCamType and mResolution.
    template <class CAPTURE> static void read_capture_header(const ZANO::JsonParser &root, CAPTURE &capture) {
        using ZANO::operator""_u8;
        capture.mName = root.child("name"_u8).value(TEXT());
        capture.mCamType = root.child("cam"_u8).child("type"_u8).value(TEXT());
        capture.mResolution = root.child("resolution"_u8).value(ZANO::String<char>("0"));
    }

    // The elements of the root's member key; none when it is no array.
    static ZANO::Array<ZANO::JsonParser> list_of(const ZANO::JsonParser &root,
                                                 const ZANO::Plain<ZANO::STRU8> &key);

    // One capture point while its records are filled: the description, the point, its "imgs"
    // window and its "hdr" (0 when absent or not an integer).
    struct CAPTURE_POINT {
        const CaptureDescription &mDescription;
        const ZANO::JsonParser &mPoint;
        const ZANO::Array<ZANO::JsonParser> &mImgs;
        std::int64_t mHdr;

        // "capture/" and the name of window entry j. A position outside the window fails
        // "index >= 0 && index < size ()"; a name that leaves "capture/" is refused.
        TEXT file(std::int64_t j) const;
    };

    // A window position base + step * k, or -1 (outside every window) when it overflows.
    static std::int64_t window_position(std::int64_t base, std::int64_t step, std::int64_t k) noexcept;

    // The ERROR line "<description> : the point '<name>' has <n> of the <needed> "imgs" entries
    // it needs" when the point's list is shorter than the first needed entries of its window
    // (the window's size at most). The reader names each entry the list lacks "capture/" alone,
    // which the file check that meets it first refuses later: nothing fails here.
    static void check_entry_count(const CAPTURE_POINT &point, std::int64_t needed);

    // Whether the caller has just found a file (ConsistencyProc::check_file_existance), which is
    // then not tested again.
    enum class EXISTENCE { UNTESTED, TESTED };

    // The calibration file of a first view: the first row of table that source's pixel size
    // matches, the size read from the image's header. A size the table lacks prints "bad
    // resolution : " with the path and fails "false"; a file that is no image fails in the loader.
    template <std::int64_t N>
    static TEXT calibration_of(const ZANO::String<char> &path, const CALIBRATION (&table)[N],
                               EXISTENCE existence = EXISTENCE::UNTESTED) {
        return calibration_of(path, &table[0], N, existence);
    }
    static TEXT calibration_of(const ZANO::String<char> &path, const CALIBRATION *table, std::int64_t count,
                               EXISTENCE existence);

    // The three checks of a point's key. Their failure texts name registers of their own, which
    // differ between variants: a variant whose texts differ passes its own checks, each a
    // function with a parameter of the register's name,
    //     {.mIndexGiven = [](std::int64_t r10x) { dynamic_assert(r10x != VAR_NONE); }, ...}.
    struct POINT_KEY_CHECKS {
        void (*mIndexGiven)(std::int64_t index);
        void (*mNameGiven)(const TEXT &name);
        void (*mNameNew)(std::int64_t position);
    };

    // The checks of most variants: "r8x != VAR_NONE", "!r9x.empty ()" and "jx == VAR_NONE".
    static const POINT_KEY_CHECKS &read_point_key_checks();

    // The point's "index", and its "name" entered in the point index for views ix and ix + 1.
    // Fails by checks for an absent "index" or -1, an empty name and a name already entered.
    static std::int64_t read_point_key(const ZANO::JsonParser &point,
                                       ZANO::ArrayList<ZANO::Array<std::int64_t, ZANO::ARGC<2>>> &index,
                                       ZANO::Set<TEXT> &names, std::int64_t ix,
                                       const POINT_KEY_CHECKS &checks);

    // The decimal text of a view's index; the next index of the largest one fails "next_view_fits".
    static TEXT view_name(std::int64_t index, std::int64_t offset);

    // What a point gives a capture reader besides its key: the entries of its "imgs" window and
    // its "hdr", or neither (a reader that takes only the point's own members).
    enum class POINT_ENTRIES { NONE, WINDOW };

    // How a capture reader takes its points: what a point gives (with WINDOW, a window of mWindow
    // entries; NONE reads no mWindow), the records a point fills (its first at position mViews *
    // i), and the checks of its key, those of most variants unless the variant passes its own.
    struct POINT_SHAPE {
        POINT_ENTRIES mEntries;
        std::int64_t mWindow = 0;
        std::int64_t mViews;
        const POINT_KEY_CHECKS &mKeyChecks = read_point_key_checks();
    };

    // The frame of every capture reader: prints node_name, then, unless the capture is ignored,
    // loads "capture/data.zunth", reads its header into capture (read_capture_header) and hands
    // the description and its points to read (description, points). A missing or broken
    // description fails in the load or the parser, before anything of the capture is kept.
    template <class CAPTURE, class READ>
    static void read_capture_description(const ZANO::String<char> &working_path,
                                         const SHARED::CON_mSetting &setting, CAPTURE &capture,
                                         const ZANO::Plain<char> &node_name, READ &&read);

    // The loop of every capture reader, over the points in order: a point's key when the record
    // has a point index (POINT_INDEXED), read with the shape's checks and entered in the index for
    // its first record and the one after it; its "hdr" and its window when the shape takes them;
    // then read_point (point, key, ix), ix the position of its first record. A record without an
    // index reads no key: the key is VAR_NONE. The first failure stops the loop: the records
    // before it stay filled, which no node reads after a failure.
    template <class CAPTURE, class READ_POINT>
    static void read_points(const CaptureDescription &description,
                            const ZANO::Array<ZANO::JsonParser> &points, const POINT_SHAPE &shape,
                            CAPTURE &capture, READ_POINT &&read_point);

    // A view's "pos", "euler" (0.0 for an absent axis) and "room" (-1 when absent). The views of
    // the groups hold these members in the same order, with members of their own between the room
    // and the motion-sensor text.
    template <class VIEW> static void read_pose(const ZANO::JsonParser &point, VIEW &view) {
        read_pose(point, view.mPos, view.mEuler, view.mRoom);
    }

    // read_pose and the point's motion-sensor text "imu" (empty when absent).
    template <class VIEW> static void read_view(const ZANO::JsonParser &point, VIEW &view) {
        read_pose(point, view);
        view.mImu = read_imu(point);
    }

    // The two views of a two-view point: each named by the point's index (the second by the next
    // one), the first read by read_view, the second given the same pose.
    template <class VIEW>
    static void read_view_pair(const ZANO::JsonParser &point, std::int64_t index, VIEW &first, VIEW &second) {
        first.mName = view_name(index, 0);
        second.mName = view_name(index, 1);
        read_view(point, first);
        second.mPos = first.mPos;
        second.mEuler = first.mEuler;
        second.mRoom = first.mRoom;
    }

    // The capture's "floor" groups; without any, the one group "floor_0". A negative "index"
    // fails "r21x >= 0".
    template <class FLOOR>
    static void read_capture_floors(const ZANO::JsonParser &root, ZANO::Array<FLOOR> &groups);

    // prefix, text and suffix in a string of exactly their length: records keep thousands of
    // paths, and a built string holds the builder's whole buffer.
    static TEXT join(const ZANO::Plain<char> &prefix, const TEXT &text, const ZANO::Plain<char> &suffix);
    static TEXT join(const ZANO::Plain<char> &prefix, const ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-4>> &text,
                     const ZANO::Plain<char> &suffix);

    // ---- Bodies. Each prints node_name first: the node it serves, by default the node that
    // registers it in the panoramic variants.

    // "caches/split_data.json" of the blocks in table order, unless it is to be skipped. more
    // writes a block's own members: after "pelta_type" in a "Common" block, before "default" in
    // a stage block.
    template <std::int64_t N, class MORE>
    static void write_split_data_json(const ZANO::String<char> &working_path,
                                      const SHARED::CON_mSetting &setting, const SPLIT_BLOCK (&blocks)[N],
                                      MORE &&more, const ZANO::Plain<char> &node_name = "ACT_mSplitDataJson");

    template <std::int64_t N>
    static void write_split_data_json(const ZANO::String<char> &working_path,
                                      const SHARED::CON_mSetting &setting, const SPLIT_BLOCK (&blocks)[N]) {
        write_split_data_json(working_path, setting, blocks, [](TaskFileWriter &, const SPLIT_BLOCK &) {});
    }

    // The members a stage of a stage table carries before "default", by its name:
    // "FinalFreeSpaceProcess" its fixed true "mUseExtraFinalFreeSpace".
    static void write_stage_options(TaskFileWriter &writer, const SPLIT_BLOCK &stage);

    // "caches/floor_group.json": one object per floor, or the fixed default group when there is
    // none.
    template <class FLOOR>
    static void write_floor_group_json(const ZANO::String<char> &working_path, std::int64_t buffer_size,
                                       const ZANO::Array<FLOOR> &floors,
                                       const ZANO::Plain<char> &node_name = "ACT_mFloorGroupJson");

    // The capture files a node tests, each the working path followed by a UTF-8 path relative to
    // it, tested as it comes (ConsistencyProc::check_file_existance): the first missing one stops
    // the run with "missing file : ". A scene of thousands of points tests tens of thousands of
    // them, each joined in one reused buffer.
    class CaptureFileChecks {
    public:
        explicit CaptureFileChecks(const ZANO::String<char> &working_path)
            : mWorkingPath(working_path), mPath() {}

        void check(const TEXT &relative);

    private:
        const ZANO::String<char> &mWorkingPath;
        ZANO::String<char> mPath;
    };

private:
    static void read_pose(const ZANO::JsonParser &point, ZANO::Array<double, ZANO::ARGC<3>> &pos,
                          ZANO::Array<double, ZANO::ARGC<3>> &euler, std::int64_t &room);
    static TEXT read_imu(const ZANO::JsonParser &point);

    static void write_floor_entry(TaskFileWriter &writer, std::int64_t id, std::int64_t subgroup,
                                  const TEXT &name);
    static void write_default_floor(TaskFileWriter &writer);
};

// What a variant's split task lists: blocks (a "Common" block and stages, as most variants
// have), or stages alone with the options each stage carries by its name; the settings may be
// declared before the working path, as variant 13 declares them (the play order is the same).
enum class SPLIT_TASK { BLOCKS, STAGES, STAGES_SETTING_FIRST };

// The node types of variant ARG that every group shares: those that read no capture (its split
// task over the table TABLE, the floor group of a scene without floors, the copies of the
// reconstruction data and the parameters) and the floor group of its capture node,
// Implement<ARG>::CON_mCaptureDatazunth. A variant names those it plays,
//     using ACT_mSplitDataJson = ToolkitNodes<ZANO::ARGC<6>, kSplitBlocks6>::ACT_mSplitDataJson;
// and each instance is a type of that variant alone.
template <class ARG, const auto &TABLE, SPLIT_TASK TASK = SPLIT_TASK::BLOCKS> struct ToolkitNodes {
    using SHARED = SplitProcess::Private::Implement<ZANO::ARGC<0>>;
    using VAR_mWorkingPath = SHARED::VAR_mWorkingPath;
    using CON_mSetting = SHARED::CON_mSetting;

    // Looked up only in the constructors' bodies: a variant's base names these node types while
    // the variant's class, which declares the capture node, is not yet complete.
    static const auto &capture(ZANO::SyntaxTree &tree) {
        using CAPTURE = typename SplitProcess::Private::Implement<ARG>::CON_mCaptureDatazunth;
        return tree.stack(ZANO::ARGVP<CAPTURE>);
    }

    struct ACT_mSplitDataJson {
        explicit ACT_mSplitDataJson(ZANO::SyntaxTree &tree) {
            const CON_mSetting *setting = nullptr;
            if constexpr (TASK == SPLIT_TASK::STAGES_SETTING_FIRST)
                setting = &tree.stack(ZANO::ARGVP<CON_mSetting>);
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            if constexpr (TASK != SPLIT_TASK::STAGES_SETTING_FIRST)
                setting = &tree.stack(ZANO::ARGVP<CON_mSetting>);
            tree.then([&path, setting] {
                if constexpr (TASK == SPLIT_TASK::BLOCKS)
                    SplitToolkit::write_split_data_json(path.mWorkingPath, *setting, TABLE);
                else
                    SplitToolkit::write_split_data_json(path.mWorkingPath, *setting, TABLE,
                                                        &SplitToolkit::write_stage_options);
            });
        }
    };

    struct ACT_mSFMDataBin : SplitProcess::Private::SFMDataBinAction {
        using SFMDataBinAction::SFMDataBinAction;
    };

    struct ACT_mParametersJson : SplitProcess::Private::ParametersJsonAction {
        using ParametersJsonAction::ParametersJsonAction;
    };

    // The floors of the capture.
    struct ACT_mFloorGroupJson {
        explicit ACT_mFloorGroupJson(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ZANO::ARGVP<CON_mSetting>);
            const auto &floors = capture(tree).mFloorGroup;
            tree.then([&path, &setting, &floors] {
                SplitToolkit::write_floor_group_json(path.mWorkingPath, setting.mFileWriterBufferSize,
                                                     floors);
            });
        }
    };

    // The body of the floor-group node of a scene without floors, which a variant's own
    // ACT_mFloorGroupJson derives from: the fixed default group on every run.
    struct DEFAULT_FLOOR_GROUP {
        explicit DEFAULT_FLOOR_GROUP(ZANO::SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ZANO::ARGVP<CON_mSetting>);
            tree.then([&path, &setting] {
                const ZANO::Array<SplitToolkit::FLOOR_GROUP> none;
                SplitToolkit::write_floor_group_json(path.mWorkingPath, setting.mFileWriterBufferSize, none);
            });
        }
    };
};

// ---------------------------------------------------------------------------------------------
// The template bodies

template <std::int64_t N, class MORE>
void SplitToolkit::write_split_data_json(const ZANO::String<char> &working_path,
                                         const SHARED::CON_mSetting &setting, const SPLIT_BLOCK (&blocks)[N],
                                         MORE &&more, const ZANO::Plain<char> &node_name) {
    ConsoleProc::info(node_name);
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

template <class CAPTURE, class READ>
void SplitToolkit::read_capture_description(const ZANO::String<char> &working_path,
                                            const SHARED::CON_mSetting &setting, CAPTURE &capture,
                                            const ZANO::Plain<char> &node_name, READ &&read) {
    using ZANO::operator""_u8;
    ConsoleProc::info(node_name);
    if (setting.mIgnoreCaptureData)
        return;
    const CaptureDescription description(working_path);
    read_capture_header(description.root(), capture);
    read(description, list_of(description.root(), "points"_u8));
}

template <class CAPTURE, class READ_POINT>
void SplitToolkit::read_points(const CaptureDescription &description,
                               const ZANO::Array<ZANO::JsonParser> &points, const POINT_SHAPE &shape,
                               CAPTURE &capture, READ_POINT &&read_point) {
    using ZANO::operator""_u8;
    const ZANO::Array<ZANO::JsonParser> none;
    for (std::int64_t i = 0; i < points.length(); i++) {
        const ZANO::JsonParser &point = points[i];
        const std::int64_t ix = shape.mViews * i;
        std::int64_t key = ZANO::VAR_NONE;
        if constexpr (POINT_INDEXED<CAPTURE>)
            key = read_point_key(point, capture.mPointViewList, capture.mPointNameSet, ix, shape.mKeyChecks);
        if (shape.mEntries == POINT_ENTRIES::NONE) {
            read_point(CAPTURE_POINT{.mDescription = description, .mPoint = point, .mImgs = none, .mHdr = 0},
                       key, ix);
            continue;
        }
        const std::int64_t hdr = point.child("hdr"_u8).value(std::int64_t(0));
        const ZANO::Array<ZANO::JsonParser> imgs =
            CaptureDescription::window(point.child("imgs"_u8), shape.mWindow);
        read_point(CAPTURE_POINT{.mDescription = description, .mPoint = point, .mImgs = imgs, .mHdr = hdr},
                   key, ix);
    }
}

template <class FLOOR>
void SplitToolkit::read_capture_floors(const ZANO::JsonParser &root, ZANO::Array<FLOOR> &groups) {
    using ZANO::operator""_u8;
    const ZANO::Array<ZANO::JsonParser> floors = list_of(root, "floor"_u8);
    groups = ZANO::Array<FLOOR>(floors.length() > 0 ? floors.length() : 1);
    if (floors.length() == 0)
        groups[0].mName = TEXT("floor_0"_u8);
    for (std::int64_t j = 0; j < floors.length(); j++) {
        const std::int64_t r21x = floors[j].child("index"_u8).value(std::int64_t(0));
        dynamic_assert(r21x >= 0);
        groups[j].mIndex = r21x;
        groups[j].mName = floors[j].child("name"_u8).value(TEXT());
    }
}

template <class FLOOR>
void SplitToolkit::write_floor_group_json(const ZANO::String<char> &working_path, std::int64_t buffer_size,
                                          const ZANO::Array<FLOOR> &floors,
                                          const ZANO::Plain<char> &node_name) {
    ConsoleProc::info(node_name);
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
